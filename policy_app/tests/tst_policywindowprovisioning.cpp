/*
 * Runs provisioning through the policy window against the fake tool. Each slot copies a fixture
 * project, opens it in a WindowFixture and selects a probe. It then sets switches on the fake,
 * triggers Provision and checks the log pane, the recorded runs, the action states, the policy
 * bytes and its lock. The failure slot turns each row's NAME=VALUE switches into fake settings or
 * a tool path override, and requires the window to return to idle with the policy untouched.
 * Another slot destroys the window during a hanging run and waits for its process group to vanish.
 * The end-to-end slot changes the target, provisions, then forces a failure and checks the log
 * colours.
 */
#include "app_framework/utilities/fileutilities.h"
#include "configurator_core/log/vxlog.h"
#include "policy_app/tests/fakekeltroveprogram.h"
#include "policy_app/tests/policyjourneysupport.h"
#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/tests/policywindowfixture.h"
#include "policy_app/views/vxcreatepolicyview.h"
#include "policy_app/window/vxconditionalwidget.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsecuritymainwindow.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>
#include <QtWidgets>

#include <functional>

using nimbar::config_toolkit::lockFilePath;
using nimbar::config_toolkit::VxLog;
using nimbar::config_toolkit::VxMainWindow;
using nimbar::security::VxLogTextEdit;
using nimbar::security::VxSecurityMainWindow;
using vxtest::FakeKeltroveProgram;
using vxtest::ModalAnswer;
using vxtest::ScriptedDialogs;
using windowtest::colourOf;
using windowtest::kTimeoutMs;
using windowtest::WindowFixture;
using namespace journeytest;

// Provisioning through the policy window with the real Keltrove driver and
// the fake tool: end to end, its failures, and a hanging tool that ends with
// the window.
class TstPolicyWindowProvisioning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void provisioningFailures_data();
    void provisioningFailures();
    void hangingProvisioningEndsWithTheWindow();
    void provisionEndToEnd();

private:
    // Copies the fixture project under the given name into the current run's folder; an empty
    // result means the copy failed.
    QString copyProject(const QString& name = QStringLiteral("project"))
    {
        return journeytest::copyProject(*m_session.run, name);
    }
    // Records the fake kept for the given sub-command, used for counts, arguments and working
    // folders.
    QList<QJsonObject> runsOf(const QString& subCommand) const { return journeytest::runsOf(*m_session.run, subCommand); }

    // Its run member holds the scripted dialogs, the fake's records and the folder for the current
    // test.
    windowtest::TestSession m_session;
};

void TstPolicyWindowProvisioning::initTestCase()
{
    // Started once for the case, logging to the named file.
    QVERIFY(m_session.start("provisioning.log"));
}

void TstPolicyWindowProvisioning::init()
{
    // Begins the per-test run the helpers and dialog script depend on.
    QVERIFY(m_session.beginTest());
}

void TstPolicyWindowProvisioning::cleanup()
{
    m_session.endTest();
    // Runs after the session ends, so a leftover busy cursor fails the slot that left it.
    QVERIFY(!QApplication::overrideCursor());
}

void TstPolicyWindowProvisioning::provisioningFailures_data()
{
    QTest::addColumn<QByteArrayList>("switches"); // NAME=VALUE of the fake
    QTest::addColumn<QStringList>("present"); // in the pane afterwards; %F: the fake's path
    QTest::addColumn<QStringList>("absent");

    // Success line the fake prints; rows where the run still completes expect it.
    const QString done = QStringLiteral("provision-device on ORLIN64-A1 done\n");
    // A non-zero exit shows both the tool's own error line and the driver's line with the code in
    // parentheses.
    QTest::newRow("exit 3") << QByteArrayList {"EXIT_PROVISION_DEVICE=3"}
                            << QStringList {"provision-device failed with exit code 3\n", "%F failed (3)\n"}
                            << QStringList();
    // A crash is reported as the fake's path, a colon and the error, and not as an exit code.
    QTest::newRow("crash") << QByteArrayList {"CRASH=1"} << QStringList {done, "\n%F: "} << QStringList {"%F failed ("};
    // A program that cannot start yields the process error and a hint naming the environment
    // variable; no start line appears.
    QTest::newRow("failed start") << QByteArrayList {"KELTROVE=/nonexistent/keltrove"}
                                  << QStringList {"/nonexistent/keltrove: ",
                                                  "Failed to run keltrove. Please ensure that keltrove is "
                                                  "installed.\nPath configured by environment variable "
                                                  "KELTROVE=/nonexistent/keltrove\n"}
                                  << QStringList {"provision-device started"};
    // Malformed output is still shown, and no failure line appears.
    QTest::newRow("garbage") << QByteArrayList {"GARBAGE=1"} << QStringList {done, "a lone CR"}
                             << QStringList {"%F failed ("};
    // The driver keeps the fragment after the last line feed and ends it with one.
    QTest::newRow("partial last line") << QByteArrayList {"NO_FINAL_NEWLINE=1"} << QStringList {done} << QStringList();
    QTest::newRow("stderr noise") << QByteArrayList {"STDERR_NOISE=2"} << QStringList {done, "noise line 1\n"}
                                  << QStringList();
    // A second request while the slow provisioning runs.
    QTest::newRow("busy") << QByteArrayList {"DELAY_MS=600", "BUSY"}
                          << QStringList {"Unable to run keltrove because an instance is already running\n", done}
                          << QStringList();
}

void TstPolicyWindowProvisioning::provisioningFailures()
{
    QFETCH(QByteArrayList, switches);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // Expands %F in both lists to the fake's path.
    for (QStringList* texts : {&present, &absent})
        texts->replaceInStrings(QStringLiteral("%F"), kFake);

    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    WindowFixture fixture({project});
    QVERIFY(fixture.start());
    // Selects the probe whose id the echoed command line is checked against below.
    QVERIFY(selectProbe(fixture));
    const QString policy = fixture.policyPath();
    // Snapshot compared byte for byte at the end, showing provisioning leaves the policy file as
    // saved.
    const QByteArray saved = readFileBytes(policy);
    QVERIFY(!saved.isEmpty());
    QVERIFY(lockIsHeld(policy));

    bool secondRequest = false;
    // KELTROVE goes into this process's environment and is picked up by applyToolPathSettings;
    // every other entry is set on the fake. For BUSY, equals is -1 but unused.
    for (const QByteArray& entry : switches) {
        const int equals = entry.indexOf('=');
        if (entry == "BUSY")
            secondRequest = true;
        else if (entry.startsWith("KELTROVE="))
            qputenv("KELTROVE", entry.mid(equals + 1));
        else
            FakeKeltroveProgram::set(entry.left(equals).constData(), entry.mid(equals + 1));
    }
    // Re-reads the tool path so an override made above applies to this Provision.
    fixture.window->applyToolPathSettings();

    QVERIFY(fixture.window->provisionAction()->isEnabled());
    fixture.window->provisionAction()->trigger();
    // The controller must still be running for the second request to reach the busy check.
    if (secondRequest) {
        QVERIFY(fixture.controller.isRunning());
        fixture.window->execReprovisionDevice();
    }
    // Waits for the run to end, then for the last expected text to reach the pane.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    QTRY_VERIFY(fixture.pane().contains(present.last()));
    // Short pause so late output is in the pane before absent texts are checked.
    QTest::qWait(100);
    const QString pane = fixture.pane();
    // The driver echoes the command line with the program it starts.
    QVERIFY(pane.contains(qEnvironmentVariable("KELTROVE")
                          + QStringLiteral(" --no-interactive-mode --target ORLIN64-A1 --policy %1 provision-device "
                                           "--probe-id %2\n")
                                .arg(policy, kProbeId)));
    for (const QString& text : present)
        QVERIFY2(pane.contains(text), qPrintable(text));
    for (const QString& text : absent)
        QVERIFY2(!pane.contains(text), qPrintable(text));
    // The busy row's second request started no re-provision run.
    QVERIFY(runsOf(QStringLiteral("re-provision-device")).isEmpty());

    // The window is back to its idle state.
    QVERIFY(!fixture.runningShown());
    QVERIFY(!QApplication::overrideCursor());
    // All these actions, the read-key actions and the probe combo must be enabled again; a failing
    // action is named by its text.
    for (QAction* action :
         {fixture.window->deviceInfoAction(), fixture.window->entranceExamAction(),
          fixture.window->entranceExamEraseAction(), fixture.window->provisionAction(),
          fixture.window->reprovisionAction(), fixture.window->targetAction(), fixture.window->advancedAction(),
          fixture.window->newAction(), fixture.window->refreshProbesAction(), fixture.window->saveAction()})
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    for (QAction* action : fixture.window->readKeyActions())
        QVERIFY(action->isEnabled());
    QVERIFY(fixture.window->probeCombo()->isEnabled());

    // The policy is as saved and still the window's.
    QCOMPARE(readFileBytes(policy), saved);
    QVERIFY(!fixture.manager.isModified());
    QVERIFY(lockIsHeld(policy));
    // No row raises a box.
    QVERIFY(m_session.run->dialogs.requests().isEmpty());
}

void TstPolicyWindowProvisioning::hangingProvisioningEndsWithTheWindow()
{
    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    // Held by pointer so window and fixture can be destroyed mid-test in the order main uses.
    auto fixture = std::make_unique<WindowFixture>(QStringList {project});
    QVERIFY(fixture->start());
    QVERIFY(selectProbe(*fixture));
    const QString policy = fixture->policyPath();
    const QByteArray saved = readFileBytes(policy);

    FakeKeltroveProgram::set("HANG", "1");
    // The fake is expected to keep running and have a child, so its process group has at least two
    // members.
    FakeKeltroveProgram::set("CHILD", "1");
    fixture->window->provisionAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(runsOf(QStringLiteral("provision-device")).size(), 1, kTimeoutMs);
    // The fake's own recorded process id, used to find its process group.
    const qint64 fake = FakeKeltroveProgram::processId(runsOf(QStringLiteral("provision-device")).first());
    QVERIFY(fake > 1);
    QTRY_VERIFY(fixture->runningShown());
    QVERIFY(vxtest::processGroupMembers(fake).size() >= 2);

    // Closing during a run asks about a partly provisioned device; Yes lets the window close.
    m_session.run->dialogs.answer(QMessageBox::Yes, QStringLiteral("partly provisioned"));
    QVERIFY(fixture->window->close());
    QCOMPARE(m_session.run->dialogs.requests().size(), 1);
    // What main does once the window has closed.
    fixture->window.reset();
    fixture.reset();
    // Destroying the window must end the whole group, child included.
    QTRY_VERIFY_WITH_TIMEOUT(vxtest::processGroupMembers(fake).isEmpty(), kTimeoutMs);
    QCOMPARE(readFileBytes(policy), saved);
    // The lock file is gone once the window is destroyed.
    QVERIFY(!QFileInfo::exists(lockFilePath(canonical(policy))));
}

void TstPolicyWindowProvisioning::provisionEndToEnd()
{
    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    // The project's default: m0p, m4 and the system port debug disabled. All
    // keys exist, so that the save starts no key command.
    QVERIFY(writeBytes(project + QStringLiteral("/.keltrove"),
                       "{\"user_settings\": {\"default_policy\": \"" + kDebugDisabledPolicy.toUtf8() + "\"}}\n"));
    // Key files for both custom keys, so no create-keys run adds to the four records checked
    // below.
    QVERIFY(writeBytes(project + QStringLiteral("/keys/custom_key_2.json"), "{\"fake-key\": 7}\n"));
    QVERIFY(writeBytes(project + QStringLiteral("/keys/custom_key_4.json"), "{\"fake-key\": 9}\n"));
    const QString policy = QDir(project).absoluteFilePath(kDebugDisabledPolicy);

    // -t sets the target from the command line, checked right after start.
    WindowFixture fixture({QStringLiteral("-t"), QStringLiteral("ORLIN64-A1"), project});
    QVERIFY(fixture.start());
    QCOMPARE(fixture.window->target(), QStringLiteral("ORLIN64-A1"));
    QCOMPARE(fixture.policyPath(), policy);
    // The combo shows the fake's probe numbered from 1.
    QCOMPARE(fixture.window->probeCombo()->itemText(0), QStringLiteral("1. KitProbe-ABC"));

    // A new target through File > "Device and Policy".
    const QString target = QStringLiteral("ORLIN64-B2");
    {
        ModalAnswer answer([&](QDialog& dialog) {
            // The project folder field is disabled and shows the open policy's folder.
            auto* folder = dialog.findChild<QLineEdit*>(QStringLiteral("lePrjDir"));
            QVERIFY(folder && !folder->isEnabled());
            QCOMPARE(QDir::fromNativeSeparators(folder->text()), QFileInfo(policy).absolutePath());
            // Then fills the dialog with the new target, without a folder.
            deviceAndPolicyAnswer(target)(dialog);
        });
        fixture.window->targetAction()->trigger();
        QVERIFY(answer.answered());
        QCOMPARE(answer.title(), QStringLiteral("Device and Policy"));
    }
    QCOMPARE(fixture.configuration.gui.target.value().toString(), target);
    // The target change is not yet saved.
    QVERIFY(fixture.manager.isModified());
    QVERIFY(selectProbe(fixture));

    // Execute > Provision: save, then the questions of a policy that closes the debug ports.
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("The configuration has been modified and will be saved"));
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("close out SWD ports"));
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("close out System DAP"));
    fixture.window->provisionAction()->trigger();
    // All three were used during the trigger, and the save cleared the modified flag.
    QCOMPARE(m_session.run->dialogs.pending(), 0);
    QVERIFY(!fixture.manager.isModified());
    QTRY_COMPARE_WITH_TIMEOUT(runsOf(QStringLiteral("provision-device")).size(), 1, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    QCOMPARE(m_session.run->fake.records().size(), 4); // version, probe-list, device-list, provision-device
    const QJsonObject run = runsOf(QStringLiteral("provision-device")).first();
    QCOMPARE(FakeKeltroveProgram::arguments(run),
             QStringList({"--no-interactive-mode", "--target", target, "--policy", policy, "provision-device",
                          "--probe-id", kProbeId}));
    QCOMPARE(run.value("cwd").toString(), canonical(project));
    // The fake's success line in the pane, with the new target.
    QTRY_VERIFY(fixture.pane().contains(QStringLiteral(" : C : INFO : provision-device on ORLIN64-B2 done\n")));
    // The save before provisioning wrote the new target to the file.
    QCOMPARE(QJsonDocument::fromJson(readFileBytes(policy)).object().value("configurator").toObject().value("target"),
             QJsonValue(target));

    // The tool fails: its error line is red and the driver's line follows it.
    FakeKeltroveProgram::set("EXIT_PROVISION_DEVICE", "2");
    // Nothing is modified now, so only the two port questions are asked.
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("close out SWD ports"));
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("close out System DAP"));
    fixture.window->provisionAction()->trigger();
    const QString failed = kFake + QStringLiteral(" failed (2)\n");
    QTRY_VERIFY_WITH_TIMEOUT(fixture.pane().contains(failed), kTimeoutMs);
    const QString errorLine = QStringLiteral(" : C : ERROR : provision-device failed with exit code 2");
    const QString pane = fixture.pane();
    // The driver's line comes directly after the tool's error line.
    QVERIFY(pane.contains(errorLine + QLatin1Char('\n') + failed));
    VxLogTextEdit* log = fixture.window->logTextEdit();
    // Tool error lines are red; the driver's line keeps the edit's default colour.
    QCOMPARE(colourOf(log, errorLine), QColor(Qt::red));
    QCOMPARE(colourOf(log, failed.trimmed()), log->defaultColor());
    // Two provision runs recorded: the successful one and the failing one.
    QCOMPARE(runsOf(QStringLiteral("provision-device")).size(), 2);
}

QTEST_MAIN(TstPolicyWindowProvisioning)

#include "tst_policywindowprovisioning.moc"
