#include "shared_widgets/widgets/keyswitchablefilterbox.h"

#include <QKeyEvent>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

KeySwitchableFilterBox::KeySwitchableFilterBox(QWidget* parent)
    : FilterBox(parent)
{ }

KeySwitchableFilterBox::~KeySwitchableFilterBox() = default;

// The line edit leaves Down unused, so it arrives here from the child.
void KeySwitchableFilterBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down) {
        emit downArrowKeyPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
