/*
 * Validates where the images and bootloader partitions sit in flash. checkFlashLayout registers
 * each slot in use under its start address; a start seen before calls checkDuplicateFlashAddress,
 * and only when no duplicate is found are the starts sorted and each adjacent pair tested for
 * overlap, with makeFlashOverlapNotices putting one message on both properties of a slot. The
 * caller's group list selects the images and also collects reported paths, so a duplicate slot is
 * named once per run however many slots share its start.
 */
#include "policy_model/vxflashlayout.h"

#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicyerrornotice.h"
#include "policy_model/vxpolicytexts.h"

#include <QObject>
#include <QVector>

#include <algorithm>

namespace nimbar {
namespace security {

using config_toolkit::VxNotices;
using config_toolkit::VxPropertyUInt;

namespace {

void append(VxNotices& to, const VxNotices& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

VxNotices checkDuplicateFlashAddress(const VxConfiguration& configuration, const QString& group,
                                     const VxPropertyUInt& address, const VxFlashSlotMap& slotMap,
                                     QStringList& reportedPaths, const QString& kind)
{
    VxNotices notices;
    const QString message = QStringLiteral("Flash address is not unique.");
    // Skips a path already reported, so with three slots on one start the first slot appears once,
    // not twice.
    const auto report = [&](const QString& slotGroup, const QString& addressProperty, const QString& slotKind) {
        const QString path = propertyPath(slotGroup, addressProperty);
        if (reportedPaths.contains(path))
            return;
        notices.push_back(makeErrorNotice(
            path, QObject::tr("%1 address on %2").arg(slotKind, groupViewText(configuration, slotGroup)), message));
        reportedPaths.append(path);
    };

    // Finds the slot registered earlier at the same start; the new slot is not in the map yet,
    // since registerSlot inserts it after this call.
    const auto registered = slotMap.constFind(address.typedValue());
    if (registered != slotMap.constEnd())
        report(registered->groupName, registered->addressPropertyName, registered->kind);
    report(group, address.name(), kind);
    return notices;
}

VxNotices makeFlashOverlapNotices(const QString& addressPath, const QString& sizePath, const QString& message)
{
    return {makeErrorNotice(addressPath, QStringLiteral("Flash address."), message),
            makeErrorNotice(sizePath, QStringLiteral("Flash size."), message)};
}

VxNotices checkFlashLayout(const VxConfiguration& configuration, QStringList& groups)
{
    QVector<quint32> starts;
    VxFlashSlotMap slotMap;
    VxNotices duplicates;

    const auto registerSlot
        = [&](const QString& group, const VxPropertyUInt& address, const VxPropertyUInt& size, const QString& kind) {
              const quint32 start = address.typedValue();
              if (starts.contains(start))
                  append(duplicates, checkDuplicateFlashAddress(configuration, group, address, slotMap, groups, kind));
              starts.append(start);
              const quint32 length = size.typedValue();
              // Unsigned arithmetic wraps at 4 GiB, as the device's address space does.
              const quint32 last = length == 0 ? start : start + length - 1;
              // QMap::insert replaces an entry with the same key, so a later slot at a shared
              // start displaces the earlier one.
              slotMap.insert(start, VxFlashSlot {last, group, address.name(), size.name(), kind});
          };

    const QString bootImage = QStringLiteral("Boot image");
    const QString upgradeImage = QStringLiteral("Upgrade image");
    for (const VxImageProperties* image : {&configuration.cm4, &configuration.cm0p}) {
        if (!groups.contains(image->name()))
            continue;
        registerSlot(image->name(), image->boot_address, image->boot_size, bootImage);
        // The upgrade slot counts only while upgrade is enabled; a disabled upgrade's address and
        // size are not checked.
        if (image->upgrade.typedValue())
            registerSlot(image->name(), image->upgrade_address, image->upgrade_size, upgradeImage);
    }
    const VxBootloaderProperties& bootloader = configuration.bootloader;
    // Status and scratch partitions are registered only in SWAP mode; scratch is skipped at size
    // 0, while the status partition is registered whatever its size.
    if (bootloader.upgrade_mode.typedValue() == btldr_enums::VxUpgradeMode::SWAP) {
        registerSlot(bootloader.name(), bootloader.statusPartitionStart, bootloader.statusPartitionSize,
                     QStringLiteral("Status partition"));
        if (bootloader.scratchSize.typedValue() != 0)
            registerSlot(bootloader.name(), bootloader.scratchStart, bootloader.scratchSize, QObject::tr("Scratch"));
    }

    // Slots that share a start overlap anyway; the duplicate is the clearer message.
    if (!duplicates.empty())
        return duplicates;

    VxNotices overlaps;
    std::sort(starts.begin(), starts.end());
    const QString format = QObject::tr("%1 %2 on %3 with %4 on %5.");
    const QString between = QStringLiteral("Flash overlap between:");
    for (int i = 0; i + 1 < starts.size(); ++i) {
        const VxFlashSlot left = slotMap.value(starts.at(i));
        const VxFlashSlot right = slotMap.value(starts.at(i + 1));
        // With the starts sorted, the pair overlaps when the left slot's last address reaches the
        // right slot's start. Example: left last 0x1004FFFF with right start 0x10040000 overlaps;
        // right start 0x10050000 does not.
        if (left.lastAddress < starts.at(i + 1))
            continue;
        const QString leftText = groupViewText(configuration, left.groupName);
        const QString rightText = groupViewText(configuration, right.groupName);
        append(overlaps,
               makeFlashOverlapNotices(propertyPath(left.groupName, left.addressPropertyName),
                                       propertyPath(left.groupName, left.sizePropertyName),
                                       format.arg(between, left.kind, leftText, right.kind, rightText)));
        // Each overlap yields four notices, the address and size of both slots, with the sentence
        // mirrored so that each slot names itself first.
        append(overlaps,
               makeFlashOverlapNotices(propertyPath(right.groupName, right.addressPropertyName),
                                       propertyPath(right.groupName, right.sizePropertyName),
                                       format.arg(between, right.kind, rightText, left.kind, leftText)));
    }
    return overlaps;
}

} // namespace security
} // namespace nimbar
