/*
 * Checks the functions that bind Vx properties to Qt widgets in both directions. A user's edit,
 * sent as a real click or key, sets the property and emits senderValueChanged once, while a value
 * set in code updates the widget and emits no such signal. Line edits keep the property's display
 * form and put back refused text, while combo boxes and radio buttons take their entries from the
 * property's items. showBoundValues fills the widgets under a form on request, and
 * validationMaskRegex maps masks to patterns that the validator checks.
 */
#include "configurator_core/properties/vxbinding.h"
#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "configurator_core/properties/vxpropertyuint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace nimbar::config_toolkit;

// Widgets are driven as a user would (clicks and keys), offscreen.
class TstVxBinding : public QObject
{
    Q_OBJECT
private slots:
    void checkable_data();
    void checkable();
    void lineEditKeepsPropertyForm();
    void lineEditRepairsRefusedText();
    void lineEditCommitOnTextChanged();
    void comboBox();
    void showBoundValues();
    void radioButtons();
    void radioButtonIndexes();
    void spinBox();
    void validationMask_data();
    void validationMask();
    void unsupportedMaskThrows();
};

void TstVxBinding::checkable_data()
{
    QTest::addColumn<bool>("groupBox");
    QTest::newRow("check box") << false;
    QTest::newRow("group box") << true;
}

void TstVxBinding::checkable()
{
    QFETCH(bool, groupBox);
    QWidget window;
    VxPropertyBool flag(QStringLiteral("flag"), QStringLiteral("Flag"), false);
    QCheckBox* box = new QCheckBox(&window);
    QGroupBox* group = new QGroupBox(&window);
    group->setCheckable(true);
    group->setChecked(false);
    // Whichever widget is bound carries the same object name, and it comes back as the signal's
    // first argument.
    QObject* widget = groupBox ? static_cast<QObject*>(group) : box;
    widget->setObjectName(QStringLiteral("grp|flag"));
    if (groupBox)
        bindPropertyToGroupBox(&flag, group, 3);
    else
        bindPropertyToButton(&flag, box, 3);

    // The spy counts only edits from the widget.
    QSignalSpy sender(&flag, &VxProperty::senderValueChanged);
    if (groupBox)
        group->setChecked(true);
    else
        box->click();
    QVERIFY(flag.typedValue());
    QCOMPARE(sender.count(), 1);
    // Carries the object name, the label and the value texts; lineEditKeepsPropertyForm shows that
    // position 2 holds the plain value and position 4 the displayed one.
    QCOMPARE(sender.first(), (QList<QVariant> {"grp|flag", "Flag", "true", "false", "true"}));

    // A value set in code moves the widget back but adds no sender signal.
    flag.setValue(false);
    QCOMPARE(groupBox ? group->isChecked() : box->isChecked(), false);
    QCOMPARE(sender.count(), 1);
}

void TstVxBinding::lineEditKeepsPropertyForm()
{
    VxPropertyUInt number(QStringLiteral("n"), QStringLiteral("Number"), 0);
    // With base 16, values are displayed with an 0x prefix.
    number.setDisplayBase(16);
    QLineEdit edit;
    edit.setObjectName(QStringLiteral("grp|n"));
    bindPropertyToLineEdit(&number, &edit, 0);

    QSignalSpy sender(&number, &VxProperty::senderValueChanged);
    QTest::keyClicks(&edit, QStringLiteral("31"));
    // The cursor sits after the two typed digits before the commit.
    QCOMPARE(edit.cursorPosition(), 2);
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(number.typedValue(), 31u);
    // Decimal input is redisplayed in the property's form, 31 as 0x1F, with the cursor still at 2.
    QCOMPARE(edit.text(), QStringLiteral("0x1F"));
    QCOMPARE(edit.cursorPosition(), 2);
    QCOMPARE(sender.count(), 1);
    QCOMPARE(sender.first().at(2).toString(), QStringLiteral("31"));
    QCOMPARE(sender.first().at(4).toString(), QStringLiteral("0x1F"));

    // Taken but held in another form.
    QVERIFY(!applyWidgetValue(&edit, &number, QStringLiteral("32")));
    // With no widget, the value is still applied, and the signal's first argument, the object
    // name, is empty.
    QVERIFY(applyWidgetValue(nullptr, &number, QStringLiteral("0x21")));
    QCOMPARE(sender.last().at(0).toString(), QString());
}

void TstVxBinding::lineEditRepairsRefusedText()
{
    VxPropertyUInt number(QStringLiteral("n"), QStringLiteral("Number"), 0);
    number.setDisplayBase(16);
    QLineEdit edit;
    bindPropertyToLineEdit(&number, &edit, 0);
    number.setValue(0x20u);
    // Binding shows values set later in code in hex form.
    QCOMPARE(edit.text(), QStringLiteral("0x20"));

    QSignalSpy sender(&number, &VxProperty::senderValueChanged);
    QSignalSpy changed(&number, &VxProperty::valueChanged);
    // setText alone commits nothing; only Return tries the text.
    edit.setText(QStringLiteral("xyz"));
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(edit.text(), QStringLiteral("0x20"));
    QCOMPARE(number.typedValue(), 0x20u);
    QCOMPARE(sender.count(), 0);
    QCOMPARE(changed.count(), 1); // the refusal's own refresh
    // The refresh carries three empty strings.
    QCOMPARE(changed.first(), (QList<QVariant> {QString(), QString(), QString()}));
}

void TstVxBinding::lineEditCommitOnTextChanged()
{
    VxPropertyUInt number(QStringLiteral("n"), QStringLiteral("Number"), 0);
    QLineEdit edit;
    // The decimal mask drops the x keystroke, so "1x2" becomes "12".
    bindPropertyToLineEditWithValidator(&number, &edit, validationMaskRegex(VxValidationMask::Decimal), 1);
    QTest::keyClicks(&edit, QStringLiteral("1x2"));
    QCOMPARE(edit.text(), QStringLiteral("12"));
    // The value is committed while typing, with no Return pressed.
    QCOMPARE(number.typedValue(), 12u);
}

// A form bound after the load shows the values when asked, as the load's
// refresh would have; showing them changes no value and reports no edit.
void TstVxBinding::showBoundValues()
{
    VxPropertyUInt number(QStringLiteral("n"), QStringLiteral("Number"), 0);
    for (uint i = 0; i < 3; ++i)
        number.items().append(VxEnumItem(QVariant(i), QString(), QStringLiteral("Choice %1").arg(i)));
    VxPropertyString text(QStringLiteral("t"), QStringLiteral("Text"), QString());
    VxPropertyBool flag(QStringLiteral("f"), QStringLiteral("Flag"), false);
    number.setValue(2u);
    text.setValue(QStringLiteral("loaded"));
    flag.setValue(true);

    QWidget form;
    auto* combo = new QComboBox(&form);
    auto* edit = new QLineEdit(&form);
    auto* check = new QCheckBox(&form);
    auto* outside = new QLineEdit;
    const std::unique_ptr<QLineEdit> outsideOwner(outside);
    bindPropertyToComboBox(&number, combo, 0);
    bindPropertyToLineEdit(&text, edit, 0);
    bindPropertyToButton(&flag, check, 0);
    // This edit is not a child of form, so showBoundValues leaves it alone.
    bindPropertyToLineEdit(&text, outside, 0);
    // Binding does not push the current values into the widgets.
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(edit->text().isEmpty());
    QVERIFY(!check->isChecked());

    QSignalSpy edits(&number, &VxProperty::senderValueChanged);
    // Qualified, because the slot of the same name hides the free function.
    nimbar::config_toolkit::showBoundValues(&form);
    QCOMPARE(combo->currentIndex(), 2);
    QCOMPARE(edit->text(), QStringLiteral("loaded"));
    QVERIFY(check->isChecked());
    QVERIFY(outside->text().isEmpty());
    QCOMPARE(number.typedValue(), 2u);
    QCOMPARE(edits.count(), 0);
}

void TstVxBinding::comboBox()
{
    VxPropertyUInt number(QStringLiteral("n"), QStringLiteral("Number"), 0);
    for (uint i = 0; i < 3; ++i)
        number.items().append(VxEnumItem(QVariant(i), QString(), QStringLiteral("Choice %1").arg(i)));
    QComboBox combo;
    combo.addItem(QStringLiteral("stale"));
    // Binding replaces the stale entry with one entry per item.
    bindPropertyToComboBox(&number, &combo, 4);
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.itemText(2), QStringLiteral("Choice 2"));
    // Each entry's data is its item's value.
    QCOMPARE(combo.itemData(2).toUInt(), 2u);
    QCOMPARE(number.typedValue(), 0u);

    // Selecting an entry sets the value from the entry's data.
    combo.setCurrentIndex(2);
    QCOMPARE(number.typedValue(), 2u);
    number.setValue(1u);
    QCOMPARE(combo.currentIndex(), 1);

    // A value without a choice: no entry selected, and the value is kept.
    number.setValue(7u);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(number.typedValue(), 7u);
}

void TstVxBinding::radioButtons()
{
    VxPropertyUInt number(QStringLiteral("n"), QStringLiteral("Number"), 0);
    // Item values are strings; "abc" cannot become a number, which the refusal below relies on.
    number.items().append(VxEnumItem(QVariant(QStringLiteral("0")), QString(), QStringLiteral("Zero")));
    number.items().append(VxEnumItem(QVariant(QStringLiteral("5")), QString(), QStringLiteral("Five")));
    number.items().append(VxEnumItem(QVariant(QStringLiteral("abc")), QString(), QStringLiteral("Broken")));
    QWidget window;
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(&window);
        // Without auto-exclusive the buttons check and uncheck on their own, which lets the test
        // uncheck button 1 itself later.
        b->setAutoExclusive(false);
        buttons << b;
    }
    bindPropertyToRadioButtons(&number, buttons, 3);
    // Binding labels each button with its item's text.
    QCOMPARE(buttons.at(1)->text(), QStringLiteral("Five"));

    QSignalSpy sender(&number, &VxProperty::senderValueChanged);
    buttons.at(1)->setChecked(true);
    QCOMPARE(number.typedValue(), 5u);
    QCOMPARE(sender.count(), 1);

    // Refused: the button does not stay checked.
    buttons.at(2)->setChecked(true);
    QCOMPARE(number.typedValue(), 5u);
    QVERIFY(!buttons.at(2)->isChecked());

    buttons.at(1)->setChecked(false);
    // Setting the value in code checks the matching button and emits no sender signal.
    number.setValue(0u);
    QVERIFY(buttons.at(0)->isChecked());
    QCOMPARE(sender.count(), 1);
}

void TstVxBinding::radioButtonIndexes()
{
    VxPropertyUInt number(QStringLiteral("n"), QStringLiteral("Number"), 0);
    QWidget window;
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < 3; ++i)
        buttons << new QRadioButton(&window);
    // The button's position in the list is the value it stands for.
    bindPropertyToRadioButtonIndexes(&number, buttons);
    QSignalSpy changed(&number, &VxProperty::valueChanged);
    buttons.at(2)->click();
    QCOMPARE(number.typedValue(), 2u);
    // The click changes the value exactly once.
    QCOMPARE(changed.count(), 1);
    number.setValue(1u);
    QVERIFY(buttons.at(1)->isChecked());
    QVERIFY(!buttons.at(2)->isChecked());

    // A deleted button is not reached by later changes.
    delete buttons.at(0);
    // With button 0 deleted, value 0 has no button to check, so button 1 keeps its check.
    number.setValue(0u);
    QVERIFY(buttons.at(1)->isChecked());
}

void TstVxBinding::spinBox()
{
    VxPropertyUInt number(QStringLiteral("n"), QStringLiteral("Number"), 0);
    QSpinBox spin;
    spin.setRange(0, 100);
    // The spin box is bound both ways, shown by the two directions below.
    bindPropertyToSpinBox(&number, &spin, 2);
    spin.setValue(42);
    QCOMPARE(number.typedValue(), 42u);
    number.setValue(7u);
    QCOMPARE(spin.value(), 7);
}

void TstVxBinding::validationMask_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("acceptable");
    const int hex = int(VxValidationMask::Hex), dec = int(VxValidationMask::Decimal),
              both = int(VxValidationMask::HexOrDecimal);
    // With HexOrDecimal, an "0x" prefix with no digits and an empty string both count as
    // Acceptable.
    QTest::newRow("both 0x1F") << both << "0x1F" << true;
    QTest::newRow("both 0X1f") << both << "0X1f" << true;
    QTest::newRow("both 0x") << both << "0x" << true;
    QTest::newRow("both 123") << both << "123" << true;
    QTest::newRow("both empty") << both << "" << true;
    // Hex digits without a prefix are refused when decimal is also allowed.
    QTest::newRow("both 1F") << both << "1F" << false;
    QTest::newRow("both 12a") << both << "12a" << false;
    QTest::newRow("hex 0xff") << hex << "0xff" << true;
    QTest::newRow("hex 123") << hex << "123" << false;
    // Hex alone needs the prefix and refuses an empty string, while Decimal accepts one.
    QTest::newRow("hex empty") << hex << "" << false;
    QTest::newRow("dec 123") << dec << "123" << true;
    QTest::newRow("dec empty") << dec << "" << true;
    QTest::newRow("dec 0x1") << dec << "0x1" << false;
}

void TstVxBinding::validationMask()
{
    QFETCH(int, mask);
    QFETCH(QString, input);
    QFETCH(bool, acceptable);
    QRegularExpressionValidator validator(validationMaskRegex(static_cast<VxValidationMask>(mask)));
    int pos = 0;
    // Only Acceptable counts as a match; the position is passed because validate requires one.
    QCOMPARE(validator.validate(input, pos) == QValidator::Acceptable, acceptable);
}

void TstVxBinding::unsupportedMaskThrows()
{
    try {
        // A mask value this function does not support must throw invalid_argument with this exact
        // message.
        validationMaskRegex(static_cast<VxValidationMask>(7));
        QFAIL("expected std::invalid_argument");
    } catch (const std::invalid_argument& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unsupported validation mask"));
    }
}

QTEST_MAIN(TstVxBinding)
#include "tst_vxbinding.moc"
