// The policy window end to end, as a user drives it: the real window, the
// real Keltrove driver and the fake Keltrove program, on a copy of the
// fixture project. Every edit goes through the widgets, found by their
// object names; file dialogs and message boxes are scripted, the window's
// own dialogs answered from inside their loops.

#include "configurator_core/log/vxlog.h"
#include "policy_app/tests/fakekeltroveprogram.h"
#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/tests/policywindowfixture.h"
#include "policy_app/views/vxcertificateview.h"
#include "policy_app/views/vxcorecm0plusview.h"
#include "policy_app/views/vxcorecm4view.h"
#include "policy_app/views/vxkeypairview.h"
#include "policy_app/window/vxconditionalwidget.h"
#include "policy_app/window/vxlogtextedit.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>
#include <QtWidgets>

#include <algorithm>
#include <memory>

using nimbar::config_toolkit::VxLog;
using nimbar::config_toolkit::VxMainWindow;
using nimbar::security::VxCertificateView;
using nimbar::security::VxCoreCM0PlusView;
using nimbar::security::VxCoreCM4View;
using nimbar::security::VxKeyPairView;
using vxtest::FakeKeltroveProgram;
using vxtest::ModalAnswer;
using vxtest::ScriptedDialogs;
using windowtest::chooseFromPopup;
using windowtest::kTimeoutMs;
using windowtest::WindowFixture;

namespace {

const QString kFake = FakeKeltroveProgram::path();

// Replaces a line edit's text by typing and commits it with Return.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Chooses a combo box entry with the arrow keys, as a user does without
// opening the list.
void chooseByKeyboard(QComboBox* combo, const QString& text)
{
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != text; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
}

// A click on the button pops up its menu.
std::function<void()> clickOn(QToolButton* button)
{
    return [button] { QTest::mouseClick(button, Qt::LeftButton); };
}

// A submenu's first entry, or null.
QAction* firstEntryOf(QMenu* menu, const QString& submenuTitle)
{
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->menu()->title() == submenuTitle)
            return action->menu()->actions().value(0);
    }
    return nullptr;
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Every leaf of a JSON document as "path" -> compact value; arrays of
// resources and keys are indexed by position.
void flatten(const QJsonValue& value, const QString& path, QMap<QString, QString>& out)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty())
            out.insert(path, QStringLiteral("{}"));
        for (auto it = object.begin(); it != object.end(); ++it)
            flatten(it.value(), path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key(), out);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty())
            out.insert(path, QStringLiteral("[]"));
        for (int i = 0; i < array.size(); ++i)
            flatten(array.at(i), QStringLiteral("%1[%2]").arg(path).arg(i), out);
    } else {
        QJsonArray holder {value};
        const QByteArray text = QJsonDocument(holder).toJson(QJsonDocument::Compact);
        out.insert(path, QString::fromUtf8(text.mid(1, text.size() - 2)));
    }
}

// The members whose values differ, were added or went away, as
// "path = new value" ("<removed>" for a member that went away), sorted.
QStringList jsonDifferences(const QJsonObject& before, const QJsonObject& after)
{
    QMap<QString, QString> old;
    QMap<QString, QString> now;
    flatten(before, QString(), old);
    flatten(after, QString(), now);
    QStringList differences;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (old.value(it.key()) != it.value() || !old.contains(it.key()))
            differences << it.key() + QStringLiteral(" = ") + it.value();
    }
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        // An empty container that got members is no removal.
        const bool filled
            = (it.value() == QLatin1String("[]") || it.value() == QLatin1String("{}"))
            && std::any_of(now.keyBegin(), now.keyEnd(), [&it](const QString& path) {
                   return path.startsWith(it.key() + QLatin1Char('[')) || path.startsWith(it.key() + QLatin1Char('.'));
               });
        if (!now.contains(it.key()) && !filled)
            differences << it.key() + QStringLiteral(" = <removed>");
    }
    differences.sort();
    return differences;
}

} // namespace

class TstPolicyEditJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editSaveReopenProvision();
    void createCertificateThroughTheWindow_data();
    void createCertificateThroughTheWindow();

private:
    QList<QJsonObject> records() const { return m_session.run->fake.records(); }
    QStringList subCommands() const;
    void openThroughMenu(WindowFixture& fixture, const QString& path);

    windowtest::TestSession m_session;
};

void TstPolicyEditJourney::initTestCase()
{
    QVERIFY(m_session.start("journey.log"));
}

void TstPolicyEditJourney::init()
{
    // No project in the start folder: the window starts on its start page.
    QVERIFY(m_session.beginTest());
}

void TstPolicyEditJourney::cleanup()
{
    m_session.endTest();
}

// Each run as its sub-command, with the key id for "create-keys".
QStringList TstPolicyEditJourney::subCommands() const
{
    static const QStringList known {"version",       "probe-list",       "device-list",
                                    "init",          "create-keys",      "create-certificate",
                                    "entrance-exam", "provision-device", "re-provision-device",
                                    "device-info",   "read-public-key"};
    QStringList commands;
    for (const QJsonObject& record : records()) {
        const QStringList argv = record.value("argv").toVariant().toStringList();
        QString command;
        for (const QString& word : argv.mid(1)) {
            if (known.contains(word)) {
                command = word;
                break;
            }
        }
        const int kid = argv.indexOf(QStringLiteral("--kid"));
        if (kid > 0 && kid + 1 < argv.size())
            command += QLatin1Char(' ') + argv.at(kid + 1);
        commands << command;
    }
    return commands;
}

void TstPolicyEditJourney::openThroughMenu(WindowFixture& fixture, const QString& path)
{
    m_session.run->dialogs.answerFileName(path);
    fixture.window->openAction()->trigger();
    QCOMPARE(fixture.policyPath(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(fixture.window->conditionalWidget()->currentIndex(), 1);
}

void TstPolicyEditJourney::editSaveReopenProvision()
{
    viewtest::PolicyProject project;
    QVERIFY(project.isValid());
    const QString policy = project.policyPath(viewtest::dualImagePolicy);
    const QJsonObject fixtureJson = readJson(policy);
    const QString certificate = project.writeFile(QStringLiteral("keys/root_certificate.pem"));
    const QString hexFile = project.writeFile(QStringLiteral("keys/custom_bootloader.hex"));
    const QString jwtFile = project.writeFile(QStringLiteral("keys/custom_bootloader.jwt"));

    WindowFixture fixture;
    QVERIFY(fixture.start());
    QCOMPARE(fixture.window->conditionalWidget()->currentIndex(), 0);
    openThroughMenu(fixture, policy);
    if (QTest::currentTestFailed())
        return;
    auto* keys = fixture.view<VxKeyPairView>();
    auto* cm4 = fixture.view<VxCoreCM4View>();
    auto* certificates = fixture.view<VxCertificateView>();
    QCOMPARE(fixture.tabTexts(), QStringList({"Keys", "CM4 Configuration", "CM0+ Configuration", "Certificates"}));

    // CM4 tab: boot address, upgrade off, debug by certificate.
    fixture.clickTab(cm4);
    QCOMPARE(fixture.window->tabWidget()->currentWidget(), cm4);
    auto* bootAddress = cm4->findChild<QLineEdit*>(QStringLiteral("cm4|boot_address"));
    QVERIFY(bootAddress);
    typeInto(bootAddress, QStringLiteral("0x10400"));
    QCOMPARE(fixture.configuration.cm4.boot_address.typedValue(), 0x10400u);
    QVERIFY(fixture.manager.isModified());

    auto* upgrade = cm4->findChild<QCheckBox*>(QStringLiteral("cm4|upgrade"));
    QVERIFY(upgrade && upgrade->isChecked());
    QTest::mouseClick(upgrade, Qt::LeftButton);
    QVERIFY(!upgrade->isChecked());
    QVERIFY(!fixture.configuration.cm4.upgrade.value().toBool());
    QVERIFY(!cm4->findChild<QLineEdit*>(QStringLiteral("cm4|upgrade_address"))->isEnabled());

    auto* debugOption = cm4->findChild<QComboBox*>(QStringLiteral("cm4|m4_debug_option"));
    auto* debugKey = cm4->findChild<QComboBox*>(QStringLiteral("cm4|m4_key"));
    QVERIFY(debugOption && debugKey);
    QVERIFY(!debugKey->isEnabled());
    chooseByKeyboard(debugOption, QStringLiteral("Allow by Certificate"));
    QCOMPARE(debugOption->currentText(), QStringLiteral("Allow by Certificate"));
    QVERIFY(debugKey->isEnabled());

    // Keys tab: key 5 typed into its cell, key 6 chosen in the file dialog.
    fixture.clickTab(keys);
    QTableWidget* table = keys->table();
    QTableWidgetItem* key5 = table->item(4, 2);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualItemRect(key5).center());
    QCOMPARE(table->currentItem(), key5);
    QTest::keyClick(table, Qt::Key_F2);
    auto* cellEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(cellEditor && table->isAncestorOf(cellEditor));
    cellEditor->selectAll();
    QTest::keyClicks(cellEditor, QStringLiteral("../keys/oem_public_2024.json"));
    QTest::keyClick(cellEditor, Qt::Key_Return);
    // The delegate commits on the next turn of the event loop.
    QTRY_COMPARE(key5->text(), QStringLiteral("../keys/oem_public_2024.json"));
    QCOMPARE(fixture.configuration.keys.keyProperty(5)->value().toString(),
             QStringLiteral("../keys/oem_public_2024.json"));

    auto* browseKey6 = qobject_cast<QToolButton*>(table->cellWidget(5, 3));
    QVERIFY(browseKey6);
    m_session.run->dialogs.answerFileName(project.keysFolder() + QStringLiteral("/custom_key_1_2024.json"));
    QTest::mouseClick(browseKey6, Qt::LeftButton);
    QCOMPARE(m_session.run->dialogs.last().startPath, project.keysFolder());
    QCOMPARE(table->item(5, 2)->text(), QStringLiteral("../keys/custom_key_1_2024.json"));

    // Certificates tab: an existing certificate.
    fixture.clickTab(certificates);
    m_session.run->dialogs.answerFileName(certificate);
    QVERIFY(chooseFromPopup(clickOn(certificates->addButton()), QStringLiteral("Load existing certificate")));
    QCOMPARE(certificates->table()->rowCount(), 1);
    QCOMPARE(certificates->table()->item(0, 0)->text(), QStringLiteral("../keys/root_certificate.pem"));

    // View > Advanced: a custom bootloader with its HEX file.
    QAction* advanced = fixture.window->viewMenu()->actions().value(0);
    QCOMPARE(advanced, fixture.window->advancedAction());
    QVERIFY(advanced->isEnabled());
    {
        ModalAnswer answer([&](QDialog& dialog) {
            auto* mode = dialog.findChild<QComboBox*>(QStringLiteral("cbBLMode"));
            auto* hex = dialog.findChild<QLineEdit*>(QStringLiteral("leHEX"));
            auto* browse = dialog.findChild<QToolButton*>(QStringLiteral("bHEX"));
            if (mode && hex && browse) {
                QVERIFY(!browse->isEnabled());
                chooseByKeyboard(mode, QStringLiteral("Custom"));
                QVERIFY(browse->isEnabled());
                m_session.run->dialogs.answerFileName(hexFile);
                QTest::mouseClick(browse, Qt::LeftButton);
                QCOMPARE(hex->text(), QStringLiteral("../keys/custom_bootloader.hex"));
                // A custom bootloader needs its JWT file too, or the save is refused.
                m_session.run->dialogs.answerFileName(jwtFile);
                QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("bJWT")), Qt::LeftButton);
            }
            dialog.close();
        });
        advanced->trigger();
        QVERIFY(answer.answered());
        QCOMPARE(answer.title(), QStringLiteral("Advanced"));
    }
    if (QTest::currentTestFailed())
        return;
    auto* hex = fixture.window->advancedDialog()->findChild<QLineEdit*>(QStringLiteral("leHEX"));
    QCOMPARE(fixture.configuration.debug.bootloader_hex_path.value().toString(),
             QStringLiteral("../keys/custom_bootloader.hex"));

    // Edit > Undo takes the last edit, the JWT file, back out of field and
    // policy; Redo brings it back.
    auto* jwt = fixture.window->advancedDialog()->findChild<QLineEdit*>(QStringLiteral("leJWT"));
    QCOMPARE(jwt->text(), QStringLiteral("../keys/custom_bootloader.jwt"));
    QAction* undo = firstEntryOf(fixture.window->editMenu(), QStringLiteral("&Undo"));
    QVERIFY(undo && undo->isEnabled());
    undo->trigger();
    QCOMPARE(jwt->text(), QString());
    QCOMPARE(fixture.configuration.debug.bootloader_jwt_path.value().toString(), QString());
    QCOMPARE(hex->text(), QStringLiteral("../keys/custom_bootloader.hex"));
    QAction* redo = firstEntryOf(fixture.window->editMenu(), QStringLiteral("&Redo"));
    QVERIFY(redo && redo->isEnabled());
    redo->trigger();
    QCOMPARE(jwt->text(), QStringLiteral("../keys/custom_bootloader.jwt"));
    QCOMPARE(fixture.configuration.debug.bootloader_jwt_path.value().toString(),
             QStringLiteral("../keys/custom_bootloader.jwt"));

    // Save: only the edited members change, and the missing custom keys
    // (the new key 1, keys 2 and 4) are made one after another.
    const int runsBeforeSave = records().size();
    QVERIFY(fixture.window->saveAction()->isEnabled());
    fixture.window->saveAction()->trigger();
    QVERIFY(!fixture.manager.isModified());
    QStringList expected {
        // The CM4 tab: boot address, no upgrade slot, debugging by certificate.
        "boot_upgrade.firmware[2].resources[0].address = 66560",
        "boot_upgrade.firmware[2].upgrade = false",
        "boot_upgrade.firmware[2].resources[1].address = <removed>",
        "boot_upgrade.firmware[2].resources[1].size = <removed>",
        "boot_upgrade.firmware[2].resources[1].type = <removed>",
        "debug.m4.control = \"certificate\"",
        "debug.m4.permission = \"allowed\"",
        // Key 5 typed (the key lists carry custom keys only), key 6 chosen.
        "pre_build.oem_public_key = \"../keys/oem_public_2024.json\"",
        "boot_upgrade.firmware[1].boot_keys[0].key = \"../keys/custom_key_1_2024.json\"",
        // Every image lists all five custom keys once written.
        "boot_upgrade.firmware[1].boot_keys[3].key = \"../keys/custom_key_2.json\"",
        "boot_upgrade.firmware[1].boot_keys[3].kid = 7",
        "boot_upgrade.firmware[1].boot_keys[4].key = \"../keys/custom_key_4.json\"",
        "boot_upgrade.firmware[1].boot_keys[4].kid = 9",
        "boot_upgrade.firmware[2].boot_keys[2].key = \"../keys/custom_key_1_2024.json\"",
        "boot_upgrade.firmware[2].boot_keys[2].kid = 6",
        "boot_upgrade.firmware[2].boot_keys[3].key = \"../keys/custom_key_3.json\"",
        "boot_upgrade.firmware[2].boot_keys[3].kid = 8",
        "boot_upgrade.firmware[2].boot_keys[4].key = \"../keys/custom_key_5.json\"",
        "boot_upgrade.firmware[2].boot_keys[4].kid = 10",
        // The loaded certificate and the custom bootloader.
        "provisioning.chain_of_trust[0] = \"../keys/root_certificate.pem\"",
        "vx_bootloader.mode = \"custom\"",
        "vx_bootloader.hex_path = \"../keys/custom_bootloader.hex\"",
        "vx_bootloader.jwt_path = \"../keys/custom_bootloader.jwt\"",
    };
    expected.sort();
    QCOMPARE(jsonDifferences(fixtureJson, readJson(policy)), expected);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.idle(), kTimeoutMs);
    QCOMPARE(subCommands().mid(runsBeforeSave), QStringList({"create-keys 6", "create-keys 7", "create-keys 9"}));
    QVERIFY(QFileInfo::exists(project.keysFolder() + QStringLiteral("/custom_key_1_2024.json")));

    // Reopen: read back from the file, every field shows the saved value.
    openThroughMenu(fixture, policy);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!fixture.manager.isModified());
    QCOMPARE(bootAddress->text().toLower(), QStringLiteral("0x10400"));
    QVERIFY(!upgrade->isChecked());
    QCOMPARE(debugOption->currentText(), QStringLiteral("Allow by Certificate"));
    QCOMPARE(table->item(4, 2)->text(), QStringLiteral("../keys/oem_public_2024.json"));
    QCOMPARE(table->item(5, 2)->text(), QStringLiteral("../keys/custom_key_1_2024.json"));
    QCOMPARE(certificates->table()->rowCount(), 1);
    QCOMPARE(certificates->table()->item(0, 0)->text(), QStringLiteral("../keys/root_certificate.pem"));
    QCOMPARE(fixture.window->advancedDialog()->findChild<QComboBox*>(QStringLiteral("cbBLMode"))->currentText(),
             QStringLiteral("Custom"));
    QCOMPARE(hex->text(), QStringLiteral("../keys/custom_bootloader.hex"));
    QCOMPARE(jwt->text(), QStringLiteral("../keys/custom_bootloader.jwt"));

    // Provision on the selected probe: no question for this policy, and the
    // tool's lines reach the pane.
    fixture.window->probeCombo()->setCurrentIndex(0);
    QVERIFY(fixture.window->provisionAction()->isEnabled());
    fixture.window->provisionAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.pane().contains(QStringLiteral("provision-device on ORLIN64-A1 done")),
                             kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.idle(), kTimeoutMs);
    const QStringList argv = records().last().value("argv").toVariant().toStringList();
    QCOMPARE(argv.mid(1),
             QStringList({"--no-interactive-mode", "--target", "ORLIN64-A1", "--policy",
                          QFileInfo(policy).absoluteFilePath(), "provision-device", "--probe-id", "0123456789ABCDEF"}));
    QCOMPARE(records().last().value("cwd").toString(), QFileInfo(project.path()).canonicalFilePath());
    QVERIFY(!fixture.pane().contains(QStringLiteral("already running")));

    // The single-image policy: keys, "Configuration", certificates.
    openThroughMenu(fixture, project.policyPath(viewtest::singleImagePolicy));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fixture.tabTexts(), QStringList({"Keys", "Configuration", "Certificates"}));
    QVERIFY(!cm4->isTabVisible());
    auto* cm0p = fixture.view<VxCoreCM0PlusView>();
    fixture.clickTab(cm0p);
    QVERIFY(cm0p->findChild<QLineEdit*>(QStringLiteral("cm4|boot_address"))->isVisible());
    QVERIFY(!cm0p->findChild<QLineEdit*>(QStringLiteral("cm4|boot_address"))->isEnabled());
    QVERIFY(cm0p->findChild<QComboBox*>(QStringLiteral("cm4|m4_debug_option"))->isVisible());
    QVERIFY(!cm0p->findChild<QComboBox*>(QStringLiteral("cm0p|m0p_debug_option"))->isVisible());
    QCOMPARE(cm0p->findChild<QGroupBox*>(QStringLiteral("gbWDT"))->title(), QStringLiteral("Start WDT in CM4:"));
    QVERIFY(m_session.run->dialogs.failures().isEmpty());
}

void TstPolicyEditJourney::createCertificateThroughTheWindow_data()
{
    QTest::addColumn<bool>("toolFails");
    QTest::addColumn<bool>("askAgainWhileRunning");
    QTest::newRow("created") << false << false;
    QTest::newRow("tool fails") << true << false;
    // A second request is refused while the first runs; the first one's
    // certificate must still be added when it ends.
    QTest::newRow("asked again while running") << false << true;
}

void TstPolicyEditJourney::createCertificateThroughTheWindow()
{
    QFETCH(bool, toolFails);
    QFETCH(bool, askAgainWhileRunning);

    viewtest::PolicyProject project;
    QVERIFY(project.isValid());
    // All custom keys present, so the save before the command starts no key creation.
    project.writeFile(QStringLiteral("keys/custom_key_2.json"));
    project.writeFile(QStringLiteral("keys/custom_key_4.json"));
    if (toolFails)
        qputenv("FAKE_KELTROVE_EXIT_CREATE_CERTIFICATE", "3");

    WindowFixture fixture;
    QVERIFY(fixture.start());
    openThroughMenu(fixture, project.policyPath());
    if (QTest::currentTestFailed())
        return;
    fixture.window->probeCombo()->setCurrentIndex(0);
    auto* certificates = fixture.view<VxCertificateView>();
    fixture.clickTab(certificates);
    const int runsBefore = records().size();
    // Held until the second request has been refused, however slow the machine.
    const QString release = m_session.run->dir.filePath(QStringLiteral("release"));
    if (askAgainWhileRunning)
        vxtest::FakeKeltroveProgram::set("WAIT_FOR", release.toLocal8Bit());

    // The typed path modifies the policy, which is saved before the command.
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("will be saved"));
    {
        ModalAnswer answer([&](QDialog& dialog) {
            auto* path = dialog.findChild<QLineEdit*>(QStringLiteral("leCertificatePath"));
            auto* create = dialog.findChild<QPushButton*>(QStringLiteral("bCreate"));
            if (!path || !create) {
                dialog.reject();
                return;
            }
            // Focus moves (and a field commits) only in the active window.
            QApplication::setActiveWindow(&dialog);
            path->setFocus();
            QTest::keyClicks(path, QStringLiteral("../keys/device_cert.pem"));
            QTest::keyClick(path, Qt::Key_Tab);
            QCOMPARE(fixture.configuration.gui.certOutputPath.typedValue(), QStringLiteral("../keys/device_cert.pem"));
            QTest::mouseClick(create, Qt::LeftButton);
        });
        QVERIFY(chooseFromPopup(clickOn(certificates->addButton()), QStringLiteral("Create new certificate")));
        QVERIFY(answer.answered());
        QCOMPARE(answer.title(), QStringLiteral("Certificates"));
    }
    QVERIFY(!fixture.window->createCertificateDialog()->isVisible());
    QVERIFY(!fixture.manager.isModified());
    if (askAgainWhileRunning) {
        QVERIFY(fixture.controller.isRunning());
        ModalAnswer again([](QDialog& dialog) {
            if (auto* create = dialog.findChild<QPushButton*>(QStringLiteral("bCreate")))
                QTest::mouseClick(create, Qt::LeftButton);
            else
                dialog.reject();
        });
        QVERIFY(chooseFromPopup(clickOn(certificates->addButton()), QStringLiteral("Create new certificate")));
        QVERIFY(again.answered());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.pane().contains(QStringLiteral("already running")), kTimeoutMs);
        QVERIFY(QFile(release).open(QIODevice::WriteOnly));
    }
    QTRY_VERIFY_WITH_TIMEOUT(fixture.idle(), kTimeoutMs);

    const QList<QJsonObject> runs = records().mid(runsBefore);
    QCOMPARE(runs.size(), 1);
    const QStringList argv = runs.first().value("argv").toVariant().toStringList();
    QVERIFY(argv.contains(QStringLiteral("create-certificate")));
    const QString written = project.keysFolder() + QStringLiteral("/device_cert.pem");
    QCOMPARE(argv.value(argv.indexOf(QStringLiteral("--name")) + 1), written);
    QVERIFY(QFileInfo::exists(written));

    const QStringList chain = fixture.configuration.misc.chain_of_trust.typedValue();
    if (toolFails) {
        QVERIFY(chain.isEmpty());
        QCOMPARE(certificates->table()->rowCount(), 0);
        QVERIFY(!fixture.manager.isModified());
    } else {
        // The path as configured, not the absolute one the tool was given.
        QCOMPARE(chain, QStringList({"../keys/device_cert.pem"}));
        QCOMPARE(certificates->table()->item(0, 0)->text(), QStringLiteral("../keys/device_cert.pem"));
        QVERIFY(fixture.manager.isModified());
    }
}

QTEST_MAIN(TstPolicyEditJourney)

#include "tst_policyeditjourney.moc"
