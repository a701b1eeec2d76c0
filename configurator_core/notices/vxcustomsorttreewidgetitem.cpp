/*
 * Tree items that sort notice rows. Each item keeps the index of its notice in column data under
 * Qt::UserRole, and the text compared is fetched from the VxNoticeSet for that index and column.
 * Collation keys are made on first use for each column and cached in sortKeys. All keys use one
 * shared collator that ignores case and compares digits as numbers. When texts are equal, the
 * notice index decides, so the order is stable.
 */
#include "configurator_core/notices/vxcustomsorttreewidgetitem.h"

#include "configurator_core/notices/vxnoticeset.h"

#include <QCollator>

namespace nimbar {
namespace config_toolkit {

namespace {

// One collator for all items: making one per row cost more than the rest of
// a notice refresh together.
const QCollator& noticeCollator()
{
    static const QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setIgnorePunctuation(false);
        // Numeric mode puts "item 9" before "item 10".
        made.setNumericMode(true);
        return made;
    }();
    return collator;
}

} // namespace

VxCustomSortTreeWidgetItem::VxCustomSortTreeWidgetItem(VxNoticeSet* set, QTreeWidget* view)
    : QTreeWidgetItem(view, QTreeWidgetItem::Type)
    , noticeSet(set)
{ }

VxCustomSortTreeWidgetItem::~VxCustomSortTreeWidgetItem() = default;

const VxCustomSortTreeWidgetItem::SortKey& VxCustomSortTreeWidgetItem::sortKey(int column) const
{
    // The column must lie within sortKeys; operator< checks this before calling.
    std::unique_ptr<SortKey>& slot = sortKeys[static_cast<size_t>(column)];
    // The key is made on first use for a column and kept for later comparisons.
    if (!slot) {
        const int index = data(column, Qt::UserRole).toInt();
        const QString text = noticeSet->data(index, column, Qt::UserRole).toString();
        slot = std::make_unique<SortKey>(SortKey {index, noticeCollator().sortKey(text)});
    }
    return *slot;
}

bool VxCustomSortTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* view = treeWidget();
    // Without a view or notice set, Qt's own comparison of the display text is used.
    if (!view || !noticeSet)
        return QTreeWidgetItem::operator<(other);
    const int column = view->sortColumn();
    const auto* notice = dynamic_cast<const VxCustomSortTreeWidgetItem*>(&other);
    // The cached keys are used only when both items are of this type and share the notice set.
    if (column >= 0 && column < int(sortKeys.size()) && notice && notice->noticeSet == noticeSet) {
        const SortKey& mine = sortKey(column);
        const SortKey& theirs = notice->sortKey(column);
        const int result = mine.key.compare(theirs.key);
        if (result != 0)
            return result < 0;
        return mine.index < theirs.index;
    }
    // Fallback for other items or uncached columns: both texts are fetched and collated anew on
    // every comparison.
    const int index = data(column, Qt::UserRole).toInt();
    const int otherIndex = other.data(column, Qt::UserRole).toInt();
    const QString text = noticeSet->data(index, column, Qt::UserRole).toString();
    const QString otherText = noticeSet->data(otherIndex, column, Qt::UserRole).toString();
    const int result = noticeCollator().compare(text, otherText);
    if (result != 0)
        return result < 0;
    return index < otherIndex;
}

} // namespace config_toolkit
} // namespace nimbar
