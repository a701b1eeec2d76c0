#pragma once

#include "configurator_core/notices/vxnotice.h"
#include "configurator_core/properties/vxpropertyuint.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace nimbar {
namespace security {

class VxConfiguration;

// One flash slot of the policy, filed under its start address.
struct VxFlashSlot
{
    quint32 lastAddress = 0; // start + size - 1 with 32-bit wrap; the start for size 0
    QString groupName;
    QString addressPropertyName;
    QString sizePropertyName;
    QString kind; // "Boot image", "Upgrade image", "Status partition" or "Scratch"
};

using VxFlashSlotMap = QMap<quint32, VxFlashSlot>;

// Flash slots that share a start address or overlap their neighbour in
// address order. groups names the image groups to include ("cm0p", and "cm4"
// for a two-image policy) and collects the paths already reported as
// duplicates.
config_toolkit::VxNotices checkFlashLayout(const VxConfiguration& configuration, QStringList& groups);

// The duplicate notices for a new slot whose start is already in slotMap: the
// registered slot and the new one, each reported at most once per run.
config_toolkit::VxNotices checkDuplicateFlashAddress(const VxConfiguration& configuration, const QString& group,
                                                     const config_toolkit::VxPropertyUInt& address,
                                                     const VxFlashSlotMap& slotMap, QStringList& reportedPaths,
                                                     const QString& kind);

// The same message on the slot's address ("Flash address.") and size ("Flash size.").
config_toolkit::VxNotices makeFlashOverlapNotices(const QString& addressPath, const QString& sizePath,
                                                  const QString& message);

} // namespace security
} // namespace nimbar
