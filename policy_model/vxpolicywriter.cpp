/*
 * Serializes the policy model by merging its values into a copy of the policy JSON that was read,
 * then writing the result indented. writePolicyFile runs the merges in a fixed order. Each merge
 * fetches a sub-object or array from the copy, changes it and inserts it back, because QJsonObject
 * and QJsonArray are values and edits to a fetched copy do not otherwise reach the parent. Plain
 * members go through the forEach…Member visitors with membersInto. The helpers here handle members
 * that must be merged with what the file already holds: first array elements, typed regions, key
 * references and partly owned bit fields.
 */
#include "policy_model/vxpolicywriter.h"

#include "configurator_core/properties/vxpropertystring.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicyenummap.h"
#include "policy_model/vxpolicyfileexception.h"
#include "policy_model/vxpolicyjson.h"
#include "policy_model/vxpolicymembers.h"

#include <QJsonDocument>
#include <QObject>

#include <tuple>

namespace nimbar {
namespace security {

using config_toolkit::VxError;
using config_toolkit::VxPropertyUInt;

namespace {

const QString kFirmware = QStringLiteral("firmware");
const QString kResources = QStringLiteral("resources");

// Widens to qint64 so the whole unsigned range stays a positive JSON number; for example
// 0xFFFFFFFF is written as 4294967295.
QJsonValue number(quint32 value)
{
    return QJsonValue(static_cast<qint64>(value));
}

// Writes an enum property as the text that VxPolicyEnumMap<E> gives for its value converted to
// int.
template <typename E> QString enumText(const config_toolkit::VxPropertyEnum<E>& property)
{
    return VxPolicyEnumMap<E>::instance().toText(static_cast<int>(property.typedValue()));
}

// The file's form of a plain member's property.
QJsonValue jsonValue(const VxPropertyUInt& property)
{
    return number(property.typedValue());
}

QJsonValue jsonValue(const config_toolkit::VxPropertyBool& property)
{
    return property.typedValue();
}

QJsonValue jsonValue(const config_toolkit::VxPropertyString& property)
{
    return property.typedValue();
}

// This overload lets the generic lambda in membersInto pick the right conversion for each property
// type by overload resolution.
template <typename E> QJsonValue jsonValue(const config_toolkit::VxPropertyEnum<E>& property)
{
    return enumText(property);
}

// The visitor for a list of plain members (vxpolicymembers.h) that writes
// each into object.
auto membersInto(QJsonObject& object)
{
    // The lambda holds object by reference, so the object must outlive the visitor; a key already
    // present is overwritten and all other keys stay.
    return [&object](const QString& key, const auto& property) { object.insert(key, jsonValue(property)); };
}

// Element 0 of "boot_auth" is the model's; later elements stay.
void mergeBootAuth(QJsonObject& entry, quint32 bootAuth)
{
    // Example: an existing [3, 7] with a model value of 5 becomes [5, 7]; an empty array becomes
    // [5].
    QJsonArray array = VxPolicyJson::fetchArray(entry, QStringLiteral("boot_auth"));
    if (array.isEmpty())
        array.append(number(bootAuth));
    else
        array.replace(0, number(bootAuth));
    entry.insert(QStringLiteral("boot_auth"), array);
}

// The region of a type: replaced as a whole by {address, size, type}, or
// removed when both are zero. Elements of other types stay in place.
void mergeRegion(QJsonArray& resources, const QString& type, quint32 address, quint32 size)
{
    // Only the first element whose "type" matches is found; later elements of the same type are
    // left untouched.
    int found = -1;
    for (int i = 0; i < resources.size(); ++i) {
        const QJsonValue element = resources.at(i);
        if (element.isObject() && element.toObject().value(QStringLiteral("type")) == QJsonValue(type)) {
            found = i;
            break;
        }
    }
    // Example: address 0x1000 with size 0 still writes a region; only zero for both removes it.
    // The new object holds just these three keys, so any other keys of a replaced region are
    // dropped.
    if (address != 0 || size != 0) {
        QJsonObject region;
        region.insert(QStringLiteral("address"), number(address));
        region.insert(QStringLiteral("size"), number(size));
        region.insert(QStringLiteral("type"), type);
        if (found >= 0)
            resources.replace(found, region);
        else
            resources.append(region);
    } else if (found >= 0) {
        resources.removeAt(found);
    }
}

void mergeResources(QJsonObject& entry,
                    std::initializer_list<std::tuple<QString, const VxPropertyUInt*, const VxPropertyUInt*>> regions)
{
    // The regions are merged one after another into the same array, each matched by its own type,
    // so existing regions keep their places and new ones are appended in list order.
    QJsonArray resources = VxPolicyJson::fetchArray(entry, kResources);
    for (const auto& [type, address, size] : regions)
        mergeRegion(resources, type, address->typedValue(), size->typedValue());
    entry.insert(kResources, resources);
}

// The custom key paths (ids 6 to 10) into a list of key references. A list
// that may not grow (the bootloader's) only has its existing references
// updated or removed. References to other ids and elements that are no
// objects stay as they are.
void mergeKeyReferences(QJsonObject& entry, const QString& name, const VxKeyCollection& keys, bool mayAppend)
{
    // A reference is matched by "kid" on the first object with that id, as in mergeRegion.
    QJsonArray list = VxPolicyJson::fetchArray(entry, name);
    for (int id : VxKeyCollection::customKeyIds()) {
        // A key property that is missing or not a string counts as an empty path, which removes
        // the reference.
        const auto* property = dynamic_cast<const config_toolkit::VxPropertyString*>(keys.keyProperty(id));
        const QString path = property ? property->typedValue() : QString();
        int found = -1;
        for (int i = 0; i < list.size(); ++i) {
            const QJsonValue element = list.at(i);
            if (element.isObject() && element.toObject().value(QStringLiteral("kid")) == QJsonValue(id)) {
                found = i;
                break;
            }
        }
        // Example: path "k.pem" for id 7 with no reference yet appends {"key": "k.pem", "kid": 7}
        // only when mayAppend is set; in the bootloader list nothing is added.
        if (!path.isEmpty()) {
            QJsonObject reference;
            reference.insert(QStringLiteral("key"), path);
            reference.insert(QStringLiteral("kid"), id);
            if (found >= 0)
                list.replace(found, reference);
            else if (mayAppend)
                list.append(reference);
        } else if (found >= 0) {
            list.removeAt(found);
        }
    }
    entry.insert(name, list);
}

// The first entry of that id, appended as an empty object when there is none.
int firmwareEntryIndex(QJsonArray& firmware, int id)
{
    // Matching is on the first object whose "id" equals id; the empty object appended otherwise
    // gets its "id" and other members from the merge that follows.
    for (int i = 0; i < firmware.size(); ++i) {
        const QJsonValue element = firmware.at(i);
        if (element.isObject() && element.toObject().value(QStringLiteral("id")) == QJsonValue(id))
            return i;
    }
    firmware.append(QJsonObject());
    return firmware.size() - 1;
}

void mergeBootloaderEntry(QJsonObject& entry, const VxConfiguration& config)
{
    const VxBootloaderProperties& b = config.bootloader;
    // bootloader_keys is merged with mayAppend false, unlike the images' boot_keys.
    mergeBootAuth(entry, b.boot_auth.typedValue());
    mergeKeyReferences(entry, QStringLiteral("bootloader_keys"), config.keys, false);

    entry.insert(QStringLiteral("id"), 0);
    forEachBootloaderEntryMember(b, membersInto(entry));
    entry.insert(QStringLiteral("upgrade_mode"), enumText(b.upgrade_mode));

    // Bits 5 and up of an existing value are not the model's and stay.
    qint64 clockFlags
        = static_cast<qint64>(b.listen_window.typedValue()) * 4 + static_cast<qint64>(b.clock_freq.typedValue());
    // The model's bits are listen_window times 4 plus clock_freq, so 2 and 1 give 9. With an
    // existing 0x123, its bits from 5 up (0x120) are added, giving 0x129, and its bits below 5 are
    // dropped.
    if (entry.contains(QStringLiteral("clock_flags"))) {
        const double existing
            = VxPolicyJson::toDouble(entry.value(QStringLiteral("clock_flags")), QStringLiteral(".clock_flags"));
        // The double is truncated to an integer and only its low 32 bits are kept before masking.
        const quint32 low = static_cast<quint32>(VxPolicyJson::truncateToInt64(existing) & 0xFFFFFFFF);
        clockFlags += low & ~quint32(0x1F);
    }
    entry.insert(QStringLiteral("clock_flags"), clockFlags);

    // Watchdog members are written only when the file already has wdt_enable or the model enables
    // it, so a file without them stays without them while the watchdog is off.
    if (entry.contains(QStringLiteral("wdt_enable")) || b.wdt_enable.typedValue()) {
        entry.insert(QStringLiteral("wdt_timeout"), number(b.wdt_timeout.typedValue()));
        entry.insert(QStringLiteral("wdt_enable"), b.wdt_enable.typedValue());
    }
    // Each tuple names a region type with pointers to its start and size properties; zero for both
    // removes that region.
    mergeResources(entry,
                   {{QStringLiteral("FLASH_PC1_SPM"), &b.flashStart, &b.flashSize},
                    {QStringLiteral("SRAM_SPM_PRIV"), &b.sramStart, &b.sramSize},
                    {QStringLiteral("SRAM_DAP"), &b.dapStart, &b.dapSize},
                    {QStringLiteral("STATUS_PARTITION"), &b.statusPartitionStart, &b.statusPartitionSize},
                    {QStringLiteral("SCRATCH"), &b.scratchStart, &b.scratchSize}});
}

void mergeImageEntry(QJsonObject& entry, const VxImageProperties& image, int id, const VxKeyCollection& keys)
{
    mergeBootAuth(entry, image.boot_auth.typedValue());
    // Image key lists may grow, so a set custom key path is appended when the list has no
    // reference for its id.
    mergeKeyReferences(entry, QStringLiteral("boot_keys"), keys, true);

    entry.insert(QStringLiteral("id"), id);
    forEachImageEntryMember(image, membersInto(entry));
    // acq_win is written only into the entry with id 1, which is filled from cm0p.
    if (id == 1)
        entry.insert(QStringLiteral("acq_win"), number(image.acq_win.typedValue()));

    // Works as for the bootloader, but set_img_ok being on also brings in all three members.
    if (entry.contains(QStringLiteral("wdt_enable")) || image.wdt_enable.typedValue()
        || image.set_img_ok.typedValue()) {
        entry.insert(QStringLiteral("wdt_timeout"), number(image.wdt_timeout.typedValue()));
        entry.insert(QStringLiteral("wdt_enable"), image.wdt_enable.typedValue());
        entry.insert(QStringLiteral("set_img_ok"), image.set_img_ok.typedValue());
    }

    QJsonArray resources = VxPolicyJson::fetchArray(entry, kResources);
    mergeRegion(resources, QStringLiteral("BOOT"), image.boot_address.typedValue(), image.boot_size.typedValue());
    // Without upgrades the slot is removed.
    const bool upgrade = image.upgrade.typedValue();
    // Passing zeros for both makes mergeRegion remove an existing UPGRADE region, while BOOT
    // follows its own address and size.
    mergeRegion(resources, QStringLiteral("UPGRADE"), upgrade ? image.upgrade_address.typedValue() : 0,
                upgrade ? image.upgrade_size.typedValue() : 0);
    entry.insert(kResources, resources);
}

void mergeFirmware(QJsonObject& top, const VxConfiguration& config)
{
    QJsonObject bootUpgrade = VxPolicyJson::fetchObject(top, QStringLiteral("boot_upgrade"));
    QJsonArray firmware = VxPolicyJson::fetchArray(bootUpgrade, kFirmware);

    // Each entry is copied out, merged and replaced at its index. Entries with other ids stay as
    // read.
    int index = firmwareEntryIndex(firmware, 0);
    QJsonObject entry = firmware.at(index).toObject();
    mergeBootloaderEntry(entry, config);
    firmware.replace(index, entry);

    index = firmwareEntryIndex(firmware, 1);
    entry = firmware.at(index).toObject();
    mergeImageEntry(entry, config.cm0p, 1, config.keys);
    firmware.replace(index, entry);

    // The entry with id 16 is filled from cm4; both image entries use the same key collection.
    index = firmwareEntryIndex(firmware, 16);
    entry = firmware.at(index).toObject();
    mergeImageEntry(entry, config.cm4, 16, config.keys);
    firmware.replace(index, entry);

    // boot_upgrade goes back into top here, and mergeProvisioning later fetches it from top, so
    // the firmware changes are kept alongside reprovision.
    bootUpgrade.insert(kFirmware, firmware);
    top.insert(QStringLiteral("boot_upgrade"), bootUpgrade);
}

void mergePort(QJsonObject& debugObject, const QString& name, const VxDapProperties& port, bool hasFlash)
{
    QJsonObject portObject = VxPolicyJson::fetchObject(debugObject, name);
    // hasFlash is passed as true only for the system port; what it changes is decided by
    // forEachPortMember.
    forEachPortMember(port, hasFlash, membersInto(portObject));
    debugObject.insert(name, portObject);
}

// Element 0 of an RMA region list is the model's; later elements stay.
void mergeFirstRegion(QJsonObject& rma, const QString& name, quint32 start, quint32 size)
{
    QJsonArray regions = VxPolicyJson::fetchArray(rma, name);
    // An empty list gets a placeholder so that replace(0) has an element to overwrite.
    if (regions.isEmpty())
        regions.append(QJsonObject());
    // The region holds only size and start, so other keys of an existing first element are
    // dropped.
    QJsonObject region;
    region.insert(QStringLiteral("size"), number(size));
    region.insert(QStringLiteral("start"), number(start));
    regions.replace(0, region);
    rma.insert(name, regions);
}

void mergeOptionalPath(QJsonObject& object, const QString& name, const QString& path)
{
    // An empty path removes the member rather than writing an empty string.
    if (path.isEmpty())
        object.remove(name);
    else
        object.insert(name, path);
}

void mergeDebug(QJsonObject& top, const VxConfiguration& config)
{
    const VxDebugProperties& d = config.debug;
    QJsonObject debugObject = VxPolicyJson::fetchObject(top, QStringLiteral("debug"));
    mergePort(debugObject, QStringLiteral("m0p"), d.m0p, false);
    mergePort(debugObject, QStringLiteral("m4"), d.m4, false);
    mergePort(debugObject, QStringLiteral("system"), d.sysap, true);

    // rma lives inside debugObject and is put back into it before debugObject goes into top.
    QJsonObject rma = VxPolicyJson::fetchObject(debugObject, QStringLiteral("rma"));
    forEachRmaMember(d, membersInto(rma));
    rma.insert(QStringLiteral("key"), number(d.rma_key.typedValue()));
    mergeFirstRegion(rma, QStringLiteral("destroy_fuses"), d.rma_destroyfuses_start.typedValue(),
                     d.rma_destroyfuses_size.typedValue());
    mergeFirstRegion(rma, QStringLiteral("destroy_flash"), d.rma_destroyflash_start.typedValue(),
                     d.rma_destroyflash_size.typedValue());
    debugObject.insert(QStringLiteral("rma"), rma);

    // vx_bootloader is a top-level object, but its values come from the debug properties.
    QJsonObject vxBootloader = VxPolicyJson::fetchObject(top, QStringLiteral("vx_bootloader"));
    forEachVxBootloaderMember(d, membersInto(vxBootloader));
    mergeOptionalPath(vxBootloader, QStringLiteral("hex_path"), d.bootloader_hex_path.typedValue());
    mergeOptionalPath(vxBootloader, QStringLiteral("jwt_path"), d.bootloader_jwt_path.typedValue());

    top.insert(QStringLiteral("debug"), debugObject);
    top.insert(QStringLiteral("vx_bootloader"), vxBootloader);
}

void mergeProvisioning(QJsonObject& top, const VxConfiguration& config)
{
    const VxMiscProperties& m = config.misc;
    QJsonObject provisioning = VxPolicyJson::fetchObject(top, QStringLiteral("provisioning"));
    forEachProvisioningMember(m, membersInto(provisioning));
    // The string list replaces the whole chain_of_trust array; no read elements are kept here.
    provisioning.insert(QStringLiteral("chain_of_trust"), QJsonArray::fromStringList(m.chain_of_trust.typedValue()));

    QJsonObject preBuild = VxPolicyJson::fetchObject(top, QStringLiteral("pre_build"));
    forEachPreBuildMember(m, membersInto(preBuild));

    QJsonObject bootUpgrade = VxPolicyJson::fetchObject(top, QStringLiteral("boot_upgrade"));
    QJsonObject reprovision = VxPolicyJson::fetchObject(bootUpgrade, QStringLiteral("reprovision"));
    forEachReprovisionMember(m, membersInto(reprovision));
    bootUpgrade.insert(QStringLiteral("reprovision"), reprovision);

    top.insert(QStringLiteral("provisioning"), provisioning);
    top.insert(QStringLiteral("pre_build"), preBuild);
    top.insert(QStringLiteral("boot_upgrade"), bootUpgrade);
}

void mergeConfigurator(QJsonObject& top, const VxConfiguration& config)
{
    const VxGuiProperties& g = config.gui;
    QJsonObject configurator = VxPolicyJson::fetchObject(top, QStringLiteral("configurator"));
    forEachConfiguratorMember(g, membersInto(configurator));
    QJsonObject certificate = VxPolicyJson::fetchObject(configurator, QStringLiteral("certificate"));
    forEachCertificateMember(g, membersInto(certificate));
    certificate.insert(QStringLiteral("encoding"), enumText(g.certEncoding));
    configurator.insert(QStringLiteral("certificate"), certificate);
    top.insert(QStringLiteral("configurator"), configurator);
}

void mergePolicy(QJsonObject& top)
{
    QJsonObject policy = VxPolicyJson::fetchObject(top, QStringLiteral("policy"));
    // version is set to 1 on every write, while platform is filled in only when the file has none,
    // so a platform that was read is kept.
    policy.insert(QStringLiteral("version"), 1);
    if (!policy.contains(QStringLiteral("platform")))
        policy.insert(QStringLiteral("platform"), QStringLiteral("orlin64"));
    top.insert(QStringLiteral("policy"), policy);
}

} // namespace

VxError writePolicyFile(const VxConfiguration& configuration, QIODevice& device, const QString& filePath)
{
    // A copy: the kept document stays as it was read (see the header).
    QJsonObject top = configuration.policyDocument.object();
    // The merges run in this order on the copy, and the first VxPolicyFileException from any of
    // them skips the rest.
    try {
        mergeFirmware(top, configuration);
        mergeDebug(top, configuration);
        mergeProvisioning(top, configuration);
        mergeConfigurator(top, configuration);
        mergePolicy(top);
    } catch (const VxPolicyFileException& e) {
        // The exception text is decoded as UTF-8 and prefixed with filePath. No bytes reach the
        // device, since writing comes after all merges.
        return VxError(-1, QObject::tr("%1: %2").arg(filePath, QString::fromUtf8(e.what())));
    }

    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);
    // A short write, including -1 for a device error, counts as failure; bytes already written are
    // not undone.
    if (device.write(bytes) != bytes.size())
        return VxError(-1, QObject::tr("Failed to write %1").arg(filePath));
    return VxError::success();
}

} // namespace security
} // namespace nimbar
