/*
 * Tests the typed properties (unsigned, double, bool, string, string list and enum) and the
 * VxProperties sets that gather them. Value changes are recorded with QSignalSpy and flattened by
 * changesOf into string lists such as {display name, old text, new text}, so each expectation is
 * plain text. Enum tests share function-local static item tables that are filled on their first
 * call. Sets come from DemoSet, whose member properties are registered in its constructor, and
 * from Nested, which links three DemoSets into a parent's group list and flat property list; the
 * move and remove tests check that the two lists stay in step.
 */
#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertydouble.h"
#include "configurator_core/properties/vxpropertyenum.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "configurator_core/properties/vxpropertystringlist.h"
#include "configurator_core/properties/vxpropertyuint.h"

#include <QSignalSpy>
#include <QtTest>

#include <typeinfo>

namespace test_enums {
Q_NAMESPACE
enum class Clock { Slow = 0, Medium = 1, Fast = 2, Unlisted = 7 };
// Registers Clock's key names with the meta-object system; the enum property's generic value uses
// these keys, e.g. "Fast" for Clock::Fast.
Q_ENUM_NS(Clock)
} // namespace test_enums

using namespace nimbar::config_toolkit;
using test_enums::Clock;

namespace {

// Built once per prefix, added out of order so that the ascending item order
// of the properties is really the table's doing.
const VxEnumItemTable<Clock>& clockTable()
{
    // The isEmpty guard fills the static table only on the first call. Medium is added twice;
    // later tests expect a single Medium item showing "Medium clock", so the second entry takes
    // effect.
    static VxEnumItemTable<Clock> table {QString()};
    if (table.isEmpty()) {
        table.addItem(Clock::Fast, QStringLiteral("FAST"), QStringLiteral("Fast clock"));
        table.addItem(Clock::Slow, QStringLiteral("SLOW"), QStringLiteral("Slow clock"));
        table.addItem(Clock::Medium, QStringLiteral("MID"), QStringLiteral("first text"));
        table.addItem(Clock::Medium, QStringLiteral("MEDIUM"), QStringLiteral("Medium clock"));
    }
    return table;
}

const VxEnumItemTable<Clock>& prefixedClockTable()
{
    // With prefix "CLK", code texts come out as prefix, underscore and item code, e.g. "CLK_FAST".
    static VxEnumItemTable<Clock> table {QStringLiteral("CLK")};
    if (table.isEmpty())
        table.addItem(Clock::Fast, QStringLiteral("FAST"), QStringLiteral("Fast clock"));
    return table;
}

using Changes = QList<QStringList>;

// Each recorded emission becomes one list of its arguments as strings; e.g. valueChanged("Size",
// "0x0", "0x1F") gives {"Size", "0x0", "0x1F"}. An empty spy gives an empty list.
Changes changesOf(const QSignalSpy& spy)
{
    Changes changes;
    for (const QList<QVariant>& args : spy) {
        QStringList texts;
        for (const QVariant& arg : args)
            texts << arg.toString();
        changes << texts;
    }
    return changes;
}

// Plain leaves the property as constructed, PreferHex calls setDisplayBase(16), and OptionsHex
// calls setHexadecimal.
enum UIntSetup { Plain, PreferHex, OptionsHex };

} // namespace

// Needed so that a QTest data column can hold a UIntSetup value.
Q_DECLARE_METATYPE(UIntSetup)

class tst_Properties : public QObject
{
    Q_OBJECT

private slots:
    void uintSetValue_data();
    void uintSetValue();
    void uintBaseFollowsInput();
    void uintValueToText_data();
    void uintValueToText();
    void uintDefaultTextAndCast();
    void doubleSetValue_data();
    void doubleSetValue();
    void doubleScaleAndTexts();
    void boolProperty();
    void stringProperty();
    void stringListSetValue_data();
    void stringListSetValue();
    void stringListItemCount();
    void typedSetterAnnouncesOnlyChanges();
    void copyFromAndAssign();
    void enumGenericValue();
    void enumWithoutEntry();
    void enumIntValueAndItems();
    void setFunnelsSignals();
    void setFindAndReset();
    void setConfigLoaded();
    void setMoveGroups();
    void setMoveGroupKeepsListWhenRunDoesNotFit_data();
    void setMoveGroupKeepsListWhenRunDoesNotFit();
    void setRemoveGroup();
};

void tst_Properties::uintSetValue_data()
{
    QTest::addColumn<UIntSetup>("setup");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<Changes>("changes");

    // The base is taken from the input before the change is announced, so
    // the old text is already in the new base.
    const Changes refused {{QString(), QString(), QString()}};
    QTest::newRow("hex text") << Plain << QVariant("0x1f") << true << 31u << "0x1F" << 16
                              << Changes {{"Size", "0x0", "0x1F"}};
    QTest::newRow("upper-case prefix") << Plain << QVariant("0X10") << true << 16u << "0x10" << 16
                                       << Changes {{"Size", "0x0", "0x10"}};
    QTest::newRow("decimal text") << Plain << QVariant("31") << true << 31u << "31" << 10
                                  << Changes {{"Size", "0", "31"}};
    QTest::newRow("number") << Plain << QVariant(31u) << true << 31u << "31" << 10 << Changes {{"Size", "0", "31"}};
    QTest::newRow("largest") << Plain << QVariant("4294967295") << true << 4294967295u << "4294967295" << 10
                             << Changes {{"Size", "0", "4294967295"}};
    QTest::newRow("largest hex") << Plain << QVariant("0xFFFFFFFF") << true << 4294967295u << "0xFFFFFFFF" << 16
                                 << Changes {{"Size", "0x0", "0xFFFFFFFF"}};
    QTest::newRow("equal value") << Plain << QVariant("0") << true << 0u << "0" << 10 << Changes {};
    // 4294967296 is 2^32, one past the largest quint32; the hex row goes one past 0xFFFFFFFF in
    // the same way.
    QTest::newRow("too large") << Plain << QVariant("4294967296") << false << 0u << "0" << 10 << refused;
    QTest::newRow("hex too large") << Plain << QVariant("0x100000000") << false << 0u << "0x0" << 16 << refused;
    QTest::newRow("not a number") << Plain << QVariant("abc") << false << 0u << "0" << 10 << refused;
    QTest::newRow("bad hex digits") << Plain << QVariant("0x1g") << false << 0u << "0x0" << 16 << refused;
    QTest::newRow("negative int") << Plain << QVariant(-1) << false << 0u << "0" << 10 << refused;
    // A base of 0 tells the test function to skip the display-base check.
    QTest::newRow("invalid variant") << Plain << QVariant() << false << 0u << "0" << 0 << Changes {};
    QTest::newRow("preferred hex, decimal text")
        << PreferHex << QVariant("31") << true << 31u << "0x1F" << 16 << Changes {{"Size", "0x0", "0x1F"}};
    QTest::newRow("hex options, decimal text")
        << OptionsHex << QVariant("31") << true << 31u << "0x1F" << 16 << Changes {{"Size", "0x00", "0x1F"}};
}

void tst_Properties::uintSetValue()
{
    QFETCH(UIntSetup, setup);
    QFETCH(QVariant, input);

    VxPropertyUInt property("size", "Size", 0);
    if (setup == PreferHex)
        property.setDisplayBase(16);
    if (setup == OptionsHex)
        property.setHexadecimal();
    QSignalSpy spy(&property, &VxProperty::valueChanged);

    QTEST(property.setValue(input), "accepted");
    QTEST(property.typedValue(), "value");
    QTEST(property.valueText(), "text");
    QTEST(property.value().toString(), "text");
    QTEST(changesOf(spy), "changes");
    QFETCH(int, base);
    // The base is checked only for rows that name one.
    if (base != 0)
        QCOMPARE(property.displayBase(), base);
}

void tst_Properties::uintBaseFollowsInput()
{
    VxPropertyUInt property("address", "Address", 0);
    QVERIFY(property.setValue(QVariant("0x1f")));
    QVERIFY(property.setValue(QVariant("32")));
    QCOMPARE(property.valueText(), QString("32"));
    // A decimal input after a hex one switches the display back to base 10.
    QCOMPARE(property.displayBase(), 10);

    QVERIFY(property.setValue(QVariant("0x1f")));
    // Once the base is set explicitly to 16, a later decimal input keeps hex display: "32" shows
    // as "0x20".
    property.setDisplayBase(16);
    QVERIFY(property.setValue(QVariant("32")));
    QCOMPARE(property.valueText(), QString("0x20"));
    // The code text is hex without the prefix and in lower case.
    QCOMPARE(property.codeText(), QString("20"));
}

void tst_Properties::uintValueToText_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("hexDigits");
    QTest::addColumn<bool>("even");
    QTest::addColumn<QString>("text");
    // The display text has a "0x" prefix, upper-case digits, and padding to hexDigits or to an
    // even count. The code text is lower case and unpadded. When both apply, hexDigits wins: 0x123
    // with 5 digits gives "0x00123", not six digits.
    QTest::addColumn<QString>("code");

    QTest::newRow("as needed") << 31u << 0 << false << "0x1F"
                               << "1f";
    QTest::newRow("five digits") << 31u << 5 << false << "0x0001F"
                                 << "1f";
    QTest::newRow("four digits") << 31u << 4 << false << "0x001F"
                                 << "1f";
    QTest::newRow("fewer digits than needed") << 0x12345u << 2 << false << "0x12345"
                                              << "12345";
    QTest::newRow("even, odd count") << 0x123u << 0 << true << "0x0123"
                                     << "123";
    QTest::newRow("even, even count") << 31u << 0 << true << "0x1F"
                                      << "1f";
    QTest::newRow("even, zero") << 0u << 0 << true << "0x00"
                                << "0";
    QTest::newRow("digits win over even") << 0x123u << 5 << true << "0x00123"
                                          << "123";
}

void tst_Properties::uintValueToText()
{
    QFETCH(quint32, value);
    VxPropertyUInt property("address", "Address", value);
    // The public formatting fields are set directly here, not through setters.
    property.displayIntegerBase = 16;
    QFETCH(int, hexDigits);
    QFETCH(bool, even);
    property.hexDigits = hexDigits;
    property.evenHexDigits = even;
    QTEST(property.valueText(), "text");
    // valueToText applies the same formatting to any value passed in.
    QTEST(property.valueToText(value), "text");
    QTEST(property.codeText(), "code");
}

void tst_Properties::uintDefaultTextAndCast()
{
    VxPropertyUInt property("slot", "Slot", 0);
    QCOMPARE(property.defaultText(), QString("0"));
    QCOMPARE(property.defaultValue(), QVariant(0u));
    property.setSpecialDefaultText("none");
    // The special default text is shown quoted.
    QCOMPARE(property.defaultText(), QString("'none'"));
    property.setSpecialDefaultValue(1);
    // With the special value set to 1, which differs from the default 0, the plain number shows
    // again.
    QCOMPARE(property.defaultText(), QString("0"));

    // Views find the spin-box options through Qt's cast by class name.
    void* options = property.qt_metacast("VxRangePropOptions");
    // qt_metacast must return the pointer adjusted to the VxRangePropOptions base, not the
    // property's own address.
    QCOMPARE(options, static_cast<void*>(static_cast<VxRangePropOptions*>(&property)));

    // A base that Qt cannot format falls back to decimal instead of hanging.
    property.setIntValue(31);
    // QString::number accepts only bases 2 to 36, so 1, 0x7fffffff and -5 must all fall back to
    // "31".
    for (int base : {1, 0x7fffffff, -5}) {
        property.setDisplayBase(base);
        QCOMPARE(property.valueText(), QString("31"));
        QCOMPARE(property.codeText(), QString("31"));
    }
    property.setDisplayBase(2);
    // 31 in base 2 is "11111".
    QCOMPARE(property.valueText(), QString("11111"));
}

void tst_Properties::doubleSetValue_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");

    QTest::newRow("inside") << QVariant(2.5) << true << "2.5";
    // The maximum of 10 allows a small overshoot: 10.000009 is accepted and shown as "10", while
    // 10.00002 and -0.00002 are refused and the value stays 1.
    QTest::newRow("just above, within tolerance") << QVariant("10.000009") << true << "10";
    QTest::newRow("above tolerance") << QVariant("10.00002") << false << "1";
    QTest::newRow("below tolerance") << QVariant(-0.00002) << false << "1";
    QTest::newRow("not a number text") << QVariant("abc") << false << "1";
    QTest::newRow("nan") << QVariant("nan") << false << "1";
    QTest::newRow("invalid variant") << QVariant() << false << "1";
}

void tst_Properties::doubleSetValue()
{
    QFETCH(QVariant, input);
    // The arguments are name, display name, value 1.0 and scale 1.0; the scale maps the double to
    // the integer value.
    VxPropertyDouble property("ratio", "Ratio", 1.0, 1.0);
    property.setMaximum(10.0);
    QSignalSpy spy(&property, &VxProperty::valueChanged);
    QTEST(property.setValue(input), "accepted");
    QTEST(property.valueText(), "text");
    QFETCH(bool, accepted);
    QCOMPARE(spy.count(), accepted ? 1 : 0);
}

void tst_Properties::doubleScaleAndTexts()
{
    VxPropertyDouble property("voltage", "Voltage", 0.1, 100.0);
    QCOMPARE(property.defaultText(), QString("0.1"));
    QCOMPARE(property.defaultValue(), QVariant(0.1));

    QVERIFY(property.setValue(QVariant(1234567)));
    // Large values are shown with six significant digits, and value() returns that same text.
    QCOMPARE(property.valueText(), QString("1.23457e+06"));
    QCOMPARE(property.value(), QVariant(QString("1.23457e+06")));

    QSignalSpy spy(&property, &VxProperty::valueChanged);
    property.setIntValue(500);
    QCOMPARE(property.typedValue(), 5.0);
    // With scale 100, integer 500 is value 5.0. The code text adds a "u" suffix, and setIntValue
    // emits no signal.
    QCOMPARE(property.intValue(), 500u);
    QCOMPARE(property.codeText(), QString("500u"));
    QCOMPARE(spy.count(), 0);

    // Halves round away from zero.
    property.setValue(0.125);
    // 0.125 × 100 = 12.5, which rounds to 13.
    QCOMPARE(property.intValue(), 13u);
}

void tst_Properties::boolProperty()
{
    VxPropertyBool property("enabled", "Enabled", false);
    // A bool's code text is DISABLE or ENABLE; any code prefix is put in front of it.
    QCOMPARE(property.codeText(), QString("DISABLE"));
    QCOMPARE(property.value(), QVariant(false));
    QCOMPARE(property.codePrefix().size(), 0);
    QVERIFY(!property.setValue(QVariant()));

    QSignalSpy spy(&property, &VxProperty::valueChanged);
    QVERIFY(property.setValue(QVariant("true")));
    QCOMPARE(changesOf(spy), (Changes {{"Enabled", "false", "true"}}));
    QCOMPARE(property.codeText(), QString("ENABLE"));
    property.setCodePrefix(QLatin1String("FEATURE_"));
    QCOMPARE(property.codeText(), QString("FEATURE_ENABLE"));

    property.setValue(false);
    spy.clear();
    property.setIntValue(7);
    QCOMPARE(property.typedValue(), true);
    // Any nonzero integer becomes true, read back as 1, and again no signal is emitted.
    QCOMPARE(property.intValue(), 1u);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(property.defaultText(), QString("false"));
    QVERIFY(!property.isDefault());
}

void tst_Properties::stringProperty()
{
    VxPropertyString property("path", "Path", "a.txt");
    // A refused invalid variant leaves "a.txt" in place; a number is stored as its text.
    QVERIFY(!property.setValue(QVariant()));
    QCOMPARE(property.valueText(), QString("a.txt"));
    QVERIFY(property.setValue(QVariant(12)));
    QCOMPARE(property.value(), QVariant(QString("12")));
    QCOMPARE(property.codeText(), QString("12"));
    // A string property reports 0 as its integer value.
    QCOMPARE(property.intValue(), 0u);
    QCOMPARE(property.defaultText(), QString("a.txt"));
}

void tst_Properties::stringListSetValue_data()
{
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("text");

    QTest::newRow("one text fills") << 3 << "a" << QStringList {"a", "a", "a"} << "a,a,a";
    QTest::newRow("padded with default") << 3 << "a,b" << QStringList {"a", "b", "x"} << "a,b,x";
    QTest::newRow("empty text") << 3 << "" << QStringList {"x", "x", "x"} << "x,x,x";
    QTest::newRow("longer kept, empty part kept")
        << 3 << "a,,b,c,d" << QStringList {"a", "", "b", "c", "d"} << "a,,b,c,d";
    QTest::newRow("any length") << -1 << "a,b" << QStringList {"a", "b"} << "a,b";
    // With a count of 3, a single text fills every slot, shorter input is padded with the default
    // "x", and longer input is kept whole, empty parts included. With -1 the list is taken as
    // given, and empty text gives the single default item.
    QTest::newRow("any length, empty") << -1 << "" << QStringList {"x"} << "x";
}

void tst_Properties::stringListSetValue()
{
    QFETCH(int, itemCount);
    QFETCH(QString, input);
    QFETCH(QStringList, list);

    VxPropertyStringList property("names", "Names", "x");
    QCOMPARE(property.selection(), QStringList {"x"});
    property.setItemCount(itemCount);
    QVERIFY(property.setValue(QVariant(input)));
    QCOMPARE(property.typedValue(), list);
    QCOMPARE(property.selection(), list);
    QTEST(property.valueText(), "text");
    QTEST(property.value().toString(), "text");
}

void tst_Properties::stringListItemCount()
{
    VxPropertyStringList property("names", "Names", "x");
    property.setValue(QStringList {"a", "", "c"});
    QSignalSpy spy(&property, &VxProperty::valueChanged);
    property.setItemCount(4);
    // Growing to 4 slots turns the empty entry into the default "x" and pads the list; the default
    // list grows to match.
    QCOMPARE(property.typedValue(), (QStringList {"a", "x", "c", "x"}));
    QCOMPARE(property.typedDefaultValue(), (QStringList {"x", "x", "x", "x"}));
    property.setItemCount(2);
    QCOMPARE(property.typedValue(), (QStringList {"a", "x"}));
    // Back to any length keeps the values.
    property.setItemCount(-1);
    QCOMPARE(property.typedValue(), (QStringList {"a", "x"}));
    // Changing the item count never emits valueChanged.
    QCOMPARE(spy.count(), 0);

    property.setValue(QStringList());
    QCOMPARE(property.value(), QVariant(QString("x")));
    // An empty list reads back as the default "x" through value(), but its code text is empty.
    QCOMPARE(property.codeText(), QString());
}

void tst_Properties::typedSetterAnnouncesOnlyChanges()
{
    VxPropertyUInt property("address", "Address", 0x10);
    property.setHexadecimal();
    QSignalSpy spy(&property, &VxProperty::valueChanged);

    property.setValue(0x10u);
    // Setting the value it already holds emits nothing.
    QCOMPARE(spy.count(), 0);
    property.setValue(0x20u);
    QCOMPARE(changesOf(spy), (Changes {{"Address", "0x10", "0x20"}}));

    spy.clear();
    QVERIFY(!property.isDefault());
    property.resetToDefault();
    QCOMPARE(changesOf(spy), (Changes {{"Address", "0x20", "0x10"}}));
    QVERIFY(property.isDefault());
    property.resetToDefault();
    // Resetting when the value is already the default adds no signal; the count stays at the one
    // from the first reset.
    QCOMPARE(spy.count(), 1);

    // A slot may read the new value while the signal is delivered.
    quint32 seen = 0;
    connect(&property, &VxProperty::valueChanged, this, [&] { seen = property.intValue(); });
    property.setValue(0x30u);
    // The value is stored before valueChanged is emitted, so the slot reads 0x30.
    QCOMPARE(seen, 0x30u);
}

void tst_Properties::copyFromAndAssign()
{
    VxPropertyUInt source("src", "Source", 5);
    source.setValue(0x40u);
    source.setHexadecimal();
    source.hexDigits = 4;
    source.setSpecialDefaultText("none");
    source.setDescription("tip");
    source.setEditable(false);
    source.setAuxFlagB(true);
    source.items() << VxEnumItem(QVariant(1), "ONE", "One");

    VxPropertyUInt target("dst", "Target", 0);
    QSignalSpy spy(&target, &VxProperty::valueChanged);
    // assign copies value, default, formatting, special default text, description, editable state,
    // aux flag and items, but keeps the target's name and display name, and emits nothing.
    target.assign(source);
    QCOMPARE(target.name(), QString("dst"));
    QCOMPARE(target.displayName(), QString("Target"));
    QCOMPARE(target.typedValue(), 0x40u);
    QCOMPARE(target.typedDefaultValue(), 5u);
    // 0x40 shown with the copied hexDigits of 4 gives "0x0040".
    QCOMPARE(target.valueText(), QString("0x0040"));
    QCOMPARE(target.specialDefaultText(), QString("none"));
    QCOMPARE(target.description(), QString("tip"));
    QVERIFY(!target.isEditable());
    QVERIFY(target.auxFlagB());
    QCOMPARE(target.items().size(), 1);
    QCOMPARE(target.items().first().code(), QString("ONE"));
    QCOMPARE(spy.count(), 0);

    // Assigning a property to itself keeps its choice list.
    target.assign(target);
    // assign must tolerate its source being the target itself.
    QCOMPARE(target.items().size(), 1);

    VxPropertyBool flag("flag", "Flag", true);
    VxPropertyDouble ratio("ratio", "Ratio", 1.0, 1.0);
    VxPropertyStringList list("names", "Names", "x");
    VxPropertyEnum<Clock> clock("clock", "Clock", Clock::Slow, clockTable());
    QVERIFY_EXCEPTION_THROWN(target.copyFrom(&flag), std::bad_cast);
    QVERIFY_EXCEPTION_THROWN(ratio.copyFrom(&target), std::bad_cast);
    QVERIFY_EXCEPTION_THROWN(list.copyFrom(&flag), std::bad_cast);
    QVERIFY_EXCEPTION_THROWN(clock.copyFrom(&target), std::bad_cast);
    // copyFrom throws std::bad_cast for a property of another class and for nullptr.
    QVERIFY_EXCEPTION_THROWN(flag.copyFrom(nullptr), std::bad_cast);
    // The failed copies left the unsigned property untouched.
    QCOMPARE(target.typedValue(), 0x40u);

    VxPropertyDouble scaled("scaled", "Scaled", 3.0, 100.0);
    scaled.setMaximum(7.0);
    // A same-class copy takes the scale and maximum along with the value.
    ratio.copyFrom(&scaled);
    QCOMPARE(ratio.typedValue(), 3.0);
    QCOMPARE(ratio.scale(), 100.0);
    QCOMPARE(ratio.maximum(), 7.0);
}

void tst_Properties::enumGenericValue()
{
    VxPropertyEnum<Clock> property("clock", "Clock", Clock::Medium, clockTable());
    QSignalSpy spy(&property, &VxProperty::valueChanged);

    QVERIFY(property.setValue(QVariant("Fast")));
    QCOMPARE(property.typedValue(), Clock::Fast);
    // Input and value() use key names, signals and default text use display texts, and the code
    // text uses the item code.
    QCOMPARE(changesOf(spy), (Changes {{"Clock", "Medium clock", "Fast clock"}}));
    QCOMPARE(property.value(), QVariant(QString("Fast")));
    QCOMPARE(property.codeText(), QString("FAST"));
    QCOMPARE(property.defaultValue(), QVariant(QString("Medium")));
    QCOMPARE(property.defaultText(), QString("Medium clock"));

    // Only exact key names are known; anything else is the enumerator numbered 0.
    QVERIFY(property.setValue(QVariant("fast")));
    // Key lookup is case-sensitive, so "fast" is no key; it, and an invalid variant, give
    // Clock::Slow, the enumerator numbered 0.
    QCOMPARE(property.typedValue(), Clock::Slow);
    property.setValue(Clock::Fast);
    QVERIFY(property.setValue(QVariant()));
    QCOMPARE(property.typedValue(), Clock::Slow);

    // Round trip through the generic interface.
    property.setValue(Clock::Medium);
    // value() returns the key "Medium", which setValue accepts back.
    const QVariant key = property.value();
    property.setValue(Clock::Slow);
    property.setValue(key);
    QCOMPARE(property.typedValue(), Clock::Medium);
}

void tst_Properties::enumWithoutEntry()
{
    VxPropertyEnum<Clock> property("clock", "Clock", Clock::Unlisted, clockTable());
    QCOMPARE(property.valueText(), QString());
    QCOMPARE(property.codeText(), QString());
    QVERIFY(!property.value().isValid());
    // Unlisted has no table entry, so both texts are empty and value() is invalid, while the
    // integer value is still 7.
    QCOMPARE(property.intValue(), 7u);

    VxPropertyEnum<Clock> prefixed("clock", "Clock", Clock::Fast, prefixedClockTable());
    QCOMPARE(prefixed.codeText(), QString("CLK_FAST"));
    prefixed.setValue(Clock::Medium);
    // The prefixed table has no Medium entry, so only the prefix and its underscore remain.
    QCOMPARE(prefixed.codeText(), QString("CLK_"));
}

void tst_Properties::enumIntValueAndItems()
{
    VxPropertyEnum<Clock> property("clock", "Clock", Clock::Slow, clockTable());
    QSignalSpy spy(&property, &VxProperty::valueChanged);
    // Unlike the bool and double properties, the enum property's setIntValue emits when the value
    // changes, and stays silent on an equal value.
    property.setIntValue(1);
    QCOMPARE(changesOf(spy), (Changes {{"Clock", "Slow clock", "Medium clock"}}));
    property.setIntValue(1);
    QCOMPARE(spy.count(), 1);

    QStringList keys;
    QStringList texts;
    for (const VxEnumItem& item : property.items()) {
        keys << item.value().toString();
        texts << item.displayText();
    }
    // Items come out in ascending enum value even though the table was filled as Fast, Slow,
    // Medium.
    QCOMPARE(keys, (QStringList {"Slow", "Medium", "Fast"}));
    QCOMPARE(texts, (QStringList {"Slow clock", "Medium clock", "Fast clock"}));
    // valueOf maps a key name back to its enumerator.
    QCOMPARE(clockTable().valueOf(QVariant("Medium")), Clock::Medium);
}

namespace {
// A set that holds its properties as members, as the configuration groups do.
class DemoSet : public VxProperties
{
public:
    // The display name is the upper-cased name. Registration order sets the order of properties():
    // size, flag, label.
    explicit DemoSet(const QString& name)
        : VxProperties(name, name.toUpper())
    {
        addProperty(&size);
        addProperty(&flag);
        addProperty(&label);
    }

    // Members are built before the constructor body runs, so the addresses passed to addProperty
    // already point at built objects.
    VxPropertyUInt size {"size", "Size", 1};
    VxPropertyBool flag {"flag", "Flag", false};
    VxPropertyString label {"label", "Label", "a"};
};

QStringList namesOf(const QVector<VxProperties*>& groups)
{
    QStringList names;
    for (const VxProperties* group : groups)
        names << group->name();
    return names;
}
} // namespace

void tst_Properties::setFunnelsSignals()
{
    DemoSet set("image");
    QCOMPARE(set.name(), QString("image"));
    QCOMPARE(set.displayName(), QString("IMAGE"));
    QCOMPARE(set.nameProperty()->name(), QString("image"));
    QVERIFY(!set.nameProperty()->isEditable());
    // Each set also owns a name property that carries the set's name, cannot be edited and has the
    // set as its parent.
    QCOMPARE(set.nameProperty()->parent(), &set);

    QSignalSpy changed(&set, &VxProperties::propertyValueChanged);
    QSignalSpy senderChanged(&set, &VxProperties::senderPropertyValueChanged);
    set.size.setValue(QVariant("0x20"));
    // The set forwards a property's change with its own display name prepended.
    QCOMPARE(changesOf(changed), (Changes {{"IMAGE", "Size", "0x1", "0x20"}}));

    emit set.flag.senderValueChanged("image|flag", "Flag", "on", "false", "true");
    // The five sender arguments pass through unchanged, after the set's display name.
    QCOMPARE(changesOf(senderChanged), (Changes {{"IMAGE", "image|flag", "Flag", "on", "false", "true"}}));

    // Listed by two sets, a property reaches both.
    VxProperties other("keys", "keys");
    other.addProperty(&set.label);
    QSignalSpy otherChanged(&other, &VxProperties::propertyValueChanged);
    set.label.setValue(QString("b"));
    QCOMPARE(changesOf(otherChanged), (Changes {{"keys", "Label", "a", "b"}}));
    // changed has seen size's change and now label's, since a property listed in two sets reports
    // to both.
    QCOMPARE(changed.count(), 2);
}

void tst_Properties::setFindAndReset()
{
    DemoSet set("image");
    QCOMPARE(set.findProperty("size"), &set.size);
    QCOMPARE(set.findProperty("Size"), nullptr);
    QCOMPARE(set.findProperty("SIZE"), nullptr);
    VxPropertyUInt twin("size", "Twin", 2);
    set.addProperty(&twin);
    // Lookup is by exact, case-sensitive name and not by display name; with a duplicate name the
    // first registered property is found.
    QCOMPARE(set.findProperty("size"), &set.size);

    set.size.setValue(5u);
    set.flag.setValue(true);
    QSignalSpy sizeSpy(&set.size, &VxProperty::valueChanged);
    QSignalSpy flagSpy(&set.flag, &VxProperty::valueChanged);
    QSignalSpy labelSpy(&set.label, &VxProperty::valueChanged);
    // Properties in the list are skipped: size keeps 5. Only properties that actually change emit,
    // so label, already at its default, stays silent.
    set.resetToDefaults({&set.size});
    QCOMPARE(set.size.typedValue(), 5u);
    QCOMPARE(set.flag.typedValue(), false);
    QCOMPARE(sizeSpy.count(), 0);
    QCOMPARE(flagSpy.count(), 1);
    QCOMPARE(labelSpy.count(), 0);

    // Without an exclusion list every property goes back to its default.
    set.resetToDefaults();
    QCOMPARE(set.size.typedValue(), 1u);
}

void tst_Properties::setConfigLoaded()
{
    DemoSet set("image");
    QSignalSpy sizeSpy(&set.size, &VxProperty::valueChanged);
    QSignalSpy changed(&set, &VxProperties::propertyValueChanged);
    set.onConfigLoaded();
    QCOMPARE(changesOf(sizeSpy), (Changes {{"", "", ""}}));
    const QStringList refresh {"IMAGE", "", "", ""};
    // onConfigLoaded has each of the three properties emit valueChanged once with empty texts, and
    // the set forwards each of those emissions with its display name.
    QCOMPARE(changesOf(changed), (Changes {refresh, refresh, refresh}));
}

namespace {
// A parent set whose flat list holds the sub-sets' properties in sub-set order.
struct Nested
{
    // Each group is added, then its properties are appended, so the flat list holds a's run, then
    // b's, then c's.
    Nested()
    {
        for (DemoSet* group : {&a, &b, &c}) {
            parent.addGroup(group);
            for (VxProperty* property : group->properties())
                parent.addProperty(property);
        }
    }
    DemoSet a {"a"};
    DemoSet b {"b"};
    DemoSet c {"c"};
    VxProperties parent {"all", "all"};
};
} // namespace

void tst_Properties::setMoveGroups()
{
    Nested n;
    n.parent.moveGroupUp(&n.c);
    QCOMPARE(namesOf(n.parent.groups()), (QStringList {"a", "c", "b"}));
    const QVector<VxProperty*> expected = n.a.properties() + n.c.properties() + n.b.properties();
    // Moving c up swaps it with b in the group list and moves c's run of properties in front of
    // b's.
    QCOMPARE(n.parent.properties(), expected);

    n.parent.moveGroupDown(&n.a);
    QCOMPARE(namesOf(n.parent.groups()), (QStringList {"c", "a", "b"}));
    QCOMPARE(n.parent.properties(), n.c.properties() + n.a.properties() + n.b.properties());

    // First up and last down change nothing.
    n.parent.moveGroupUp(&n.c);
    n.parent.moveGroupDown(&n.b);
    DemoSet stranger("x");
    n.parent.moveGroupUp(&stranger);
    n.parent.moveGroupDown(&stranger);
    QCOMPARE(namesOf(n.parent.groups()), (QStringList {"c", "a", "b"}));
    QCOMPARE(n.parent.properties(), n.c.properties() + n.a.properties() + n.b.properties());
}

void tst_Properties::setMoveGroupKeepsListWhenRunDoesNotFit_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("run past the end") << 0;
    QTest::newRow("run interrupted") << 1;
}

void tst_Properties::setMoveGroupKeepsListWhenRunDoesNotFit()
{
    QFETCH(int, layout);
    DemoSet a("a");
    DemoSet b("b");
    VxPropertyString other("other", "Other", QString());
    VxProperties parent("all", "all");
    parent.addGroup(&a);
    parent.addGroup(&b);
    if (layout == 0) {
        // Only a's properties are listed: b's run would lie past the end.
        parent.addProperty(&other);
        for (VxProperty* property : a.properties())
            parent.addProperty(property);
    } else {
        // Another property sits between the two runs.
        for (VxProperty* property : a.properties())
            parent.addProperty(property);
        parent.addProperty(&other);
        for (VxProperty* property : b.properties())
            parent.addProperty(property);
    }
    const QVector<VxProperty*> before = parent.properties();

    parent.moveGroupUp(&b);
    QCOMPARE(namesOf(parent.groups()), (QStringList {"b", "a"}));
    // The groups still swap, but because b's run is missing or cut off, the flat list stays as it
    // was.
    QCOMPARE(parent.properties(), before);
}

void tst_Properties::setRemoveGroup()
{
    Nested n;
    n.parent.removeGroup(&n.b);
    QCOMPARE(namesOf(n.parent.groups()), (QStringList {"a", "c"}));
    // Removing a group also drops its run of properties from the flat list.
    QCOMPARE(n.parent.properties(), n.a.properties() + n.c.properties());
    n.parent.removeGroup(&n.b);
    n.parent.removeProperty(&n.b.size);
    // Removing b a second time and removing b.size again change nothing: 3 + 3 properties remain.
    QCOMPARE(n.parent.properties().size(), 6);

    // Removing an added-twice property takes only its first listing.
    n.parent.addProperty(&n.a.size);
    n.parent.removeProperty(&n.a.size);
    QCOMPARE(n.parent.properties().count(&n.a.size), 1);
    // The duplicate was appended at the end; after the first listing is removed, the one left is
    // that last entry.
    QCOMPARE(n.parent.properties().last(), &n.a.size);
}

QTEST_GUILESS_MAIN(tst_Properties)
#include "tst_properties.moc"
