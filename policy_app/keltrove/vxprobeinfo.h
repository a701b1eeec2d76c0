#pragma once

#include <QMetaType>
#include <QString>

namespace nimbar {
namespace security {

// One debug probe of Keltrove's probe list.
struct VxProbeInfo
{
    bool operator==(const VxProbeInfo& other) const { return name == other.name && id == other.id; }
    bool operator!=(const VxProbeInfo& other) const { return !(*this == other); }

    // The description shown in the probe selector.
    QString name;
    // The value passed after "--probe-id".
    QString id;
};

} // namespace security
} // namespace nimbar

Q_DECLARE_METATYPE(nimbar::security::VxProbeInfo)
