#include "app_framework/widgets/errorframestyle.h"

#include "shared_widgets/errorframe.h"

namespace nimbar {
namespace config_toolkit {

void setErrorFrameStyle(tessaro::nbk::shared_toolkit::ErrorFrame* frame, bool valid)
{
    static const QString errorStyleSheet = QStringLiteral(".QFrame {border: 1px solid red}");
    frame->valid = valid;
    if (valid)
        frame->setFrameShape(QFrame::NoFrame);
    else
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    // Callers set the state on every keystroke; re-polishing for an unchanged
    // sheet would be wasted work.
    const QString styleSheet = valid ? QString() : errorStyleSheet;
    if (frame->styleSheet() != styleSheet)
        frame->setStyleSheet(styleSheet);
}

} // namespace config_toolkit
} // namespace nimbar
