/*
 * Drives the security main window end to end against a fake command-line tool, which records each
 * run (argv, pid, child) as a JSON object. A TestSession is started once and is begun and ended
 * around every test. Each test builds a WindowFixture holding the window and its controller, then
 * checks the log pane, probe combo, status texts, menus, settings keys and the fake's records.
 * Environment variables steer the fake: WAIT_FOR holds it until a file exists, and others hang it,
 * spawn a child or change its probe list. Dialogs are answered either by scripted answers or from
 * inside their modal loop.
 */
#include "configurator_core/log/vxlog.h"
#include "policy_app/tests/fakekeltroveprogram.h"
#include "policy_app/tests/policywindowfixture.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsecuritymainwindow.h"
#include "policy_app/window/vxsettingsdialog.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/screenshots.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>
#include <QtWidgets>

#include <functional>

#include <sys/stat.h>

using nimbar::config_toolkit::VxLog;
using nimbar::config_toolkit::VxMainWindow;
using nimbar::security::VxLogTextEdit;
using nimbar::security::VxSecurityMainWindow;
using nimbar::security::VxSettingsDialog;
using nimbar::security::VxToolPathSettings;
using vxtest::ScriptedDialogs;
using windowtest::colourOf;
using windowtest::kTimeoutMs;
using windowtest::WindowFixture;

namespace {

const QString kFake = vxtest::FakeKeltroveProgram::path();

// Answers the settings dialog that the action opens, from inside its loop.
void runSettingsDialog(VxSecurityMainWindow& window, const std::function<void(VxSettingsDialog&)>& answer)
{
    // If the wrong dialog appears, it is rejected first so the modal loop ends; QFAIL then only
    // leaves this callback, and the failure is still recorded.
    vxtest::ModalAnswer modal([&answer](QDialog& dialog) {
        auto* settings = qobject_cast<VxSettingsDialog*>(&dialog);
        if (!settings) {
            dialog.reject();
            QFAIL(qPrintable(QStringLiteral("not the settings dialog: ") + dialog.windowTitle()));
        }
        answer(*settings);
    });
    // Triggering opens the dialog modally, so this returns only after the callback has answered
    // it.
    window.settingsAction()->trigger();
    // Shows that a dialog really appeared; otherwise the callback's checks would never have run.
    QVERIFY(modal.answered());
}

} // namespace

// The policy window's tool side against the fake Keltrove: start-up, probes,
// the log pane, the settings and the running state.
class TstVxSecurityMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUp();
    void refusedVersionLeavesNoReceiver();
    void refreshAddsTheDapLinkHint();
    void probeIdsShowAsWritten();
    void runningStateShownOncePerRun();
    void logColours_data();
    void logColours();
    void workerThreadLinesInOrder();
    void settingsChooseTheTool();
    void environmentBeatsSettings();
    void notFound();
    void closeWhileRunning();
    void clearShortcutFromAnyWidget();
    void failingSaveAsShowsOneError();
    void screenshots();

private:
    QList<QJsonObject> records() const { return m_session.run->fake.records(); }

    windowtest::TestSession m_session;
};

void TstVxSecurityMainWindow::initTestCase()
{
    QVERIFY(m_session.start("window.log"));
}

void TstVxSecurityMainWindow::init()
{
    QVERIFY(m_session.beginTest());
}

void TstVxSecurityMainWindow::cleanup()
{
    m_session.endTest();
    // A test that leaves a busy override cursor behind fails here, even if its own checks passed.
    QVERIFY(!QApplication::overrideCursor());
}

void TstVxSecurityMainWindow::startUp()
{
    WindowFixture fixture({"-t", "ORLIN64-A1"});
    QVERIFY(fixture.start());
    QComboBox* probes = fixture.window->probeCombo();
    QCOMPARE(probes->count(), 1);
    QCOMPARE(fixture.window->target(), QStringLiteral("ORLIN64-A1"));

    // Version first, then the probe list, which is not echoed.
    QCOMPARE(records().size(), 2);
    QTRY_VERIFY(fixture.pane().contains(kFake + QStringLiteral(" --logfile-off version\n")));
    const QString pane = fixture.pane();
    QVERIFY(pane.startsWith(QStringLiteral("Log file: %1\n\n").arg(VxLog::instance().logFilePath())));
    QVERIFY(pane.contains(QStringLiteral("\nKeltrove: 3.1.0\n")));
    QVERIFY(!pane.contains(QStringLiteral("probe-list")));

    // Listed, but nothing chosen for the user.
    QCOMPARE(probes->itemText(0), QStringLiteral("1. KitProbe-ABC"));
    // The probe is listed but not selected, so the combo shows its placeholder text.
    QCOMPARE(probes->currentIndex(), -1);
    QCOMPARE(probes->placeholderText(), QStringLiteral("No probe selected"));
    QVERIFY(!pane.contains(QStringLiteral("selected.")));

    // The menus the tool side builds.
    QStringList fileEntries;
    for (QAction* action : fixture.window->fileMenu()->actions()) {
        // Hidden file-menu actions are left out; the view menu below is compared with hidden
        // actions included.
        if (!action->isSeparator() && action->isVisible())
            fileEntries << action->text();
    }
    QCOMPARE(fileEntries,
             QStringList({"&New", "&Open...", "&Save", "Open in S&ystem Explorer", "Se&ttings...", "Device and Policy",
                          "E&xit"}));
    QCOMPARE(fixture.window->settingsAction()->statusTip(), QStringLiteral("Open the settings window"));
    QStringList viewEntries;
    for (QAction* action : fixture.window->viewMenu()->actions()) {
        if (!action->isSeparator())
            viewEntries << action->text();
    }
    QCOMPARE(viewEntries,
             QStringList(
                 {fixture.window->advancedDialog()->windowTitle(), "&Notice List", "Log", "&Toolbar", "&Reset View"}));
    // actions() includes separators, so the "Log" entry, third in the filtered list, sits at index
    // 3 here.
    QCOMPARE(fixture.window->viewMenu()->actions().at(3)->statusTip(), QStringLiteral("Show/hide the Log."));
    QCOMPARE(fixture.window->refreshProbesAction()->text(), QStringLiteral("Refresh Probe List"));
    QCOMPARE(fixture.window->findChild<QDockWidget*>(QStringLiteral("dockWindowLog"))->widget(),
             fixture.window->logTextEdit());

    probes->setCurrentIndex(0);
    // Selecting a probe logs its label and id, and the id becomes the combo's tooltip.
    QTRY_VERIFY(fixture.pane().endsWith(QStringLiteral("Probe 1. KitProbe-ABC with id 0123456789ABCDEF selected.\n")));
    QCOMPARE(probes->toolTip(), QStringLiteral("0123456789ABCDEF"));
    QVERIFY(m_session.run->dialogs.requests().isEmpty());
}

void TstVxSecurityMainWindow::refusedVersionLeavesNoReceiver()
{
    // Busy at start-up: the version request is refused, and the one-shot
    // receiver must not take the running command's end for its own.
    WindowFixture fixture;
    // Held until the start-up step has been refused, however late it comes.
    const QString release = m_session.run->dir.filePath(QStringLiteral("release"));
    // The fake waits until this file exists, so the run started next stays busy for as long as the
    // test needs.
    vxtest::FakeKeltroveProgram::set("WAIT_FOR", release.toLocal8Bit());
    // Starts a command before the window is shown, so the window's start-up version request finds
    // the tool busy.
    QVERIFY(fixture.controller.entranceExam(QStringLiteral("T"), QStringLiteral("p1")));
    QVERIFY(fixture.show());
    QTRY_VERIFY_WITH_TIMEOUT(
        fixture.pane().contains(QStringLiteral("Unable to run keltrove because an instance is already running\n")),
        kTimeoutMs);
    QVERIFY(QFile(release).open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    // Gives a stray receiver time to act on the finished run before the results are checked.
    QTest::qWait(200);
    // Only the held run was recorded: the refused version request never started the fake.
    QCOMPARE(records().size(), 1);
    QCOMPARE(fixture.window->probeCombo()->count(), 0);
    QVERIFY(fixture.statusTexts().filter(QStringLiteral("not found")).isEmpty());
}

void TstVxSecurityMainWindow::refreshAddsTheDapLinkHint()
{
    WindowFixture fixture;
    QVERIFY(fixture.start());
    QComboBox* probes = fixture.window->probeCombo();
    probes->setCurrentIndex(0);

    // The selection survives a refresh that still lists the probe ...
    const QString probesFile = m_session.run->dir.filePath(QStringLiteral("probes.txt"));
    QFile file(probesFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // "Other Probe" comes first, so the kept probe moves from item 1 to item 2.
    file.write("Other Probe 42\nKitProbe-ABC 0123456789ABCDEF\n");
    file.close();
    qputenv("FAKE_KELTROVE_PROBES", probesFile.toLocal8Bit());
    // Refresh is disabled while a run is in progress, so the test waits for the start-up runs to
    // end.
    QTRY_VERIFY(fixture.window->refreshProbesAction()->isEnabled());
    fixture.window->refreshProbesAction()->trigger();
    QCOMPARE(records().last().value("argv").toArray().last().toString(), QStringLiteral("probe-list"));
    const QString hint = QStringLiteral(
        " : C : WARNING : If the kit or programmer is not displayed in the device list, verify that it has switched "
        "to DAPLink mode.\n");
    QTRY_VERIFY(fixture.pane().contains(hint));
    // The hint is coloured like any other warning line.
    QCOMPARE(colourOf(fixture.window->logTextEdit(), hint.trimmed()), QColor(Qt::blue));
    QTRY_COMPARE_WITH_TIMEOUT(probes->count(), 2, kTimeoutMs);
    QCOMPARE(probes->currentText(), QStringLiteral("2. KitProbe-ABC"));

    // ... and is gone when the probe is.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("Other Probe 42\n");
    file.close();
    QTRY_VERIFY(fixture.window->refreshProbesAction()->isEnabled());
    fixture.window->refreshProbesAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(probes->count(), 1, kTimeoutMs);
    // With the probe gone, the selection is cleared, and so is the combo's tooltip.
    QCOMPARE(probes->currentIndex(), -1);
    QCOMPARE(probes->toolTip(), QString());
}

// Probe ids are what the tool reports: one that looks like markup shows as
// written in the tips, and no file it names is read when a tip shows (a FIFO
// that nobody writes would hang it).
void TstVxSecurityMainWindow::probeIdsShowAsWritten()
{
    WindowFixture fixture;
    QVERIFY(fixture.start());
    QComboBox* probes = fixture.window->probeCombo();
    const QString fifo = m_session.run->dir.filePath(QStringLiteral("pipe"));
    // A FIFO that nobody writes blocks any reader, so reading the named file while a tip shows
    // would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A vertical tab parts the tag from its attribute for the rich-text
    // guess but not for the tool's line.
    const QString id = QStringLiteral("<img\vsrc=\"%1\">").arg(fifo);
    const QString probesFile = m_session.run->dir.filePath(QStringLiteral("probes.txt"));
    QFile file(probesFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Odd Probe " + id.toUtf8() + "\n");
    file.close();
    qputenv("FAKE_KELTROVE_PROBES", probesFile.toLocal8Bit());
    QTRY_VERIFY(fixture.window->refreshProbesAction()->isEnabled());
    fixture.window->refreshProbesAction()->trigger();
    // Waits until the refreshed list carries the odd id as item data.
    QTRY_COMPARE_WITH_TIMEOUT(probes->itemData(0).toString(), id, kTimeoutMs);
    probes->setCurrentIndex(0);

    // Both the combo's own tooltip and the item's tooltip role are checked.
    for (const QString& tip : {probes->toolTip(), probes->itemData(0, Qt::ToolTipRole).toString()}) {
        QTextDocument shown;
        // Decides between rich and plain text the same way a tooltip does. Either way, the text
        // shown must equal the id, with the vertical tab read back as a space.
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        QCOMPARE(shown.toPlainText(), QString(id).replace(QLatin1Char('\v'), QLatin1Char(' ')));
        // If showing the tip tried to read the FIFO, it would block, and this check would fail
        // after 60 s.
        QVERIFY(sentreltest::returnsWithin(60000, [&] { QToolTip::showText(QPoint(10, 10), tip); }));
    }
}

void TstVxSecurityMainWindow::runningStateShownOncePerRun()
{
    WindowFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(!QApplication::overrideCursor());

    // Held until the probe below has seen the running state, however slow the machine.
    const QString release = m_session.run->dir.filePath(QStringLiteral("release"));
    vxtest::FakeKeltroveProgram::set("WAIT_FOR", release.toLocal8Bit());
    int labelsSeen = 0;
    bool disabledWhileRunning = true;
    QTimer probe;
    probe.setInterval(5);
    // Samples only while a run is in progress. labelsSeen keeps the highest number of running
    // labels seen at the same time.
    connect(&probe, &QTimer::timeout, this, [&] {
        if (!fixture.controller.isRunning())
            return;
        const int labels = fixture.statusTexts().count(QStringLiteral("keltrove is running"));
        labelsSeen = std::max(labelsSeen, labels);
        // The flag is combined with AND, so a single sample that finds any action enabled, or a
        // cursor other than busy, makes it false for good.
        disabledWhileRunning = disabledWhileRunning && !fixture.window->newAction()->isEnabled()
            && !fixture.window->refreshProbesAction()->isEnabled() && !fixture.window->probeCombo()->isEnabled()
            && !fixture.window->saveAction()->isEnabled() && !fixture.window->saveAsAction()->isEnabled()
            && !fixture.window->exportAction()->isEnabled() && QApplication::overrideCursor()
            && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    });
    probe.start();
    fixture.window->refreshProbesAction()->trigger();
    // The run counts as started as soon as the trigger returns.
    QVERIFY(fixture.controller.isRunning());
    // The fake is released only once a sample has seen the label, so the running state cannot end
    // unobserved.
    QTRY_VERIFY_WITH_TIMEOUT(labelsSeen > 0, kTimeoutMs);
    QVERIFY(QFile(release).open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    probe.stop();
    // Exactly one label was seen at once: the running state is never shown twice during one run.
    QCOMPARE(labelsSeen, 1);
    QVERIFY(disabledWhileRunning);
    // Restored once, so no cursor is left over; the label is gone.
    QVERIFY(!QApplication::overrideCursor());
    QTRY_VERIFY(!fixture.statusTexts().contains(QStringLiteral("keltrove is running")));
    QVERIFY(fixture.window->newAction()->isEnabled());
    QVERIFY(fixture.window->refreshProbesAction()->isEnabled());
    QVERIFY(fixture.window->probeCombo()->isEnabled());
}

void TstVxSecurityMainWindow::logColours_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("colour"); // empty: the pane's own

    // Red needs the ERROR level in the formatted line, or "Error:" at the very start. Lower-case
    // "error" and "Error:" in mid-line stay in the pane's colour.
    QTest::newRow("error") << "2024-05-01 10:00:00,000 : C : ERROR : it broke\n"
                           << "red";
    QTest::newRow("Error: at the start") << "Error: no probe\n"
                                         << "red";
    QTest::newRow("warning") << "2024-05-01 10:00:00,000 : C : WARNING : careful\n"
                             << "blue";
    QTest::newRow("error in lower case") << "error: not coloured\n"
                                         << "";
    QTest::newRow("Error: not at the start") << "an Error: inside\n"
                                             << "";
    QTest::newRow("plain") << "plain text\n"
                           << "";
}

void TstVxSecurityMainWindow::logColours()
{
    QFETCH(QString, line);
    QFETCH(QString, colour);

    WindowFixture fixture;
    VxLogTextEdit* pane = fixture.window->logTextEdit();
    fixture.window->appendLog(QStringLiteral("before\n"));
    fixture.window->appendLog(line);
    fixture.window->appendLog(QStringLiteral("after\n"));
    // Waits until all three appends have reached the pane.
    QTRY_VERIFY(fixture.pane().endsWith(QStringLiteral("after\n")));
    QCOMPARE(fixture.pane(), QStringLiteral("before\n") + line + QStringLiteral("after\n"));
    QCOMPARE(colourOf(pane, line.trimmed()), colour.isEmpty() ? pane->defaultColor() : QColor(colour));
    // The next line returns to the default colour, so a coloured line does not affect what follows
    // it.
    QCOMPARE(colourOf(pane, QStringLiteral("after")), pane->defaultColor());
}

void TstVxSecurityMainWindow::workerThreadLinesInOrder()
{
    WindowFixture fixture;
    // Routes log lines into the pane, here from a thread other than the GUI thread.
    fixture.window->installLogListener();
    const int lines = 2000;
    std::unique_ptr<QThread> worker(QThread::create([lines] {
        for (int i = 0; i < lines; ++i)
            VxLog::instance().log(QStringLiteral("worker %1\n").arg(i));
    }));
    worker->start();
    QVERIFY(worker->wait(kTimeoutMs));
    // The last line shows that everything has arrived; the loop below then checks that nothing was
    // reordered or lost.
    QTRY_VERIFY(fixture.pane().contains(QStringLiteral("worker %1\n").arg(lines - 1)));
    int next = 0;
    for (const QString& line : fixture.pane().split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("worker "))) {
            QCOMPARE(line.mid(7).toInt(), next);
            ++next;
        }
    }
    // Each worker line had to equal the running counter, so reaching 2000 rules out gaps,
    // duplicates and reordering.
    QCOMPARE(next, lines);
}

void TstVxSecurityMainWindow::settingsChooseTheTool()
{
    // Without the environment variable, only the stored settings choose the tool.
    qunsetenv("KELTROVE");
    WindowFixture fixture;
    QVERIFY(fixture.show());
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    // The start-up runs already recorded are the baseline for counting new ones.
    const int runsBefore = records().size();

    // Cancel writes nothing, even after edits.
    runSettingsDialog(*fixture.window, [](VxSettingsDialog& dialog) {
        QCOMPARE(dialog.settings().useCustomPath, false);
        dialog.setSettings({true, QStringLiteral("/somewhere/else")});
        dialog.reject();
    });
    QVERIFY(!VxMainWindow::settings()->contains(QStringLiteral("options/keltrove-use-path")));
    QVERIFY(!VxMainWindow::settings()->contains(QStringLiteral("options/keltrove-path")));

    // OK stores both keys and runs the version command with the new path.
    runSettingsDialog(*fixture.window, [](VxSettingsDialog& dialog) {
        dialog.setSettings({true, kFake});
        dialog.accept();
    });
    QCOMPARE(VxMainWindow::settings()->value(QStringLiteral("options/keltrove-use-path")).toBool(), true);
    QCOMPARE(VxMainWindow::settings()->value(QStringLiteral("options/keltrove-path")).toString(), kFake);
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), runsBefore + 1, kTimeoutMs);
    const QJsonArray argv = records().last().value("argv").toArray();
    QCOMPARE(argv.first().toString(), kFake);
    QCOMPARE(argv.last().toString(), QStringLiteral("version"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    // No probe list follows by itself.
    QTest::qWait(100);
    QCOMPARE(records().size(), runsBefore + 1);

    // The dialog opens with what was stored.
    runSettingsDialog(*fixture.window, [](VxSettingsDialog& dialog) {
        QCOMPARE(dialog.settings().useCustomPath, true);
        QCOMPARE(dialog.settings().path, kFake);
        dialog.reject();
    });
}

void TstVxSecurityMainWindow::environmentBeatsSettings()
{
    const QString other = m_session.run->dir.filePath(QStringLiteral("other-keltrove"));
    // A copy at a different path shows in the records which of the two paths actually ran.
    QVERIFY(QFile::copy(kFake, other));
    VxMainWindow::settings()->setValue(QStringLiteral("options/keltrove-use-path"), true);
    VxMainWindow::settings()->setValue(QStringLiteral("options/keltrove-path"), other);

    WindowFixture fixture;
    QVERIFY(fixture.show());
    // The two start-up runs use the fake's own path, so the environment wins over the stored path.
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), 2, kTimeoutMs);
    QCOMPARE(records().first().value("argv").toArray().first().toString(), kFake);

    qunsetenv("KELTROVE");
    // With the environment cleared, reapplying the settings makes the stored path the one that
    // runs the next version request.
    fixture.window->applyToolPathSettings();
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    QVERIFY(fixture.controller.version());
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), 3, kTimeoutMs);
    QCOMPARE(records().last().value("argv").toArray().first().toString(), other);
}

void TstVxSecurityMainWindow::notFound()
{
    qunsetenv("KELTROVE");
    const QString notFound = QStringLiteral(
        "Keltrove was not found. Set its path in File > Settings or in the KELTROVE environment variable.");
    WindowFixture fixture;
    QVERIFY(fixture.show());
    // Waits for the failure text to finish before the whole pane is read.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.pane().contains(QStringLiteral("Use File > Settings")), kTimeoutMs);
    const QString pane = fixture.pane();
    QVERIFY(pane.contains(QStringLiteral("keltrove --logfile-off version\n")));
    QVERIFY(pane.contains(QStringLiteral("\nkeltrove: ")));
    QVERIFY(pane.contains(QStringLiteral("Failed to run keltrove. Please ensure that keltrove is installed.\n"
                                         "Use File > Settings to configure the location of keltrove.\n")));
    QTRY_VERIFY(fixture.statusTexts().contains(notFound));
    QCOMPARE(fixture.window->probeCombo()->count(), 0);
    // Refresh stays enabled after the failure, so the user can try again once the path is set.
    QVERIFY(fixture.window->refreshProbesAction()->isEnabled());

    // Point the settings at the tool: its version runs and the notice goes.
    runSettingsDialog(*fixture.window, [](VxSettingsDialog& dialog) {
        dialog.setSettings({true, kFake});
        dialog.accept();
    });
    QTRY_VERIFY(!fixture.statusTexts().contains(notFound));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller.isRunning(), kTimeoutMs);
    QTRY_VERIFY(fixture.pane().contains(QStringLiteral("Keltrove: 3.1.0")));
    fixture.window->refreshProbesAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.window->probeCombo()->count(), 1, kTimeoutMs);
}

void TstVxSecurityMainWindow::closeWhileRunning()
{
    // The fixture is owned through a pointer so it can be torn down mid-test, with the teardown
    // timed.
    auto fixture = std::make_unique<WindowFixture>();
    QVERIFY(fixture->start());

    // The fake now hangs and starts a child, so the refresh run never ends by itself.
    qputenv("FAKE_KELTROVE_HANG", "1");
    qputenv("FAKE_KELTROVE_CHILD", "1");
    fixture->window->refreshProbesAction()->trigger();
    // The third record, after version and probe list, is the hanging refresh run.
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), 3, kTimeoutMs);
    // The pid is stored as a JSON number, which Qt reads as a double.
    const qint64 fake = static_cast<qint64>(records().last().value("pid").toDouble());
    const qint64 child = static_cast<qint64>(records().last().value("child").toDouble());

    // No (the default) keeps the window and the command.
    m_session.run->dialogs.answer(QMessageBox::No, QStringLiteral("partly provisioned"));
    // close() returns false when the user refuses, and the run continues.
    QVERIFY(!fixture->window->close());
    QCOMPARE(m_session.run->dialogs.last().defaultButton, QMessageBox::No);
    QCOMPARE(m_session.run->dialogs.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(m_session.run->dialogs.last().text.contains(QStringLiteral("key file incomplete")));
    QVERIFY(fixture->window->isVisible());
    QVERIFY(fixture->controller.isRunning());
    QVERIFY(vxtest::processAlive(fake));

    // Yes closes; taking the driver down ends the whole group.
    m_session.run->dialogs.answer(QMessageBox::Yes, QStringLiteral("partly provisioned"));
    QVERIFY(fixture->window->close());
    QVERIFY(!fixture->window->isVisible());
    QElapsedTimer timer;
    timer.start();
    // The teardown must not wait for a run that never ends.
    fixture->waitForIdle = false;
    fixture->window.reset();
    fixture.reset();
    // Killed, not waited for: the driver would wait 30 s for a tool that hangs.
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!vxtest::processAlive(fake));
    // The child may outlive the fake briefly, so its end is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!vxtest::processAlive(child), kTimeoutMs);
}

void TstVxSecurityMainWindow::clearShortcutFromAnyWidget()
{
    WindowFixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
    fixture.window->appendLog(QStringLiteral("something\n"));
    QTRY_VERIFY(!fixture.pane().isEmpty());
    // Any other widget of the window, here one in the central area.
    auto* other = new QLineEdit(fixture.window.get());
    // The line edit is placed outside the log dock, to show the shortcut works from elsewhere in
    // the window.
    fixture.window->setCentralWidget(other);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QTest::keyClick(other, Qt::Key_C, Qt::AltModifier);
    QCOMPARE(fixture.pane(), QString());
}

void TstVxSecurityMainWindow::failingSaveAsShowsOneError()
{
    WindowFixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    VxLogTextEdit* pane = fixture.window->logTextEdit();
    const QString target = m_session.run->dir.filePath(QStringLiteral("missing/pane.log"));
    m_session.run->dialogs.answerFileName(target);
    // The scripted Ok answers the error box that the failed open is expected to raise.
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("Failed to open output log file ") + target);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), pane->mapToGlobal(QPoint(2, 2)));
    QVERIFY(windowtest::chooseFromPopup([&] { QCoreApplication::sendEvent(pane->viewport(), &event); },
                                        QStringLiteral("Save As")));
    // Exactly one error box: the failure is not reported twice.
    QCOMPARE(m_session.run->dialogs.count(ScriptedDialogs::Kind::MessageBox), 1);
    QCOMPARE(m_session.run->dialogs.last().icon, QMessageBox::Critical);
    QCOMPARE(m_session.run->dialogs.last().title, QStringLiteral("Error"));
    QCOMPARE(m_session.run->dialogs.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TstVxSecurityMainWindow::screenshots()
{
    WindowFixture fixture;
    QVERIFY(fixture.start(QSize(1000, 650)));
    fixture.window->probeCombo()->setCurrentIndex(0);
    fixture.window->appendLog(QStringLiteral("2024-05-01 10:00:00,000 : C : ERROR : an error line\n"));
    fixture.window->appendLog(VxLogTextEdit::warningLine(QStringLiteral("a warning line")));
    QTRY_VERIFY(fixture.pane().contains(QStringLiteral("a warning line")));

    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(vxtest::grabWidget(fixture.window.get()), "sentrel-window", QSize(640, 480)));

    QString problem;
    // The screenshot is taken while the dialog is open, inside its loop, but checked afterwards,
    // because a check failing inside the callback would only leave the callback and leave the
    // dialog unanswered.
    runSettingsDialog(*fixture.window, [&](VxSettingsDialog& dialog) {
        dialog.setSettings({true, QStringLiteral("/opt/keltrove/bin/keltrove")});
        problem = vxtest::keepScreenshot(vxtest::grabWidget(&dialog), "sentrel-settings", QSize(200, 100));
        dialog.reject();
    });
    QVERIFY_SCREENSHOT(problem);
}

QTEST_MAIN(TstVxSecurityMainWindow)

#include "tst_vxsecuritymainwindow.moc"
