#include "shared_widgets/widgets/nbkcombobox.h"

#include <QAbstractItemView>
#include <QWheelEvent>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

NbkComboBox::NbkComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // Strong, not wheel focus: scrolling over the box must not give it the focus.
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

NbkComboBox::~NbkComboBox() = default;

void NbkComboBox::showPopup()
{
    emit showingPopup();
    // Long entries stay whole even when the box itself is narrower.
    view()->setMinimumWidth(view()->sizeHintForColumn(0));
    QComboBox::showPopup();
}

void NbkComboBox::wheelEvent(QWheelEvent* event)
{
    if (hasFocus()) {
        QComboBox::wheelEvent(event);
        return;
    }
    event->ignore();
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
