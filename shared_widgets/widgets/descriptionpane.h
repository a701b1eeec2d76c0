#pragma once

class QTextBrowser;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Makes a pane that shows manifest texts as HTML safe for them: it follows
// no link and answers no resource request (an image, a style sheet) the text
// makes. Qt still reads an image by its name itself when it lays the text
// out, so a manifest text reaches the pane through safeRichText
// (app_framework/utilities/saferichtext.h), which takes images out. A
// clicked http or https link goes to the dialog seam's openUrl; any other
// link does nothing. Keeps the pane's current text.
void guardDescriptionPane(QTextBrowser* pane);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
