#pragma once

class QTextBrowser;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Makes a pane that shows manifest texts as HTML safe for them: it follows
// no link and loads no image or other resource the text names (a name such
// as "/dev/zero" would be read without end). A clicked http or https link
// goes to the dialog seam's openUrl; any other link does nothing. Keeps the
// pane's current text.
void guardDescriptionPane(QTextBrowser* pane);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
