/*
 * A tree that treats Up on its first visible top-level row as leaving the tree. It emits
 * upArrowKeyPressed instead of moving the current item.
 */
#include "shared_widgets/widgets/keyswitchabletreewidget.h"

#include <QKeyEvent>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

KeySwitchableTreeWidget::KeySwitchableTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{ }

KeySwitchableTreeWidget::~KeySwitchableTreeWidget() = default;

void KeySwitchableTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up) {
        QTreeWidgetItem* current = currentItem();
        // A child row is not top-level and gives -1, so Up there moves as usual.
        const int index = current ? indexOfTopLevelItem(current) : -1;
        bool topmost = index == 0;
        if (index >= 1) {
            topmost = true;
            // Example: rows 0 and 1 hidden, current row 2 gives topmost; a visible earlier row
            // ends the loop with false.
            for (int i = 0; i < index && topmost; ++i)
                topmost = topLevelItem(i)->isHidden();
        }
        if (topmost) {
            emit upArrowKeyPressed();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
