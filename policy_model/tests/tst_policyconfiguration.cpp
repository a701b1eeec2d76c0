/*
 * Tests the policy model without widgets. They cover the default property table of every group,
 * value parsing and range options, the key collection and the key paths it shares with misc, and
 * the consistency rules between the debug port fields. They also check the refresh order on load
 * and reset, the XML reader and writer, and the number and tab-name text helpers. Expected
 * defaults live in tables built by expectedGroups(), which defaults() and groupSizes() compare
 * against each group position by position. editEveryProperty() moves every property away from its
 * default, for the reset and round-trip tests.
 */
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"
#include "policy_model/vxpropertiesxml.h"

#include "configurator_core/notices/vxgenericlocation.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QJsonObject>
#include <QtTest>

#include <algorithm>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;
using namespace nimbar::security::debug_enums;

namespace {

// Returns the display texts of a property's enum items in order. It is empty for properties
// without choices.
QStringList choiceTexts(const VxProperty* p)
{
    QStringList texts;
    for (const VxEnumItem& item : p->items())
        texts << item.displayText();
    return texts;
}

// Lists "Key N" for first through last, both ends included, so keyTexts(6, 10) gives five entries.
QStringList keyTexts(int first, int last)
{
    QStringList texts;
    for (int id = first; id <= last; ++id)
        texts << QStringLiteral("Key %1").arg(id);
    return texts;
}

// One expected property: its name, display name, default value text and choice texts, in the order
// the group lists them.
struct Expected
{
    QString name;
    QString displayName;
    QString valueText;
    QStringList choices;
};

// The cm4 and cm0p groups share this table. Order matters, because defaults() finds each property
// by its index in the group.
QVector<Expected> imageTable()
{
    return {
        {"boot_auth", "Key signing ID", "0", keyTexts(6, 10)},
        {"monotonic", "Monotonic counter ID", "0", {}},
        {"smif_id",
         "External memory",
         "0",
         {"0 - SMIF Disabled", "1 - Slave Select 1", "2 - Slave Select 2", "3 - Slave Select 3", "4 - Slave Select 4"}},
        {"acq_win", "Debug option", "0", {}},
        {"upgrade", "Upgrade enabled", "true", {}},
        {"version", "Image version", "", {}},
        {"rollback_counter", "Rollback Counter ID", "0", {}},
        {"encrypt", "Encrypt update image", "false", {}},
        {"encrypt_key_id", "Encrypt key ID", "0", {"Unique Device Key (ID 1)", "Group Encryption Key (ID 12)"}},
        {"encrypt_peer", "Encrypt peer key path", "", {}},
        {"boot_address", "Boot address", "0x0", {}},
        {"boot_size", "Boot size", "0x0", {}},
        {"upgrade_address", "Upgrade address", "0x0", {}},
        {"upgrade_size", "Upgrade size", "0x0", {}},
        {"multi_image", "multi_image", "4294967295", {}},
        {"wdt_timeout", "wdt_timeout", "4000", {}},
        {"wdt_enable", "wdt_enable", "false", {}},
        {"set_img_ok", "set_img_ok", "false", {}},
    };
}

// The map sorts by group name, so the data rows come out grouped alphabetically rather than in the
// configuration's group order.
QMap<QString, QVector<Expected>> expectedGroups()
{
    QMap<QString, QVector<Expected>> groups;
    QVector<Expected> keys;
    // The collection owns these nine key paths. Keys 4, 5 and 12 are misc properties bound into
    // it, and they come last, which gives the 12 checked in groupSizes().
    for (int id : {1, 2, 3, 6, 7, 8, 9, 10, 11})
        keys.append({QStringLiteral("key%1").arg(id), QStringLiteral("key%1").arg(id), "", {}});
    keys.append({"group_private_key", "Group private key", "", {}});
    keys.append({"hsm_public_key", "hsm_public_key", "", {}});
    keys.append({"oem_public_key", "oem_public_key", "", {}});
    groups.insert("keys", keys);

    groups.insert("bootloader",
                  {
                      {"boot_auth", "Boot Address", "0", keyTexts(5, 10)},
                      {"acq_win", "Debug option", "20", {}},
                      {"monotonic", "Monotonic counter ID", "0", {}},
                      {"listen_window", "Debug listen window", "20 ms", {"20 ms", "10 ms", "1 ms", "0 ms", "100 ms"}},
                      {"clock_freq",
                       "Startup clock",
                       "50 MHz IMO + FLL (default)",
                       {"8 MHz IMO", "25 MHz IMO + FLL", "50 MHz IMO + FLL (default)", "50 MHz IMO + FLL"}},
                      {"upgrade", "Upgrade enabled", "true", {}},
                      {"flashStart", "Flash address start", "0x0", {}},
                      {"flashSize", "Flash size", "0x0", {}},
                      {"sramStart", "RAM Address", "0x0", {}},
                      {"sramSize", "RAM size", "0x0", {}},
                      {"dapStart", "dapStart", "0x0", {}},
                      {"dapSize", "dapSize", "0x0", {}},
                      {"upgrade_mode", "Upgrade mode", "Overwrite", {"Overwrite", "Swap"}},
                      {"statusPartitionStart", "Status partition start", "0x0", {}},
                      {"statusPartitionSize", "Status partition size", "0x0", {}},
                      {"wdt_timeout", "WDT timeout (ms)", "4000", {}},
                      {"wdt_enable", "WDT enabled", "false", {}},
                      {"scratchStart", "SCRATCH start", "0x0", {}},
                      {"scratchSize", "SCRATCH size", "0x0", {}},
                  });
    groups.insert("cm4", imageTable());
    groups.insert("cm0p", imageTable());

    QVector<Expected> debug;
    // Each of the three ports contributes six properties, 18 in all. With the nine RMA and
    // bootloader entries below, the debug group has 27.
    for (const char* prefix : {"m0p", "m4", "sysap"}) {
        auto name = [prefix](const char* suffix) { return QString(prefix) + suffix; };
        debug.append({name("_permission"), "permission", "Enabled", {"Enabled", "Disabled", "Allowed"}});
        debug.append({name("_control"), "control", "Firmware", {"Firmware", "Certificate", "Open"}});
        debug.append({name("_key"), "key", "0", keyTexts(1, 12)});
        debug.append({name("_flashw"), "flashw", "true", {}});
        debug.append({name("_flashr"), "flashr", "true", {}});
        debug.append({name("_debug_option"),
                      "debug_option",
                      "Enable",
                      {"Enable", "Disable", "Allow by Firmware", "Allow by Certificate"}});
    }
    debug.append({"rma_permission", "RMA Permission", "Enabled", {"Enabled", "Disabled", "Allowed"}});
    debug.append({"rma_key", "RMA Key ID", "0", keyTexts(1, 12)});
    debug.append({"rma_destroyfuses_start", "Destroy fuses region address", "0", {}});
    debug.append({"rma_destroyfuses_size", "Destroy fuses region size", "0", {}});
    debug.append({"rma_destroyflash_start", "Destroy flash region address", "0x0", {}});
    debug.append({"rma_destroyflash_size", "Destroy flash region size", "0x0", {}});
    debug.append({"bootloader_mode", "Bootloader Mode", "Debug", {"Debug", "Release", "Custom"}});
    debug.append({"bootloader_hex_path", "Bootloader hex file path", "", {}});
    debug.append({"bootloader_jwt_path", "Bootloader JWT file path", "", {}});
    groups.insert("debug", debug);

    groups.insert("misc",
                  {
                      {"packet_dir", "packet_dir", "", {}},
                      {"chain_of_trust", "chain_of_trust", "", {}},
                      {"oem_public_key", "oem_public_key", "", {}},
                      {"oem_private_key", "oem_private_key", "", {}},
                      {"hsm_public_key", "hsm_public_key", "", {}},
                      {"hsm_private_key", "hsm_private_key", "", {}},
                      {"provision_group_private_key", "provision_group_private_key", "false", {}},
                      {"group_private_key", "Group private key", "", {}},
                      {"provision_device_private_key", "provision_device_private_key", "false", {}},
                      {"device_private_key", "device_private_key", "", {}},
                      {"vx_auth", "vx_auth", "", {}},
                      {"reprovision_boot_loader", "Enamble reprovisioning of bootloader", "true", {}},
                      {"reprovision_keys_and_policies", "Enamble reprovisioning of policies", "true", {}},
                  });
    groups.insert("gui",
                  {
                      {"target", "target", "", {}},
                      {"certSubjectName", "Subject", "", {}},
                      {"certCountry", "Country", "", {}},
                      {"certState", "State", "", {}},
                      {"certOrganization", "Organization", "", {}},
                      {"certIssuer", "Issuer", "", {}},
                      {"certPrivateKeyPath", "Key Path", "", {}},
                      {"certEncoding", "Certificate encoding", "PEM", {"PEM", "DER"}},
                      {"certOutputPath", "Device certificate path", "", {}},
                  });
    return groups;
}

// Gives every property of the group a value other than its default.
void editEveryProperty(VxProperties& group)
{
    // Counts from 0x1200 and increments before each property, so every unsigned property gets its
    // own value, starting at 0x1201, and none of them is zero.
    quint32 n = 0x1200;
    for (VxProperty* p : group.properties()) {
        ++n;
        if (auto* u = dynamic_cast<VxPropertyUInt*>(p))
            u->setValue(n);
        else if (auto* b = dynamic_cast<VxPropertyBool*>(p))
            b->setValue(!b->typedValue());
        else if (auto* s = dynamic_cast<VxPropertyString*>(p))
            s->setValue(QStringLiteral("path/%1 <&\"'>").arg(p->name()));
        else if (auto* l = dynamic_cast<VxPropertyStringCollection*>(p))
            l->setValue(QStringList {QStringLiteral("a.pem"), QString(), QStringLiteral("c,d.pem")});
        else if (!p->items().isEmpty())
            p->setValue(p->items().last().value());
    }
}

} // namespace

class TstPolicyConfiguration : public QObject
{
    Q_OBJECT
private slots:
    void defaults_data();
    void defaults();
    void groupSizes();
    void freshConfiguration();
    void rangeOptions_data();
    void rangeOptions();
    void keyChoiceValues();
    void genericValues_data();
    void genericValues();
    void singleImage();
    void changesMarkModified();
    void boundKeyPathsReportedByBothGroups();
    void resetToDefaultsEmitsOnce();
    void groupsRefreshedInOrder();
    void noticesWithoutManager();
    void keyCollectionAlone();
    void chainOfTrust();
    void debugOptionConsistency_data();
    void debugOptionConsistency();
    void refreshKeepsLoadedPortValues();
    void xmlRoundTrip_data();
    void xmlRoundTrip();
    void xmlFormat();
    void xmlReadCases_data();
    void xmlReadCases();
    void numberTexts_data();
    void numberTexts();
    void viewTitles();
    void groupViewTexts_data();
    void groupViewTexts();
};

void TstPolicyConfiguration::defaults_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<QStringList>("choices");
    const auto groups = expectedGroups();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        for (int i = 0; i < it.value().size(); ++i) {
            const Expected& e = it.value().at(i);
            QTest::addRow("%s/%s", qPrintable(it.key()), qPrintable(e.name))
                << it.key() << i << e.name << e.displayName << e.valueText << e.choices;
        }
    }
}

// Checks the property at that position: name, display name, default text, choices and isDefault().
// It then checks that a lookup by name returns the same object.
void TstPolicyConfiguration::defaults()
{
    QFETCH(QString, group);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, displayName);
    QFETCH(QString, valueText);
    QFETCH(QStringList, choices);

    VxConfiguration config(1, 40, 0);
    VxProperties* g = config.group(group);
    QVERIFY(g);
    QVERIFY(index < g->properties().size());
    VxProperty* p = g->properties().at(index);
    QCOMPARE(p->name(), name);
    QCOMPARE(p->displayName(), displayName);
    QCOMPARE(p->valueText(), valueText);
    QCOMPARE(choiceTexts(p), choices);
    QVERIFY(p->isDefault());
    QCOMPARE(g->findProperty(name), p);
}

void TstPolicyConfiguration::groupSizes()
{
    VxConfiguration config(1, 40, 0);
    const auto groups = expectedGroups();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        QCOMPARE(config.group(it.key())->properties().size(), it.value().size());
    // The key group counts 12 because it also lists the three paths bound from misc.
    QCOMPARE(config.keys.properties().size(), 12);
    QCOMPARE(config.debug.properties().size(), 27);
}

void TstPolicyConfiguration::freshConfiguration()
{
    VxConfiguration config(1, 40, 0);
    // multi_image defaults to 4294967295 in both images, and with those defaults the configuration
    // counts as single-image.
    QVERIFY(config.isSingleImage());
    QVERIFY(config.policyDocument.isNull());
    QVERIFY(!config.configManager());
    QVERIFY(!config.isModified());
    QCOMPARE(config.majorVersion(), 1);
    QCOMPARE(config.minorVersion(), 40);
    // The format version is 2 even though the constructor is given 1, 40 and 0.
    QCOMPARE(config.formatVersion(), 2);
    // The full configuration lists all twelve key ids. 4, 5 and 12 resolve to the misc properties
    // themselves, not to copies.
    QCOMPARE(config.keys.keyIds(), (QList<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    QCOMPARE(config.keys.keyProperty(12), &config.misc.group_private_key);
    QCOMPARE(config.keys.keyProperty(4), &config.misc.hsm_public_key);
    QCOMPARE(config.keys.keyProperty(5), &config.misc.oem_public_key);
}

void TstPolicyConfiguration::rangeOptions_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("displayBase");
    QTest::newRow("cm4 monotonic") << "cm4"
                                   << "monotonic" << 8 << 15 << 10;
    QTest::newRow("cm0p monotonic") << "cm0p"
                                    << "monotonic" << 0 << 15 << 10;
    QTest::newRow("bootloader monotonic") << "bootloader"
                                          << "monotonic" << 0 << 2147483647 << 10;
    QTest::newRow("boot_size") << "cm4"
                               << "boot_size" << 1 << 2147483647 << 16;
    QTest::newRow("upgrade_size") << "cm0p"
                                  << "upgrade_size" << 1 << 2147483647 << 16;
    QTest::newRow("boot_address") << "cm4"
                                  << "boot_address" << 0 << 2147483647 << 16;
    QTest::newRow("smif_id") << "cm4"
                             << "smif_id" << 0 << 4 << 10;
    QTest::newRow("fuses start") << "debug"
                                 << "rma_destroyfuses_start" << 0 << 65535 << 10;
    QTest::newRow("fuses size") << "debug"
                                << "rma_destroyfuses_size" << 0 << 65535 << 10;
    QTest::newRow("flash region") << "debug"
                                  << "rma_destroyflash_size" << 0 << 2147483647 << 16;
    QTest::newRow("scratch") << "bootloader"
                             << "scratchSize" << 0 << 2147483647 << 16;
    QTest::newRow("wdt") << "bootloader"
                         << "wdt_timeout" << 0 << 2147483647 << 10;
}

// Checks the minimum, maximum and display base reported for editors, then that setValue accepts
// 70000, which lies above several of these maxima.
void TstPolicyConfiguration::rangeOptions()
{
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, displayBase);
    VxConfiguration config(1, 40, 0);
    auto* p = dynamic_cast<VxPropertyUInt*>(config.group(group)->findProperty(name));
    QVERIFY(p);
    QCOMPARE(p->options().minimum, minimum);
    QCOMPARE(p->options().maximum, maximum);
    QCOMPARE(p->displayBase(), displayBase);
    // Range options bound editors only: the property itself takes any value.
    QVERIFY(p->setValue(QVariant(QStringLiteral("70000"))));
    QCOMPARE(p->intValue(), 70000u);
}

void TstPolicyConfiguration::keyChoiceValues()
{
    VxConfiguration config(1, 40, 0);
    auto values = [](const VxProperty& p) {
        QList<uint> v;
        for (const VxEnumItem& item : p.items())
            v << item.value().toUInt();
        return v;
    };
    // The bootloader offers keys 5 to 10, the images offer 6 to 10, and encryption offers only 1
    // and 12. Item codes take the form "key6", or "Slave_2" for external memory.
    QCOMPARE(values(config.bootloader.boot_auth), (QList<uint> {5, 6, 7, 8, 9, 10}));
    QCOMPARE(values(config.cm0p.boot_auth), (QList<uint> {6, 7, 8, 9, 10}));
    QCOMPARE(values(config.cm4.encrypt_key_id), (QList<uint> {1, 12}));
    QCOMPARE(values(config.debug.sysap.key), (QList<uint> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    QCOMPARE(values(config.debug.rma_key).size(), 12);
    QCOMPARE(config.cm4.boot_auth.items().first().code(), QStringLiteral("key6"));
    QCOMPARE(config.cm4.smif_id.items().at(2).code(), QStringLiteral("Slave_2"));
}

// Each row gives an input to the generic setValue, then the expected display text and the stored
// value's text. Every row's setValue call returns true.
void TstPolicyConfiguration::genericValues_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<QString>("value");
    QTest::newRow("mode key") << "bootloader"
                              << "upgrade_mode"
                              << "SWAP"
                              << "Swap"
                              << "SWAP";
    // Enum codes are matched case-sensitively. "swap" selects nothing, and the property keeps
    // Overwrite, stored as "OVERWRITE".
    QTest::newRow("mode lower case") << "bootloader"
                                     << "upgrade_mode"
                                     << "swap"
                                     << "Overwrite"
                                     << "OVERWRITE";
    QTest::newRow("second 50 MHz") << "bootloader"
                                   << "clock_freq"
                                   << "F_50MHZ_FLL_2"
                                   << "50 MHz IMO + FLL"
                                   << "F_50MHZ_FLL_2";
    QTest::newRow("flash start hex") << "bootloader"
                                     << "flashStart"
                                     << "4096"
                                     << "0x1000"
                                     << "0x1000";
    // wdt_timeout has display base 10, yet a hex input is kept as the text "0x10".
    QTest::newRow("watchdog decimal") << "bootloader"
                                      << "wdt_timeout"
                                      << "0x10"
                                      << "0x10"
                                      << "0x10";
    QTest::newRow("rma flash hex") << "debug"
                                   << "rma_destroyflash_start"
                                   << "4096"
                                   << "0x1000"
                                   << "0x1000";
    // The code is spelled "AllowedByCertificte", and only that spelling selects the item. The
    // correctly spelled input in the next row leaves the option at Enable.
    QTest::newRow("option by key") << "debug"
                                   << "m4_debug_option"
                                   << "AllowedByCertificte"
                                   << "Allow by Certificate"
                                   << "AllowedByCertificte";
    QTest::newRow("option no key") << "debug"
                                   << "m4_debug_option"
                                   << "AllowedByCertificate"
                                   << "Enable"
                                   << "Enabled";
    // 1 is not among cm4's key choices 6 to 10, yet it is stored and shown as "1".
    QTest::newRow("boot_auth without item") << "cm4"
                                            << "boot_auth"
                                            << "1"
                                            << "1"
                                            << "1";
    QTest::newRow("encoding") << "gui"
                              << "certEncoding"
                              << "DER"
                              << "DER"
                              << "DER";
}

void TstPolicyConfiguration::genericValues()
{
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QString, input);
    QFETCH(QString, valueText);
    QFETCH(QString, value);
    VxConfiguration config(1, 40, 0);
    VxProperty* p = config.group(group)->findProperty(name);
    QVERIFY(p->setValue(QVariant(input)));
    QCOMPARE(p->valueText(), valueText);
    QCOMPARE(p->value().toString(), value);
}

// With both images at their defaults the configuration is single-image. Setting only cm4 to 1
// makes it two-image, and setting both to 1 makes it single again. After cm0p's reset its default
// 4294967295 differs from cm4's 1 again.
void TstPolicyConfiguration::singleImage()
{
    VxConfiguration config(1, 40, 0);
    config.cm4.multi_image.setValue(1u);
    QVERIFY(!config.isSingleImage());
    config.cm0p.multi_image.setValue(1u);
    QVERIFY(config.isSingleImage());
    config.cm0p.resetToDefaults();
    QCOMPARE(config.cm0p.multi_image.typedValue(), 4294967295u);
    QVERIFY(!config.isSingleImage());
}

// A change made from code is signalled and marks the document modified. Setting the same value a
// second time emits nothing more.
void TstPolicyConfiguration::changesMarkModified()
{
    VxConfiguration config(1, 40, 0);
    QSignalSpy changed(&config, &VxConfiguration::propertyValueChanged);
    QSignalSpy modified(&config, &VxConfigurationBase::modifiedChanged);
    QSignalSpy described(&config, &VxConfigurationBase::configurationChanged);
    config.cm0p.boot_size.setValue(0x1000u);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(modified.count(), 1);
    QVERIFY(config.isModified());
    // Set by code, not through a widget: no description.
    QCOMPARE(described.count(), 0);
    config.cm0p.boot_size.setValue(0x1000u);
    QCOMPARE(changed.count(), 1);
}

// misc's hsm_public_key is also key 4 of the collection, so one change is reported by both groups,
// and the configuration forwards it twice. The first argument is the reporting group's name.
void TstPolicyConfiguration::boundKeyPathsReportedByBothGroups()
{
    VxConfiguration config(1, 40, 0);
    QSignalSpy changed(&config, &VxConfiguration::propertyValueChanged);
    QSignalSpy fromKeys(&config.keys, &VxProperties::propertyValueChanged);
    QSignalSpy fromMisc(&config.misc, &VxProperties::propertyValueChanged);
    config.misc.hsm_public_key.setValue(QStringLiteral("keys/hsm.pem"));
    QCOMPARE(config.keys.keyProperty(4)->value().toString(), QStringLiteral("keys/hsm.pem"));
    QCOMPARE(fromKeys.count(), 1);
    QCOMPARE(fromMisc.count(), 1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(fromKeys.first().at(0).toString(), QStringLiteral("keys"));

    // And the reverse: editing through the key collection changes misc.
    config.keys.keyProperty(12)->setValue(QStringLiteral("group.key"));
    QCOMPARE(config.misc.group_private_key.typedValue(), QStringLiteral("group.key"));
}

// After every group has been edited, resetToDefaults restores each property but emits a single
// propertyValueChanged and no description.
void TstPolicyConfiguration::resetToDefaultsEmitsOnce()
{
    VxConfiguration config(1, 40, 0);
    for (VxProperties* g : config.groups())
        editEveryProperty(*g);
    QSignalSpy changed(&config, &VxConfiguration::propertyValueChanged);
    QSignalSpy described(&config, &VxConfigurationBase::configurationChanged);
    config.resetToDefaults();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(described.count(), 0);
    for (VxProperties* g : config.groups())
        for (VxProperty* p : g->properties())
            QVERIFY2(p->isDefault(), qPrintable(g->name() + "|" + p->name()));

    // A new document: unmodified, every group refreshed, and nothing of the
    // last file's JSON kept for its first save. A load resets through
    // resetToDefaults and keeps the document the reader has just stored.
    config.policyDocument = QJsonDocument(QJsonObject {{"unknown", 1}});
    // resetToDefaults leaves policyDocument alone, so a load can reset and keep the JSON it has
    // just read. reset() refreshes every gui property, clears modified and drops the document.
    config.resetToDefaults();
    QVERIFY(!config.policyDocument.isNull());
    QSignalSpy refreshed(&config.gui, &VxProperties::propertyValueChanged);
    config.cm4.encrypt.setValue(true);
    config.reset();
    QVERIFY(!config.isModified());
    QCOMPARE(refreshed.count(), config.gui.properties().size());
    QVERIFY(config.policyDocument.isNull());
}

// The groups hear of a load in the order keys, bootloader, cm0p, cm4, debug,
// misc, gui (cm0p before cm4, unlike the members).
void TstPolicyConfiguration::groupsRefreshedInOrder()
{
    VxConfiguration config(1, 40, 0);
    const QList<VxProperties*> all {&config.keys,  &config.bootloader, &config.cm4, &config.cm0p,
                                    &config.debug, &config.misc,       &config.gui};
    QStringList refreshed;
    for (VxProperties* group : all) {
        // A property of this group only: the key paths bound from misc are
        // refreshed by both groups.
        VxProperty* own = nullptr;
        for (VxProperty* candidate : group->properties()) {
            const bool shared = std::any_of(all.begin(), all.end(), [&](VxProperties* other) {
                return other != group && other->properties().contains(candidate);
            });
            if (!shared) {
                own = candidate;
                break;
            }
        }
        QVERIFY2(own, qPrintable(group->name()));
        connect(own, &VxProperty::valueChanged, this, [&refreshed, group](QString name, QString from, QString to) {
            // A valueChanged with name, old text and new text all empty marks a refresh rather
            // than a real change.
            if (name.isEmpty() && from.isEmpty() && to.isEmpty())
                refreshed << group->name();
        });
    }

    config.onConfigLoaded();
    const QStringList expected {"keys", "bootloader", "cm0p", "cm4", "debug", "misc", "gui"};
    QCOMPARE(refreshed, expected);

    refreshed.clear();
    config.reset();
    QCOMPARE(refreshed, expected);

    QStringList listed;
    for (VxProperties* group : config.groups())
        listed << group->name();
    // groups() returns the groups in the same order as the refresh, which differs from the member
    // order used to build all.
    QCOMPARE(listed, expected);
}

void TstPolicyConfiguration::noticesWithoutManager()
{
    VxConfiguration config(1, 40, 0);
    VxNotices out;
    out.emplace_back(policyErrorNoticeType(), std::make_shared<VxGenericLocation>(QString(), QStringList()),
                     QStringLiteral("stale"));
    // With no configuration manager, notices() clears the list, so the stale notice placed in it
    // first is gone.
    config.notices(out);
    QVERIFY(out.empty());
}

// A collection on its own has only its nine key paths. Key 4 has no property but still has a
// description, and ids outside 1 to 12, such as 13, give an empty description.
void TstPolicyConfiguration::keyCollectionAlone()
{
    VxKeyCollection keys(QStringLiteral("keys"));
    QCOMPARE(keys.keyIds(), (QList<int> {1, 2, 3, 6, 7, 8, 9, 10, 11}));
    QVERIFY(!keys.keyProperty(4));
    QCOMPARE(keys.keyDescription(4), QStringLiteral("HSM Public Key"));
    QCOMPARE(keys.keyDescription(8), QStringLiteral("Custom Key 3"));
    QCOMPARE(keys.keyDescription(2), QStringLiteral("Device Private Key for signing (This is a copy of Key ID 1)"));
    QCOMPARE(keys.keyDescription(13), QString());
    QCOMPARE(keys.customKeyIds(), (QList<int> {6, 7, 8, 9, 10}));

    VxPropertyString a(QStringLiteral("a"), QStringLiteral("a"), QString());
    VxPropertyString b(QStringLiteral("b"), QStringLiteral("b"), QString());
    VxProperty* key7 = keys.keyProperty(7);
    // Binding to an id the collection already owns changes nothing, and the bound property is not
    // listed.
    keys.bindKeyProperty(7, &a);
    QCOMPARE(keys.keyProperty(7), key7);
    QVERIFY(!keys.properties().contains(&a));
    keys.bindKeyProperty(4, &a);
    // The second binding for id 4 is ignored. The first one is appended last, which makes the size
    // 9 plus 1, that is 10.
    keys.bindKeyProperty(4, &b);
    QCOMPARE(keys.keyProperty(4), &a);
    QCOMPARE(keys.properties().last(), &a);
    QCOMPARE(keys.properties().size(), 10);

    // Only ids 4, 5, 6, 10 and 12 are user keys. The system ids 1, 2, 3 and 11, and the
    // out-of-range 0 and 13, are not.
    for (int id : {4, 5, 6, 10, 12})
        QVERIFY2(keys.isUserKey(id), qPrintable(QString::number(id)));
    for (int id : {1, 2, 3, 11, 0, 13})
        QVERIFY2(!keys.isUserKey(id), qPrintable(QString::number(id)));
}

void TstPolicyConfiguration::chainOfTrust()
{
    VxMiscProperties misc(QStringLiteral("misc"));
    VxPropertyStringCollection& chain = misc.chain_of_trust;
    QSignalSpy spy(&chain, &VxProperty::valueChanged);

    // The generic setter is silent.
    QVERIFY(chain.setValue(QVariant(QStringList {"a.pem", "b.pem"})));
    QCOMPARE(chain.typedValue(), (QStringList {"a.pem", "b.pem"}));
    QCOMPARE(spy.count(), 0);

    // A value that is no string list is refused and must not wipe the list.
    QVERIFY(!chain.setValue(QVariant(42)));
    QVERIFY(!chain.setValue(QVariant()));
    QCOMPARE(chain.typedValue(), (QStringList {"a.pem", "b.pem"}));

    // The typed setter emits only on a real change: the same list emits nothing, and a different
    // list emits once. The arguments are the name, old text and new text, here "c.pem".
    chain.setValue(QStringList {"a.pem", "b.pem"});
    QCOMPARE(spy.count(), 0);
    chain.setValue(QStringList {"c.pem"});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toString(), QStringLiteral("chain_of_trust"));
    QCOMPARE(spy.first().at(2).toString(), QStringLiteral("c.pem"));

    misc.resetToDefaults();
    QVERIFY(chain.typedValue().isEmpty());
    QVERIFY(chain.isDefault());
    // The list's default is an invalid QVariant, not an empty list, and its code text is empty.
    QVERIFY(!chain.defaultValue().isValid());
    QCOMPARE(chain.codeText(), QString());
}

// Each action sets one m4 field by number, in order. reported lists the property names, without
// the port prefix, that the group signalled during the last action only, in signal order.
void TstPolicyConfiguration::debugOptionConsistency_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("permission");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("reported"); // by the group, for the last action

    const int en = int(VxDapPermission::Enabled), dis = int(VxDapPermission::Disabled),
              al = int(VxDapPermission::Allowed);
    const int fw = int(VxDapControl::Firmware), ce = int(VxDapControl::Certificate), op = int(VxDapControl::Open);
    const int oEn = int(VxDebugEnum::Enabled), oDis = int(VxDebugEnum::Disabled),
              oFw = int(VxDebugEnum::AllowedByFirmware), oCe = int(VxDebugEnum::AllowedByCertificte);
    const QString P = "permission", C = "control", O = "debug_option";

    QTest::newRow("option by certificate") << QStringList {"option=3"} << al << ce << oCe << QStringList {P, C, O};
    QTest::newRow("option back to enabled")
        << QStringList {"option=3", "option=0"} << en << ce << oEn << QStringList {P, O};
    QTest::newRow("option disabled") << QStringList {"option=1"} << dis << fw << oDis << QStringList {P, O};
    QTest::newRow("option by firmware") << QStringList {"control=1", "option=2"} << al << fw << oFw
                                        << QStringList {P, C, O};
    QTest::newRow("allowed with open keeps option")
        << QStringList {"control=2", "permission=2"} << al << op << oEn << QStringList {P};
    QTest::newRow("open then firmware") << QStringList {"control=2", "permission=2", "control=0"} << al << fw << oFw
                                        << QStringList {O, C};
    QTest::newRow("control while enabled") << QStringList {"control=1"} << en << ce << oEn << QStringList {C};
    QTest::newRow("control while disabled")
        << QStringList {"permission=1", "control=2"} << dis << op << oDis << QStringList {C};
    QTest::newRow("allowed then certificate")
        << QStringList {"permission=2", "control=1"} << al << ce << oCe << QStringList {O, C};
    // Allowed with the default control Firmware gives AllowedByFirmware. The option is reported
    // before the permission that caused it.
    QTest::newRow("allowed follows old control")
        << QStringList {"permission=2"} << al << fw << oFw << QStringList {O, P};
    // 0 is already the permission, so no property changes and nothing is reported.
    QTest::newRow("same value") << QStringList {"permission=0"} << en << fw << oEn << QStringList {};
}

void TstPolicyConfiguration::debugOptionConsistency()
{
    QFETCH(QStringList, actions);
    QFETCH(int, permission);
    QFETCH(int, control);
    QFETCH(int, option);
    QFETCH(QStringList, reported);

    VxDebugProperties debug(QStringLiteral("debug"));
    VxDapProperties& port = debug.m4;
    QSignalSpy spy(&debug, &VxProperties::propertyValueChanged);
    for (const QString& action : actions) {
        // Cleared before each action, so only the signals of the last action remain for the
        // comparison.
        spy.clear();
        const QStringList parts = action.split('=');
        // Uses the numeric setter, so the values in the rows are enumerator numbers, such as 2 for
        // Allowed permission or 2 for Open control.
        const quint32 n = parts.at(1).toUInt();
        if (parts.at(0) == "permission")
            port.permission.setIntValue(n);
        else if (parts.at(0) == "control")
            port.control.setIntValue(n);
        else
            port.debug_option.setIntValue(n);
    }
    QCOMPARE(int(port.permission.typedValue()), permission);
    QCOMPARE(int(port.control.typedValue()), control);
    QCOMPARE(int(port.debug_option.typedValue()), option);
    QStringList names;
    for (const QList<QVariant>& args : spy)
        names << args.at(1).toString();
    QCOMPARE(names, reported);
    // The other ports are untouched.
    QCOMPARE(debug.m0p.permission.typedValue(), VxDapPermission::Enabled);
}

void TstPolicyConfiguration::refreshKeepsLoadedPortValues()
{
    // A port read as permission Allowed with control Open: the refresh that
    // follows every load must not impose the stale debug option on it.
    VxConfiguration config(1, 40, 0);
    // The two ports set the fields in opposite orders, so the Allowed/Open pair must survive
    // onConfigLoaded whichever field came last.
    config.debug.sysap.control.setValue(VxDapControl::Open);
    config.debug.sysap.permission.setValue(VxDapPermission::Allowed);
    config.debug.m0p.permission.setValue(VxDapPermission::Allowed);
    config.debug.m0p.control.setValue(VxDapControl::Open);
    config.onConfigLoaded();
    QCOMPARE(config.debug.sysap.permission.typedValue(), VxDapPermission::Allowed);
    QCOMPARE(config.debug.sysap.control.typedValue(), VxDapControl::Open);
    QCOMPARE(config.debug.m0p.permission.typedValue(), VxDapPermission::Allowed);
    QCOMPARE(config.debug.m0p.control.typedValue(), VxDapControl::Open);
}

void TstPolicyConfiguration::xmlRoundTrip_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("edited");
    // Seven groups with a fresh row and an edited row each, 14 rows in all.
    for (const char* g : {"keys", "bootloader", "cm4", "cm0p", "debug", "misc", "gui"}) {
        QTest::addRow("fresh %s", g) << QString(g) << false;
        QTest::addRow("edited %s", g) << QString(g) << true;
    }
}

void TstPolicyConfiguration::xmlRoundTrip()
{
    QFETCH(QString, group);
    QFETCH(bool, edited);
    VxConfiguration config(1, 40, 0);
    VxProperties* g = config.group(group);
    // An edited row writes edited values and resets before reading, and a fresh row writes
    // defaults and edits before reading. Either way, the read must change every property back to
    // what was written.
    if (edited)
        editEveryProperty(*g);
    QList<QVariant> before;
    for (VxProperty* p : g->properties())
        before << p->value();

    const QString xml = writePropertiesXml(*g);
    if (edited)
        config.resetToDefaults();
    else
        editEveryProperty(*g);

    QSignalSpy spy(g, &VxProperties::propertyValueChanged);
    const VxError error = readPropertiesXml(xml, *g);
    QCOMPARE(error.code(), 0);
    QCOMPARE(error.message(), QStringLiteral("Success!"));
    // Reading restores every value without emitting propertyValueChanged from the group.
    QCOMPARE(spy.count(), 0);
    for (int i = 0; i < g->properties().size(); ++i)
        QVERIFY2(g->properties().at(i)->value() == before.at(i), qPrintable(g->properties().at(i)->name()));
}

void TstPolicyConfiguration::xmlFormat()
{
    VxConfiguration config(1, 40, 0);
    config.cm4.boot_auth.setValue(6u);
    config.cm4.monotonic.setValue(8u);
    const QString xml = writePropertiesXml(config.cm4);
    // Each property is written as a Property element whose id and value attributes follow the
    // group's order. cm4 has 18 of them, matching imageTable().
    QVERIFY2(xml.startsWith("<cm4><Property id=\"boot_auth\" value=\"6\"/><Property id=\"monotonic\" value=\"8\"/>"),
             qPrintable(xml));
    QVERIFY(xml.endsWith("<Property id=\"set_img_ok\" value=\"false\"/></cm4>"));
    QCOMPARE(xml.count("<Property "), 18);
    QVERIFY(writePropertiesXml(config.misc).contains("<Property id=\"chain_of_trust\" value=\"\"/>"));
    // A list, which one attribute cannot carry, travels as Item children.
    config.misc.chain_of_trust.setValue(QStringList {"a.pem", "b.pem"});
    QVERIFY(writePropertiesXml(config.misc)
                .contains("<Property id=\"chain_of_trust\" value=\"\"><Item value=\"a.pem\"/>"
                          "<Item value=\"b.pem\"/></Property>"));
    // Text without items still carries a single element in its value.
    QVERIFY_VX(readPropertiesXml("<misc><Property id=\"chain_of_trust\" value=\"one.pem\"/></misc>", config.misc));
    QCOMPARE(config.misc.chain_of_trust.typedValue(), QStringList {"one.pem"});
}

// Each row reads the XML into a standalone cm4 group, then checks the returned message, monotonic
// and smif_id, both of which default to "0".
void TstPolicyConfiguration::xmlReadCases_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("monotonic");
    QTest::addColumn<QString>("smifId");
    // Reading stops at the first refused value. monotonic, read earlier, keeps 9, smif_id after it
    // is never applied, and the message names the value and the property.
    QTest::newRow("refused value stops")
        << "<cm4><Property id=\"monotonic\" value=\"9\"/><Property id=\"boot_auth\" value=\"abc\"/>"
           "<Property id=\"smif_id\" value=\"3\"/></cm4>"
        << "Value abc of the boot_auth property cannot be parsed."
        << "9"
        << "0";
    QTest::newRow("unknown id ignored")
        << "<cm4><Property id=\"nope\" value=\"abc\"/><Property id=\"smif_id\" value=\"3\"/></cm4>"
        << "Success!"
        << "0"
        << "3";
    // A root element of another group's name applies nothing but still reports success.
    QTest::newRow("other group's text") << "<cm0p><Property id=\"smif_id\" value=\"3\"/></cm0p>"
                                        << "Success!"
                                        << "0"
                                        << "0";
    // The XML breaks off mid-element: the monotonic value before the break is applied, and the
    // result is still "Success!".
    QTest::newRow("not well-formed") << "<cm4><Property id=\"monotonic\" value=\"9\"/><Property id="
                                     << "Success!"
                                     << "9"
                                     << "0";
    QTest::newRow("id is case-sensitive") << "<cm4><Property id=\"SMIF_ID\" value=\"3\"/></cm4>"
                                          << "Success!"
                                          << "0"
                                          << "0";
    // Only Property elements directly under the root are read. The one nested in Other is skipped,
    // and the monotonic after it is still applied.
    QTest::newRow("other children skipped")
        << "<cm4><Other><Property id=\"smif_id\" value=\"2\"/></Other><Property id=\"monotonic\" value=\"10\"/></cm4>"
        << "Success!"
        << "10"
        << "0";
}

void TstPolicyConfiguration::xmlReadCases()
{
    QFETCH(QString, xml);
    QFETCH(QString, message);
    QFETCH(QString, monotonic);
    QFETCH(QString, smifId);
    VxImageProperties cm4(QStringLiteral("cm4"));
    const VxError error = readPropertiesXml(xml, cm4);
    QCOMPARE(error.message(), message);
    // Success has code 0, and every other message has code -1.
    QCOMPARE(error.code(), message == "Success!" ? 0 : -1);
    QCOMPARE(cm4.monotonic.valueText(), monotonic);
    QCOMPARE(cm4.smif_id.valueText(), smifId);
}

// Base 16 gives a "0x" prefix, lower-case digits and at least two digits, so 5 becomes "0x05" and
// 0x400 stays "0x400". Every other base, including 8 and 0, gives plain decimal.
void TstPolicyConfiguration::numberTexts_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("text");
    QTest::newRow("5 hex") << 5u << 16 << "0x05";
    QTest::newRow("0 hex") << 0u << 16 << "0x00";
    QTest::newRow("10 hex") << 10u << 16 << "0x0a";
    QTest::newRow("0x400") << 0x400u << 16 << "0x400";
    QTest::newRow("max hex") << 4294967295u << 16 << "0xffffffff";
    QTest::newRow("decimal") << 1024u << 10 << "1024";
    QTest::newRow("base 8 is decimal") << 1024u << 8 << "1024";
    QTest::newRow("base 0 is decimal") << 4294967295u << 0 << "4294967295";
}

void TstPolicyConfiguration::numberTexts()
{
    QFETCH(uint, value);
    QFETCH(int, base);
    QFETCH(QString, text);
    QCOMPARE(numberText(value, base), text);
}

void TstPolicyConfiguration::viewTitles()
{
    // View kinds 0 to 7, where kinds 4 and 5 share the title "Certificates". -1 falls back to
    // "View".
    const QStringList titles {"CM4 Configuration", "Configuration", "CM0+ Configuration", "Keys",
                              "Certificates",      "Certificates",  "Advanced",           "View"};
    for (int kind = 0; kind < titles.size(); ++kind)
        QCOMPARE(viewTitle(kind), titles.at(kind));
    QCOMPARE(viewTitle(-1), QStringLiteral("View"));
    QCOMPARE(propertyPath("cm0p", "boot_size"), QStringLiteral("cm0p|boot_size"));
}

// Tab names used in descriptions, for a single-image and a two-image configuration. Only cm0p
// changes with the image count. Group names are matched case-sensitively, so "CM4" falls back to
// "View tab".
void TstPolicyConfiguration::groupViewTexts_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("single");
    QTest::addColumn<QString>("twoImages");
    QTest::newRow("cm4") << "cm4"
                         << "CM4 Configuration tab"
                         << "CM4 Configuration tab";
    QTest::newRow("cm0p") << "cm0p"
                          << "Configuration tab"
                          << "CM0+ Configuration tab";
    QTest::newRow("keys") << "keys"
                          << "Keys tab"
                          << "Keys tab";
    QTest::newRow("gui") << "gui"
                         << "Certificates tab"
                         << "Certificates tab";
    QTest::newRow("bootloader") << "bootloader"
                                << "Advanced view"
                                << "Advanced view";
    QTest::newRow("debug") << "debug"
                           << "Advanced view"
                           << "Advanced view";
    QTest::newRow("misc") << "misc"
                          << "View tab"
                          << "View tab";
    QTest::newRow("case-sensitive") << "CM4"
                                    << "View tab"
                                    << "View tab";
}

void TstPolicyConfiguration::groupViewTexts()
{
    QFETCH(QString, group);
    QFETCH(QString, single);
    QFETCH(QString, twoImages);
    VxConfiguration config(1, 40, 0);
    QCOMPARE(groupViewText(config, group), single);
    config.cm4.multi_image.setValue(1u);
    QCOMPARE(groupViewText(config, group), twoImages);
}

// A main without a GUI is enough here, because these tests create no widgets.
QTEST_GUILESS_MAIN(TstPolicyConfiguration)
#include "tst_policyconfiguration.moc"
