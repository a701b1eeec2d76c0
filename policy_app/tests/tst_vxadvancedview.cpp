// The Advanced view on the fixture project: bindings, tips, enabled and
// visible states, and the HEX and JWT dialogs.

#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/views/vxadvancedview.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

// Bundles a copied fixture project, its opened document and an Advanced view bound to that
// document's manager. Members are built in declaration order, so project and document exist before
// the constructor body makes the view.
struct AdvancedDialog
{
    // Defaults to the dual-image policy; other tests pass the single-image or debug-disabled one.
    AdvancedDialog(const QString& policy = viewtest::dualImagePolicy)
    {
        // The view exists before the policy is opened, so opening reaches it through the values'
        // change announcements, as upgradeModes checks.
        view = new VxAdvancedView(&document.manager, nullptr);
        // Short-circuit: an invalid project skips the open and leaves opened false.
        opened = project.isValid() && document.open(project.policyPath(policy)).isSuccess();
    }
    // The view is deleted in the body, before project and document are destroyed.
    ~AdvancedDialog() { delete view; }

    // Looks a widget up by object name; null when no child of that name and type exists.
    template <typename T = QWidget> T* field(const QString& name) const { return view->findChild<T*>(name); }
    // Takes "group.name": "debug.rma_key" looks up property rma_key in group debug; an unknown
    // group gives null, and a missing part becomes an empty string.
    VxProperty* property(const QString& path)
    {
        const QStringList parts = path.split(QLatin1Char('.'));
        VxProperties* group = document.configuration.group(parts.value(0));
        return group ? group->findProperty(parts.value(1)) : nullptr;
    }
    // As the user picks an entry.
    void pick(const QString& combo, const QString& text) const
    {
        auto* box = field<QComboBox>(combo);
        box->setCurrentIndex(box->findText(text));
    }

    // project, then document, then view: this order is relied on by the constructor and
    // destructor.
    viewtest::PolicyProject project;
    viewtest::PolicyDocument document;
    VxAdvancedView* view = nullptr;
    bool opened = false;
};

} // namespace

class TstVxAdvancedView : public QObject
{
    Q_OBJECT

private slots:
    void hostAndTips();
    void bindings_data();
    void bindings();
    void sysApDisabledKeepsFlashValues();
    void bootloaderModes_data();
    void bootloaderModes();
    void upgradeModes();
    void watchdog();
    void fileDialogs_data();
    void fileDialogs();
    void noticesChangeNothing();
};

// Checks the view's title, its resizable scroll area and minimum size, the object names, and
// sample tips.
void TstVxAdvancedView::hostAndTips()
{
    AdvancedDialog dialog;
    QVERIFY(dialog.opened);
    QCOMPARE(dialog.view->title(), QStringLiteral("Advanced"));
    auto* scroll = dialog.view->findChild<QScrollArea*>();
    QVERIFY(scroll && scroll->widgetResizable());
    QCOMPARE(scroll->minimumSize(), QSize(400, 500));
    QCOMPARE(scroll->widget()->objectName(), QStringLiteral("VxAdvancedView"));
    // No field is renamed after its property.
    QVERIFY(dialog.view->findChildren<QWidget*>(QRegularExpression("\\|")).isEmpty());

    auto* flash = dialog.field<QLineEdit>("leFlashAddressStart");
    QCOMPARE(flash->statusTip(), QStringLiteral("The Address range 0x00-0x7fffffff."));
    // Each field's tooltip repeats its status tip.
    QCOMPARE(flash->toolTip(), flash->statusTip());
    QCOMPARE(dialog.field("leFlashSize")->statusTip(), QStringLiteral("The Size range 0x00-0x7fffffff."));
    QCOMPARE(dialog.field<QComboBox>("cbSysAP")->itemText(1), QStringLiteral("Disabled"));
    // The fixture policy starts in Release bootloader mode.
    QCOMPARE(dialog.field<QComboBox>("cbBLMode")->currentText(), QStringLiteral("Release"));
}

void TstVxAdvancedView::bindings_data()
{
    // Written as "combo=entry", e.g. "cbBLMode=Custom", which makes the Custom-only fields
    // editable before the row is tried.
    QTest::addColumn<QString>("setup"); // a combo box and the entry to pick first
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("input");
    // stored is the property's text, shown the widget's: picking "Key 3" stores "3", and typing
    // 4096 stores and shows 0x1000.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("SysAP permission") << ""
                                      << "cbSysAP"
                                      << "debug.sysap_permission"
                                      << "Allowed"
                                      << "Allowed"
                                      << "Allowed";
    QTest::newRow("flash reads") << ""
                                 << "chFlashRead"
                                 << "debug.sysap_flashr"
                                 << "false"
                                 << "false"
                                 << "false";
    QTest::newRow("flash writes") << ""
                                  << "chFlashWright"
                                  << "debug.sysap_flashw"
                                  << "false"
                                  << "false"
                                  << "false";
    QTest::newRow("RMA permission") << ""
                                    << "cbRMAPermision"
                                    << "debug.rma_permission"
                                    << "Disabled"
                                    << "Disabled"
                                    << "Disabled";
    QTest::newRow("RMA key") << ""
                             << "cbRMAKeyId"
                             << "debug.rma_key"
                             << "Key 3"
                             << "3"
                             << "Key 3";
    QTest::newRow("flash start") << ""
                                 << "leFlashAddressStart"
                                 << "debug.rma_destroyflash_start"
                                 << "0x10010000"
                                 << "0x10010000"
                                 << "0x10010000";
    // Decimal input is stored and redisplayed in hex: 4096 = 0x1000.
    QTest::newRow("flash size decimal") << ""
                                        << "leFlashSize"
                                        << "debug.rma_destroyflash_size"
                                        << "4096"
                                        << "0x1000"
                                        << "0x1000";
    QTest::newRow("startup clock") << ""
                                   << "cbStartupClock"
                                   << "bootloader.clock_freq"
                                   << "8 MHz IMO"
                                   << "8 MHz IMO"
                                   << "8 MHz IMO";
    QTest::newRow("listen window") << ""
                                   << "cbDebugListenWindow"
                                   << "bootloader.listen_window"
                                   << "1 ms"
                                   << "1 ms"
                                   << "1 ms";
    QTest::newRow("bootloader mode") << ""
                                     << "cbBLMode"
                                     << "debug.bootloader_mode"
                                     << "Custom"
                                     << "Custom"
                                     << "Custom";
    QTest::newRow("signing key") << "cbBLMode=Custom"
                                 << "cbSigningKey"
                                 << "bootloader.boot_auth"
                                 << "Key 7"
                                 << "7"
                                 << "Key 7";
    QTest::newRow("HEX typed") << "cbBLMode=Custom"
                               << "leHEX"
                               << "debug.bootloader_hex_path"
                               << "C:\\bl\\boot.hex"
                               << "C:\\bl\\boot.hex"
                               << "C:\\bl\\boot.hex";
    // Leading and inner spaces are kept as typed.
    QTest::newRow("JWT typed") << "cbBLMode=Custom"
                               << "leJWT"
                               << "debug.bootloader_jwt_path"
                               << " ../a b.jwt"
                               << " ../a b.jwt"
                               << " ../a b.jwt";
    QTest::newRow("reprovision bootloader") << ""
                                            << "chReprovisioningBL"
                                            << "misc.reprovision_boot_loader"
                                            << "false"
                                            << "false"
                                            << "false";
    QTest::newRow("reprovision policies") << ""
                                          << "chReprovisioningPolicies"
                                          << "misc.reprovision_keys_and_policies"
                                          << "false"
                                          << "false"
                                          << "false";
    QTest::newRow("status partition") << ""
                                      << "leStatusPartitionStart"
                                      << "bootloader.statusPartitionStart"
                                      << "0x10190000"
                                      << "0x10190000"
                                      << "0x10190000";
    // 8192 = 0x2000, the same decimal-to-hex rewrite as the flash size.
    QTest::newRow("scratch size") << ""
                                  << "leScratchSize"
                                  << "bootloader.scratchSize"
                                  << "8192"
                                  << "0x2000"
                                  << "0x2000";
    // The watchdog timeout stays decimal.
    QTest::newRow("watchdog timeout") << ""
                                      << "leWDTTimeout"
                                      << "bootloader.wdt_timeout"
                                      << "5000"
                                      << "5000"
                                      << "5000";
    QTest::newRow("watchdog") << ""
                              << "gbWDT"
                              << "bootloader.wdt_enable"
                              << "false"
                              << "false"
                              << "false";
}

// For each row, changes one field as the user would and checks the property's text, the field's
// text and a single configurationChanged.
void TstVxAdvancedView::bindings()
{
    QFETCH(QString, setup);
    QFETCH(QString, field);
    QFETCH(QString, property);
    QFETCH(QString, input);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    AdvancedDialog dialog;
    QVERIFY(dialog.opened);
    // Picks the setup entry before the target property is looked up.
    if (!setup.isEmpty())
        dialog.pick(setup.section('=', 0, 0), setup.section('=', 1));
    VxProperty* target = dialog.property(property);
    QVERIFY(target);
    QWidget* widget = dialog.field(field);
    // The field must exist and be enabled; disabled fields would not accept input.
    QVERIFY2(widget && widget->isEnabled(), qPrintable(field));
    const QString before = target->valueText();
    // The fixture value must differ from the expected one, or the row would prove nothing; check
    // boxes start checked so one click gives "false".
    QVERIFY(before != stored);
    // Counts change descriptions for the single edit below.
    QSignalSpy described(&dialog.document.configuration, &VxConfigurationBase::configurationChanged);

    QString actual;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Selecting all lets the typed text replace the old value.
        edit->selectAll();
        QTest::keyClicks(edit, input);
        QCOMPARE(target->valueText(), before); // not before editing finishes
        // Return finishes editing, which is when the value is written.
        QTest::keyClick(edit, Qt::Key_Return);
        actual = edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setCurrentIndex(combo->findText(input));
        actual = combo->currentText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // A click toggles the box; input is not used here because the start state is checked.
        button->click();
        actual = button->isChecked() ? "true" : "false";
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setChecked(input == QLatin1String("true"));
        actual = group->isChecked() ? "true" : "false";
    }
    QCOMPARE(target->valueText(), stored);
    QCOMPARE(actual, shown);
    // Exactly one change per edit, described as made on the Advanced or the View tab.
    QCOMPARE(described.count(), 1);
    QVERIFY(described.first().at(0).toString().endsWith("on Advanced tab.")
            || described.first().at(0).toString().endsWith("on View tab."));
}

// Disabling System AP greys out the flash read and write boxes but keeps both checked and keeps
// the stored value true.
void TstVxAdvancedView::sysApDisabledKeepsFlashValues()
{
    AdvancedDialog dialog;
    QVERIFY(dialog.opened);
    auto* read = dialog.field<QAbstractButton>("chFlashRead");
    auto* write = dialog.field<QAbstractButton>("chFlashWright");
    QVERIFY(read->isEnabled() && read->isChecked());
    dialog.pick("cbSysAP", "Disabled");
    QVERIFY(!read->isEnabled());
    QVERIFY(!write->isEnabled());
    QVERIFY(read->isChecked() && write->isChecked());
    QVERIFY(dialog.document.configuration.debug.sysap.flashr.typedValue());
    dialog.pick("cbSysAP", "Allowed");
    QVERIFY(read->isEnabled() && write->isEnabled());

    // A policy read with the System DAP disabled starts with both greyed out.
    AdvancedDialog closed(viewtest::debugDisabledPolicy);
    QVERIFY(closed.opened);
    QVERIFY(!closed.field("chFlashRead")->isEnabled());
}

void TstVxAdvancedView::bootloaderModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Debug") << "Debug" << false;
    QTest::newRow("Release") << "Release" << false;
    QTest::newRow("Custom") << "Custom" << true;
}

void TstVxAdvancedView::bootloaderModes()
{
    QFETCH(QString, mode);
    QFETCH(bool, enabled);

    AdvancedDialog dialog;
    QVERIFY(dialog.opened);
    // Switching to Custom first makes each row a change away from Custom, so Debug and Release
    // must disable the fields.
    dialog.pick("cbBLMode", "Custom");
    dialog.pick("cbBLMode", mode);
    // The label, field and browse button of the signing key, HEX and JWT rows.
    for (const char* name : {"lSigningKey", "cbSigningKey", "lHEX", "leHEX", "bHEX", "lJWT", "leJWT", "bJWT"})
        QVERIFY2(dialog.field(name)->isEnabled() == enabled, name);
}

// Swap-related rows show for the fixture's upgrade mode and hide for OVERWRITE without touching
// the scratch start value.
void TstVxAdvancedView::upgradeModes()
{
    AdvancedDialog dialog;
    QVERIFY(dialog.opened);
    const QStringList swapRows {"lStatusPartition",     "lStatusPartitionStart", "leStatusPartitionStart",
                                "lStatusPartitionSize", "leStatusPartitionSize", "lScratch",
                                "lScratchStart",        "leScratchStart",        "lScratchSize",
                                "leScratchSize"};
    // isHidden tests the widget's own hidden flag, so it works although the view is never shown.
    for (const QString& name : swapRows)
        QVERIFY2(!dialog.field(name)->isHidden(), qPrintable(name));

    VxBootloaderProperties& bootloader = dialog.document.configuration.bootloader;
    const quint32 scratch = bootloader.scratchStart.typedValue();
    // Set on the model, not the widget: the view must follow the property's own change.
    bootloader.upgrade_mode.setValue(btldr_enums::VxUpgradeMode::OVERWRITE);
    for (const QString& name : swapRows)
        QVERIFY2(dialog.field(name)->isHidden(), qPrintable(name));
    QCOMPARE(bootloader.scratchStart.typedValue(), scratch);
    // The HEX row is not part of the swap rows and stays shown.
    QVERIFY(!dialog.field("leHEX")->isHidden());

    // Loading reaches the view through the values' announcements.
    AdvancedDialog single(viewtest::singleImagePolicy);
    QVERIFY(single.opened);
    QVERIFY(single.field("leScratchSize")->isHidden());
}

void TstVxAdvancedView::watchdog()
{
    AdvancedDialog dialog;
    QVERIFY(dialog.opened);
    // The group box's check state is bound to wdt_enable.
    auto* group = dialog.field<QGroupBox>("gbWDT");
    QVERIFY(group->isChecked());
    QVERIFY(dialog.field("leWDTTimeout")->isEnabled());
    group->setChecked(false);
    // Unchecking a checkable group box disables its children, the timeout field included.
    QVERIFY(!dialog.field("leWDTTimeout")->isEnabled());
    // The timeout keeps its fixture value of 4000 while the watchdog is off.
    QCOMPARE(dialog.document.configuration.bootloader.wdt_timeout.typedValue(), 4000u);
}

void TstVxAdvancedView::fileDialogs_data()
{
    QTest::addColumn<QString>("button");
    // stored is relative to the policy folder: "keys/boot.hex" becomes "../keys/boot.hex",
    // "policy/sub/boot.jwt" becomes "sub/boot.jwt".
    QTest::addColumn<QString>("chosen"); // relative to the project; empty cancels
    // The keys folder only decides where the dialog starts, not how the path is stored.
    QTest::addColumn<bool>("withKeysFolder");
    QTest::addColumn<QString>("stored");

    QTest::newRow("HEX in keys") << "bHEX"
                                 << "keys/boot.hex" << true << "../keys/boot.hex";
    QTest::newRow("HEX elsewhere") << "bHEX"
                                   << "prebuilt/boot.hex" << true << "../prebuilt/boot.hex";
    QTest::newRow("HEX without keys folder") << "bHEX"
                                             << "policy/boot.hex" << false << "boot.hex";
    QTest::newRow("HEX cancelled") << "bHEX"
                                   << "" << true << "";
    QTest::newRow("JWT in keys") << "bJWT"
                                 << "keys/boot.jwt" << true << "../keys/boot.jwt";
    QTest::newRow("JWT without keys folder") << "bJWT"
                                             << "policy/sub/boot.jwt" << false << "sub/boot.jwt";
    QTest::newRow("JWT cancelled") << "bJWT"
                                   << "" << false << "";
}

// Clicks a browse button, answers its file dialog with a scripted name, and checks the request and
// the stored path.
void TstVxAdvancedView::fileDialogs()
{
    QFETCH(QString, button);
    QFETCH(QString, chosen);
    QFETCH(bool, withKeysFolder);
    QFETCH(QString, stored);

    AdvancedDialog dialog;
    QVERIFY(dialog.opened);
    // Removed so the dialog must fall back to the policy folder as its start.
    if (!withKeysFolder)
        QVERIFY(QDir(dialog.project.keysFolder()).removeRecursively());
    // Custom enables the browse buttons.
    dialog.pick("cbBLMode", "Custom");
    const bool hex = button == QLatin1String("bHEX");
    VxPropertyString& path = hex ? dialog.document.configuration.debug.bootloader_hex_path
                                 : dialog.document.configuration.debug.bootloader_jwt_path;
    QSignalSpy changed(&path, &VxProperty::valueChanged);

    // Intercepts the file dialog; an empty answer acts as a cancel.
    vxtest::ScriptedDialogs dialogs;
    // A file that does not exist yet is a valid answer.
    dialogs.answerFileName(chosen.isEmpty() ? QString() : QDir(dialog.project.path()).filePath(chosen));
    dialog.field<QAbstractButton>(button)->click();
    // One click must open exactly one dialog.
    QCOMPARE(dialogs.requests().size(), 1);
    const vxtest::ScriptedDialogs::Request request = dialogs.last();
    QCOMPARE(request.title, QStringLiteral("Open"));
    // A dialog kind that allows naming a file not yet on disk.
    QCOMPARE(request.kind, vxtest::ScriptedDialogs::Kind::OpenNewFileName);
    QCOMPARE(request.filter,
             hex ? QStringLiteral("HEX files (*.hex);;All files (*.*)")
                 : QStringLiteral("JWT files (*.jwt);;All files (*.*)"));
    // Starts in the keys folder when it exists, otherwise in the policy folder.
    QCOMPARE(request.startPath, withKeysFolder ? dialog.project.keysFolder() : dialog.project.policyFolder());

    // A cancel must not emit a change, and the path keeps its empty fixture value.
    if (stored.isEmpty()) {
        QCOMPARE(changed.count(), 0);
        QCOMPARE(path.typedValue(), QString());
        return;
    }
    QCOMPARE(path.typedValue(), stored);
    QCOMPARE(dialog.field<QLineEdit>(hex ? "leHEX" : "leJWT")->text(), stored);
}

// Showing notices and jumping to a location add no actions to any line edit and leave the
// configuration unmodified.
void TstVxAdvancedView::noticesChangeNothing()
{
    AdvancedDialog dialog;
    QVERIFY(dialog.opened);
    dialog.view->showNotices(
        {viewtest::noticeAt("debug|rma_destroyflash_start"), viewtest::noticeAt("bootloader|statusPartitionStart")});
    dialog.view->gotoLocation(viewtest::locationAt("debug|rma_destroyflash_start"));
    for (QLineEdit* edit : dialog.view->findChildren<QLineEdit*>())
        QVERIFY(edit->actions().isEmpty());
    QVERIFY(!dialog.document.configuration.isModified());
}

QTEST_MAIN(TstVxAdvancedView)
#include "tst_vxadvancedview.moc"
