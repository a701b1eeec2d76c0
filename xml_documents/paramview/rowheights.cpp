/*
 * Walks every item of a tree and sets the size hint of the cells whose height depends on width:
 * the column-1 text of an item, measured through the delegate's wrapping option at the column's
 * width, and any cell widget that reports height-for-width, measured at its current width. Each
 * hint is written only when it differs from the stored one.
 */
#include "xml_documents/paramview/rowheights.h"

#include "xml_documents/paramview/vxitemdelegate.h"

#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

namespace {

// A top-level item's row comes from the tree, a child's from its parent; the parent's column-0
// index is the model parent.
QModelIndex indexOf(QTreeWidget* tree, QTreeWidgetItem* item, int column)
{
    QTreeWidgetItem* parent = item->parent();
    if (!parent)
        return tree->model()->index(tree->indexOfTopLevelItem(item), column);
    return tree->model()->index(parent->indexOfChild(item), column, indexOf(tree, parent, 0));
}

void updateTextHeight(QTreeWidget* tree, VxItemDelegate* delegate, QTreeWidgetItem* item)
{
    int width = tree->columnWidth(1);
    // A 300-pixel column with 16-pixel icons leaves 286 pixels for wrapped text.
    if (!item->data(1, Qt::DecorationRole).isNull())
        width = width - tree->iconSize().width() + 2;
    // The delegate's own size hint answers the stored hint; measuring through
    // the style as it does leaves the stored hint alone until it changes.
    const QModelIndex index = indexOf(tree, item, 1);
    const QStyleOptionViewItem option = delegate->wrapOption(width, index);
    const QStyle* style = option.widget ? option.widget->style() : tree->style();
    const QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), option.widget);
    if (item->data(1, Qt::SizeHintRole).toSize() != size)
        item->setData(1, Qt::SizeHintRole, size);
}

void updateWidgetHeight(QTreeWidget* tree, QTreeWidgetItem* item, int column, QWidget* widget)
{
    int w = widget->width();
    int h = widget->heightForWidth(w);
    if (!item->data(column, Qt::DecorationRole).isNull()) {
        // A 20-pixel-high widget beside a 32-pixel icon gets a hint 34 pixels high.
        w += tree->iconSize().width() + 2;
        h = std::max(h, tree->iconSize().height() + 2);
    }
    const QSize size(w, h);
    if (item->data(column, Qt::SizeHintRole).toSize() != size)
        item->setData(column, Qt::SizeHintRole, size);
}

} // namespace

void updateRowHeights(QTreeWidget* tree)
{
    // Any other delegate yields null, and text cells are then left alone.
    auto* delegate = dynamic_cast<VxItemDelegate*>(tree->itemDelegate());
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        for (int column = 0; column < tree->columnCount(); ++column) {
            QWidget* widget = tree->itemWidget(item, column);
            if (!widget) {
                // Only column 1 with non-empty text is measured; text in other columns keeps its
                // hint.
                if (column == 1 && delegate && !item->text(1).isEmpty())
                    updateTextHeight(tree, delegate, item);
            } else if (widget->hasHeightForWidth()) {
                updateWidgetHeight(tree, item, column, widget);
            }
        }
    }
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
