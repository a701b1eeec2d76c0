/*
 * Drives the policy window end to end with the fake tool. Each slot copies a fixture project into
 * the session's run folder and starts a WindowFixture. It queues the expected message boxes and
 * modal answers before the action that raises them. It then checks the window's page, the open
 * policy and its lock, the tool runs the fake recorded, and the boxes actually shown. The session
 * is started once, begun before each slot and ended after it, and both private helpers dereference
 * its current run.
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

// Journeys through the policy window with the real Keltrove driver and the
// fake tool: start-up, a new project, the keys of a save
// (tst_policywindowprovisioning: provisioning and its failures).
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

private:
    // Copies the fixture project into the current run's folder under the given name and returns
    // its path; every caller treats an empty path as failure.
    QString copyProject(const QString& name = QStringLiteral("project"))
    {
        return journeytest::copyProject(*m_session.run, name);
    }
    // Returns the fake's records whose sub-command matches; slots check their count, their
    // arguments and the working folder each run saw.
    QList<QJsonObject> runsOf(const QString& subCommand) const { return journeytest::runsOf(*m_session.run, subCommand); }

    // Holds the current run: its folder, the scripted dialogs and the fake's records, all read by
    // the slots and helpers.
    windowtest::TestSession m_session;
};

void TstPolicyWindowJourneys::initTestCase()
{
    // Started once for the whole case, logging to the named file.
    QVERIFY(m_session.start("journeys.log"));
}

void TstPolicyWindowJourneys::init()
{
    // Begins the per-test run that copyProject, runsOf and the dialog script read.
    QVERIFY(m_session.beginTest());
}

void TstPolicyWindowJourneys::cleanup()
{
    m_session.endTest();
    // Checked after the session ends, so a slot that leaves a busy cursor set fails here.
    QVERIFY(!QApplication::overrideCursor());
}

void TstPolicyWindowJourneys::startUp_data()
{
    QTest::addColumn<QStringList>("arguments"); // %P: the project, %E: a folder without policies, %B: a broken policy
    QTest::addColumn<bool>("startInProject"); // else in the test's folder, which holds the project
    QTest::addColumn<QString>("opened"); // relative to the project; empty: the start page
    QTest::addColumn<QString>("message"); // part of the one error box expected; empty: none

    // Shared by the two rows whose open fails with a critical box.
    const QString openFailed = QStringLiteral("Failed to open the configuration.");
    QTest::newRow("project folder") << QStringList {"%P"} << false << kDefaultPolicy << "";
    QTest::newRow(".keltrove") << QStringList {"%P/.keltrove"} << false << kDefaultPolicy << "";
    QTest::newRow("a policy file") << QStringList {"%P/policy/policy_single_CM0_CM4.json"} << false
                                   << "policy/policy_single_CM0_CM4.json"
                                   << "";
    // The companion name is case-sensitive: the base gets it as a policy and
    // refuses it, and the folder around it is not searched.
    QTest::newRow(".KELTROVE") << QStringList {"%P/.KELTROVE"} << true << "" << openFailed;
    // A path that does not exist opens nothing and raises no box, even though the current folder
    // holds a project.
    QTest::newRow("missing path") << QStringList {"%P/no-such-thing"} << true << ""
                                  << "";
    // With no argument the current folder decides: started inside the project, its default policy
    // opens; in the test's folder, the start page shows.
    QTest::newRow("no argument in the project") << QStringList() << true << kDefaultPolicy << "";
    QTest::newRow("no argument elsewhere") << QStringList() << false << ""
                                           << "";
    // %E is expanded with native separators here as in the argument, so the expected text matches
    // the box on any platform.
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

    // A fresh copy for this row, next to the empty folder and the broken file made below.
    const QString project = copyProject();
    QVERIFY(!project.isEmpty());
    // Upper-case companion with the same content, for the row that checks the name is matched
    // case-sensitively.
    QVERIFY(QFile::copy(project + QStringLiteral("/.keltrove"), project + QStringLiteral("/.KELTROVE")));
    const QString empty = m_session.run->dir.filePath(QStringLiteral("empty"));
    // The policy subfolder is created but left empty, so neither the folder nor the subfolder
    // holds policy files.
    QVERIFY(QDir().mkpath(empty + QStringLiteral("/policy")));
    const QString broken = m_session.run->dir.filePath(QStringLiteral("broken.json"));
    // JSON cut off mid-array, so parsing and therefore opening fail.
    QVERIFY(writeBytes(broken, "{\"boot_upgrade\": {\"firmware\": [\n"));
    // Replaces the three placeholders, used for both the arguments and the expected message.
    const auto expand = [&](QString text) {
        return text.replace(QLatin1String("%P"), project)
            .replace(QLatin1String("%E"), QDir::toNativeSeparators(empty))
            .replace(QLatin1String("%B"), broken);
    };
    for (QString& argument : arguments)
        argument = expand(argument);
    // Queued before the window starts, because the box appears during start-up; it is matched by
    // this part of its text.
    if (!message.isEmpty())
        m_session.run->dialogs.answer(QMessageBox::Ok, expand(message));
    // Must happen before start so the no-argument and relative lookups see the project.
    if (startInProject)
        QVERIFY(QDir::setCurrent(project));

    WindowFixture fixture(arguments);
    QVERIFY(fixture.start());
    // No queued answer may be left unused, and exactly one box is shown when a message is
    // expected, otherwise none.
    QCOMPARE(m_session.run->dialogs.pending(), 0);
    QCOMPARE(m_session.run->dialogs.requests().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(m_session.run->dialogs.last().icon, QMessageBox::Critical);

    // Open state and page agree: page 0 is the start page, page 1 the policy view.
    QCOMPARE(fixture.manager.isOpen(), !opened.isEmpty());
    QCOMPARE(fixture.window->conditionalWidget()->currentIndex(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty()) {
        QCOMPARE(fixture.policyPath(), QDir(project).absoluteFilePath(opened));
        // An opened policy is locked by the window.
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
    // Set before New is triggered; the fake reads it when init runs.
    FakeKeltroveProgram::set("INIT_TEMPLATE", kFixtureProject.toLocal8Bit());
    const QString target = QStringLiteral("ORLIN64-B2");

    WindowFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(!fixture.manager.isOpen());

    // The project already holds policies, so the window asks to overwrite; Yes lets init proceed.
    // It must be queued before the trigger.
    m_session.run->dialogs.answer(QMessageBox::Yes, QStringLiteral("already contains policy files"));
    // Fills the modal New Configuration dialog with the target and the existing project folder.
    ModalAnswer answer(deviceAndPolicyAnswer(target, project));
    fixture.window->newAction()->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("New Configuration"));
    QCOMPARE(m_session.run->dialogs.last().title, QStringLiteral("Overwrite files"));
    QCOMPARE(m_session.run->dialogs.last().buttons, QMessageBox::Yes | QMessageBox::No);

    // Init runs asynchronously, so its record is awaited rather than read straight after the
    // trigger.
    QTRY_COMPARE_WITH_TIMEOUT(runsOf(QStringLiteral("init")).size(), 1, kTimeoutMs);
    const QJsonObject init = runsOf(QStringLiteral("init")).first();
    // The target option precedes the sub-command, no policy option is passed, and the run happens
    // in the canonical project folder.
    QCOMPARE(FakeKeltroveProgram::arguments(init), QStringList({"--no-interactive-mode", "--target", target, "init"}));
    QCOMPARE(init.value("cwd").toString(), canonical(project));

    // The project's default policy opens, with the chosen target written in.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.manager.isOpen(), kTimeoutMs);
    QCOMPARE(fixture.policyPath(), QDir(project).absoluteFilePath(kDefaultPolicy));
    // Both the in-memory configuration and the file on disk carry the chosen target, while the
    // document stays unmodified.
    QCOMPARE(fixture.configuration.gui.target.value().toString(), target);
    const QJsonObject written = QJsonDocument::fromJson(readFileBytes(fixture.policyPath())).object();
    QCOMPARE(written.value("configurator").toObject().value("target").toString(), target);
    QVERIFY(!fixture.manager.isModified());
    // The chosen target is stored in the settings under the new-project key.
    QCOMPARE(VxMainWindow::settings()->value(QStringLiteral("new-project/last-target")).toString(), target);
    QCOMPARE(fixture.window->conditionalWidget()->currentIndex(), 1);
    // Only the overwrite question was shown.
    QCOMPARE(m_session.run->dialogs.requests().size(), 1);
}

void TstPolicyWindowJourneys::failingInit()
{
    FakeKeltroveProgram::set("INIT_TEMPLATE", kFixtureProject.toLocal8Bit());
    // Makes the fake's init exit with code 1.
    FakeKeltroveProgram::set("EXIT_INIT", "1");
    // A folder that does not exist yet.
    const QString project = m_session.run->dir.filePath(QStringLiteral("fresh/project"));

    WindowFixture fixture;
    QVERIFY(fixture.start());
    // A new folder holds no policies yet: no overwrite question.
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("Failed to create policy files. View the log for details."));
    ModalAnswer answer(deviceAndPolicyAnswer(QStringLiteral("ORLIN64-A1"), project));
    fixture.window->newAction()->trigger();
    QVERIFY(answer.answered());
    // The folder exists once the dialog is accepted, before init's result arrives.
    QVERIFY(QFileInfo(project).isDir());
    // The error box follows the end of init, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(m_session.run->dialogs.requests().size(), 1, kTimeoutMs);
    QCOMPARE(m_session.run->dialogs.last().title, QStringLiteral("Failed to create policy files"));
    QCOMPARE(m_session.run->dialogs.last().icon, QMessageBox::Critical);
    QCOMPARE(runsOf(QStringLiteral("init")).size(), 1);
    // The pane reports the fake's path with the exit code in parentheses.
    QTRY_VERIFY(fixture.pane().contains(kFake + QStringLiteral(" failed (1)\n")));
    // Nothing opens, the start page stays and New remains enabled for another try.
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
    // Changing the target marks the policy modified, and Save clears the flag before returning.
    QVERIFY(fixture.manager.isModified());
    fixture.window->saveAction()->trigger();
    QVERIFY(!fixture.manager.isModified());

    // One create-keys run per missing key; the count is awaited, then the controller must go idle.
    QTRY_COMPARE_WITH_TIMEOUT(runsOf(QStringLiteral("create-keys")).size(), 2, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    // Short pause so an extra run would be recorded before the count is checked again.
    QTest::qWait(100);
    const QList<QJsonObject> runs = runsOf(QStringLiteral("create-keys"));
    QCOMPARE(runs.size(), 2);
    int index = 0;
    // Runs are expected in id order, 7 then 9, each with --overwrite and one id.
    for (const QString& kid : {QStringLiteral("7"), QStringLiteral("9")}) {
        const QJsonObject& run = runs.at(index++);
        QCOMPARE(FakeKeltroveProgram::arguments(run),
                 QStringList({"--no-interactive-mode", "--target", "ORLIN64-B2", "--policy", policy, "create-keys",
                              "--overwrite", "--kid", kid}));
        // The folder above the policy's folder.
        QCOMPARE(run.value("cwd").toString(), canonical(project));
    }
    // Files are named by custom key number, 2 and 4, while the runs passed ids 7 and 9.
    QVERIFY(QFileInfo::exists(project + QStringLiteral("/keys/custom_key_2.json")));
    QVERIFY(QFileInfo::exists(project + QStringLiteral("/keys/custom_key_4.json")));
    // The whole save raised no box.
    QVERIFY(m_session.run->dialogs.requests().isEmpty());
}

QTEST_MAIN(TstPolicyWindowJourneys)

#include "tst_policywindowjourneys.moc"
