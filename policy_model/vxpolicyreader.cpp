/*
 * Loads a policy JSON file into a VxConfiguration. readPolicyFile checks the raw bytes for
 * duplicate member names and illegal escapes, parses them with QJsonDocument and checks the
 * optional "policy" header before it touches the configuration. It then stores the parsed
 * document, resets the configuration to its defaults and lets PolicyReader walk the top-level
 * objects in this order: boot_upgrade, debug with vx_bootloader, provisioning with pre_build, and
 * configurator. PolicyReader pairs every JSON value with its path so that a failing VxPolicyJson
 * conversion can name the member. Any VxPolicyFileException thrown on the way ends the load as a
 * failed VxError.
 */
#include "policy_model/vxpolicyreader.h"

#include "configurator_core/properties/vxpropertystring.h"
#include "environment/installation/jsonscanner.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicyenummap.h"
#include "policy_model/vxpolicyfileexception.h"
#include "policy_model/vxpolicyjson.h"
#include "policy_model/vxpolicymembers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QObject>

namespace nimbar {
namespace security {

using config_toolkit::VxError;
using config_toolkit::VxPropertyBool;
using config_toolkit::VxPropertyString;
using config_toolkit::VxPropertyUInt;
using Missing = VxPolicyJson::Missing;
using tessaro::nbk::nbkqueryapi::JsonScanner;

namespace {

// The members of one policy object read into the configuration. Reads only
// the parsed object it was given, never the configuration's kept document,
// which a serialization during the load must find complete.
class PolicyReader
{
public:
    // Keeps a reference only, so the configuration must outlive the reader; readPolicyFile uses a
    // temporary that lives for the one readAll call.
    explicit PolicyReader(VxConfiguration& configuration)
        : m_config(configuration)
    { }

    // Each step throws at the first bad member, so the values set by earlier steps stay in the
    // configuration while later steps never run.
    void readAll(const QJsonObject& top)
    {
        readBootUpgrade(top);
        readDebug(top);
        readProvisioning(top);
        readConfigurator(top);
    }

private:
    // A member looked up in an object that was read from path.
    struct Member
    {
        // Undefined or Null when the member is absent, depending on the Missing given to at().
        QJsonValue value;
        // Travels next to the value only so that conversions and messages can name where the value
        // came from.
        QString path;
    };

    // Passes missing on to VxPolicyJson::member. The readers give Missing::Null for the firmware,
    // reprovision, rma, port, destroy_* and chain_of_trust members, and keep the default for every
    // other member.
    static Member at(const QJsonObject& object, const QString& objectPath, const QString& name,
                     Missing missing = Missing::Undefined)
    {
        return {VxPolicyJson::member(object, name, missing), VxPolicyJson::memberPath(objectPath, name)};
    }

    // A top-level member's path is its bare name, with no parent path in front.
    static Member top(const QJsonObject& object, const QString& name)
    {
        return {VxPolicyJson::member(object, name), name};
    }

    // Each converter gets the member's path along with its value, so that a failed conversion can
    // name the member.
    static QJsonObject object(const Member& m) { return VxPolicyJson::toObject(m.value, m.path); }
    static QJsonArray array(const Member& m) { return VxPolicyJson::toArray(m.value, m.path); }
    static quint32 uint32(const Member& m) { return VxPolicyJson::toUInt32(m.value, m.path); }
    static qint32 int32(const Member& m) { return VxPolicyJson::toInt32(m.value, m.path); }
    static QString string(const Member& m) { return VxPolicyJson::toString(m.value, m.path); }

    // Calls f(element, elementPath) for every element of an array member,
    // each of which must be an object.
    template <typename F> static void forEachObject(const Member& arrayMember, F f)
    {
        // The array member is converted once; a member that is no array fails here, before f runs
        // for any element.
        const QJsonArray elements = array(arrayMember);
        for (int i = 0; i < elements.size(); ++i) {
            // Built from the array's path and the index, so the third element of "firmware" is
            // named by elementPath(firmware path, 2).
            const QString path = VxPolicyJson::elementPath(arrayMember.path, i);
            // Every element goes through the object conversion, so a number or text inside the
            // array fails with that element's path.
            f(object({elements.at(i), path}), path);
        }
    }

    // The setters convert first and set afterwards, so a failing conversion leaves the property
    // unchanged.
    static void setUInt(VxPropertyUInt& property, const Member& m) { property.setValue(uint32(m)); }
    static void setBool(VxPropertyBool& property, const Member& m)
    {
        property.setValue(VxPolicyJson::toBool(m.value, m.path));
    }
    static void setString(VxPropertyString& property, const Member& m) { property.setValue(string(m)); }
    template <typename E> static void setEnum(config_toolkit::VxPropertyEnum<E>& property, const Member& m)
    {
        // The text must be one the enumeration map knows; enumValue adds the member's path to the
        // map's error.
        property.setValue(enumValue<E>(string(m), m.path));
    }

    // The value of a plain member, checked against the property's type.
    static void set(VxPropertyUInt& property, const Member& m) { setUInt(property, m); }
    // Overload resolution on the property's type picks the converter at compile time; a member
    // list holding a property type without an overload here does not compile.
    static void set(VxPropertyBool& property, const Member& m) { setBool(property, m); }
    static void set(VxPropertyString& property, const Member& m) { setString(property, m); }
    template <typename E> static void set(config_toolkit::VxPropertyEnum<E>& property, const Member& m)
    {
        setEnum(property, m);
    }

    // The visitor for a list of plain members (vxpolicymembers.h) that reads
    // each from an object read from objectPath; both must outlive it.
    static auto membersOf(const QJsonObject& object, const QString& objectPath)
    {
        // The generic lambda lets one visitor take every property type of a list. at() uses the
        // default Missing here, so an absent plain member reaches the converter as Undefined.
        return
            [&object, &objectPath](const QString& key, auto& property) { set(property, at(object, objectPath, key)); };
    }

    // As membersOf, for text members read leniently: a member that is missing
    // or of another type reads as an empty text.
    static auto textsOf(const QJsonObject& object)
    {
        // Accepts only VxPropertyString, so only lists of text properties can be given to it.
        // QJsonValue::toString yields an empty string for an undefined or non-text value, and that
        // is where the leniency comes from.
        return [&object](const QString& key, VxPropertyString& property) {
            property.setValue(object.value(key).toString());
        };
    }

    // Optional members are read only when the object has them.
    template <typename Property>
    static void readOptional(Property& property, const QJsonObject& object, const QString& objectPath,
                             const QString& name, void (*set)(Property&, const Member&))
    {
        // Only absence skips the member. A member that is present but null is still converted, and
        // it fails if the converter rejects null.
        if (object.contains(name))
            set(property, at(object, objectPath, name));
    }

    template <typename E> static E enumValue(const QString& text, const QString& path)
    {
        try {
            // fromText is expected to throw VxPolicyFileException for a text the map does not
            // know; the cast turns its result into the enumeration type.
            return static_cast<E>(VxPolicyEnumMap<E>::instance().fromText(text));
        } catch (const VxPolicyFileException& e) {
            // The map's message names the text only; name the member too.
            throw VxPolicyFileException(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what())).toStdString());
        }
    }

    // Element 0 of "boot_auth", which must be a number; whatever else the
    // member holds reads as an empty array, so its element 0 is undefined.
    static void readBootAuth(VxPropertyUInt& property, const QJsonObject& entry, const QString& entryPath)
    {
        // Only element 0 is read; any further elements of "boot_auth" are ignored here.
        const QJsonArray bootAuth = entry.value(QStringLiteral("boot_auth")).toArray();
        // The path names element 0 even when the array is empty, so the failure message points at
        // the missing element.
        const QString path
            = VxPolicyJson::elementPath(VxPolicyJson::memberPath(entryPath, QStringLiteral("boot_auth")), 0);
        // Guarding the empty case makes the absent element 0 an explicit Undefined, which setUInt
        // then rejects with the path above.
        const QJsonValue first = bootAuth.isEmpty() ? QJsonValue(QJsonValue::Undefined) : bootAuth.at(0);
        // Goes through setUInt, so element 0 must pass the same uint32 conversion as any plain
        // number member.
        setUInt(property, {first, path});
    }

    void readBootUpgrade(const QJsonObject& topObject)
    {
        // A missing or non-object "boot_upgrade" fails here, before any property has been set.
        const Member bootUpgradeMember = top(topObject, QStringLiteral("boot_upgrade"));
        const QJsonObject bootUpgrade = object(bootUpgradeMember);
        // Entries are told apart by "id" and not by their position, so the firmware array may list
        // them in any order.
        forEachObject(at(bootUpgrade, bootUpgradeMember.path, QStringLiteral("firmware"), Missing::Null),
                      [this](const QJsonObject& entry, const QString& entryPath) {
                          // Every entry needs an int32 "id", even one that is then skipped. Ids
                          // other than 0, 1 and 16 are ignored. When an id appears twice, both
                          // entries are read and the later one's plain members win.
                          const qint32 id = int32(at(entry, entryPath, QStringLiteral("id")));
                          if (id == 0)
                              readBootloaderEntry(entry, entryPath);
                          else if (id == 1)
                              readImageEntry(m_config.cm0p, entry, entryPath);
                          else if (id == 16)
                              readImageEntry(m_config.cm4, entry, entryPath);
                      });

        const Member reprovisionMember
            = at(bootUpgrade, bootUpgradeMember.path, QStringLiteral("reprovision"), Missing::Null);
        const QJsonObject reprovision = object(reprovisionMember);
        // Reprovision members are read only after every firmware entry, so a bad reprovision
        // member still leaves the firmware values set.
        forEachReprovisionMember(m_config.misc, membersOf(reprovision, reprovisionMember.path));
    }

    void readBootloaderEntry(const QJsonObject& entry, const QString& path)
    {
        VxBootloaderProperties& b = m_config.bootloader;
        // Key references come before the plain members; readImageEntry keeps the same order.
        readBootAuth(b.boot_auth, entry, path);
        readKeyReferences(entry, path, QStringLiteral("bootloader_keys"));
        forEachBootloaderEntryMember(b, membersOf(entry, path));

        // clock_flags must be present and must be a uint32. For example, 0x2D gives clock_freq
        // 0x2D & 0x3 = 1 and listen_window (0x2D >> 2) & 0x7 = 3, and bit 5 is dropped.
        const quint32 clockFlags = uint32(at(entry, path, QStringLiteral("clock_flags")));
        // Bits 5 and up are not the model's; the writer keeps them from the file.
        b.clock_freq.setValue(static_cast<btldr_enums::VxClockFreq>(clockFlags & 0x3));
        b.listen_window.setValue(static_cast<btldr_enums::VxListenWindow>((clockFlags >> 2) & 0x7));

        // An absent optional member keeps the default that resetToDefaults gave it. setEnum and
        // setUInt are passed as function pointers whose template argument is deduced from the
        // property.
        readOptional(b.upgrade_mode, entry, path, QStringLiteral("upgrade_mode"), setEnum);
        readOptional(b.wdt_timeout, entry, path, QStringLiteral("wdt_timeout"), setUInt);
        readOptional(b.wdt_enable, entry, path, QStringLiteral("wdt_enable"), setBool);

        // Each resource element whose "type" equals one of these names fills that region's start
        // and size properties; elements of any other type are ignored after they have been
        // checked.
        readResources(entry, path,
                      {{QStringLiteral("FLASH_PC1_SPM"), &b.flashStart, &b.flashSize},
                       {QStringLiteral("SRAM_SPM_PRIV"), &b.sramStart, &b.sramSize},
                       {QStringLiteral("SRAM_DAP"), &b.dapStart, &b.dapSize},
                       {QStringLiteral("STATUS_PARTITION"), &b.statusPartitionStart, &b.statusPartitionSize},
                       {QStringLiteral("SCRATCH"), &b.scratchStart, &b.scratchSize}});
    }

    // The same image properties group is filled from entry id 1 for CM0+ and from entry id 16 for
    // CM4.
    void readImageEntry(VxImageProperties& image, const QJsonObject& entry, const QString& path)
    {
        readBootAuth(image.boot_auth, entry, path);
        readKeyReferences(entry, path, QStringLiteral("boot_keys"));
        forEachImageEntryMember(image, membersOf(entry, path));
        readOptional(image.acq_win, entry, path, QStringLiteral("acq_win"), setUInt);
        readOptional(image.multi_image, entry, path, QStringLiteral("multi_image"), setUInt);
        readOptional(image.wdt_timeout, entry, path, QStringLiteral("wdt_timeout"), setUInt);
        readOptional(image.wdt_enable, entry, path, QStringLiteral("wdt_enable"), setBool);
        readOptional(image.set_img_ok, entry, path, QStringLiteral("set_img_ok"), setBool);
        // Only the BOOT and UPGRADE resource types reach an image; every other type is checked and
        // then ignored.
        readResources(entry, path,
                      {{QStringLiteral("BOOT"), &image.boot_address, &image.boot_size},
                       {QStringLiteral("UPGRADE"), &image.upgrade_address, &image.upgrade_size}});
    }

    // The pointers refer to properties of the configuration being read and are used only during
    // one readResources call.
    struct Region
    {
        QString type;
        VxPropertyUInt* address;
        VxPropertyUInt* size;
    };

    // Every element must be a complete region, also one of a type the entry
    // does not know; the type is matched case-sensitively.
    static void readResources(const QJsonObject& entry, const QString& entryPath, std::initializer_list<Region> regions)
    {
        // Unlike firmware, "resources" uses the default Missing, so an entry without it fails at
        // the array conversion.
        forEachObject(at(entry, entryPath, QStringLiteral("resources")),
                      [&regions](const QJsonObject& resource, const QString& path) {
                          // type, address and size are all converted before any region is matched,
                          // so an element is checked completely even when no region takes it.
                          const QString type = string(at(resource, path, QStringLiteral("type")));
                          const quint32 address = uint32(at(resource, path, QStringLiteral("address")));
                          const quint32 size = uint32(at(resource, path, QStringLiteral("size")));
                          // There is no break and no check for repeats: when two elements share a
                          // type, the later one's values remain.
                          for (const Region& region : regions) {
                              if (region.type == type) {
                                  region.address->setValue(address);
                                  region.size->setValue(size);
                              }
                          }
                      });
    }

    // Custom key references (ids 6 to 10) of every firmware entry feed the
    // same key paths, so two entries naming one key must agree on its path.
    void readKeyReferences(const QJsonObject& entry, const QString& entryPath, const QString& name)
    {
        // References are processed in array order. Element i is named by its path under the given
        // member, such as "boot_keys".
        forEachObject(at(entry, entryPath, name), [this](const QJsonObject& reference, const QString& path) {
            // kid and key are converted before the custom-id check, so non-custom references must
            // also be well formed.
            const qint32 kid = int32(at(reference, path, QStringLiteral("kid")));
            const Member keyMember = at(reference, path, QStringLiteral("key"));
            const QString key = string(keyMember);
            if (!VxKeyCollection::customKeyIds().contains(kid))
                return;
            // A key id whose property is missing or is not a text property is skipped without an
            // error.
            auto* property = dynamic_cast<VxPropertyString*>(m_config.keys.keyProperty(kid));
            if (!property)
                return;
            const QString current = property->typedValue();
            // The first reference to name a key fills its path. A later reference passes only with
            // the very same text; for example, "keys/a.pem" after "keys/b.pem" throws, and so does
            // an empty key after a non-empty one.
            if (current.isEmpty()) {
                property->setValue(key);
            } else if (current != key) {
                throw VxPolicyFileException(QStringLiteral("%1: %2")
                                                .arg(keyMember.path,
                                                     QObject::tr("Inconsistent path for key %1: \"%2\" \"%3\"")
                                                         .arg(QString::number(kid), current, key))
                                                .toStdString());
            }
        });
    }

    void readDebug(const QJsonObject& topObject)
    {
        // All four objects are converted before any debug property changes, so a missing "debug",
        // "rma" or "vx_bootloader" fails first.
        const Member debugMember = top(topObject, QStringLiteral("debug"));
        const QJsonObject debugObject = object(debugMember);
        const Member rmaMember = at(debugObject, debugMember.path, QStringLiteral("rma"), Missing::Null);
        const QJsonObject rma = object(rmaMember);
        const Member bootloaderMember = top(topObject, QStringLiteral("vx_bootloader"));
        const QJsonObject vxBootloader = object(bootloaderMember);

        VxDebugProperties& d = m_config.debug;
        // Only the system port carries the flashw and flashr members.
        readPort(d.m0p, debugObject, debugMember.path, QStringLiteral("m0p"), false);
        readPort(d.m4, debugObject, debugMember.path, QStringLiteral("m4"), false);
        readPort(d.sysap, debugObject, debugMember.path, QStringLiteral("system"), true);

        forEachRmaMember(d, membersOf(rma, rmaMember.path));
        // A non-negative int32 in the file, unlike the ports' keys.
        const Member rmaKey = at(rma, rmaMember.path, QStringLiteral("key"));
        d.rma_key.setValue(VxPolicyJson::toNonNegativeInt32(rmaKey.value, rmaKey.path));

        // Both destroy arrays are converted before either region is read, so a non-array
        // destroy_flash also leaves the fuse region unset.
        const Member fusesMember = at(rma, rmaMember.path, QStringLiteral("destroy_fuses"), Missing::Null);
        const QJsonArray fuses = array(fusesMember);
        const Member flashMember = at(rma, rmaMember.path, QStringLiteral("destroy_flash"), Missing::Null);
        const QJsonArray flash = array(flashMember);
        readFirstRegion(fuses, fusesMember.path, d.rma_destroyfuses_start, d.rma_destroyfuses_size);
        readFirstRegion(flash, flashMember.path, d.rma_destroyflash_start, d.rma_destroyflash_size);

        // The mode is read strictly as an enumeration text, unlike the two paths below it.
        forEachVxBootloaderMember(d, membersOf(vxBootloader, bootloaderMember.path));
        // Read leniently, and left out of the file when empty.
        d.bootloader_hex_path.setValue(vxBootloader.value(QStringLiteral("hex_path")).toString());
        d.bootloader_jwt_path.setValue(vxBootloader.value(QStringLiteral("jwt_path")).toString());
    }

    static void readPort(VxDapProperties& port, const QJsonObject& debugObject, const QString& debugPath,
                         const QString& name, bool hasFlash)
    {
        // A missing port reads through Missing::Null, and the object conversion then decides
        // whether that fails.
        const Member portMember = at(debugObject, debugPath, name, Missing::Null);
        const QJsonObject portObject = object(portMember);
        forEachPortMember(port, hasFlash, membersOf(portObject, portMember.path));
    }

    // Only element 0 belongs to the model; an empty array leaves the defaults.
    static void readFirstRegion(const QJsonArray& regions, const QString& arrayPath, VxPropertyUInt& start,
                                VxPropertyUInt& size)
    {
        if (regions.isEmpty())
            return;
        const QString path = VxPolicyJson::elementPath(arrayPath, 0);
        // Element 0 must be an object with "start" and "size"; any later elements are never
        // converted.
        const QJsonObject region = object({regions.at(0), path});
        const quint32 startValue = uint32(at(region, path, QStringLiteral("start")));
        const quint32 sizeValue = uint32(at(region, path, QStringLiteral("size")));
        // Both values are converted before either is set, so a bad "size" also leaves "start" at
        // its default.
        start.setValue(startValue);
        size.setValue(sizeValue);
    }

    void readProvisioning(const QJsonObject& topObject)
    {
        // Both top-level objects are converted up front, so a missing "pre_build" fails before
        // packet_dir is set.
        const Member provisioningMember = top(topObject, QStringLiteral("provisioning"));
        const QJsonObject provisioning = object(provisioningMember);
        const Member preBuildMember = top(topObject, QStringLiteral("pre_build"));
        const QJsonObject preBuild = object(preBuildMember);

        VxMiscProperties& m = m_config.misc;
        forEachProvisioningMember(m, membersOf(provisioning, provisioningMember.path));

        const Member chainMember
            = at(provisioning, provisioningMember.path, QStringLiteral("chain_of_trust"), Missing::Null);
        const QJsonArray chain = array(chainMember);
        QStringList chainList;
        // Every element must be text, and each one's path names its index.
        for (int i = 0; i < chain.size(); ++i)
            chainList << VxPolicyJson::toString(chain.at(i), VxPolicyJson::elementPath(chainMember.path, i));
        // The list is set only after all elements have converted, so a bad element leaves
        // chain_of_trust at its default.
        m.chain_of_trust.setValue(chainList);

        forEachPreBuildMember(m, membersOf(preBuild, preBuildMember.path));
    }

    // The configurator's own values are read leniently: whatever is missing
    // or of another type reads as an empty text.
    void readConfigurator(const QJsonObject& topObject)
    {
        VxGuiProperties& g = m_config.gui;
        // An absent or non-object "configurator" reads as an empty object, so every text member
        // below becomes empty.
        const QJsonObject configurator = topObject.value(QStringLiteral("configurator")).toObject();
        forEachConfiguratorMember(g, textsOf(configurator));
        const QJsonObject certificate = configurator.value(QStringLiteral("certificate")).toObject();
        forEachCertificateMember(g, textsOf(certificate));
        // Only the encoding is strict. A present value that is no text reaches enumValue as an
        // empty string, and a text the map does not know throws with the literal path given here,
        // because this object has no Member.
        if (certificate.contains(QStringLiteral("encoding"))) {
            g.certEncoding.setValue(enumValue<vxguiproperties_enums::VxCertificateEncoding>(
                certificate.value(QStringLiteral("encoding")).toString(),
                QStringLiteral("configurator.certificate.encoding")));
        }
    }

    // Every read writes into this configuration; the parsed JSON comes only from the arguments.
    VxConfiguration& m_config;
};

// The format version and platform, checked before anything changes.
VxError checkPolicyHeader(const QJsonObject& top, const QString& filePath)
{
    // A file without "policy" skips both the version check and the platform check.
    if (!top.contains(QStringLiteral("policy")))
        return VxError::success();
    const QString policyPath = QStringLiteral("policy");
    // When "policy" is present it must be an object, and it must hold both "version" and
    // "platform".
    const QJsonObject policy = VxPolicyJson::toObject(top.value(policyPath), policyPath);
    const double version = VxPolicyJson::toDouble(VxPolicyJson::member(policy, QStringLiteral("version")),
                                                  VxPolicyJson::memberPath(policyPath, QStringLiteral("version")));
    // Compared as a double, so 1 and 0.5 pass while 1.5 and 2 fail.
    if (version > 1)
        return VxError(-1, QObject::tr("%1: the policy file generated with newer version of tool.").arg(filePath));
    const QString platform = VxPolicyJson::toString(VxPolicyJson::member(policy, QStringLiteral("platform")),
                                                    VxPolicyJson::memberPath(policyPath, QStringLiteral("platform")));
    // The comparison is exact and case-sensitive; for example, "Orlin64" is rejected.
    if (platform != QLatin1String("orlin64"))
        return VxError(-1, QObject::tr("Platform \"%1\" is not supported.").arg(platform));
    return VxError::success();
}

} // namespace

VxError readPolicyFile(VxConfiguration& configuration, QIODevice& device, const QString& filePath)
{
    const QByteArray bytes = device.readAll();
    // The scan runs on the raw bytes because a parsed QJsonObject keeps only one value per key and
    // can no longer show a duplicate.
    const tessaro::nbk::nbkqueryapi::JsonScanner::Finding finding = tessaro::nbk::nbkqueryapi::JsonScanner::scan(bytes);
    // lineColumn turns the byte offset into a location text, and finding.path names the object
    // that holds the repeated member.
    if (finding.problem == tessaro::nbk::nbkqueryapi::JsonScanner::Problem::DuplicateMember) {
        return VxError(
            -1,
            QObject::tr("%1: %2: duplicate member").arg(JsonScanner::lineColumn(bytes, finding.offset), finding.path));
    }
    if (finding.problem == tessaro::nbk::nbkqueryapi::JsonScanner::Problem::IllegalEscape) {
        return VxError(-1,
                       QObject::tr("%1: illegal escape sequence").arg(JsonScanner::lineColumn(bytes, finding.offset)));
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Qt's parse error offset is also a byte offset into the same bytes, so it goes through the
    // same lineColumn.
    if (parseError.error != QJsonParseError::NoError)
        return VxError(
            -1,
            QStringLiteral("%1: %2").arg(JsonScanner::lineColumn(bytes, parseError.offset), parseError.errorString()));
    // A top-level array or scalar is rejected here, before the configuration changes.
    if (!document.isObject())
        return VxError(-1, QObject::tr("Expected JSON object"));

    const QJsonObject top = document.object();
    // The header check runs inside the try because its VxPolicyJson conversions can throw as well,
    // for example for a non-object "policy".
    try {
        const VxError header = checkPolicyHeader(top, filePath);
        if (header.isFailure())
            return header;

        // Nothing before this line touches the configuration. The document is stored before the
        // reset and before the members are read.
        configuration.policyDocument = document;
        configuration.resetToDefaults();
        PolicyReader(configuration).readAll(top);
    } catch (const VxPolicyFileException& e) {
        // Messages become std::string through toStdString, which encodes UTF-8, so fromUtf8
        // restores the translated text unchanged.
        return VxError(-1, QString::fromUtf8(e.what()));
    }
    return VxError::success();
}

VxError readPolicyFile(VxConfiguration& configuration, const QString& filePath)
{
    QFile file(filePath);
    // The message joins the path with Qt's own reason, for example a missing file or a denied
    // permission.
    if (!file.open(QIODevice::ReadOnly))
        return VxError(-1, QObject::tr("%1: %2").arg(filePath, file.errorString()));
    const VxError result = readPolicyFile(configuration, file, filePath);
    file.close();
    return result;
}

} // namespace security
} // namespace nimbar
