#pragma once

#include <QMetaType>
#include <QString>

namespace nimbar {
namespace security {

// One row of Keltrove's extended device list, the columns in their order.
struct VxDeviceInfo
{
    VxDeviceInfo() = default;
    VxDeviceInfo(const QString& target, const QString& sortKey, const QString& extra, const QString& family)
        : target(target)
        , sortKey(sortKey)
        , extra(extra)
        , family(family)
    { }

    bool operator==(const VxDeviceInfo& other) const
    {
        return target == other.target && sortKey == other.sortKey && extra == other.extra && family == other.family;
    }
    bool operator!=(const VxDeviceInfo& other) const { return !(*this == other); }

    // The value passed after "--target".
    QString target;
    // The first key by which the new-policy form orders the rows.
    QString sortKey;
    // Carried along, never read.
    QString extra;
    QString family;
};

} // namespace security
} // namespace nimbar

Q_DECLARE_METATYPE(nimbar::security::VxDeviceInfo)
