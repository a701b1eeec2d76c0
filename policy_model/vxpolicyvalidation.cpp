/*
 * Checks the policy configuration of a VxConfigManager and returns every problem as an error
 * notice. validatePolicy runs a fixed series of checks and appends their notices in call order.
 * Each check returns either nothing or notices built by makeErrorNotice, located by propertyPath
 * and worded with groupViewText. Relative key and bootloader paths are resolved against
 * policyFolder. A single-image policy changes which CM4 checks run: the CM4 start address must
 * then lie inside the CM0+ boot slot, and CM4 is left out of the flash layout check.
 */
#include "policy_model/vxpolicyvalidation.h"

#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxflashlayout.h"
#include "policy_model/vxpolicyerrornotice.h"
#include "policy_model/vxpolicytexts.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace nimbar {
namespace security {

using config_toolkit::VxNotices;
using config_toolkit::VxPropertyUInt;

namespace {

// Addresses and sizes must be multiples of 0x400 (1024): 0x10000400 passes, 0x10000200 does not.
const quint32 kAlignment = 0x400;

void append(VxNotices& to, const VxNotices& from)
{
    // Copies the notices onto the end, so the overall order follows the order of the checks.
    to.insert(to.end(), from.begin(), from.end());
}

// Relative key and bootloader paths are meant relative to the policy file;
// an unsaved policy has no folder of its own yet.
QString policyFolder(const VxConfigManager& manager)
{
    // An unsaved policy resolves relative paths against the process's current directory.
    if (!manager.hasFilePath())
        return QDir::currentPath();
    return QFileInfo(manager.absoluteFilePath()).absolutePath();
}

VxNotices checkTarget(const VxConfiguration& configuration)
{
    // Any non-empty text passes, including one that is only spaces.
    if (!configuration.gui.target.typedValue().isEmpty())
        return {};
    return {makeErrorNotice(propertyPath(configuration.gui.name(), configuration.gui.target.name()),
                            QObject::tr("The target is unspecified."),
                            QObject::tr("The target is unspecified in policy file."))};
}

// The key file itself may be created later; its folder must exist.
VxNotices checkKeyFolders(const VxConfiguration& configuration, const QDir& folder)
{
    VxNotices notices;
    const VxKeyCollection& keys = configuration.keys;
    for (int id : keys.keyIds()) {
        const config_toolkit::VxProperty* property = keys.keyProperty(id);
        // Keys without a property or without a path are skipped.
        if (!property || property->valueText().isEmpty())
            continue;
        // A relative path such as "keys/oem.pem" is resolved against folder, while an absolute
        // path stays as given.
        const QFileInfo keyFile(folder, property->valueText());
        if (keyFile.absoluteDir().exists())
            continue;
        notices.push_back(
            makeErrorNotice(propertyPath(keys.name(), property->name()), QObject::tr("Key directory."),
                            QObject::tr("Key directory '%1' does not exist.").arg(keyFile.absolutePath())));
    }
    return notices;
}

VxNotices checkKeyReference(const VxConfiguration& configuration, const VxPropertyUInt& reference,
                            const VxImageProperties& image)
{
    const quint32 value = reference.typedValue();
    const int id = static_cast<int>(value);
    // Values above the int range are never key ids. Only custom ids must point to a key with a
    // path; every other id passes.
    if (value > 0x7fffffff || !VxKeyCollection::customKeyIds().contains(id))
        return {};
    const config_toolkit::VxProperty* keyPath = configuration.keys.keyProperty(id);
    // A custom id whose key property is missing is reported just like one with an empty path.
    if (keyPath && !keyPath->valueText().isEmpty())
        return {};
    const QString groupText = groupViewText(configuration, image.name());
    return {makeErrorNotice(propertyPath(image.name(), reference.name()), QObject::tr("Key ID on %1.").arg(groupText),
                            QObject::tr("Key ID on %1 is referenced to key without path.").arg(groupText))};
}

VxNotices checkRange(const VxConfiguration& configuration, const QString& group, const VxPropertyUInt& property)
{
    const quint32 value = property.typedValue();
    // The property's options give inclusive bounds; with 0 and 0xFFFF, 0xFFFF passes and 0x10000
    // is reported.
    const quint32 minimum = static_cast<quint32>(property.options().minimum);
    const quint32 maximum = static_cast<quint32>(property.options().maximum);
    if (value >= minimum && value <= maximum)
        return {};
    const QString name = property.displayName().toLower();
    const QString groupText = groupViewText(configuration, group);
    // The bounds are shown in the property's own display base, for example "0x400" rather than
    // "1024".
    const int base = property.displayBase();
    return {makeErrorNotice(propertyPath(group, property.name()), QObject::tr("The %1 on %2.").arg(name, groupText),
                            QObject::tr("The %1 must be in range %2-%3 on %4.")
                                .arg(name, numberText(minimum, base), numberText(maximum, base), groupText))};
}

VxNotices checkAlignment(const VxPropertyUInt& property, const QString& group, const QString& locationText,
                         const QString& message)
{
    // Zero is a multiple of 0x400 and passes.
    if (property.typedValue() % kAlignment == 0)
        return {};
    return {makeErrorNotice(propertyPath(group, property.name()), locationText, message)};
}

VxNotices checkImageAlignment(const VxConfiguration& configuration, const VxImageProperties& image)
{
    VxNotices notices;
    const QString group = image.name();
    const QString groupText = groupViewText(configuration, group);
    // The upgrade address and size are checked only when the image's upgrade is enabled.
    const bool upgrade = image.upgrade.typedValue();
    append(notices,
           checkAlignment(image.boot_address, group, QObject::tr("The boot address on %1.").arg(groupText),
                          QObject::tr("The boot address on %1 is not multiple of 0x400").arg(groupText)));
    if (upgrade)
        append(notices,
               checkAlignment(image.upgrade_address, group, QObject::tr("The upgrade address on %1.").arg(groupText),
                              QObject::tr("The upgrade address on %1 is not multiple of 0x400").arg(groupText)));
    append(notices,
           checkAlignment(image.boot_size, group, QObject::tr("The boot size on %1.").arg(groupText),
                          QObject::tr("The boot size on %1 is not multiple of 0x400").arg(groupText)));
    if (upgrade)
        append(notices,
               checkAlignment(image.upgrade_size, group, QObject::tr("The upgrade size on %1.").arg(groupText),
                              QObject::tr("The upgrade size on %1 is not multiple of 0x400").arg(groupText)));
    return notices;
}

VxNotices checkFile(const QDir& folder, const QString& pathText, const QString& path, const QString& locationText)
{
    // An empty path is reported as required; a non-empty relative path is resolved against folder,
    // and any existing entry, directory or file, passes.
    if (pathText.isEmpty())
        return {makeErrorNotice(path, locationText, QObject::tr("File path is required"))};
    if (QFileInfo(folder, pathText).exists())
        return {};
    return {makeErrorNotice(path, locationText, QObject::tr("%1: File not found").arg(pathText))};
}

// The CM4 image of a single-image policy lives inside the CM0+ boot slot.
VxNotices checkSingleImageCm4Address(const VxConfiguration& configuration)
{
    const VxImageProperties& cm0p = configuration.cm0p;
    const quint32 start = cm0p.boot_address.typedValue();
    const quint32 size = cm0p.boot_size.typedValue();
    const quint32 cm4Start = configuration.cm4.boot_address.typedValue();
    // Sums wrap like the device's 32-bit addresses.
    const quint32 end = start + size;
    // Both bounds are strict: with start 0x10000000 and size 0x50000, CM4 at 0x10000000 or at
    // 0x10050000 is reported, and the message gives 0x10000001-0x1004ffff.
    if (start < cm4Start && cm4Start < end)
        return {};
    const int base = cm0p.boot_address.displayBase();
    const QString groupText = groupViewText(configuration, cm0p.name());
    return {makeErrorNotice(propertyPath(cm0p.name(), cm0p.boot_size.name()),
                            QObject::tr("The slot size on %2.").arg(groupText),
                            QObject::tr("The CM4 boot address must be in range %2-%3 on %4. Increase slot size.")
                                .arg(numberText(start + 1, base), numberText(end - 1, base), groupText))};
}

VxNotices checkRamProtection(const VxConfiguration& configuration)
{
    const VxBootloaderProperties& bootloader = configuration.bootloader;
    const quint32 size = bootloader.sramSize.typedValue();
    // A size of 0 turns the RAM checks off, which also keeps the modulo below from dividing by
    // zero.
    if (size == 0)
        return {};
    VxNotices notices;
    const QString group = configuration.cm0p.name();
    // For a power of two, size & (size - 1) is zero: 0x4000 passes, while 0x3000 & 0x2FFF = 0x2000
    // is reported.
    if ((size & (size - 1)) != 0)
        notices.push_back(
            makeErrorNotice(propertyPath(group, bootloader.sramSize.name()),
                            QObject::tr("Protection RAM size for CM0+ application code."),
                            QObject::tr("Protection RAM size for CM0+ application code is not power of 2.")));
    // With size 0x4000, a start of 0x08004000 passes and 0x08002000 is reported.
    if (bootloader.sramStart.typedValue() % size != 0)
        notices.push_back(
            makeErrorNotice(propertyPath(group, bootloader.sramStart.name()),
                            QObject::tr("Protection RAM address for CM0+ application code."),
                            QObject::tr("Protection RAM address for CM0+ application code is not aligned with size.")));
    return notices;
}

VxNotices checkUpgradeSizes(const VxConfiguration& configuration)
{
    VxNotices notices;
    const QString message = QObject::tr("The size of Upgrade Image should always be the exact size of the Boot Image.");
    const VxImageProperties& cm0p = configuration.cm0p;
    if (cm0p.upgrade.typedValue() && cm0p.upgrade_size.typedValue() != cm0p.boot_size.typedValue())
        notices.push_back(makeErrorNotice(
            propertyPath(cm0p.name(), cm0p.upgrade_size.name()),
            QObject::tr("The upgrade size for %1 application code.").arg(groupViewText(configuration, cm0p.name())),
            message));
    const VxImageProperties& cm4 = configuration.cm4;
    // In a single-image policy the CM4 upgrade size is not compared.
    if (cm4.upgrade.typedValue() && cm4.upgrade_size.typedValue() != cm4.boot_size.typedValue()
        && !configuration.isSingleImage())
        notices.push_back(makeErrorNotice(propertyPath(cm4.name(), cm4.upgrade_size.name()),
                                          QObject::tr("The upgrade size for CM4 application code."), message));
    return notices;
}

VxNotices checkExternalMemory(const VxConfiguration& configuration)
{
    const quint32 cm4 = configuration.cm4.smif_id.typedValue();
    const quint32 cm0p = configuration.cm0p.smif_id.typedValue();
    // 0 means no external memory; the pair passes when either side is 0 or when both use the same
    // id.
    if (cm4 == 0 || cm0p == 0 || cm4 == cm0p)
        return {};
    return {
        makeErrorNotice(propertyPath(configuration.cm0p.name(), configuration.cm0p.smif_id.name()),
                        QObject::tr("External memory for CM0+ application code."),
                        QObject::tr("External memory for CM0+ application code must be disabled or equal to external "
                                    "memory for CM4 application code."))};
}

VxNotices checkMonotonicCounters(const VxConfiguration& configuration)
{
    // Equal counters produce one notice for each image.
    if (configuration.cm4.monotonic.typedValue() != configuration.cm0p.monotonic.typedValue())
        return {};
    VxNotices notices;
    const QString message = QStringLiteral("%1").arg(
        QStringLiteral("Monotonic counter must be different for different applications in multi-image case"));
    for (const VxImageProperties* image : {&configuration.cm0p, &configuration.cm4})
        notices.push_back(makeErrorNotice(
            propertyPath(image->name(), image->monotonic.name()),
            QObject::tr("%1 on %2.").arg(image->monotonic.displayName(), groupViewText(configuration, image->name())),
            message));
    return notices;
}

VxNotices checkBootloaderFiles(const VxConfiguration& configuration, const QDir& folder)
{
    const VxDebugProperties& debug = configuration.debug;
    // The hex and jwt files are required only in Custom mode. Each file is checked separately, so
    // both can be reported, each located by its property's description.
    if (debug.bootloader_mode.typedValue() != debug_enums::VxBootloaderMode::Custom)
        return {};
    VxNotices notices;
    for (const config_toolkit::VxPropertyString* file : {&debug.bootloader_hex_path, &debug.bootloader_jwt_path})
        append(notices,
               checkFile(folder, file->typedValue(), propertyPath(debug.name(), file->name()), file->description()));
    return notices;
}

} // namespace

VxNotices validatePolicy(const VxConfigManager* manager)
{
    // The policy configuration always asks with both; anything else has nothing to check.
    if (!manager || !manager->policyConfiguration())
        return {};
    const VxConfiguration& configuration = *manager->policyConfiguration();
    // Computed once and shared by the key folder check and the bootloader file check.
    const QDir folder(policyFolder(*manager));
    const bool singleImage = configuration.isSingleImage();
    const VxImageProperties& cm4 = configuration.cm4;
    const VxImageProperties& cm0p = configuration.cm0p;
    const VxBootloaderProperties& bootloader = configuration.bootloader;
    const VxDebugProperties& debug = configuration.debug;

    VxNotices notices;
    append(notices, checkTarget(configuration));
    append(notices, checkKeyFolders(configuration, folder));
    // Only the two images' boot_auth values are checked against the key paths.
    append(notices, checkKeyReference(configuration, cm4.boot_auth, cm4));
    append(notices, checkKeyReference(configuration, cm0p.boot_auth, cm0p));

    append(notices, checkRange(configuration, cm4.name(), cm4.boot_address));
    append(notices, checkRange(configuration, cm4.name(), cm4.boot_size));
    // In a single-image policy the CM4 upgrade range is not checked; the CM4 address must instead
    // lie inside the CM0+ boot slot.
    if (singleImage) {
        append(notices, checkSingleImageCm4Address(configuration));
    } else if (cm4.upgrade.typedValue()) {
        append(notices, checkRange(configuration, cm4.name(), cm4.upgrade_address));
        append(notices, checkRange(configuration, cm4.name(), cm4.upgrade_size));
    }
    append(notices, checkRange(configuration, cm0p.name(), cm0p.boot_address));
    append(notices, checkRange(configuration, cm0p.name(), cm0p.boot_size));
    if (cm0p.upgrade.typedValue()) {
        append(notices, checkRange(configuration, cm0p.name(), cm0p.upgrade_address));
        append(notices, checkRange(configuration, cm0p.name(), cm0p.upgrade_size));
    }
    // The CM0+ view shows the RAM protection area, so its notices point there.
    append(notices, checkRange(configuration, cm0p.name(), bootloader.sramStart));
    append(notices, checkRange(configuration, cm0p.name(), bootloader.sramSize));
    append(notices, checkRange(configuration, debug.name(), debug.rma_destroyflash_start));
    append(notices, checkRange(configuration, debug.name(), debug.rma_destroyflash_size));
    // The status partition and scratch regions are checked only in SWAP upgrade mode, and their
    // notices point at the bootloader group.
    if (bootloader.upgrade_mode.typedValue() == btldr_enums::VxUpgradeMode::SWAP) {
        for (const VxPropertyUInt* region : {&bootloader.statusPartitionStart, &bootloader.statusPartitionSize,
                                             &bootloader.scratchStart, &bootloader.scratchSize})
            append(notices, checkRange(configuration, bootloader.name(), *region));
    }

    // The flash layout always includes CM0+; CM4 is added only for a multi-image policy.
    QStringList flashGroups {cm0p.name()};
    if (!singleImage)
        flashGroups << cm4.name();
    append(notices, checkFlashLayout(configuration, flashGroups));

    append(notices, checkRamProtection(configuration));
    append(notices, checkUpgradeSizes(configuration));

    append(notices, checkImageAlignment(configuration, cm0p));
    // In a single-image policy only the CM4 start address is checked for alignment, since CM4 has
    // no slot of its own.
    if (singleImage) {
        const QString groupText = groupViewText(configuration, cm0p.name());
        append(notices,
               checkAlignment(cm4.boot_address, cm4.name(), QObject::tr("The CM4 start address on %1.").arg(groupText),
                              QObject::tr("The CM4 start address on %1 is not multiple of 0x400").arg(groupText)));
    } else {
        append(notices, checkImageAlignment(configuration, cm4));
    }

    append(notices, checkExternalMemory(configuration));
    // Each counter's range is checked before the two counters are compared.
    append(notices, checkRange(configuration, cm0p.name(), cm0p.monotonic));
    append(notices, checkRange(configuration, cm4.name(), cm4.monotonic));
    append(notices, checkMonotonicCounters(configuration));
    append(notices, checkBootloaderFiles(configuration, folder));
    return notices;
}

} // namespace security
} // namespace nimbar
