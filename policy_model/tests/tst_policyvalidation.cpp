/*
 * Tests policy validation. validatePolicy is run on a fresh configuration and on a known-good
 * single-image policy, kValid, changed one rule at a time. It is also run on key folders resolved
 * from the policy file or the current directory. checkFlashLayout is checked for overlaps and
 * repeated start addresses, and for the group list it extends. apply sets properties from
 * "group|property=value" strings, and describe turns each notice into "path | location | message",
 * marking any that is not an error. Each case therefore compares plain string lists in notice
 * order. init moves the current directory into a fresh temporary folder, and cleanup restores it.
 */
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxflashlayout.h"
#include "policy_model/vxpolicyvalidation.h"

#include "configurator_core/notices/vxnoticetype.h"

#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

// Both clashing counters get this message, so it is shared by several rows.
const QString kMonotonic
    = QStringLiteral("Monotonic counter must be different for different applications in multi-image case");

// One notice as "path | location text | message"; also checks that it is an Error.
QStringList describe(const VxNotices& notices)
{
    QStringList lines;
    for (const VxNotice& notice : notices) {
        // Comparing type order marks a notice that is not an error with a prefix, so an expected
        // list without the prefix also asserts that each notice is an Error.
        const QString type = notice.type().order() == policyErrorNoticeType().order() ? QString() : "(not an error) ";
        lines << type + notice.location()->path().join(',') + " | " + notice.location()->text() + " | "
                + notice.message();
    }
    return lines;
}

// "group|property=value"; "#n" sets an enumeration by number.
void apply(VxConfiguration& c, const QStringList& assignments)
{
    for (const QString& assignment : assignments) {
        // section with only a start index keeps everything after the first '=', so a value may
        // hold further '=' characters.
        const QString target = assignment.section('=', 0, 0);
        const QString value = assignment.section('=', 1);
        // A failing QVERIFY2 returns from apply only, but the failure is recorded for the case,
        // with the assignment text as its message.
        VxProperties* group = c.group(target.section('|', 0, 0));
        QVERIFY2(group, qPrintable(assignment));
        VxProperty* property = group->findProperty(target.section('|', 1));
        QVERIFY2(property, qPrintable(assignment));
        // "#1" sets an enumeration by index. "true" and "false" become booleans. Any other value,
        // such as "0x10000", is handed over as text for the property to parse.
        if (value.startsWith('#'))
            property->setIntValue(value.mid(1).toUInt());
        else if (value == "true" || value == "false")
            QVERIFY(property->setValue(QVariant(value == "true")));
        else
            QVERIFY2(property->setValue(QVariant(value)), qPrintable(assignment));
    }
}

// A single-image policy without problems.
const QStringList kValid {
    "gui|target=orlin64",        "cm0p|boot_address=0x10000", "cm0p|boot_size=0x20000", "cm0p|upgrade_address=0x30000",
    "cm0p|upgrade_size=0x20000", "cm4|boot_address=0x18000",  "cm4|boot_size=0x8000",   "cm4|monotonic=8"};
// Turns kValid into a two-image policy without problems.
const QStringList kTwoImages {"cm0p|multi_image=1",    "cm4|multi_image=2",           "cm4|boot_address=0x50000",
                              "cm4|boot_size=0x10000", "cm4|upgrade_address=0x60000", "cm4|upgrade_size=0x10000"};

} // namespace

class TestPolicyValidation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshConfiguration();
    void checks_data();
    void checks();
    void keyFolders_data();
    void keyFolders();
    void flashLayout_data();
    void flashLayout();

private:
    QString m_savedCurrent;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPolicyValidation::init()
{
    // Saved so cleanup can return the process to where it started.
    m_savedCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Without a policy file, relative paths resolve against the current directory.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestPolicyValidation::cleanup()
{
    // Restored before the folder is removed, so the temporary folder is no longer the current
    // directory when it goes.
    QDir::setCurrent(m_savedCurrent);
    m_dir.reset();
}

// With nothing set, every address and size is 0, which gives range errors, repeated start
// addresses and equal monotonic counters, in this order.
void TestPolicyValidation::freshConfiguration()
{
    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    const QStringList expected {
        "gui|target | The target is unspecified. | The target is unspecified in policy file.",
        "cm4|boot_size | The boot size on CM4 Configuration tab. | "
        "The boot size must be in range 0x01-0x7fffffff on CM4 Configuration tab.",
        "cm0p|boot_size | The slot size on Configuration tab. | "
        "The CM4 boot address must be in range 0x01-0xffffffff on Configuration tab. Increase slot size.",
        "cm0p|boot_size | The boot size on Configuration tab. | "
        "The boot size must be in range 0x01-0x7fffffff on Configuration tab.",
        "cm0p|upgrade_size | The upgrade size on Configuration tab. | "
        "The upgrade size must be in range 0x01-0x7fffffff on Configuration tab.",
        "cm0p|boot_address | Boot image address on Configuration tab | Flash address is not unique.",
        "cm0p|upgrade_address | Upgrade image address on Configuration tab | Flash address is not unique.",
        "cm4|monotonic | The monotonic counter id on CM4 Configuration tab. | "
        "The monotonic counter id must be in range 8-15 on CM4 Configuration tab.",
        "cm0p|monotonic | Monotonic counter ID on Configuration tab. | " + kMonotonic,
        "cm4|monotonic | Monotonic counter ID on CM4 Configuration tab. | " + kMonotonic,
    };
    QCOMPARE(describe(validatePolicy(&manager)), expected);

    // The configuration asks the same validation once it knows its manager.
    configuration.setConfigManager(&manager);
    VxNotices notices;
    configuration.notices(notices);
    QCOMPARE(describe(notices), expected);
}

void TestPolicyValidation::checks_data()
{
    QTest::addColumn<QStringList>("changes"); // applied after kValid
    QTest::addColumn<QStringList>("expected");

    // Shown whenever the upgrade size does not equal the boot size of the same image.
    const QString sizeMismatch
        = QStringLiteral("The size of Upgrade Image should always be the exact size of the Boot Image.");
    // The allowed CM4 range, 0x10001 to 0x2ffff, is cm0p's boot slot 0x10000 to 0x30000 with both
    // ends left out.
    const QString cm4Outside = QStringLiteral(
        "cm0p|boot_size | The slot size on Configuration tab. | "
        "The CM4 boot address must be in range 0x10001-0x2ffff on Configuration tab. Increase slot size.");

    QTest::newRow("valid single image") << QStringList {} << QStringList {};
    QTest::newRow("valid two images") << kTwoImages << QStringList {};

    // Exactly at either end of the slot is outside it; 0x10400 is inside and a multiple of 0x400.
    QTest::newRow("cm4 at cm0p slot start") << QStringList {"cm4|boot_address=0x10000"} << QStringList {cm4Outside};
    QTest::newRow("cm4 at cm0p slot end") << QStringList {"cm4|boot_address=0x30000"} << QStringList {cm4Outside};
    QTest::newRow("cm4 inside cm0p slot") << QStringList {"cm4|boot_address=0x10400"} << QStringList {};
    // 0x10200 lies inside the slot but is not a multiple of 0x400.
    QTest::newRow("cm4 start misaligned")
        << QStringList {"cm4|boot_address=0x10200"}
        << QStringList {"cm4|boot_address | The CM4 start address on Configuration tab. | "
                        "The CM4 start address on Configuration tab is not multiple of 0x400"};

    QTest::newRow("boot address misaligned")
        << (kTwoImages + QStringList {"cm4|boot_address=0x70200"})
        << QStringList {"cm4|boot_address | The boot address on CM4 Configuration tab. | "
                        "The boot address on CM4 Configuration tab is not multiple of 0x400"};
    QTest::newRow("upgrade address misaligned")
        << QStringList {"cm0p|upgrade_address=0x30200"}
        << QStringList {"cm0p|upgrade_address | The upgrade address on Configuration tab. | "
                        "The upgrade address on Configuration tab is not multiple of 0x400"};
    // With the upgrade turned off, a misaligned upgrade address and a wrong upgrade size raise
    // nothing.
    QTest::newRow("upgrade slot unused") << QStringList {"cm0p|upgrade_address=0x30200", "cm0p|upgrade_size=0x10",
                                                         "cm0p|upgrade=false"}
                                         << QStringList {};
    // The upgrade address moves to 0x70000 because a boot slot of 0x10200 from 0x50000 ends at
    // 0x60200, past the old upgrade start, and only the alignment notices remain.
    QTest::newRow("sizes misaligned")
        << (kTwoImages
            + QStringList {"cm4|boot_size=0x10200", "cm4|upgrade_size=0x10200", "cm4|upgrade_address=0x70000"})
        << QStringList {"cm4|boot_size | The boot size on CM4 Configuration tab. | "
                        "The boot size on CM4 Configuration tab is not multiple of 0x400",
                        "cm4|upgrade_size | The upgrade size on CM4 Configuration tab. | "
                        "The upgrade size on CM4 Configuration tab is not multiple of 0x400"};

    // 0x80000000 is one above the upper bound 0x7fffffff.
    QTest::newRow("address above range")
        << (kTwoImages + QStringList {"cm4|upgrade_address=0x80000000"})
        << QStringList {"cm4|upgrade_address | The upgrade address on CM4 Configuration tab. | "
                        "The upgrade address must be in range 0x00-0x7fffffff on CM4 Configuration tab."};
    QTest::newRow("cm4 monotonic below range")
        << QStringList {"cm4|monotonic=3"}
        << QStringList {"cm4|monotonic | The monotonic counter id on CM4 Configuration tab. | "
                        "The monotonic counter id must be in range 8-15 on CM4 Configuration tab."};
    // Equal counters are reported on both images.
    QTest::newRow("equal monotonic counters")
        << QStringList {"cm0p|monotonic=8"}
        << QStringList {"cm0p|monotonic | Monotonic counter ID on Configuration tab. | " + kMonotonic,
                        "cm4|monotonic | Monotonic counter ID on CM4 Configuration tab. | " + kMonotonic};

    const QString ramSize = "cm0p|sramSize | Protection RAM size for CM0+ application code. | "
                            "Protection RAM size for CM0+ application code is not power of 2.";
    const QString ramStart = "cm0p|sramStart | Protection RAM address for CM0+ application code. | "
                             "Protection RAM address for CM0+ application code is not aligned with size.";
    // 0x3000 is not a power of 2, and 0x8000 is not a multiple of 0x3000 (it leaves 0x2000).
    QTest::newRow("ram size and address")
        << QStringList {"bootloader|sramSize=0x3000", "bootloader|sramStart=0x8000"} << QStringList {ramSize, ramStart};
    // 0x2000 is a power of 2, but 0x1800 is not a multiple of it.
    QTest::newRow("ram address only") << QStringList {"bootloader|sramSize=0x2000", "bootloader|sramStart=0x1800"}
                                      << QStringList {ramStart};
    // With the size at 0, the odd start address is not checked.
    QTest::newRow("ram size 0") << QStringList {"bootloader|sramStart=0x1801"} << QStringList {};

    const QString smif = "cm0p|smif_id | External memory for CM0+ application code. | External memory for CM0+ "
                         "application code must be disabled or equal to external memory for CM4 application code.";
    // Value 0 turns external memory off, so a difference is reported only when both sides are on.
    QTest::newRow("external memory differs") << QStringList {"cm4|smif_id=1", "cm0p|smif_id=2"} << QStringList {smif};
    QTest::newRow("external memory cm4 off") << QStringList {"cm4|smif_id=0", "cm0p|smif_id=2"} << QStringList {};
    QTest::newRow("external memory cm0p off") << QStringList {"cm4|smif_id=2", "cm0p|smif_id=0"} << QStringList {};

    QTest::newRow("cm0p upgrade size differs")
        << QStringList {"cm0p|upgrade_size=0x10000"}
        << QStringList {"cm0p|upgrade_size | The upgrade size for Configuration tab application code. | "
                        + sizeMismatch};
    // In a two-image policy cm4's sizes must match too; in a single image cm4's upgrade size is
    // not checked.
    QTest::newRow("cm4 upgrade size differs")
        << (kTwoImages + QStringList {"cm4|upgrade_size=0x8000"})
        << QStringList {"cm4|upgrade_size | The upgrade size for CM4 application code. | " + sizeMismatch};
    QTest::newRow("cm4 upgrade size single image") << QStringList {"cm4|upgrade_size=0x10"} << QStringList {};

    // Key ID 8 refers to a custom key that has no path set, which is reported; key 10 with a path,
    // or built-in key 1, is not.
    QTest::newRow("custom key without path")
        << (kTwoImages + QStringList {"cm4|boot_auth=8"})
        << QStringList {"cm4|boot_auth | Key ID on CM4 Configuration tab. | "
                        "Key ID on CM4 Configuration tab is referenced to key without path."};
    QTest::newRow("custom key with path") << QStringList {"cm0p|boot_auth=10", "keys|key10=k10.pem"} << QStringList {};
    QTest::newRow("no custom key") << (kTwoImages + QStringList {"cm4|boot_auth=1"}) << QStringList {};

    // Upgrade mode 1 brings the status partition into the range checks, and 0x80000000 exceeds
    // 0x7fffffff.
    QTest::newRow("swap mode ranges")
        << QStringList {"bootloader|upgrade_mode=#1", "bootloader|statusPartitionStart=0x80000",
                        "bootloader|statusPartitionSize=0x80000000"}
        << QStringList {"bootloader|statusPartitionSize | The status partition size on Advanced view. | "
                        "The status partition size must be in range 0x00-0x7fffffff on Advanced view."};
    // Bootloader mode 2 needs both custom files. The unset hex path and the missing jwt file are
    // reported with an empty location text, and the jwt path resolves against the temporary
    // current folder.
    QTest::newRow("custom bootloader files")
        << QStringList {"debug|bootloader_mode=#2", "debug|bootloader_jwt_path=missing.jwt"}
        << QStringList {"debug|bootloader_hex_path |  | File path is required",
                        "debug|bootloader_jwt_path |  | missing.jwt: File not found"};

    const QString overlap = "Flash overlap between: %1 on Configuration tab with %2 on Configuration tab.";
    // Upgrade start 0x2fc00 lies 0x400 below the boot slot's end at 0x30000, so each slot's
    // address and size are reported against the other.
    QTest::newRow("flash overlap")
        << QStringList {"cm0p|upgrade_address=0x2fc00"}
        << QStringList {"cm0p|boot_address | Flash address. | " + overlap.arg("Boot image", "Upgrade image"),
                        "cm0p|boot_size | Flash size. | " + overlap.arg("Boot image", "Upgrade image"),
                        "cm0p|upgrade_address | Flash address. | " + overlap.arg("Upgrade image", "Boot image"),
                        "cm0p|upgrade_size | Flash size. | " + overlap.arg("Upgrade image", "Boot image")};
}

void TestPolicyValidation::checks()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, expected);
    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    // The changes come after kValid, so a later assignment to the same property wins.
    apply(configuration, kValid + changes);
    QCOMPARE(describe(validatePolicy(&manager)), expected);
}

void TestPolicyValidation::keyFolders_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("keyPath");
    // Each row reports the key's folder missing, resolved either from the policy file's folder or
    // from the current directory when no file path is set.
    QTest::addColumn<QString>("folder"); // relative to the policy folder
    QTest::newRow("bound key, policy file") << true << "oem_public_key"
                                            << "keys/oem.pem"
                                            << "keys";
    QTest::newRow("bound key, no file yet") << false << "oem_public_key"
                                            << "keys/oem.pem"
                                            << "keys";
    QTest::newRow("own key, nested") << true << "key1"
                                     << "a/b/k1.pem"
                                     << "a/b";
}

void TestPolicyValidation::keyFolders()
{
    QFETCH(bool, withFile);
    QFETCH(QString, property);
    QFETCH(QString, keyPath);
    QFETCH(QString, folder);

    const QDir policyFolder(m_dir->filePath(QStringLiteral("proj")));
    QVERIFY(policyFolder.mkpath(QStringLiteral(".")));
    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    if (withFile) {
        // Only a path is set; no policy file is written to disk.
        manager.setFilePath(policyFolder.filePath(QStringLiteral("policy.json")));
        QVERIFY(manager.hasFilePath());
        // Away from the policy folder, so that only the policy file can resolve the path.
        QVERIFY(QDir::setCurrent(m_dir->path()));
    } else {
        // Without a file path, relative key paths resolve against the current directory, here the
        // policy folder.
        QVERIFY(QDir::setCurrent(policyFolder.path()));
    }
    apply(configuration, kValid + QStringList {"keys|" + property + "=" + keyPath});

    // The folder expected in the message is absolute, resolved from the policy folder in every
    // row.
    const QString missing = policyFolder.absoluteFilePath(folder);
    QCOMPARE(describe(validatePolicy(&manager)),
             QStringList {"keys|" + property + " | Key directory. | Key directory '" + missing + "' does not exist."});

    // The key file itself may still be missing.
    QVERIFY(policyFolder.mkpath(folder));
    // Once the folder exists the key passes, although the key file itself was never made.
    QCOMPARE(describe(validatePolicy(&manager)), QStringList {});
}

// checkFlashLayout takes the group names and adds a "group|property" entry for each start address
// it finds repeated, as groupsAfter shows.
void TestPolicyValidation::flashLayout_data()
{
    QTest::addColumn<QStringList>("values"); // applied to a fresh configuration
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("groupsAfter");

    const QStringList cm0p {"cm0p"};
    const QStringList both {"cm0p", "cm4"};
    const QString twoImage = "cm0p|multi_image=1,cm4|multi_image=2";

    // Boot ends at 0x20000 where upgrade starts, so slots that only touch do not overlap.
    QTest::newRow("adjacent slots") << QStringList {"cm0p|boot_address=0x10000", "cm0p|boot_size=0x10000",
                                                    "cm0p|upgrade_address=0x20000", "cm0p|upgrade_size=0x10000"}
                                    << cm0p << QStringList {} << cm0p;

    const QString m1 = "Flash overlap between: Boot image on CM0+ Configuration tab with Upgrade image on CM0+ "
                       "Configuration tab.";
    const QString m2 = "Flash overlap between: Upgrade image on CM0+ Configuration tab with Boot image on CM0+ "
                       "Configuration tab.";
    // The upgrade at 0x1fc00 reaches 0x400 into cm0p's boot slot; only the cm0p pair is reported,
    // and no entry is added to the groups.
    QTest::newRow("overlap")
        << (twoImage.split(',')
            + QStringList {"cm0p|boot_address=0x10000", "cm0p|boot_size=0x10000", "cm0p|upgrade_address=0x1fc00",
                           "cm0p|upgrade_size=0x10000", "cm4|boot_address=0x40000", "cm4|upgrade_address=0x50000"})
        << both
        << QStringList {"cm0p|boot_address | Flash address. | " + m1, "cm0p|boot_size | Flash size. | " + m1,
                        "cm0p|upgrade_address | Flash address. | " + m2, "cm0p|upgrade_size | Flash size. | " + m2}
        << both;

    // Slots of size 0 all starting at 0 never overlap, yet the repeated starts are reported and
    // their properties added to the groups.
    QTest::newRow("all at 0: duplicates, no overlaps")
        << QStringList {} << cm0p
        << QStringList {"cm0p|boot_address | Boot image address on Configuration tab | Flash address is not unique.",
                        "cm0p|upgrade_address | Upgrade image address on Configuration tab | "
                        "Flash address is not unique."}
        << QStringList {"cm0p", "cm0p|boot_address", "cm0p|upgrade_address"};

    // Three slots start at 0x10000 and all three are reported; the upgrade slot at 0x90000 is not.
    QTest::newRow("three slots at one start")
        << (twoImage.split(',')
            + QStringList {"cm4|boot_address=0x10000", "cm4|upgrade_address=0x10000", "cm0p|boot_address=0x10000",
                           "cm0p|upgrade_address=0x90000"})
        << both
        << QStringList {"cm4|boot_address | Boot image address on CM4 Configuration tab | Flash address is not unique.",
                        "cm4|upgrade_address | Upgrade image address on CM4 Configuration tab | "
                        "Flash address is not unique.",
                        "cm0p|boot_address | Boot image address on CM0+ Configuration tab | "
                        "Flash address is not unique."}
        << QStringList {"cm0p", "cm4", "cm4|boot_address", "cm4|upgrade_address", "cm0p|boot_address"};

    // The status partition counts even with size 0 and is reported for sharing 0x10000 with the
    // boot slot, while the scratch area at the same address is not.
    QTest::newRow("swap: status partition of size 0, no scratch")
        << QStringList {"bootloader|upgrade_mode=#1",      "bootloader|statusPartitionStart=0x10000",
                        "bootloader|scratchStart=0x10000", "cm0p|boot_address=0x10000",
                        "cm0p|boot_size=0x10000",          "cm0p|upgrade=false"}
        << cm0p
        << QStringList {"cm0p|boot_address | Boot image address on Configuration tab | Flash address is not unique.",
                        "bootloader|statusPartitionStart | Status partition address on Advanced view | "
                        "Flash address is not unique."}
        << QStringList {"cm0p", "cm0p|boot_address", "bootloader|statusPartitionStart"};

    const QString scratch = "Flash overlap between: %1 on %2 with %3 on %4.";
    // Scratch from 0x1f000 to 0x20000 lies inside the boot slot 0x10000 to 0x20000, and these
    // messages name the Advanced view for the scratch side.
    QTest::newRow("swap: scratch overlaps")
        << QStringList {"bootloader|upgrade_mode=#1",
                        "bootloader|statusPartitionStart=0x80000",
                        "bootloader|statusPartitionSize=0x1000",
                        "bootloader|scratchStart=0x1f000",
                        "bootloader|scratchSize=0x1000",
                        "cm0p|boot_address=0x10000",
                        "cm0p|boot_size=0x10000",
                        "cm0p|upgrade=false"}
        << cm0p
        << QStringList {"cm0p|boot_address | Flash address. | "
                            + scratch.arg("Boot image", "Configuration tab", "Scratch", "Advanced view"),
                        "cm0p|boot_size | Flash size. | "
                            + scratch.arg("Boot image", "Configuration tab", "Scratch", "Advanced view"),
                        "bootloader|scratchStart | Flash address. | "
                            + scratch.arg("Scratch", "Advanced view", "Boot image", "Configuration tab"),
                        "bootloader|scratchSize | Flash size. | "
                            + scratch.arg("Scratch", "Advanced view", "Boot image", "Configuration tab")}
        << cm0p;

    // A boot slot from 0xffff0000 of size 0x20000 passes 4 GiB, yet the upgrade at 0x1000 is not
    // reported, so the slot's end does not wrap around to 0x10000.
    QTest::newRow("slot wrapping past 4 GiB") << QStringList {"cm0p|boot_address=0xffff0000", "cm0p|boot_size=0x20000",
                                                              "cm0p|upgrade_address=0x1000", "cm0p|upgrade_size=0x1000"}
                                              << cm0p << QStringList {} << cm0p;

    // With only cm0p in the group list, cm4's slots at 0x10000 raise no repeated start with cm0p's
    // boot slot.
    QTest::newRow("single image leaves cm4 out")
        << QStringList {"cm0p|boot_address=0x10000", "cm0p|boot_size=0x10000",   "cm0p|upgrade_address=0x20000",
                        "cm0p|upgrade_size=0x10000", "cm4|boot_address=0x10000", "cm4|upgrade_address=0x10000"}
        << cm0p << QStringList {} << cm0p;
}

void TestPolicyValidation::flashLayout()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, groupsAfter);
    VxConfiguration configuration(1, 40, 0);
    apply(configuration, values);
    // groups is passed by reference, so it is compared afterwards against groupsAfter.
    QCOMPARE(describe(checkFlashLayout(configuration, groups)), expected);
    QCOMPARE(groups, groupsAfter);
}

QTEST_GUILESS_MAIN(TestPolicyValidation)
#include "tst_policyvalidation.moc"
