/*
 * Tests the policy JSON reader and writer on a VxConfiguration, and the VxConfigManager that
 * opens, saves, locks and serializes such files. Helpers in the anonymous namespace load fixture
 * bytes, edit a JSON object at a dotted path such as a.b[2].c, and run readPolicyFile and
 * writePolicyFile over in-memory QBuffers. Table-driven slots check exact error messages, the
 * values that land in named property groups, and what the writer keeps, replaces or drops. Manager
 * tests copy the fixture into a temporary directory that init creates for each test. cleanup then
 * restores the working directory, which the manager changes.
 */
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicyreader.h"
#include "policy_model/vxpolicywriter.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

// The base fixture: read from the data directory, edited in memory, or copied into the temporary
// directory for manager tests.
const QString kRealistic = QStringLiteral("policy_realistic.json");

QString dataPath(const QString& name)
{
    // SENTREL_TEST_DATA_DIR must expand to a string literal, because it is joined to "/" by
    // adjacent-literal concatenation.
    return QStringLiteral(SENTREL_TEST_DATA_DIR "/") + name;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields empty bytes instead of failing, which parseObject turns
    // into an empty object.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QJsonObject parseObject(const QByteArray& bytes)
{
    // Invalid JSON or a top-level array gives an empty object, because QJsonDocument::object()
    // returns one for anything that is not an object.
    return QJsonDocument::fromJson(bytes).object();
}

// A JSON value written as text in a table row; empty text means "remove".
QJsonValue jsonValue(const QString& text)
{
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // Brackets let bare scalars parse, which fromJson does not take at the top level: "1.5"
    // becomes [1.5], and element 0 is 1.5. Text that still fails to parse yields undefined, which
    // edited treats as removal.
    return QJsonDocument::fromJson("[" + text.toUtf8() + "]").array().at(0);
}

struct Step
{
    // Member name for a member step; empty for an index step.
    QString key;
    // -1 marks a member step; 0 or more is an array index.
    int index = -1;
};

// "a.b[2].c" as member and index steps.
QVector<Step> steps(const QString& path)
{
    // "a.b[2].c" gives {a}, {b}, {[2]}, {c}, and "x[1][0]" gives two index steps after x.
    // Splitting on '.' means a key that contains a dot cannot be addressed.
    QVector<Step> out;
    static const QRegularExpression indexPattern(QStringLiteral("\\[(\\d+)\\]"));
    for (const QString& part : path.split(QLatin1Char('.'))) {
        const int bracket = part.indexOf(QLatin1Char('['));
        out.append({bracket < 0 ? part : part.left(bracket), -1});
        auto it = indexPattern.globalMatch(part);
        while (it.hasNext())
            out.append({QString(), it.next().captured(1).toInt()});
    }
    return out;
}

QJsonValue replaced(const QJsonValue& node, const QVector<Step>& path, int i, const QJsonValue& value)
{
    // Only the last step applies the value; every step above it rebuilds its container around the
    // changed child.
    const bool last = i + 1 == path.size();
    if (path[i].index < 0) {
        // QJson containers are values, so each level edits a copy and returns it. toObject() on a
        // missing member starts from an empty object, so intermediate objects are created as
        // needed.
        QJsonObject object = node.toObject();
        // Undefined at the last step removes the member. This is how an empty table cell deletes
        // it.
        if (last && value.isUndefined())
            object.remove(path[i].key);
        else
            object.insert(path[i].key, last ? value : replaced(object.value(path[i].key), path, i + 1, value));
        return object;
    }
    QJsonArray array = node.toArray();
    if (last && value.isUndefined())
        array.removeAt(path[i].index);
    else
        array.replace(path[i].index, last ? value : replaced(array.at(path[i].index), path, i + 1, value));
    return array;
}

// The object with the member at path set to value (removed for undefined).
QJsonObject edited(const QJsonObject& top, const QString& path, const QJsonValue& value)
{
    return replaced(top, steps(path), 0, value).toObject();
}

// The member at path; undefined when any step is missing.
QJsonValue valueAt(const QJsonObject& top, const QString& path)
{
    // A missing step yields undefined, which is distinct from an explicit JSON null.
    QJsonValue node = top;
    for (const Step& step : steps(path)) {
        if (step.index < 0) {
            if (!node.isObject() || !node.toObject().contains(step.key))
                return QJsonValue(QJsonValue::Undefined);
            node = node.toObject().value(step.key);
        } else {
            if (!node.isArray() || step.index >= node.toArray().size())
                return QJsonValue(QJsonValue::Undefined);
            node = node.toArray().at(step.index);
        }
    }
    return node;
}

QJsonObject realisticObject()
{
    return parseObject(fileBytes(dataPath(kRealistic)));
}

// The path is only used in messages; the data comes from the buffer, opened read-only.
VxError readBytes(VxConfiguration& configuration, const QByteArray& bytes, const QString& path = "p.json")
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPolicyFile(configuration, buffer, path);
}

VxError readObject(VxConfiguration& configuration, const QJsonObject& top)
{
    return readBytes(configuration, QJsonDocument(top).toJson());
}

// The error is optional. The bytes returned are whatever reached the buffer, which the failure
// tests expect to be empty.
QByteArray writeBytes(const VxConfiguration& configuration, VxError* error = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const VxError result = writePolicyFile(configuration, buffer, QStringLiteral("out.json"));
    if (error)
        *error = result;
    return buffer.data();
}

QJsonObject writtenObject(const VxConfiguration& configuration)
{
    return parseObject(writeBytes(configuration));
}

VxProperty* property(VxConfiguration& c, const QString& group, const QString& name)
{
    VxProperties* g = c.group(group);
    return g ? g->findProperty(name) : nullptr;
}

QVariant propertyValue(VxConfiguration& c, const QString& group, const QString& name)
{
    VxProperty* p = property(c, group, name);
    if (!p)
        return QStringLiteral("<no property %1|%2>").arg(group, name);
    if (qobject_cast<VxPropertyString*>(p))
        return p->value().toString();
    // Non-string properties go through intValue, widened to qint64 so that both int32 and uint32
    // values fit.
    return static_cast<qint64>(p->intValue());
}

} // namespace

class TstPolicyFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readerErrors_data();
    void readerErrors();
    void readerOpenFailure();
    void readerValues_data();
    void readerValues();

    void writerFreshConfiguration();
    void writerRules_data();
    void writerRules();
    void writerFailures();

    void managerOpenSaveRealistic();
    void managerSerializeDuringLoad();
    void managerSecondOpenIsLocked();
    void managerMalformedOpenKeepsDocument();
    void managerNamesNewerFileOnce();
    void managerDeserialize();
    void managerSerializeWhileRestoring();

private:
    QString m_startDir;
    QScopedPointer<QTemporaryDir> m_dir;
};

void TstPolicyFile::init()
{
    // The start directory is saved because the manager tests move the current directory.
    m_startDir = QDir::currentPath();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TstPolicyFile::cleanup()
{
    // The manager moves the current directory to the open file's folder.
    QDir::setCurrent(m_startDir);
    // Reset only after the start directory is restored, so the folder is not deleted while it is
    // still the process's working directory.
    m_dir.reset();
}

// file: a data file read as it is, or the realistic fixture with the member
// at path set to value (removed when value is empty). "%FILE" in the message
// stands for the path given to the reader.
void TstPolicyFile::readerErrors_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("unchanged"); // fails before the configuration changes

    const QString r = kRealistic;
    // The parse-level rows report line:column from the JSON parser and name no file. All of them
    // fail before the configuration is touched.
    QTest::newRow("empty file") << "empty.json"
                                << ""
                                << ""
                                << "1:1: illegal value" << true;
    QTest::newRow("syntax error position") << "syntax_error.json"
                                           << ""
                                           << ""
                                           << "4:1: missing name separator" << true;
    QTest::newRow("bad value position") << "bad_value.json"
                                        << ""
                                        << ""
                                        << "2:42: illegal number" << true;
    QTest::newRow("duplicate member") << "duplicate_member.json"
                                      << ""
                                      << ""
                                      << "4:41: boot_upgrade.firmware[0].id: duplicate member" << true;
    // A duplicate at the top level leaves the path empty, hence the bare ": " before the text.
    QTest::newRow("fuzz: duplicate container leaked") << "fuzz_leak_duplicate_container.json"
                                                      << ""
                                                      << ""
                                                      << "1:10: : duplicate member" << true;
    QTest::newRow("fuzz: duplicate after a control byte") << "fuzz_leak_duplicate_control_byte.json"
                                                          << ""
                                                          << ""
                                                          << "1:13: : duplicate member" << true;
    QTest::newRow("escaped non-ASCII byte") << "escaped_non_ascii.json"
                                            << ""
                                            << ""
                                            << "2:38: illegal escape sequence" << true;
    QTest::newRow("bad unicode escape position") << "bad_unicode_escape.json"
                                                 << ""
                                                 << ""
                                                 << "2:42: invalid escape sequence" << true;
    QTest::newRow("invalid UTF-8 names") << "invalid_utf8_names.json"
                                         << ""
                                         << ""
                                         << "2:20: invalid UTF8 string" << true;
    // The parsed document would hold the name twice, both read back as "owner".
    QTest::newRow("name repeated behind a byte order mark")
        << r << QStringLiteral("project_notes.\uFEFFowner") << "\"x\""
        << "259:9: project_notes.owner: duplicate member" << true;
    QTest::newRow("top-level array") << "array.json"
                                     << ""
                                     << ""
                                     << "Expected JSON object" << true;
    // From this row on, the edited fixture is written to the temporary directory, and %FILE
    // becomes that path.
    QTest::newRow("newer version") << r << "policy.version"
                                   << "1.5"
                                   << "%FILE: the policy file generated with newer version of tool." << true;
    QTest::newRow("platform case") << r << "policy.platform"
                                   << "\"ORLIN64\""
                                   << "Platform \"ORLIN64\" is not supported." << true;
    QTest::newRow("policy not an object") << r << "policy"
                                          << "5"
                                          << "policy: expected object but found double" << true;
    // A missing top-level member is reported as undefined, while missing nested members below are
    // reported as null. Both fail only after the model has started changing.
    QTest::newRow("missing boot_upgrade") << r << "boot_upgrade"
                                          << ""
                                          << "boot_upgrade: expected object but found undefined" << false;
    QTest::newRow("missing firmware") << r << "boot_upgrade.firmware"
                                      << ""
                                      << "boot_upgrade.firmware: expected array but found null" << false;
    QTest::newRow("firmware entry not an object")
        << r << "boot_upgrade.firmware[1]"
        << "[]"
        << "boot_upgrade.firmware[1]: expected object but found array" << false;
    // A number where an array is expected is reported at element [0], as undefined.
    QTest::newRow("boot_auth a number") << r << "boot_upgrade.firmware[0].boot_auth"
                                        << "8"
                                        << "boot_upgrade.firmware[0].boot_auth[0]: expected double but found undefined"
                                        << false;
    QTest::newRow("upgrade_mode upper case")
        << r << "boot_upgrade.firmware[0].upgrade_mode"
        << "\"SWAP\""
        << "boot_upgrade.firmware[0].upgrade_mode: Unrecognized enum value: \"SWAP\"" << false;
    // Key 6 is referenced from more than one list. A second reference with another path is
    // rejected and names both paths.
    QTest::newRow("inconsistent key 6") << r << "boot_upgrade.firmware[2].boot_keys[1].key"
                                        << "\"../keys/other.json\""
                                        << "boot_upgrade.firmware[2].boot_keys[1].key: Inconsistent path for key 6: "
                                           "\"../keys/custom_key_6.json\" \"../keys/other.json\""
                                        << false;
    QTest::newRow("unknown resource without address")
        << r << "boot_upgrade.firmware[0].resources[2].address"
        << ""
        << "boot_upgrade.firmware[0].resources[2].address: expected double but found undefined" << false;
    QTest::newRow("missing reprovision") << r << "boot_upgrade.reprovision"
                                         << ""
                                         << "boot_upgrade.reprovision: expected object but found null" << false;
    QTest::newRow("missing debug port") << r << "debug.m4"
                                        << ""
                                        << "debug.m4: expected object but found null" << false;
    QTest::newRow("system flashw") << r << "debug.system.flashw"
                                   << "1"
                                   << "debug.system.flashw: expected bool but found double" << false;
    QTest::newRow("rma region member") << r << "debug.rma.destroy_flash[0].size"
                                       << "\"x\""
                                       << "debug.rma.destroy_flash[0].size: expected double but found string" << false;
    QTest::newRow("chain element") << r << "provisioning.chain_of_trust[1]"
                                   << "7"
                                   << "provisioning.chain_of_trust[1]: expected string but found double" << false;
    QTest::newRow("pre_build flag") << r << "pre_build.provision_group_private_key"
                                    << "\"no\""
                                    << "pre_build.provision_group_private_key: expected bool but found string" << false;
    // A non-string encoding reaches the enum lookup as empty text, hence the empty quotes.
    QTest::newRow("encoding not a string")
        << r << "configurator.certificate.encoding"
        << "1"
        << "configurator.certificate.encoding: Unrecognized enum value: \"\"" << false;

    // Numbers the properties cannot hold are reported, not wrapped or cut.
    QTest::newRow("address beyond 32 bits")
        << r << "boot_upgrade.firmware[1].resources[0].address"
        << "4294968320"
        << "boot_upgrade.firmware[1].resources[0].address: expected uint32 but found 4294968320" << false;
    QTest::newRow("negative size") << r << "boot_upgrade.firmware[1].resources[0].size"
                                   << "-1"
                                   << "boot_upgrade.firmware[1].resources[0].size: expected uint32 but found -1"
                                   << false;
    QTest::newRow("fraction") << r << "boot_upgrade.firmware[0].acq_win"
                              << "1.5"
                              << "boot_upgrade.firmware[0].acq_win: expected uint32 but found 1.5" << false;
    // The message prints the number in Qt's exponent form: 1e300 appears as 1e+300.
    QTest::newRow("huge clock_flags") << r << "boot_upgrade.firmware[0].clock_flags"
                                      << "1e300"
                                      << "boot_upgrade.firmware[0].clock_flags: expected uint32 but found 1e+300"
                                      << false;
    QTest::newRow("id beyond int32") << r << "boot_upgrade.firmware[3].id"
                                     << "2147483648"
                                     << "boot_upgrade.firmware[3].id: expected int32 but found 2147483648" << false;
    QTest::newRow("kid beyond int32") << r << "boot_upgrade.firmware[1].boot_keys[2].kid"
                                      << "-1e12"
                                      << "boot_upgrade.firmware[1].boot_keys[2].kid: expected int32 but found -1e+12"
                                      << false;
    // This member has a stricter rule than the other int32 members: it must not be negative.
    QTest::newRow("negative rma key") << r << "debug.rma.key"
                                      << "-1"
                                      << "debug.rma.key: expected non-negative int32 but found -1" << false;
}

void TstPolicyFile::readerErrors()
{
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(bool, unchanged);

    QString filePath = dataPath(file);
    // With a path given, the file column names the base fixture, and the edited copy in the
    // temporary directory is what gets read.
    if (!path.isEmpty()) {
        filePath = m_dir->filePath(QStringLiteral("policy.json"));
        QFile out(filePath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(edited(parseObject(fileBytes(dataPath(file))), path, jsonValue(value))).toJson());
    }

    VxConfiguration configuration(1, 40, 0);
    // A marker value that shows whether the reader had already started applying members when it
    // failed.
    configuration.cm0p.version.setValue(QStringLiteral("before"));
    const VxError result = readPolicyFile(configuration, filePath);
    QCOMPARE(result.code(), -1);
    QCOMPARE(result.message(), QString(message).replace(QLatin1String("%FILE"), filePath));
    // Early failures leave policyDocument null, and later ones leave it set. Both sides match the
    // unchanged column.
    QCOMPARE(configuration.policyDocument.isNull(), unchanged);
    QCOMPARE(configuration.cm0p.version.typedValue() == QLatin1String("before"), unchanged);
}

void TstPolicyFile::readerOpenFailure()
{
    VxConfiguration configuration(1, 40, 0);
    const QString missing = m_dir->filePath(QStringLiteral("missing.json"));
    const VxError result = readPolicyFile(configuration, missing);
    QCOMPARE(result.code(), -1);
    // Only the path prefix is pinned; the rest of the message comes from the failed open.
    QVERIFY2(result.message().startsWith(missing + QStringLiteral(": ")), qPrintable(result.message()));
}

// Values read from the realistic fixture, or from it with one member changed.
void TstPolicyFile::readerValues_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");

    // Every row builds the fixture afterwards; an empty path means it is read unedited.
    auto row
        = [](const char* name, const QString& path, const QString& value, const QString& group, const QString& property,
             const QVariant& expected) { QTest::newRow(name) << path << value << group << property << expected; };
    using V = QVariant;
    // As the fixture has them.
    row("clock 0xE5: frequency", "", "", "bootloader", "clock_freq", V(1));
    row("clock 0xE5: window", "", "", "bootloader", "listen_window", V(1));
    row("bootloader key id", "", "", "bootloader", "boot_auth", V(8));
    row("scratch region", "", "", "bootloader", "scratchStart", V(269811712));
    row("upgrade mode", "", "", "bootloader", "upgrade_mode", V(1));
    row("custom key from every list", "", "", "keys", "key6", V("../keys/custom_key_6.json"));
    row("custom key from images", "", "", "keys", "key7", V("../keys/custom_key_7.json"));
    row("key 3 reference ignored", "", "", "keys", "key3", V(""));
    row("cm0p upgrade slot", "", "", "cm0p", "upgrade_size", V(327680));
    row("cm4 multi image", "", "", "cm4", "multi_image", V(2));
    row("cm4 set_img_ok", "", "", "cm4", "set_img_ok", V(1));
    row("rma first fuse region", "", "", "debug", "rma_destroyfuses_start", V(888));
    row("system control", "", "", "debug", "sysap_control", V(2));
    row("bootloader hex", "", "", "debug", "bootloader_hex_path", V("../prebuilt/bootloader.hex"));
    row("packet folder", "", "", "misc", "packet_dir", V("../packets"));
    row("certificate encoding", "", "", "gui", "certEncoding", V(1));
    // Edge cases of single members.
    row("clock 0x11: frequency", "boot_upgrade.firmware[0].clock_flags", "17", "bootloader", "clock_freq", V(1));
    row("clock 0x11: window", "boot_upgrade.firmware[0].clock_flags", "17", "bootloader", "listen_window", V(4));
    row("overwrite", "boot_upgrade.firmware[0].upgrade_mode", "\"overwrite\"", "bootloader", "upgrade_mode", V(0));
    // An empty region list reads as size 0 rather than failing.
    row("empty destroy_flash", "debug.rma.destroy_flash", "[]", "debug", "rma_destroyflash_size", V(0));
    row("no configurator: target", "configurator", "", "gui", "target", V(""));
    // Without a configurator object, the encoding falls back to 0, the first key.
    row("no configurator: encoding default", "configurator", "", "gui", "certEncoding", V(0));
    row("configurator not an object", "configurator", "[1]", "gui", "certIssuer", V(""));
    // The read still succeeds although boot_auth is a string here; cm4 monotonic keeps the
    // fixture's 8.
    row("id 2 entry not read", "boot_upgrade.firmware[3]", "{\"id\": 2, \"boot_auth\": \"x\"}", "cm4", "monotonic",
        V(8));
    // The read succeeds with the whole policy object removed.
    row("no policy member", "policy", "", "cm0p", "acq_win", V(20));
    // 1e3 is integral and reads as 1000, unlike 1.5, which readerErrors rejects.
    row("fraction-free exponent", "boot_upgrade.firmware[0].acq_win", "1e3", "bootloader", "acq_win", V(1000));
    // Repeating key 7 with the same path is consistent, unlike the key 6 row with another path.
    row("same key path twice", "boot_upgrade.firmware[0].bootloader_keys[0]",
        "{\"kid\": 7, \"key\": \"../keys/custom_key_7.json\"}", "keys", "key7", V("../keys/custom_key_7.json"));
    // After an escape a byte order mark stays part of the name.
    row("byte order mark after an escape", "project_notes", QStringLiteral("{\"\\n\uFEFFowner\": 1, \"\\nowner\": 2}"),
        "cm4", "monotonic", V(8));
}

void TstPolicyFile::readerValues()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);

    QJsonObject top = realisticObject();
    if (!path.isEmpty())
        top = edited(top, path, jsonValue(value));
    VxConfiguration configuration(1, 40, 0);
    const VxError result = readObject(configuration, top);
    QVERIFY_VX(result);
    // The type of expected selects the comparison; integers go through toLongLong, so V(1) matches
    // a qint64.
    if (expected.type() == QVariant::String)
        QCOMPARE(propertyValue(configuration, group, name).toString(), expected.toString());
    else
        QCOMPARE(propertyValue(configuration, group, name).toLongLong(), expected.toLongLong());
    // The whole object is kept, also what the model does not read.
    QCOMPARE(configuration.policyDocument.object(), top);
}

void TstPolicyFile::writerFreshConfiguration()
{
    VxConfiguration configuration(1, 40, 0);
    // A configuration that was never read has a null policyDocument, so this is written entirely
    // from defaults.
    const QJsonObject top = writtenObject(configuration);

    QJsonArray ids;
    for (const QJsonValue& entry : top.value("boot_upgrade").toObject().value("firmware").toArray())
        ids.append(entry.toObject().value("id"));
    // The default document holds firmware entries with ids 0, 1 and 16, in that order.
    QCOMPARE(ids, QJsonArray({0, 1, 16}));
    QCOMPARE(top.value("policy").toObject(), QJsonObject({{"platform", "orlin64"}, {"version", 1}}));

    // Members that a fresh write must contain, checked by path so that a missing one is named in
    // the failure.
    for (const char* present : {"boot_upgrade.firmware[0].clock_flags", "boot_upgrade.firmware[0].bootloader_keys",
                                "boot_upgrade.firmware[1].acq_win", "boot_upgrade.firmware[2].boot_keys",
                                "boot_upgrade.reprovision.keys_and_policies", "debug.system.flashr",
                                "debug.rma.destroy_fuses[0].start", "vx_bootloader.mode", "provisioning.chain_of_trust",
                                "pre_build.vx_auth", "configurator.certificate.encoding"})
        QVERIFY2(!valueAt(top, present).isUndefined(), present);
    // Members that a fresh write must leave out.
    for (const char* absent : {"boot_upgrade.firmware[1].multi_image", "boot_upgrade.firmware[2].acq_win",
                               "boot_upgrade.firmware[0].wdt_enable", "boot_upgrade.firmware[2].wdt_timeout",
                               "debug.m0p.flashw", "vx_bootloader.hex_path"})
        QVERIFY2(valueAt(top, absent).isUndefined(), absent);
    // A fresh configuration has no regions, so none is written.
    QCOMPARE(valueAt(top, "boot_upgrade.firmware[1].resources"), QJsonValue(QJsonArray()));
}

namespace {

// One writer rule: an edit of the realistic policy and the members it must
// leave behind (path → expected value; empty text = absent).
struct WriterRule
{
    // Runs on a configuration just read from the fixture, before it is written.
    std::function<void(VxConfiguration&)> edit;
    // Each text is parsed by jsonValue, so empty text compares to undefined and asserts that the
    // member is absent.
    QVector<QPair<QString, QString>> expected;
};

QVector<WriterRule> allWriterRules()
{
    // Rules are indexed by position. names in writerRules_data must list one name per rule, in the
    // same order.
    return {
        // 0: clock_flags bits 5-31 survive an edit of the frequency.
        {[](VxConfiguration& c) { c.bootloader.clock_freq.setValue(nimbar::security::btldr_enums::VxClockFreq(2)); },
         {{"boot_upgrade.firmware[0].clock_flags", "230"}}},
        // 1: without upgrades the upgrade slot goes; other elements stay.
        {[](VxConfiguration& c) { c.cm0p.upgrade.setValue(false); },
         {{"boot_upgrade.firmware[1].resources", R"([{"address": 268435456, "size": 327680, "type": "BOOT"}])"}}},
        // 2: a region of zeros is removed, size 0 at a non-zero address is written.
        {[](VxConfiguration& c) {
             c.bootloader.scratchStart.setValue(0u);
             c.bootloader.scratchSize.setValue(0u);
             c.bootloader.sramSize.setValue(0u);
         },
         {{"boot_upgrade.firmware[0].resources[5]", ""},
          {"boot_upgrade.firmware[0].resources[1]", R"({"address": 134414336, "size": 0, "type": "SRAM_SPM_PRIV"})"},
          {"boot_upgrade.firmware[0].resources[2].note", "\"kept as written\""}}},
        // 3: a cleared custom key leaves every list; other references stay.
        {[](VxConfiguration& c) { c.keys.keyProperty(6)->setValue(QString()); },
         {{"boot_upgrade.firmware[0].bootloader_keys", R"([{"key": "../keys/arvelle_pub.json", "kid": 3}])"},
          {"boot_upgrade.firmware[1].boot_keys",
           R"([{"key": "../keys/custom_key_7.json", "kid": 7}, {"key": "../keys/reserved.json", "kid": 11}])"}}},
        // 4: a new custom key is appended to the images only.
        {[](VxConfiguration& c) { c.keys.keyProperty(9)->setValue(QStringLiteral("k9.json")); },
         {{"boot_upgrade.firmware[0].bootloader_keys[2]", ""},
          {"boot_upgrade.firmware[1].boot_keys[3]", R"({"key": "k9.json", "kid": 9})"},
          {"boot_upgrade.firmware[2].boot_keys[2]", R"({"key": "k9.json", "kid": 9})"}}},
        // 5: an empty bootloader hex path removes the member.
        {[](VxConfiguration& c) { c.debug.bootloader_hex_path.setValue(QString()); },
         {{"vx_bootloader.hex_path", ""}, {"vx_bootloader.signature", "\"sha256\""}}},
        // 6: a model region replaces its element as a whole; entries of other ids stay.
        {[](VxConfiguration& c) {
             // Adds a member the model does not know to the stored document; the expected element
             // shows the writer drops it.
             c.policyDocument = QJsonDocument(
                 edited(c.policyDocument.object(), "boot_upgrade.firmware[1].resources[0].extra", QJsonValue(1)));
         },
         {{"boot_upgrade.firmware[1].resources[0]", R"({"address": 268435456, "size": 327680, "type": "BOOT"})"},
          {"boot_upgrade.firmware[3]", R"({"boot_auth": [3], "id": 5, "smif_id": "external",
             "resources": [{"type": "BOOT", "address": 0, "size": 0, "spare": true}]})"}}},
        // 7: only element 0 of boot_auth and of the RMA regions is the model's.
        {[](VxConfiguration& c) {
             c.bootloader.boot_auth.setValue(9u);
             c.debug.rma_destroyfuses_size.setValue(4u);
         },
         {{"boot_upgrade.firmware[0].boot_auth", "[9, 3]"},
          {"debug.rma.destroy_fuses", R"([{"start": 888, "size": 4}, {"start": 1024, "size": 8}])"}}},
        // 8: watchdog members are written where the entry has them or they are switched on.
        {[](VxConfiguration& c) { c.cm0p.set_img_ok.setValue(true); },
         {{"boot_upgrade.firmware[1].wdt_timeout", "4000"},
          {"boot_upgrade.firmware[1].set_img_ok", "true"},
          {"boot_upgrade.firmware[2].wdt_enable", "false"}}},
    };
}

} // namespace

void TstPolicyFile::writerRules_data()
{
    QTest::addColumn<int>("rule");
    const char* names[] = {"clock_flags high bits kept",  "upgrade off removes UPGRADE", "zero region removed",
                           "cleared custom key removed",  "new custom key in images",    "empty hex path removed",
                           "model region replaced whole", "later elements kept",         "watchdog members"};
    // The index is the row's data; writerRules rebuilds the rules and picks the same lambda by it.
    for (int i = 0; i < allWriterRules().size(); ++i)
        QTest::newRow(names[i]) << i;
}

void TstPolicyFile::writerRules()
{
    QFETCH(int, rule);
    const WriterRule r = allWriterRules().at(rule);

    VxConfiguration configuration(1, 40, 0);
    QVERIFY_VX(readObject(configuration, realisticObject()));
    r.edit(configuration);
    // A snapshot used to prove that writing leaves the stored document untouched.
    const QJsonDocument kept = configuration.policyDocument;

    const QJsonObject top = writtenObject(configuration);
    for (const auto& [path, text] : r.expected)
        QVERIFY2(valueAt(top, path) == jsonValue(text), qPrintable(path));
    // Writing changes nothing but the bytes it produces.
    QCOMPARE(configuration.policyDocument, kept);
}

void TstPolicyFile::writerFailures()
{
    VxConfiguration configuration(1, 40, 0);
    QVERIFY_VX(readObject(configuration, realisticObject()));
    const QJsonDocument kept = configuration.policyDocument;

    // A value that has no text.
    configuration.debug.m4.control.setValue(nimbar::security::debug_enums::VxDapControl(9));
    VxError error;
    QVERIFY(writeBytes(configuration, &error).isEmpty());
    QCOMPARE(error.message(), QStringLiteral("out.json: Unrecognized enum value: 9"));
    QCOMPARE(configuration.policyDocument, kept);
    // Restored so that the clock_flags check below fails only on its own edit.
    configuration.debug.m4.control.setValue(nimbar::security::debug_enums::VxDapControl::Open);

    // A clock_flags member that is no number.
    configuration.policyDocument
        = QJsonDocument(edited(kept.object(), "boot_upgrade.firmware[0].clock_flags", QJsonValue("fast")));
    QVERIFY(writeBytes(configuration, &error).isEmpty());
    QCOMPARE(error.message(), QStringLiteral("out.json: .clock_flags: expected double but found string"));
    configuration.policyDocument = kept;

    // A device that takes nothing.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // A device opened read-only rejects the write, and the message has its own wording, "Failed to
    // write", instead of the "name: " prefix.
    error = writePolicyFile(configuration, readOnly, QStringLiteral("out.json"));
    QCOMPARE(error.message(), QStringLiteral("Failed to write out.json"));
}

void TstPolicyFile::managerOpenSaveRealistic()
{
    const QString path = m_dir->filePath(kRealistic);
    QVERIFY(QFile::copy(dataPath(kRealistic), path));
    const QJsonObject original = realisticObject();

    {
        VxConfiguration configuration(1, 40, 0);
        VxConfigManager manager(&configuration);
        // The configuration is told about its manager, as this test checks isModified after edits.
        configuration.setConfigManager(&manager);
        QCOMPARE(manager.fileExtension(), QStringLiteral(".json"));

        const VxError opened = manager.open(path);
        QVERIFY_VX(opened);
        QVERIFY(!manager.isModified());
        // The lock file sits beside the open file while it is open.
        QVERIFY(QFile::exists(path + QStringLiteral(".lock")));
        QCOMPARE(configuration.gui.target.typedValue(), QStringLiteral("ORLIN64-5M"));

        // Saving without edits keeps every member; key order is the writer's.
        QCOMPARE(manager.save().status, VxSaveResult::Saved);
        QCOMPARE(parseObject(fileBytes(path)), original);

        configuration.bootloader.clock_freq.setValue(btldr_enums::VxClockFreq(2));
        QVERIFY(manager.isModified());
        QCOMPARE(manager.save().status, VxSaveResult::Saved);
        QVERIFY(!manager.isModified());
        // Only clock_flags changes: the fixture's value becomes 0xE6 once the frequency is 2.
        QCOMPARE(parseObject(fileBytes(path)),
                 edited(original, "boot_upgrade.firmware[0].clock_flags", QJsonValue(0xE6)));
    }
    // Leaving the scope destroys the manager, which removes the lock.
    QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));

    VxConfiguration reopened(1, 40, 0);
    VxConfigManager manager(&reopened);
    QVERIFY_VX(manager.open(path));
    QCOMPARE(int(reopened.bootloader.clock_freq.typedValue()), 2);
    // The window still reads 1 after the save, so changing the frequency did not disturb it.
    QCOMPARE(int(reopened.bootloader.listen_window.typedValue()), 1);
}

// The undo history serializes on every modified signal, also in the middle
// of a load; that must not cost the policy any member.
void TstPolicyFile::managerSerializeDuringLoad()
{
    const QString path = m_dir->filePath(kRealistic);
    QVERIFY(QFile::copy(dataPath(kRealistic), path));
    const QJsonObject original = realisticObject();

    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    int serializations = 0;
    // The configuration's modifiedChanged signal calls serialize, just as the undo history does.
    connect(&configuration, &VxConfigurationBase::modifiedChanged, this, [&] {
        ++serializations;
        manager.serialize();
    });

    QVERIFY_VX(manager.open(path));
    // More than ten signals shows that serialize ran many times while the file was still being
    // loaded.
    QVERIFY(serializations > 10);
    QCOMPARE(configuration.policyDocument.object(), original);
    QCOMPARE(manager.save().status, VxSaveResult::Saved);
    QCOMPARE(parseObject(fileBytes(path)), original);

    // The same when an undo step restores a state.
    configuration.keys.keyProperty(6)->setValue(QString());
    const QByteArray withoutKey6 = manager.serialize().value();
    configuration.keys.keyProperty(6)->setValue(QStringLiteral("../keys/custom_key_6.json"));
    const QByteArray withKey6 = manager.serialize().value();
    // Restoring an older state and serializing again must give back the same bytes.
    manager.restoreFromBytes(withoutKey6);
    QCOMPARE(manager.serialize().value(), withoutKey6);
    manager.restoreFromBytes(withKey6);
    // Restoring the state with key 6 brings back the fixture exactly, including the list entries
    // that were removed.
    QCOMPARE(parseObject(manager.serialize().value()), original);
}

void TstPolicyFile::managerSecondOpenIsLocked()
{
    const QString path = m_dir->filePath(kRealistic);
    QVERIFY(QFile::copy(dataPath(kRealistic), path));

    VxConfiguration first(1, 40, 0);
    VxConfigManager firstManager(&first);
    QVERIFY_VX(firstManager.open(path));

    VxConfiguration second(1, 40, 0);
    VxConfigManager secondManager(&second);
    QElapsedTimer timer;
    timer.start();
    const VxError result = secondManager.open(path);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(result.code(), -1);
    QVERIFY2(result.message().startsWith(
                 QStringLiteral("A lock file exists on disk for this file indicating that the file is locked by "
                                "another application.")),
             qPrintable(result.message()));
    // The second open must fail promptly, within 1.5 s, rather than waiting for the lock.
    QVERIFY2(elapsed < 1500, qPrintable(QString::number(elapsed)));
    // A failed open leaves the second manager without a file.
    QVERIFY(!secondManager.isOpen());
}

// A damaged file neither replaces the open document nor changes on disk.
void TstPolicyFile::managerMalformedOpenKeepsDocument()
{
    const QString good = m_dir->filePath(kRealistic);
    QVERIFY(QFile::copy(dataPath(kRealistic), good));
    const QString bad = m_dir->filePath(QStringLiteral("damaged.json"));
    {
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The string "5" makes debug.rma.key fail its type check while the rest of the file stays
        // valid.
        out.write(QJsonDocument(edited(realisticObject(), "debug.rma.key", QJsonValue("5"))).toJson());
    }
    const QByteArray badBytes = fileBytes(bad);

    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    QVERIFY_VX(manager.open(good));
    // An unsaved edit, so the test can check that a failed open neither discards it nor saves it.
    configuration.cm4.version.setValue(QStringLiteral("2.0.0"));
    const QByteArray before = manager.serialize().value();

    const VxError result = manager.open(bad);
    QCOMPARE(result.code(), -1);
    QVERIFY2(result.message().contains(bad), qPrintable(result.message()));
    QVERIFY2(result.message().contains(QStringLiteral("debug.rma.key: expected double but found string")),
             qPrintable(result.message()));

    QCOMPARE(manager.absoluteFilePath(), QFileInfo(good).absoluteFilePath());
    QCOMPARE(manager.serialize().value(), before);
    // The document stays modified because the edit was neither saved nor replaced.
    QVERIFY(manager.isModified());
    QCOMPARE(fileBytes(bad), badBytes);
    QCOMPARE(parseObject(fileBytes(good)), realisticObject());

    // The open file itself damaged by another program: re-opening it fails
    // the same way and the document stays open and locked.
    QVERIFY(QFile::remove(good));
    QVERIFY(QFile::copy(bad, good));
    // Re-opening the open file itself also fails, and leaves the serialized state and the lock as
    // they were.
    QVERIFY_VX_FAILS(manager.open(good));
    QCOMPARE(manager.serialize().value(), before);
    QCOMPARE(fileBytes(good), badBytes);
    QVERIFY(QFile::exists(good + QStringLiteral(".lock")));
}

// The reader's message already names the file; the manager must not name it
// again, and an import names the imported file, not the open document.
void TstPolicyFile::managerNamesNewerFileOnce()
{
    const QString good = m_dir->filePath(kRealistic);
    QVERIFY(QFile::copy(dataPath(kRealistic), good));
    const QString newer = m_dir->filePath(QStringLiteral("newer.json"));
    {
        QFile out(newer);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(edited(realisticObject(), "policy.version", QJsonValue(2))).toJson());
    }
    // The path appears exactly once, as the reader's prefix.
    const QString expected = QStringLiteral("%1: the policy file generated with newer version of tool.").arg(newer);

    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    QCOMPARE(manager.open(newer).message(), expected);
    // A failed first open leaves nothing open.
    QVERIFY(!manager.isOpen());

    QVERIFY_VX(manager.open(good));
    // Import and open both name the newer file, not the document that is already open, and leave
    // that document in place.
    QCOMPARE(manager.importFile(newer).message(), expected);
    QCOMPARE(manager.open(newer).message(), expected);
    QCOMPARE(manager.absoluteFilePath(), good);
}

void TstPolicyFile::managerDeserialize()
{
    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);

    // The input "{\"policy\": " is 11 characters, so the parser fails at column 12, just past the
    // end. The message carries only that position.
    const VxResult<VxLastSavedWithInfo> garbage = manager.deserialize("{\"policy\": ");
    QVERIFY(!garbage.hasValue());
    QVERIFY2(garbage.error().message().startsWith(QStringLiteral("1:12: ")), qPrintable(garbage.error().message()));

    const VxResult<VxLastSavedWithInfo> loaded = manager.deserialize(fileBytes(dataPath(kRealistic)));
    QVERIFY_VX(loaded);
    // A successful deserialize reports the same saved-with info the manager now holds.
    QCOMPARE(loaded.value().toString(), manager.currentSavedWithInfo().toString());
    // No edit in between: the same bytes twice.
    QCOMPARE(manager.serialize().value(), manager.serialize().value());
}

void TstPolicyFile::managerSerializeWhileRestoring()
{
    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    QVERIFY_VX(manager.deserialize(fileBytes(dataPath(kRealistic))));
    const QByteArray bytes = manager.serialize().value();

    // Counts commitEdits so the test can tell serializing during a restore from serializing after
    // it.
    QSignalSpy commits(&manager, &IVxConfigFileManager::commitEdits);
    QByteArray duringRestore;
    const auto connection = connect(&configuration, &VxConfigurationBase::modifiedChanged, this, [&] {
        // Serializes only while the restore is under way; modifiedChanged can also fire outside
        // it.
        if (manager.isRestoring())
            duringRestore = manager.serialize().value();
    });
    manager.restoreFromBytes(bytes);
    disconnect(connection);
    // serialize ran during the restore but did not emit commitEdits.
    QCOMPARE(commits.count(), 0);
    QVERIFY(!duringRestore.isEmpty());

    // The same call outside a restore emits commitEdits once.
    manager.serialize();
    QCOMPARE(commits.count(), 1);
}

QTEST_MAIN(TstPolicyFile)
#include "tst_policyfile.moc"
