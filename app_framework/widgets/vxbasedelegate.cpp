/*
 * Paints each cell as QStyledItemDelegate does, then draws light gray lines on top: along the
 * bottom edge always, and along the right edge except in the last column of the index's model.
 */
#include "app_framework/widgets/vxbasedelegate.h"

#include <QPainter>

namespace nimbar {
namespace config_toolkit {

VxBaseDelegate::VxBaseDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{ }

VxBaseDelegate::~VxBaseDelegate() = default;

void VxBaseDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);

    painter->save();
    // Width 0: one device pixel whatever the painter's scale.
    painter->setPen(QPen(QColor(Qt::lightGray), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QRect& rect = option.rect;
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QAbstractItemModel* model = index.model();
    // An index without a model gets only the bottom line; with three columns, columns 0 and 1 get
    // a right line.
    if (model && index.column() < model->columnCount(index.parent()) - 1)
        painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->restore();
}

} // namespace config_toolkit
} // namespace nimbar
