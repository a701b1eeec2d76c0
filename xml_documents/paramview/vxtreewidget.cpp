/*
 * A tree widget that recomputes its row heights with updateRowHeights each time it is resized.
 */
#include "xml_documents/paramview/vxtreewidget.h"

#include "xml_documents/paramview/rowheights.h"

namespace nimbar {
namespace config_toolkit {
namespace paramview {

VxTreeWidget::VxTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{ }

VxTreeWidget::~VxTreeWidget() = default;

void VxTreeWidget::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    // Runs after the base handler, so the heights are computed for the already resized view.
    updateRowHeights(this);
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
