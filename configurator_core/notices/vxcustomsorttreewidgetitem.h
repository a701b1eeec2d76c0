#pragma once

#include <QCollator>
#include <QTreeWidgetItem>

namespace nimbar {
namespace config_toolkit {

class VxNoticeSet;

// Tree item of one notice. Sorts by the notice's sort text in the current sort
// column (natural, case-insensitive order), ties broken by notice index so
// that the order is stable in both directions.
class VxCustomSortTreeWidgetItem : public QTreeWidgetItem
{
public:
    VxCustomSortTreeWidgetItem(VxNoticeSet* set, QTreeWidget* view);

    bool operator<(const QTreeWidgetItem& other) const override;

private:
    VxNoticeSet* noticeSet; // the view's set, not owned
    QCollator collator;
};

} // namespace config_toolkit
} // namespace nimbar
