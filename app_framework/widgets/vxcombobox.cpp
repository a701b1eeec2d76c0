/*
 * A combo box that sizes itself to its contents, widens its popup to the widest item and can
 * ignore the wheel.
 */
#include "app_framework/widgets/vxcombobox.h"

#include <QAbstractItemView>
#include <QWheelEvent>

namespace nimbar {
namespace config_toolkit {

VxComboBox::VxComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

VxComboBox::~VxComboBox() = default;

void VxComboBox::showPopup()
{
    // Emitted first, so items a listener adds count in the width set next.
    emit showingPopup();
    view()->setMinimumWidth(view()->sizeHintForColumn(0));
    QComboBox::showPopup();
}

void VxComboBox::wheelEvent(QWheelEvent* event)
{
    if (wheelDisabled) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace config_toolkit
} // namespace nimbar
