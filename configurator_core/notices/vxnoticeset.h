#pragma once

#include "configurator_core/notices/vxnotice.h"

#include <QVariant>

namespace nimbar {
namespace config_toolkit {

// A list of notices with the item data of the four-column notice list and the
// grouped summaries. A notice's index is its position in the list.
class VxNoticeSet
{
public:
    VxNoticeSet() = default;
    explicit VxNoticeSet(VxNotices notices);

    VxNoticeSet& operator=(const VxNotices& notices);

    const VxNotices& notices() const { return m_notices; }
    int size() const;
    // Throws std::out_of_range("invalid vector subscript") for an index not below size().
    VxNotice at(int index) const;
    void add(VxNoticeType type, std::shared_ptr<VxLocation> location, QString message, VxNoticeFixups fixups = {});

    // Notices whose type equals the given one (order and name).
    int countOfType(const VxNoticeType& type) const;
    // Lowest order, earliest among equals; the empty type (order -1) for an empty set.
    VxNoticeType mostSevereType() const;
    // Distinct types in ascending order.
    std::vector<VxNoticeType> types() const;

    // Columns: 0 type icon/order, 1 fix icon/has-fixes, 2 message, 3 location text.
    QVariant data(int index, int column, int role) const;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const;

    // Notices grouped by severity, Side Effects only when they are all there
    // is; a negative maxCount means no limit. The HTML form escapes names and
    // messages, which may carry text from files.
    QString summaryText(int maxCount) const;
    QString summaryPlainText(int maxCount) const;

private:
    QString summary(int maxCount, bool html) const;

    VxNotices m_notices;
};

} // namespace config_toolkit
} // namespace nimbar
