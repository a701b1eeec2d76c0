#include "configurator_core/notices/vxcustomsorttreewidgetitem.h"

#include "configurator_core/notices/vxnoticeset.h"

namespace nimbar {
namespace config_toolkit {

VxCustomSortTreeWidgetItem::VxCustomSortTreeWidgetItem(VxNoticeSet* set, QTreeWidget* view)
    : QTreeWidgetItem(view, QTreeWidgetItem::Type)
    , noticeSet(set)
{
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    collator.setNumericMode(true);
}

bool VxCustomSortTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* view = treeWidget();
    if (!view || !noticeSet)
        return QTreeWidgetItem::operator<(other);
    const int column = view->sortColumn();
    const int index = data(column, Qt::UserRole).toInt();
    const int otherIndex = other.data(column, Qt::UserRole).toInt();
    const QString text = noticeSet->data(index, column, Qt::UserRole).toString();
    const QString otherText = noticeSet->data(otherIndex, column, Qt::UserRole).toString();
    const int result = collator.compare(text, otherText);
    if (result != 0)
        return result < 0;
    return index < otherIndex;
}

} // namespace config_toolkit
} // namespace nimbar
