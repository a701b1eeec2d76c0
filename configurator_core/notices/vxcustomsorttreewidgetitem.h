#pragma once

#include <QCollatorSortKey>
#include <QTreeWidgetItem>

#include <array>
#include <memory>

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
    ~VxCustomSortTreeWidgetItem() override;

    bool operator<(const QTreeWidgetItem& other) const override;

private:
    struct SortKey
    {
        int index;
        QCollatorSortKey key;
    };

    // Made on the first sort by the column: a sort compares each item many
    // times, and a collation key compares far faster than the texts do.
    const SortKey& sortKey(int column) const;

    VxNoticeSet* noticeSet; // the view's set, not owned
    mutable std::array<std::unique_ptr<SortKey>, 4> sortKeys;
};

} // namespace config_toolkit
} // namespace nimbar
