/*
 * Exercises the configuration base through a small configuration of two property sets. A
 * property's value change travels to its set's propertyValueChanged, and DemoConfiguration's
 * connection turns that into its own configurationChanged signal and the modified flag. The tests
 * check the signal order of reset(), the writable isModified property, and the text and severity
 * that the base derives from the notice list DemoConfiguration hands out from its current field.
 * The data-driven tests fill current for each row and compare the result with the expected
 * columns.
 */
#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/properties/vxconfigurationbase.h"
#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertyenum.h"
#include "configurator_core/properties/vxpropertystringlist.h"
#include "configurator_core/properties/vxpropertyuint.h"

#include <QSignalSpy>
#include <QtTest>

namespace demo_enums {
// Q_NAMESPACE with Q_ENUM_NS registers Mode with the meta-object system so its enumerators can be
// looked up by name.
Q_NAMESPACE
enum class Mode { Off = 0, Boot = 1, Run = 2 };
Q_ENUM_NS(Mode)
} // namespace demo_enums

using namespace nimbar::config_toolkit;
using demo_enums::Mode;

namespace {

const VxEnumItemTable<Mode>& modeTable()
{
    // The table is static and filled only on the first call, while it is still empty, so every
    // call returns the same filled table.
    static VxEnumItemTable<Mode> table {QString()};
    if (table.isEmpty()) {
        table.addItem(Mode::Off, "OFF", "Switched off");
        table.addItem(Mode::Boot, "BOOT", "Boot only");
        table.addItem(Mode::Run, "RUN", "Running");
    }
    return table;
}

class ImageSet : public VxProperties
{
public:
    ImageSet()
        : VxProperties("image", "image")
    {
        // Hexadecimal display makes the texts the tests expect, such as '0x1000' rather than
        // '4096'.
        address.setHexadecimal();
        addProperty(&address);
        addProperty(&enabled);
    }
    VxPropertyUInt address {"address", "Address", 0x1000};
    VxPropertyBool enabled {"enabled", "Enabled", false};
};

class BootSet : public VxProperties
{
public:
    BootSet()
        : VxProperties("boot", "boot")
    {
        // With two items the default reads 'none,none', and setting 'a' reads 'a,a' in the change
        // texts.
        names.setItemCount(2);
        addProperty(&mode);
        addProperty(&names);
    }
    VxPropertyEnum<Mode> mode {"mode", "Mode", Mode::Off, modeTable()};
    VxPropertyStringList names {"names", "Names", "none"};
};

// A configuration in the shape of the real ones: it owns its sets, turns their
// changes into its own change signal and the modified state (except while
// loading), refreshes them after a load and resets them with signals blocked.
class DemoConfiguration : public VxConfigurationBase
{
public:
    DemoConfiguration()
        : VxConfigurationBase(1, 2, 3, nullptr, 2)
    {
        // Sets are wired in the order sets() returns them: image, then boot.
        for (VxProperties* set : sets()) {
            connect(set, &VxProperties::propertyValueChanged, this,
                    [this](const QString& setName, const QString& property, const QString& oldText,
                           const QString& newText) {
                        // Changes made during a load are neither reported nor counted as edits, so
                        // reset() leaves the configuration clean and emits no
                        // configurationChanged.
                        if (isLoading())
                            return;
                        // The text comes out as "image/Address: '0x1000' -> '0x2000'", with 0 as
                        // the second argument.
                        emit configurationChanged(
                            QString("%1/%2: '%3' -> '%4'").arg(setName, property, oldText, newText), 0);
                        // The modified flag is set after the change signal, and one edit yields
                        // one modifiedChanged.
                        setModified(true);
                    });
            // After a load, each set gets onConfigLoaded, which causes the extra empty-text
            // valueChanged that resetOrder counts.
            connect(this, &VxConfigurationBase::configLoaded, set, &VxProperties::onConfigLoaded);
        }
    }

    // A new list is built on each call, in a fixed order: image, then boot.
    QList<VxProperties*> sets() { return {&image, &boot}; }

    // Replaces the caller's list with a copy of current.
    void notices(VxNotices& out) override { out = current; }

    void resetToDefaults() override
    {
        for (VxProperties* set : sets()) {
            // Only the set's own signals are blocked, so the property still emits valueChanged,
            // but the set does not pass the change on as propertyValueChanged.
            const QSignalBlocker blocker(set);
            set->resetToDefaults({});
        }
    }

    ImageSet image;
    BootSet boot;
    VxNotices current;
};

VxNotice notice(const VxNoticeType& type, const QString& message)
{
    // Every notice points at the same location; the tests vary only the type and the message.
    return VxNotice(type, std::make_shared<VxGenericLocation>("image|address", QStringList {"image|address"}), message);
}

const VxNoticeType& fault()
{
    // Same order as Error under another name: as severe, yet not an Error.
    static const VxNoticeType type(10, "Fault", "Faults", QIcon());
    // Static, so every call returns the same type object.
    return type;
}

// Turns each argument of one recorded emission into text, so an int argument compares as "0".
QStringList argsOf(const QSignalSpy& spy, int row)
{
    QStringList texts;
    for (const QVariant& arg : spy.at(row))
        texts << arg.toString();
    return texts;
}

} // namespace

// Needed so VxNotices can be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(VxNotices)

class tst_ConfigurationBase : public QObject
{
    Q_OBJECT

private slots:
    void changeChain();
    void resetOrder();
    void modifiedFlag();
    void noticesText_data();
    void noticesText();
    void mostSevereAndErrors_data();
    void mostSevereAndErrors();
};

void tst_ConfigurationBase::changeChain()
{
    DemoConfiguration config;
    // The constructor arguments 1, 2 and 3 and the final 2 come back as the major, minor, patch
    // and format versions.
    QCOMPARE(config.majorVersion(), 1);
    QCOMPARE(config.minorVersion(), 2);
    QCOMPARE(config.patchVersion(), 3);
    QCOMPARE(config.formatVersion(), 2);
    QVERIFY(!config.isModified());
    QVERIFY(!config.keepsCleanOnRenamedOpen());

    QSignalSpy propertySpy(&config.image.address, &VxProperty::valueChanged);
    QSignalSpy setSpy(&config.image, &VxProperties::propertyValueChanged);
    QSignalSpy configSpy(&config, &VxConfigurationBase::configurationChanged);
    QSignalSpy modifiedSpy(&config, &VxConfigurationBase::modifiedChanged);

    // The decimal text 8192 is 0x2000 and is shown in hex.
    QVERIFY(config.image.address.setValue(QVariant("8192")));
    QCOMPARE(argsOf(propertySpy, 0), (QStringList {"Address", "0x1000", "0x2000"}));
    QCOMPARE(argsOf(setSpy, 0), (QStringList {"image", "Address", "0x1000", "0x2000"}));
    QCOMPARE(argsOf(configSpy, 0), (QStringList {"image/Address: '0x1000' -> '0x2000'", "0"}));
    QCOMPARE(modifiedSpy.count(), 1);
    QVERIFY(config.isModified());

    QVERIFY(config.boot.mode.setValue(QVariant("Run")));
    QVERIFY(config.boot.names.setValue(QVariant("a")));
    config.image.enabled.setValue(true);
    // Four changes: the address plus three more.
    QCOMPARE(configSpy.count(), 4);
    // Enum texts use the descriptions from modeTable, while the name "Run" is accepted as input.
    QCOMPARE(argsOf(configSpy, 1).first(), QString("boot/Mode: 'Switched off' -> 'Running'"));
    QCOMPARE(argsOf(configSpy, 2).first(), QString("boot/Names: 'none,none' -> 'a,a'"));
    QCOMPARE(argsOf(configSpy, 3).first(), QString("image/Enabled: 'false' -> 'true'"));

    // A refused value changes nothing in the document.
    configSpy.clear();
    // The refused value leaves 0x2000 in place.
    QVERIFY(!config.image.address.setValue(QVariant("0x1FFFFFFFF")));
    QCOMPARE(config.image.address.intValue(), 0x2000u);
}

void tst_ConfigurationBase::resetOrder()
{
    DemoConfiguration config;
    // Typed setters go through the same chain, so the configuration becomes modified.
    config.image.address.setValue(0x3000u);
    config.boot.mode.setValue(Mode::Boot);
    QVERIFY(config.isModified());

    QStringList events;
    // Records whether loading was active when each signal fired; arg(bool) writes it as 1 or 0.
    auto record = [&](const QString& name) { events << QString("%1 loading=%2").arg(name).arg(config.isLoading()); };
    connect(&config, &VxConfigurationBase::configLoading, this, [&] { record("configLoading"); });
    connect(&config, &VxConfigurationBase::configLoaded, this, [&] { record("configLoaded"); });
    connect(&config, &VxConfigurationBase::modifiedChanged, this, [&] { record("modifiedChanged"); });
    QSignalSpy refreshSpy(&config.image.address, &VxProperty::valueChanged);
    QSignalSpy configSpy(&config, &VxConfigurationBase::configurationChanged);

    config.reset();
    // Both load signals fire while loading is active; modifiedChanged fires only after loading has
    // ended.
    QCOMPARE(events, (QStringList {"configLoading loading=1", "configLoaded loading=1", "modifiedChanged loading=0"}));
    QVERIFY(!config.isLoading());
    QVERIFY(!config.isModified());
    QCOMPARE(config.image.address.typedValue(), 0x1000u);
    QCOMPARE(config.boot.mode.typedValue(), Mode::Off);
    // The property announced its reset, then the refresh that bound widgets
    // read; neither reached the configuration as a change.
    QCOMPARE(refreshSpy.count(), 2);
    QCOMPARE(argsOf(refreshSpy, 0), (QStringList {"Address", "0x3000", "0x1000"}));
    // The refresh emission carries empty texts.
    QCOMPARE(argsOf(refreshSpy, 1), (QStringList {"", "", ""}));
    QCOMPARE(configSpy.count(), 0);
}

void tst_ConfigurationBase::modifiedFlag()
{
    // A bare base with no sets and no notices.
    VxConfigurationBase config(1, 0, 0, nullptr, 1);
    QSignalSpy spy(&config, &VxConfigurationBase::modifiedChanged);
    // Setting false on a clean configuration still emits once.
    config.setModified(false);
    QCOMPARE(spy.count(), 1);
    // isModified is a writable Qt property, so setProperty reports success and emits again.
    QVERIFY(config.setProperty("isModified", true));
    QCOMPARE(config.property("isModified"), QVariant(true));
    QCOMPARE(spy.count(), 2);

    QSignalSpy loading(&config, &VxConfigurationBase::configLoading);
    QSignalSpy loaded(&config, &VxConfigurationBase::configLoaded);
    // The bare base also emits one configLoading and one configLoaded and clears the flag.
    config.reset();
    QCOMPARE(loading.count(), 1);
    QCOMPARE(loaded.count(), 1);
    QVERIFY(!config.isModified());

    // The base has no notices and leaves the caller's list alone.
    VxNotices out {notice(VxNoticeType::warning(), "kept")};
    config.notices(out);
    // The caller's single notice is still there.
    QCOMPARE(out.size(), std::size_t(1));
    QCOMPARE(config.noticesText(), QString());
    QVERIFY(config.hasNoErrors());
}

void tst_ConfigurationBase::noticesText_data()
{
    QTest::addColumn<VxNotices>("notices");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << VxNotices {} << QString();
    // Notices are numbered from 1 and written as "Type: message."; a period is added only when the
    // message lacks one, and policyErrorNoticeType shows as "Error".
    QTest::newRow("period added once") << VxNotices {notice(policyErrorNoticeType(), "Bad value"),
                                                     notice(VxNoticeType::warning(), "Check it.")}
                                       << "1. Error: Bad value.\n2. Warning: Check it.";
    QTest::newRow("duplicates kept") << VxNotices {notice(VxNoticeType::task(), "Save"),
                                                   notice(VxNoticeType::task(), "Save")}
                                     << "1. Task: Save.\n2. Task: Save.";
    // Messages are not run through arg(), so placeholders such as %1 stay as written.
    QTest::newRow("placeholders in a message stay")
        << VxNotices {notice(infoNoticeType(), "Key %1 missing"), notice(fault(), "%2 and %3")}
        << "1. Info: Key %1 missing.\n2. Fault: %2 and %3.";
}

void tst_ConfigurationBase::noticesText()
{
    DemoConfiguration config;
    QFETCH(VxNotices, notices);
    config.current = notices;
    QTEST(config.noticesText(), "text");
}

void tst_ConfigurationBase::mostSevereAndErrors_data()
{
    QTest::addColumn<VxNotices>("notices");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("noErrors");

    // With no notices the reported type is Side Effect at order 50; a lower order is more severe.
    QTest::newRow("none") << VxNotices {} << 50 << "Side Effect" << true;
    // Fault comes before Error at the same order 10 and is reported, while the later Error still
    // makes hasNoErrors false.
    QTest::newRow("first of equal order wins")
        << VxNotices {notice(VxNoticeType::warning(), "w"), notice(fault(), "f"), notice(policyErrorNoticeType(), "e")}
        << 10 << "Fault" << false;
    // hasNoErrors follows whether an Error notice is present, not its order, so Fault alone counts
    // as no error.
    QTest::newRow("same order, other name is no error")
        << VxNotices {notice(fault(), "f"), notice(VxNoticeType::warning(), "w")} << 10 << "Fault" << true;
    QTest::newRow("error after warnings")
        << VxNotices {notice(VxNoticeType::sideEffect(), "s"), notice(VxNoticeType::warning(), "w"),
                      notice(policyErrorNoticeType(), "e")}
        << 10 << "Error" << false;
    QTest::newRow("only side effects") << VxNotices {notice(VxNoticeType::sideEffect(), "s")} << 50 << "Side Effect"
                                       << true;
}

void tst_ConfigurationBase::mostSevereAndErrors()
{
    DemoConfiguration config;
    QFETCH(VxNotices, notices);
    config.current = notices;
    // The type is taken by value for the checks that follow.
    const VxNoticeType type = config.mostSevereNoticeType();
    QTEST(type.order(), "order");
    QTEST(type.name(), "name");
    QTEST(config.hasNoErrors(), "noErrors");
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_ConfigurationBase)
#include "tst_configurationbase.moc"
