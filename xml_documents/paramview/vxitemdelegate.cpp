/*
 * Builds, for one cell, the style option that measures its text wrapped to a width: the cell's own
 * option plus word wrap, in a rectangle of unbounded height.
 */
#include "xml_documents/paramview/vxitemdelegate.h"

#include <climits>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

VxItemDelegate::VxItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{ }

VxItemDelegate::~VxItemDelegate() = default;

QStyleOptionViewItem VxItemDelegate::wrapOption(int width, const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    option.features |= QStyleOptionViewItem::WrapText;
    // An INT_MAX height leaves the width as the only bound on the wrapped text.
    option.rect = QRect(0, 0, width, INT_MAX);
    return option;
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
