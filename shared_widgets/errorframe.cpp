/*
 * Lays the one wrapped widget edge to edge in a row without margins or spacing, so the frame's
 * border hugs it; a null widget leaves the frame empty.
 */
#include "shared_widgets/errorframe.h"

#include <QHBoxLayout>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

ErrorFrame::ErrorFrame(QWidget* widget, QWidget* parent)
    : QFrame(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (widget)
        layout->addWidget(widget);
}

ErrorFrame::~ErrorFrame() = default;

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
