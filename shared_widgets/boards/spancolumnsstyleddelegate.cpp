/*
 * Decides per cell whether the chip columns 1 and 2 merge, by reading the flag in the row's data
 * and the columns' visual order in the tree's header. paint and sizeHint both ask spans() and fall
 * back to the base delegate when it says no.
 */
#include "shared_widgets/boards/spancolumnsstyleddelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeView>

#include <cstdlib>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

// Must equal SpanRole of BoardSelectionWidget, which stores the flag in columns 1 and 2.
constexpr int kSpanRole = Qt::UserRole + 2;

} // namespace

spanColumnsStyledDelegate::spanColumnsStyledDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{ }

spanColumnsStyledDelegate::~spanColumnsStyledDelegate() = default;

bool spanColumnsStyledDelegate::spans(const QModelIndex& index, int* first, int* second) const
{
    if (!m_treeView || (index.column() != 1 && index.column() != 2) || !index.data(kSpanRole).toBool())
        return false;
    const QHeaderView* header = m_treeView->header();
    const int visual1 = header->visualIndex(1);
    const int visual2 = header->visualIndex(2);
    // A span needs the two columns to be neighbours on screen. For example, with visual indexes 2
    // and 1 the gap is 1, so column 2 comes first and draws across column 1.
    if (std::abs(visual1 - visual2) != 1)
        return false;
    *first = visual1 < visual2 ? 1 : 2;
    *second = *first == 1 ? 2 : 1;
    return true;
}

void spanColumnsStyledDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    int first = 0;
    int second = 0;
    if (!spans(index, &first, &second)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The second cell paints nothing, because the first cell's widened rectangle already covers
    // it.
    if (index.column() != first)
        return;
    QStyleOptionViewItem wide = option;
    wide.rect.setWidth(option.rect.width() + m_treeView->columnWidth(second));
    initStyleOption(&wide, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &wide, painter, widget);
}

QSize spanColumnsStyledDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    int first = 0;
    int second = 0;
    if (spans(index, &first, &second))
        size.setWidth(size.width() / 2);
    return size;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
