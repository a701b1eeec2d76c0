/*
 * Runs QMenu's own leave handling unchanged, then emits onLeave, so listeners act only after the
 * menu has processed the pointer leaving.
 */
#include "app_framework/widgets/vxundomenu.h"

namespace nimbar {
namespace config_toolkit {

VxUndoMenu::VxUndoMenu(QWidget* parent)
    : QMenu(parent)
{ }

VxUndoMenu::~VxUndoMenu() = default;

void VxUndoMenu::leaveEvent(QEvent* event)
{
    QMenu::leaveEvent(event);
    emit onLeave();
}

} // namespace config_toolkit
} // namespace nimbar
