/*
 * Tests that bind policy properties to real line edits, check boxes and combo boxes, and drive
 * them with simulated keys and index changes. Each widget is named "group|property" through
 * propertyPath before it is bound, the way the views name them. A QSignalSpy on
 * configurationChanged then records the change descriptions, as a text plus a second argument of
 * 0. The tests show that only edits made through a widget are described, and edits made from code
 * are not. Widgets show values only after reset() or onConfigLoaded() refreshes the configuration.
 */
#include "configurator_core/properties/vxbinding.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;
using namespace nimbar::security::btldr_enums;
using namespace nimbar::security::debug_enums;

// The policy configuration edited through widgets bound the way the views
// bind them: object names "group|property", line edits committing when
// editing finishes, combo boxes listing the choices.
class TstPolicyBinding : public QObject
{
    Q_OBJECT
private slots:
    void lineEditCommitDescribesChange();
    void refusedTextLeavesEverything();
    void clockComboBox();
    void comboKeepsValueWithoutChoice();
    void debugOptionCombosFollowEachOther();
    void descriptions_data();
    void descriptions();
    void boundKeyPathDescribedTwice();
};

namespace {

// Builds a line edit for the property. With validator set, it uses the hex-or-decimal validation
// mask, so keys outside that mask never reach the text.
QLineEdit* boundLineEdit(QWidget* parent, VxProperty* property, const QString& group, bool validator)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(propertyPath(group, property->name()));
    if (validator)
        bindPropertyToLineEditWithValidator(property, edit, validationMaskRegex(VxValidationMask::HexOrDecimal), 0);
    else
        bindPropertyToLineEdit(property, edit, 0);
    return edit;
}

// Clears the edit with select-all plus Delete, types the text key by key, and presses Return to
// end editing, which is when the bound property is written.
void typeAndCommit(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QComboBox* boundCombo(QWidget* parent, VxProperty* property, const QString& group)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(propertyPath(group, property->name()));
    bindPropertyToComboBox(property, combo, 4);
    return combo;
}

// Returns the display texts of the combo's items in index order, for comparing the whole list at
// once.
QStringList entries(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// The edit is empty until the configuration is reset. Only then does it show the default "0x0".
void TstPolicyBinding::lineEditCommitDescribesChange()
{
    VxConfiguration config(1, 40, 0);
    QWidget view;
    QLineEdit* edit = boundLineEdit(&view, &config.cm4.boot_address, "cm4", true);
    QCOMPARE(edit->objectName(), QStringLiteral("cm4|boot_address"));
    config.reset(); // the refresh every load and new document ends with
    QCOMPARE(edit->text(), QStringLiteral("0x0"));

    QSignalSpy described(&config, &VxConfigurationBase::configurationChanged);
    typeAndCommit(edit, "0x10000");
    // One commit gives exactly one description. It carries the display name, the old and new value
    // texts, and the tab name.
    QCOMPARE(described.count(), 1);
    QCOMPARE(described.first(),
             (QList<QVariant> {"Boot address changed from '0x0' to '0x10000' on CM4 Configuration tab.", 0}));
    QCOMPARE(config.cm4.boot_address.typedValue(), 0x10000u);
    QVERIFY(config.isModified());

    // Decimal input is taken and shown in the property's hexadecimal form.
    typeAndCommit(edit, "4096");
    // 4096 is 0x1000, so the edit is rewritten in hex, and the description compares the two hex
    // texts.
    QCOMPARE(edit->text(), QStringLiteral("0x1000"));
    QCOMPARE(described.last().at(0).toString(),
             QStringLiteral("Boot address changed from '0x10000' to '0x1000' on CM4 Configuration tab."));
}

// Refused input must leave the text, the value and the description signal unchanged, both with and
// without a validator.
void TstPolicyBinding::refusedTextLeavesEverything()
{
    VxConfiguration config(1, 40, 0);
    QWidget view;
    QLineEdit* validated = boundLineEdit(&view, &config.cm4.boot_address, "cm4", true);
    QLineEdit* plain = boundLineEdit(&view, &config.cm0p.boot_size, "cm0p", false);
    config.cm4.boot_address.setValue(0x10000u);
    config.cm0p.boot_size.setValue(0x400u);

    QSignalSpy described(&config, &VxConfigurationBase::configurationChanged);

    // The validator does not let the letters in at all.
    validated->end(false);
    QTest::keyClicks(validated, "xyz");
    QTest::keyClick(validated, Qt::Key_Return);
    QCOMPARE(validated->text(), QStringLiteral("0x10000"));

    // Without a validator the property refuses and the old text comes back.
    plain->setText("xyz");
    QTest::keyClick(plain, Qt::Key_Return);
    QCOMPARE(plain->text(), QStringLiteral("0x400"));
    QCOMPARE(config.cm0p.boot_size.typedValue(), 0x400u);
    QCOMPARE(described.count(), 0);

    // A value above 32 bits is refused as well.
    plain->setText("4294967296");
    QTest::keyClick(plain, Qt::Key_Return);
    QCOMPARE(plain->text(), QStringLiteral("0x400"));
    QCOMPARE(described.count(), 0);
}

void TstPolicyBinding::clockComboBox()
{
    VxConfiguration config(1, 40, 0);
    QWidget view;
    QComboBox* combo = boundCombo(&view, &config.bootloader.clock_freq, "bootloader");
    // Two entries share the text "50 MHz IMO + FLL". The item data holds the enumerator code,
    // which tells them apart.
    QCOMPARE(entries(combo),
             (QStringList {"8 MHz IMO", "25 MHz IMO + FLL", "50 MHz IMO + FLL (default)", "50 MHz IMO + FLL"}));
    QCOMPARE(combo->itemData(3).toString(), QStringLiteral("F_50MHZ_FLL_2"));
    // With no refresh yet, nothing is selected. reset() then selects index 2, the entry marked as
    // the default, without marking the configuration modified.
    QCOMPARE(combo->currentIndex(), -1);
    config.reset();
    QCOMPARE(combo->currentIndex(), 2);
    QVERIFY(!config.isModified());

    QSignalSpy described(&config, &VxConfigurationBase::configurationChanged);
    combo->setCurrentIndex(1);
    QCOMPARE(config.bootloader.clock_freq.typedValue(), VxClockFreq::F_25MHZ_FLL);
    QCOMPARE(described.count(), 1);
    // The description uses the enumerator codes, not the display texts of the combo.
    QCOMPARE(described.first().at(0).toString(),
             QStringLiteral("Startup clock changed from 'F_50MHZ_FLL' to 'F_25MHZ_FLL' on Advanced tab."));

    // A value set from code moves the combo to the matching entry but adds no description, so the
    // count stays at 1.
    config.bootloader.clock_freq.setValue(VxClockFreq::F_50MHZ_FLL_2);
    QCOMPARE(combo->currentText(), QStringLiteral("50 MHz IMO + FLL"));
    QCOMPARE(described.count(), 1);
}

void TstPolicyBinding::comboKeepsValueWithoutChoice()
{
    VxConfiguration config(1, 40, 0);
    QWidget view;
    QComboBox* combo = boundCombo(&view, &config.bootloader.listen_window, "bootloader");
    config.reset();
    QCOMPARE(combo->currentText(), QStringLiteral("20 ms"));
    // A number outside the table: the combo box shows no entry, and showing
    // nothing must not write the first enumerator back.
    config.bootloader.listen_window.setIntValue(6);
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(config.bootloader.listen_window.intValue(), 6u);
}

// The permission, control and debug_option combos of one port are kept consistent by the model.
// Changing one can rewrite the others, and those rewrites reach their combos.
void TstPolicyBinding::debugOptionCombosFollowEachOther()
{
    VxConfiguration config(1, 40, 0);
    QWidget view;
    QComboBox* permission = boundCombo(&view, &config.debug.m4.permission, "debug");
    QComboBox* control = boundCombo(&view, &config.debug.m4.control, "debug");
    QComboBox* option = boundCombo(&view, &config.debug.m4.debug_option, "debug");
    config.reset();
    QCOMPARE(entries(option), (QStringList {"Enable", "Disable", "Allow by Firmware", "Allow by Certificate"}));
    QCOMPARE(option->currentText(), QStringLiteral("Enable"));

    QSignalSpy described(&config, &VxConfigurationBase::configurationChanged);
    // "Allow by Certificate" implies permission Allowed with control Certificate, and both follow.
    option->setCurrentIndex(option->findText("Allow by Certificate"));
    QCOMPARE(permission->currentText(), QStringLiteral("Allowed"));
    QCOMPARE(control->currentText(), QStringLiteral("Certificate"));
    QCOMPARE(described.count(), 1); // only the widget's own change is described

    // Disabled permission turns the option to Disable and leaves control as it was.
    permission->setCurrentIndex(permission->findText("Disabled"));
    QCOMPARE(option->currentText(), QStringLiteral("Disable"));
    QCOMPARE(control->currentText(), QStringLiteral("Certificate"));

    permission->setCurrentIndex(permission->findText("Allowed"));
    control->setCurrentIndex(control->findText("Firmware"));
    QCOMPARE(option->currentText(), QStringLiteral("Allow by Firmware"));

    // Allowed with Open has no matching debug option, so the option keeps its previous value
    // "Allow by Firmware".
    control->setCurrentIndex(control->findText("Open"));
    QCOMPARE(option->currentText(), QStringLiteral("Allow by Firmware"));
    QCOMPARE(config.debug.m4.permission.typedValue(), VxDapPermission::Allowed);

    // The refresh after a load keeps the Allowed/Open pair.
    config.onConfigLoaded();
    QCOMPARE(permission->currentText(), QStringLiteral("Allowed"));
    QCOMPARE(control->currentText(), QStringLiteral("Open"));
}

// One row per tab style. Rows with empty input toggle a check box from its default, and other rows
// commit text into a line edit. twoImages sets cm4's multi_image to 1, which changes the cm0p tab
// name from "Configuration" to "CM0+ Configuration".
void TstPolicyBinding::descriptions_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("twoImages");
    QTest::addColumn<QString>("input"); // empty: toggle a check box
    QTest::addColumn<QString>("description");
    QTest::newRow("cm4 check box") << "cm4"
                                   << "upgrade" << false << ""
                                   << "Upgrade enabled changed from 'true' to 'false' on CM4 Configuration tab.";
    QTest::newRow("cm0p single image") << "cm0p"
                                       << "upgrade" << false << ""
                                       << "Upgrade enabled changed from 'true' to 'false' on Configuration tab.";
    QTest::newRow("cm0p two images") << "cm0p"
                                     << "upgrade" << true << ""
                                     << "Upgrade enabled changed from 'true' to 'false' on CM0+ Configuration tab.";
    QTest::newRow("bootloader") << "bootloader"
                                << "wdt_enable" << false << ""
                                << "WDT enabled changed from 'false' to 'true' on Advanced tab.";
    QTest::newRow("debug") << "debug"
                           << "m0p_flashr" << false << ""
                           << "flashr changed from 'true' to 'false' on Advanced tab.";
    QTest::newRow("misc") << "misc"
                          << "reprovision_boot_loader" << false << ""
                          << "Enamble reprovisioning of bootloader changed from 'true' to 'false' on View tab.";
    QTest::newRow("keys") << "keys"
                          << "key7" << false << "keys/k7.pem"
                          << "key7 changed from '' to 'keys/k7.pem' on Keys tab.";
    QTest::newRow("gui") << "gui"
                         << "target" << true << "orlin64-a"
                         << "target changed from '' to 'orlin64-a' on Certificates tab.";
    QTest::newRow("image version") << "cm0p"
                                   << "version" << true << "1.2"
                                   << "Image version changed from '' to '1.2' on CM0+ Configuration tab.";
}

void TstPolicyBinding::descriptions()
{
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(bool, twoImages);
    QFETCH(QString, input);
    QFETCH(QString, description);

    VxConfiguration config(1, 40, 0);
    if (twoImages)
        config.cm4.multi_image.setValue(1u);
    VxProperties* g = config.group(group);
    VxProperty* property = g->findProperty(name);
    QVERIFY(property);

    QWidget view;
    QSignalSpy described(&config, &VxConfigurationBase::configurationChanged);
    if (input.isEmpty()) {
        auto* box = new QCheckBox(&view);
        box->setObjectName(propertyPath(group, name));
        bindPropertyToButton(property, box, 3);
        // The check box shows the property only after this refresh. The click then toggles from
        // the real value, so for example "true" becomes "false".
        config.onConfigLoaded();
        box->click();
    } else {
        QLineEdit* edit = boundLineEdit(&view, property, group, false);
        typeAndCommit(edit, input);
    }
    QCOMPARE(described.count(), 1);
    QCOMPARE(described.first(), (QList<QVariant> {description, 0}));
}

// Key 4 in the key collection is misc's hsm_public_key, so a commit through the key view is
// described once by each group holding the property, with identical arguments.
void TstPolicyBinding::boundKeyPathDescribedTwice()
{
    VxConfiguration config(1, 40, 0);
    QWidget view;
    // The key view edits the misc property through the key collection.
    QLineEdit* edit = boundLineEdit(&view, config.keys.keyProperty(4), "keys", false);
    QSignalSpy described(&config, &VxConfigurationBase::configurationChanged);
    typeAndCommit(edit, "hsm.pem");
    QCOMPARE(config.misc.hsm_public_key.typedValue(), QStringLiteral("hsm.pem"));
    QCOMPARE(described.count(), 2);
    QCOMPARE(described.at(0), described.at(1));
    QCOMPARE(described.at(0).at(0).toString(),
             QStringLiteral("hsm_public_key changed from '' to 'hsm.pem' on Keys tab."));
}

// Uses a full GUI main, because these tests create widgets and send them key events.
QTEST_MAIN(TstPolicyBinding)
#include "tst_policybinding.moc"
