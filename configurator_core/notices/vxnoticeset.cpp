/*
 * Keeps notices in insertion order and answers queries on them for the notice list and the
 * summaries. data and headerData serve a four-column view in which UserRole gives each column's
 * sort value. summary groups notices by type order in a std::map, so the lowest order comes first.
 * Index arguments are checked and throw std::out_of_range.
 */
#include "configurator_core/notices/vxnoticeset.h"

#include "configurator_core/notices/vxicons.h"

#include <QObject>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace nimbar {
namespace config_toolkit {

VxNoticeSet::VxNoticeSet(VxNotices notices)
    : m_notices(std::move(notices))
{ }

VxNoticeSet& VxNoticeSet::operator=(const VxNotices& notices)
{
    // Skips the copy when the set is assigned its own vector, as in set = set.notices().
    if (&notices != &m_notices)
        m_notices = notices;
    return *this;
}

int VxNoticeSet::size() const
{
    return static_cast<int>(m_notices.size());
}

VxNotice VxNoticeSet::at(int index) const
{
    if (index < 0 || index >= size())
        throw std::out_of_range("invalid vector subscript");
    // Returns a copy, which shares the location and fix objects with the stored notice.
    return m_notices[static_cast<size_t>(index)];
}

void VxNoticeSet::add(VxNoticeType type, std::shared_ptr<VxLocation> location, QString message, VxNoticeFixups fixups)
{
    m_notices.emplace_back(std::move(type), std::move(location), std::move(message), std::move(fixups));
}

int VxNoticeSet::countOfType(const VxNoticeType& type) const
{
    return static_cast<int>(std::count_if(m_notices.begin(), m_notices.end(),
                                          [&type](const VxNotice& notice) { return notice.type() == type; }));
}

VxNoticeType VxNoticeSet::mostSevereType() const
{
    if (m_notices.empty())
        return VxNoticeType();
    const VxNoticeType* result = &m_notices.front().type();
    for (const VxNotice& notice : m_notices) {
        // Strict less keeps the earliest of equal orders: orders 2, 0, 0 give the notice at index
        // 1.
        if (notice.type().order() < result->order())
            result = &notice.type();
    }
    return *result;
}

std::vector<VxNoticeType> VxNoticeSet::types() const
{
    std::vector<VxNoticeType> result;
    for (const VxNotice& notice : m_notices) {
        // Duplicates are found with the type's equality, and the distinct types are then sorted by
        // its ordering; stable_sort keeps types that compare equal in first-seen order.
        if (std::find(result.begin(), result.end(), notice.type()) == result.end())
            result.push_back(notice.type());
    }
    std::stable_sort(result.begin(), result.end());
    return result;
}

QVariant VxNoticeSet::data(int index, int column, int role) const
{
    if (index < 0 || index >= size())
        throw std::out_of_range("invalid vector subscript");
    const VxNotice& notice = m_notices[static_cast<size_t>(index)];
    const bool display = role == Qt::DisplayRole;
    const bool decoration = role == Qt::DecorationRole;
    // UserRole gives each column's sort value: the type order, whether fixes exist, the message or
    // the location text.
    const bool user = role == Qt::UserRole;
    switch (column) {
    case 0:
        if (decoration)
            return notice.type().icon();
        if (user)
            return notice.type().order();
        break;
    case 1:
        if (decoration && !notice.fixups().empty())
            return fixIcon();
        if (user)
            return !notice.fixups().empty();
        break;
    case 2:
        if (display || user)
            return notice.message();
        break;
    case 3:
        // Dereferences the location without a check, relying on each notice having a non-null
        // location.
        if (display || user)
            return notice.location()->text();
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant VxNoticeSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        // The icon column gets an empty title rather than none.
        return QStringLiteral("");
    case 1:
        return QObject::tr("Fix");
    case 2:
        return QObject::tr("Description");
    case 3:
        return QObject::tr("Location");
    default:
        return QVariant();
    }
}

QString VxNoticeSet::summaryText(int maxCount) const
{
    return summary(maxCount, true);
}

QString VxNoticeSet::summaryPlainText(int maxCount) const
{
    return summary(maxCount, false);
}

QString VxNoticeSet::summary(int maxCount, bool html) const
{
    std::map<int, std::vector<const VxNotice*>> groups;
    for (const VxNotice& notice : m_notices)
        groups[notice.type().order()].push_back(&notice);

    const int sideEffectOrder = VxNoticeType::sideEffect().order();
    QString text;
    int written = 0;
    for (const auto& group : groups) {
        // Side-effect notices are skipped whenever any other group exists, yet the size() in the
        // tail below still counts them.
        if (group.first == sideEffectOrder && groups.size() > 1)
            continue;
        for (const VxNotice* notice : group.second) {
            // Example: maxCount 2 with five errors writes two lines, then on the third notice adds
            // "...(2 of 5 errors displayed)" and stops. The tail appears only when a notice is
            // left over, and maxCount 0 gives only the tail.
            if (maxCount >= 0 && written == maxCount) {
                const QString kind
                    = groups.size() == 1 ? notice->type().pluralName().toLower() : QObject::tr("notices");
                // Multi-argument arg() fills all placeholders at once, so a "%n" inside a
                // filled text is never substituted again.
                const QString tail = QObject::tr("...(%1 of %2 %3 displayed)")
                                         .arg(QString::number(maxCount), QString::number(size()), kind);
                text += html ? QObject::tr("<p>%1</p>").arg(tail.toHtmlEscaped()) : QObject::tr("%1\n\n").arg(tail);
                return text;
            }
            if (html) {
                // Names and messages may carry text from configuration files; escape them
                // so that markup in them is shown, not rendered.
                text += QObject::tr("<p>%1 %2: %3</p>")
                            .arg(notice->type().iconHtml(), notice->type().name().toHtmlEscaped(),
                                 notice->message().toHtmlEscaped());
            } else {
                text += QObject::tr("%1: %2\n\n").arg(notice->type().name(), notice->message());
            }
            ++written;
        }
    }
    return text;
}

} // namespace config_toolkit
} // namespace nimbar
