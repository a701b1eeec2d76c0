#include "app_framework/utilities/fileutilities.h"
#include "configurator_core/log/vxlog.h"
#include "policy_app/tests/fakekeltroveprogram.h"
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

using nimbar::config_toolkit::createFileLock;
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

namespace {

const QString kFake = FakeKeltroveProgram::path();
const QString kFixtureProject = QStringLiteral(SENTREL_TEST_DATA_DIR "/project");
const QString kProbeId = QStringLiteral("0123456789ABCDEF");
const QString kDefaultPolicy = QStringLiteral("policy/policy_multi_CM0_CM4.json");
const QString kDebugDisabledPolicy = QStringLiteral("policy/policy_multi_CM0_CM4_debug_disabled.json");

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Chooses the fake's one probe with the keyboard.
bool selectProbe(WindowFixture& fixture)
{
    QComboBox* probes = fixture.window->probeCombo();
    QTest::keyClick(probes, Qt::Key_Down);
    return probes->currentData().toString() == kProbeId;
}

// Picks target in the device box of the "Device and Policy" form with the
// keyboard; the family headers cannot be chosen.
bool chooseDevice(QComboBox* combo, const QString& target)
{
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != target; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    return combo->currentText() == target;
}

// Types text into a line edit and leaves it, which commits the field.
void typeAndLeave(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

// The answer to the "Device and Policy" dialog: once the tool's device list
// has arrived, choose target, fill the project folder when given, press OK.
std::function<void(QDialog&)> deviceAndPolicyAnswer(const QString& target, const QString& folder = QString())
{
    return [target, folder](QDialog& dialog) {
        auto* devices = dialog.findChild<QComboBox*>(QStringLiteral("cbChooseDevice"));
        auto* folderEdit = dialog.findChild<QLineEdit*>(QStringLiteral("lePrjDir"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("bOK"));
        QVERIFY(devices && folderEdit && ok);
        QTRY_VERIFY_WITH_TIMEOUT(devices->isEnabled() && devices->count() > 0, kTimeoutMs);
        QVERIFY(chooseDevice(devices, target));
        if (!folder.isEmpty())
            typeAndLeave(folderEdit, folder);
        QVERIFY(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    };
}

} // namespace

// Journeys through the policy window with the real Keltrove driver and the
// fake tool: start-up, a new project, the keys of a save, provisioning and
// its failures.
class TstPolicyWindowJourneys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUp_data();
    void startUp();
    void newProjectThroughInit();
    void failingInit();
    void saveCreatesTheMissingKeys();
    void provisioningFailures_data();
    void provisioningFailures();
    void hangingProvisioningEndsWithTheWindow();
    void provisionEndToEnd();

private:
    // A copy of the fixture project in the test's folder.
    QString copyProject(const QString& name = QStringLiteral("project"));
    QList<QJsonObject> runsOf(const QString& subCommand) const;
    // The policy file is held by the window's manager: no one else gets its lock.
    bool lockIsHeld(const QString& policy) const;

    windowtest::TestHome m_home;
    std::unique_ptr<windowtest::TestRun> m_run;
};

void TstPolicyWindowJourneys::initTestCase()
{
    QVERIFY(m_home.redirect());
    QVERIFY(QFileInfo(kFake).isExecutable());
    QDir().mkpath(QDir::tempPath());
    QVERIFY(VxLog::instance().setLogFile(QDir::temp().filePath(QStringLiteral("journeys.log"))));
}

void TstPolicyWindowJourneys::init()
{
    m_run = std::make_unique<windowtest::TestRun>();
    QVERIFY(m_run->isValid());
}

void TstPolicyWindowJourneys::cleanup()
{
    m_run.reset();
    QVERIFY(!QApplication::overrideCursor());
}

QString TstPolicyWindowJourneys::copyProject(const QString& name)
{
    const QString project = m_run->dir.filePath(name);
    return viewtest::copyTree(kFixtureProject, project) ? project : QString();
}

QList<QJsonObject> TstPolicyWindowJourneys::runsOf(const QString& subCommand) const
{
    QList<QJsonObject> runs;
    for (const QJsonObject& run : m_run->fake.records()) {
        if (FakeKeltroveProgram::arguments(run).contains(subCommand))
            runs << run;
    }
    return runs;
}

bool TstPolicyWindowJourneys::lockIsHeld(const QString& policy) const
{
    // createFileLock waits up to half a second and takes over only locks of
    // processes that have ended.
    return QFileInfo::exists(lockFilePath(canonical(policy)))
        && !createFileLock(lockFilePath(canonical(policy))).isSuccess();
}

void TstPolicyWindowJourneys::startUp_data()
{
    QTest::addColumn<QStringList>("arguments"); // %P: the project, %E: a folder without policies, %B: a broken policy
    QTest::addColumn<bool>("startInProject"); // else in the test's folder, which holds the project
    QTest::addColumn<QString>("opened"); // relative to the project; empty: the start page
    QTest::addColumn<QString>("message"); // part of the one error box expected; empty: none

    const QString openFailed = QStringLiteral("Failed to open the configuration.");
    QTest::newRow("project folder") << QStringList {"%P"} << false << kDefaultPolicy << "";
    QTest::newRow(".keltrove") << QStringList {"%P/.keltrove"} << false << kDefaultPolicy << "";
    QTest::newRow("a policy file") << QStringList {"%P/policy/policy_single_CM0_CM4.json"} << false
                                   << "policy/policy_single_CM0_CM4.json"
                                   << "";
    // The companion name is case-sensitive: the base gets it as a policy and
    // refuses it, and the folder around it is not searched.
    QTest::newRow(".KELTROVE") << QStringList {"%P/.KELTROVE"} << true << "" << openFailed;
    QTest::newRow("missing path") << QStringList {"%P/no-such-thing"} << true << ""
                                  << "";
    QTest::newRow("no argument in the project") << QStringList() << true << kDefaultPolicy << "";
    QTest::newRow("no argument elsewhere") << QStringList() << false << ""
                                           << "";
    QTest::newRow("folder without policies")
        << QStringList {"%E"} << false << ""
        << "The \"%E\" folder or \"policy\" subfolder do not contain policy files.";
    QTest::newRow("broken policy") << QStringList {"%B"} << true << "" << openFailed;
}

void TstPolicyWindowJourneys::startUp()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, startInProject);
    QFETCH(QString, opened);
    QFETCH(QString, message);

    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    QVERIFY(QFile::copy(project + QStringLiteral("/.keltrove"), project + QStringLiteral("/.KELTROVE")));
    const QString empty = m_run->dir.filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty + QStringLiteral("/policy")));
    const QString broken = m_run->dir.filePath(QStringLiteral("broken.json"));
    QVERIFY(writeBytes(broken, "{\"boot_upgrade\": {\"firmware\": [\n"));
    const auto expand = [&](QString text) {
        return text.replace(QLatin1String("%P"), project)
            .replace(QLatin1String("%E"), QDir::toNativeSeparators(empty))
            .replace(QLatin1String("%B"), broken);
    };
    for (QString& argument : arguments)
        argument = expand(argument);
    if (!message.isEmpty())
        m_run->dialogs.answer(QMessageBox::Ok, expand(message));
    if (startInProject)
        QVERIFY(QDir::setCurrent(project));

    WindowFixture fixture(arguments);
    QVERIFY(fixture.start());
    QCOMPARE(m_run->dialogs.pending(), 0);
    QCOMPARE(m_run->dialogs.requests().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(m_run->dialogs.last().icon, QMessageBox::Critical);

    QCOMPARE(fixture.manager.isOpen(), !opened.isEmpty());
    QCOMPARE(fixture.window->conditionalWidget()->currentIndex(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty()) {
        QCOMPARE(fixture.policyPath(), QDir(project).absoluteFilePath(opened));
        QVERIFY(lockIsHeld(fixture.policyPath()));
        return;
    }
    // The start page, and a window that works: New is offered and a policy opens.
    QVERIFY(fixture.window->newAction()->isEnabled());
    QVERIFY(fixture.window->openAction()->isEnabled());
    QVERIFY_VX(fixture.window->openFile(QDir(project).absoluteFilePath(kDefaultPolicy), false));
    QCOMPARE(fixture.window->conditionalWidget()->currentIndex(), 1);
    QCOMPARE(fixture.window->tabWidget()->count(), 4);
}

void TstPolicyWindowJourneys::newProjectThroughInit()
{
    // An existing project, whose policies init overwrites from the fixture.
    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    FakeKeltroveProgram::set("INIT_TEMPLATE", kFixtureProject.toLocal8Bit());
    const QString target = QStringLiteral("ORLIN64-B2");

    WindowFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(!fixture.manager.isOpen());

    m_run->dialogs.answer(QMessageBox::Yes, QStringLiteral("already contains policy files"));
    ModalAnswer answer(deviceAndPolicyAnswer(target, project));
    fixture.window->newAction()->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("New Configuration"));
    QCOMPARE(m_run->dialogs.last().title, QStringLiteral("Overwrite files"));
    QCOMPARE(m_run->dialogs.last().buttons, QMessageBox::Yes | QMessageBox::No);

    QTRY_COMPARE_WITH_TIMEOUT(runsOf(QStringLiteral("init")).size(), 1, kTimeoutMs);
    const QJsonObject init = runsOf(QStringLiteral("init")).first();
    QCOMPARE(FakeKeltroveProgram::arguments(init), QStringList({"--no-interactive-mode", "--target", target, "init"}));
    QCOMPARE(init.value("cwd").toString(), canonical(project));

    // The project's default policy opens, with the chosen target written in.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.manager.isOpen(), kTimeoutMs);
    QCOMPARE(fixture.policyPath(), QDir(project).absoluteFilePath(kDefaultPolicy));
    QCOMPARE(fixture.configuration.gui.target.value().toString(), target);
    const QJsonObject written = QJsonDocument::fromJson(readFileBytes(fixture.policyPath())).object();
    QCOMPARE(written.value("configurator").toObject().value("target").toString(), target);
    QVERIFY(!fixture.manager.isModified());
    QCOMPARE(VxMainWindow::settings()->value(QStringLiteral("new-project/last-target")).toString(), target);
    QCOMPARE(fixture.window->conditionalWidget()->currentIndex(), 1);
    QCOMPARE(m_run->dialogs.requests().size(), 1);
}

void TstPolicyWindowJourneys::failingInit()
{
    FakeKeltroveProgram::set("INIT_TEMPLATE", kFixtureProject.toLocal8Bit());
    FakeKeltroveProgram::set("EXIT_INIT", "1");
    const QString project = m_run->dir.filePath(QStringLiteral("fresh/project"));

    WindowFixture fixture;
    QVERIFY(fixture.start());
    // A new folder holds no policies yet: no overwrite question.
    m_run->dialogs.answer(QMessageBox::Ok, QStringLiteral("Failed to create policy files. View the log for details."));
    ModalAnswer answer(deviceAndPolicyAnswer(QStringLiteral("ORLIN64-A1"), project));
    fixture.window->newAction()->trigger();
    QVERIFY(answer.answered());
    QVERIFY(QFileInfo(project).isDir());
    QTRY_COMPARE_WITH_TIMEOUT(m_run->dialogs.requests().size(), 1, kTimeoutMs);
    QCOMPARE(m_run->dialogs.last().title, QStringLiteral("Failed to create policy files"));
    QCOMPARE(m_run->dialogs.last().icon, QMessageBox::Critical);
    QCOMPARE(runsOf(QStringLiteral("init")).size(), 1);
    QTRY_VERIFY(fixture.pane().contains(kFake + QStringLiteral(" failed (1)\n")));
    QVERIFY(!fixture.manager.isOpen());
    QCOMPARE(fixture.window->conditionalWidget()->currentIndex(), 0);
    QVERIFY(fixture.window->newAction()->isEnabled());
}

void TstPolicyWindowJourneys::saveCreatesTheMissingKeys()
{
    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    WindowFixture fixture({project});
    QVERIFY(fixture.start());
    const QString policy = QDir(project).absoluteFilePath(kDefaultPolicy);
    QCOMPARE(fixture.policyPath(), policy);

    // Custom keys 2 and 4 (ids 7 and 9) have no files in the fixture.
    fixture.configuration.gui.target.setValue(QStringLiteral("ORLIN64-B2"));
    QVERIFY(fixture.manager.isModified());
    fixture.window->saveAction()->trigger();
    QVERIFY(!fixture.manager.isModified());

    QTRY_COMPARE_WITH_TIMEOUT(runsOf(QStringLiteral("create-keys")).size(), 2, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    QTest::qWait(100);
    const QList<QJsonObject> runs = runsOf(QStringLiteral("create-keys"));
    QCOMPARE(runs.size(), 2);
    int index = 0;
    for (const QString& kid : {QStringLiteral("7"), QStringLiteral("9")}) {
        const QJsonObject& run = runs.at(index++);
        QCOMPARE(FakeKeltroveProgram::arguments(run),
                 QStringList({"--no-interactive-mode", "--target", "ORLIN64-B2", "--policy", policy, "create-keys",
                              "--overwrite", "--kid", kid}));
        // The folder above the policy's folder.
        QCOMPARE(run.value("cwd").toString(), canonical(project));
    }
    QVERIFY(QFileInfo::exists(project + QStringLiteral("/keys/custom_key_2.json")));
    QVERIFY(QFileInfo::exists(project + QStringLiteral("/keys/custom_key_4.json")));
    QVERIFY(m_run->dialogs.requests().isEmpty());
}

void TstPolicyWindowJourneys::provisioningFailures_data()
{
    QTest::addColumn<QByteArrayList>("switches"); // NAME=VALUE of the fake
    QTest::addColumn<QStringList>("present"); // in the pane afterwards; %F: the fake's path
    QTest::addColumn<QStringList>("absent");

    const QString done = QStringLiteral("provision-device on ORLIN64-A1 done\n");
    QTest::newRow("exit 3") << QByteArrayList {"EXIT_PROVISION_DEVICE=3"}
                            << QStringList {"provision-device failed with exit code 3\n", "%F failed (3)\n"}
                            << QStringList();
    QTest::newRow("crash") << QByteArrayList {"CRASH=1"} << QStringList {done, "\n%F: "} << QStringList {"%F failed ("};
    QTest::newRow("failed start") << QByteArrayList {"KELTROVE=/nonexistent/keltrove"}
                                  << QStringList {"/nonexistent/keltrove: ",
                                                  "Failed to run keltrove. Please ensure that keltrove is "
                                                  "installed.\nPath configured by environment variable "
                                                  "KELTROVE=/nonexistent/keltrove\n"}
                                  << QStringList {"provision-device started"};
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

void TstPolicyWindowJourneys::provisioningFailures()
{
    QFETCH(QByteArrayList, switches);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    for (QStringList* texts : {&present, &absent})
        texts->replaceInStrings(QStringLiteral("%F"), kFake);

    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    WindowFixture fixture({project});
    QVERIFY(fixture.start());
    QVERIFY(selectProbe(fixture));
    const QString policy = fixture.policyPath();
    const QByteArray saved = readFileBytes(policy);
    QVERIFY(!saved.isEmpty());
    QVERIFY(lockIsHeld(policy));

    bool secondRequest = false;
    for (const QByteArray& entry : switches) {
        const int equals = entry.indexOf('=');
        if (entry == "BUSY")
            secondRequest = true;
        else if (entry.startsWith("KELTROVE="))
            qputenv("KELTROVE", entry.mid(equals + 1));
        else
            FakeKeltroveProgram::set(entry.left(equals).constData(), entry.mid(equals + 1));
    }
    fixture.window->applyToolPathSettings();

    QVERIFY(fixture.window->provisionAction()->isEnabled());
    fixture.window->provisionAction()->trigger();
    if (secondRequest) {
        QVERIFY(fixture.controller.isRunning());
        fixture.window->execReprovisionDevice();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    QTRY_VERIFY(fixture.pane().contains(present.last()));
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
    QVERIFY(runsOf(QStringLiteral("re-provision-device")).isEmpty());

    // The window is back to its idle state.
    QVERIFY(!fixture.runningShown());
    QVERIFY(!QApplication::overrideCursor());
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
    QVERIFY(m_run->dialogs.requests().isEmpty());
}

void TstPolicyWindowJourneys::hangingProvisioningEndsWithTheWindow()
{
    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    auto fixture = std::make_unique<WindowFixture>(QStringList {project});
    QVERIFY(fixture->start());
    QVERIFY(selectProbe(*fixture));
    const QString policy = fixture->policyPath();
    const QByteArray saved = readFileBytes(policy);

    FakeKeltroveProgram::set("HANG", "1");
    FakeKeltroveProgram::set("CHILD", "1");
    fixture->window->provisionAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(runsOf(QStringLiteral("provision-device")).size(), 1, kTimeoutMs);
    const qint64 fake = FakeKeltroveProgram::processId(runsOf(QStringLiteral("provision-device")).first());
    QVERIFY(fake > 1);
    QTRY_VERIFY(fixture->runningShown());
    QVERIFY(vxtest::processGroupMembers(fake).size() >= 2);

    m_run->dialogs.answer(QMessageBox::Yes, QStringLiteral("partly provisioned"));
    QVERIFY(fixture->window->close());
    QCOMPARE(m_run->dialogs.requests().size(), 1);
    // What main does once the window has closed.
    fixture->window.reset();
    fixture.reset();
    QTRY_VERIFY_WITH_TIMEOUT(vxtest::processGroupMembers(fake).isEmpty(), kTimeoutMs);
    QCOMPARE(readFileBytes(policy), saved);
    QVERIFY(!QFileInfo::exists(lockFilePath(canonical(policy))));
}

void TstPolicyWindowJourneys::provisionEndToEnd()
{
    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    // The project's default: m0p, m4 and the system port debug disabled. All
    // keys exist, so that the save starts no key command.
    QVERIFY(writeBytes(project + QStringLiteral("/.keltrove"),
                       "{\"user_settings\": {\"default_policy\": \"" + kDebugDisabledPolicy.toUtf8() + "\"}}\n"));
    QVERIFY(writeBytes(project + QStringLiteral("/keys/custom_key_2.json"), "{\"fake-key\": 7}\n"));
    QVERIFY(writeBytes(project + QStringLiteral("/keys/custom_key_4.json"), "{\"fake-key\": 9}\n"));
    const QString policy = QDir(project).absoluteFilePath(kDebugDisabledPolicy);

    WindowFixture fixture({QStringLiteral("-t"), QStringLiteral("ORLIN64-A1"), project});
    QVERIFY(fixture.start());
    QCOMPARE(fixture.window->target(), QStringLiteral("ORLIN64-A1"));
    QCOMPARE(fixture.policyPath(), policy);
    QCOMPARE(fixture.window->probeCombo()->itemText(0), QStringLiteral("1. KitProbe-ABC"));

    // A new target through File > "Device and Policy".
    const QString target = QStringLiteral("ORLIN64-B2");
    {
        ModalAnswer answer([&](QDialog& dialog) {
            auto* folder = dialog.findChild<QLineEdit*>(QStringLiteral("lePrjDir"));
            QVERIFY(folder && !folder->isEnabled());
            QCOMPARE(QDir::fromNativeSeparators(folder->text()), QFileInfo(policy).absolutePath());
            deviceAndPolicyAnswer(target)(dialog);
        });
        fixture.window->targetAction()->trigger();
        QVERIFY(answer.answered());
        QCOMPARE(answer.title(), QStringLiteral("Device and Policy"));
    }
    QCOMPARE(fixture.configuration.gui.target.value().toString(), target);
    QVERIFY(fixture.manager.isModified());
    QVERIFY(selectProbe(fixture));

    // Execute > Provision: save, then the questions of a policy that closes the debug ports.
    m_run->dialogs.answer(QMessageBox::Ok, QStringLiteral("The configuration has been modified and will be saved"));
    m_run->dialogs.answer(QMessageBox::Ok, QStringLiteral("close out SWD ports"));
    m_run->dialogs.answer(QMessageBox::Ok, QStringLiteral("close out System DAP"));
    fixture.window->provisionAction()->trigger();
    QCOMPARE(m_run->dialogs.pending(), 0);
    QVERIFY(!fixture.manager.isModified());
    QTRY_COMPARE_WITH_TIMEOUT(runsOf(QStringLiteral("provision-device")).size(), 1, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    QCOMPARE(m_run->fake.records().size(), 4); // version, probe-list, device-list, provision-device
    const QJsonObject run = runsOf(QStringLiteral("provision-device")).first();
    QCOMPARE(FakeKeltroveProgram::arguments(run),
             QStringList({"--no-interactive-mode", "--target", target, "--policy", policy, "provision-device",
                          "--probe-id", kProbeId}));
    QCOMPARE(run.value("cwd").toString(), canonical(project));
    QTRY_VERIFY(fixture.pane().contains(QStringLiteral(" : C : INFO : provision-device on ORLIN64-B2 done\n")));
    QCOMPARE(QJsonDocument::fromJson(readFileBytes(policy)).object().value("configurator").toObject().value("target"),
             QJsonValue(target));

    // The tool fails: its error line is red and the driver's line follows it.
    FakeKeltroveProgram::set("EXIT_PROVISION_DEVICE", "2");
    m_run->dialogs.answer(QMessageBox::Ok, QStringLiteral("close out SWD ports"));
    m_run->dialogs.answer(QMessageBox::Ok, QStringLiteral("close out System DAP"));
    fixture.window->provisionAction()->trigger();
    const QString failed = kFake + QStringLiteral(" failed (2)\n");
    QTRY_VERIFY_WITH_TIMEOUT(fixture.pane().contains(failed), kTimeoutMs);
    const QString errorLine = QStringLiteral(" : C : ERROR : provision-device failed with exit code 2");
    const QString pane = fixture.pane();
    QVERIFY(pane.contains(errorLine + QLatin1Char('\n') + failed));
    VxLogTextEdit* log = fixture.window->logTextEdit();
    QCOMPARE(colourOf(log, errorLine), QColor(Qt::red));
    QCOMPARE(colourOf(log, failed.trimmed()), log->defaultColor());
    QCOMPARE(runsOf(QStringLiteral("provision-device")).size(), 2);
}

QTEST_MAIN(TstPolicyWindowJourneys)

#include "tst_policywindowjourneys.moc"
