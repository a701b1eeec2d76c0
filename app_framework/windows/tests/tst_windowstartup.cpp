/*
 * Checks how a main window starts. Each test builds a fresh demo window fixture in a temporary
 * folder, prepares files and stored settings, and drives start-up through the command line, a
 * deferred start, an application open request, a second window or a welcome-page link. Scripted
 * dialogs answer the message and file boxes so that nothing blocks. The checks then read the
 * document manager, the window's actions and status bar, and the recorded calls of the demo
 * window. Stored settings are cleared before every test function and every data row, so a row sees
 * only the entries it writes.
 */
#include "app_framework/utilities/fileutilities.h"
#include "app_framework/windows/tests/demo/demofixture.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QAction>
#include <QSettings>
#include <QStatusBar>
#include <QtTest>

using namespace demo;
using vxtest::ScriptedDialogs;

class TstWindowStartup : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any settings are read; the settings folder is fixed on the first call, so
    // test mode has to be on before then.
    void initTestCase();
    // Empties the shared settings object so that recent files and the last file name from an
    // earlier row do not leak into the next one.
    void init();

    void commandLine_data();
    void commandLine();
    void outputDirectoryReachesTheGenerator();
    void openRequestBeforeTheDeferredStep();
    void reopenLastFile_data();
    void reopenLastFile();
    void secondWindowFindsTheLock();
    void links_data();
    void links();
};

void TstWindowStartup::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TstWindowStartup::init()
{
    VxMainWindow::settings()->clear();
}

// Each row describes one command line and everything the start should leave behind. With
// "--config", the rows expect file actions, drops and the recent list to be switched off whether
// or not the load works, and a failing load there makes the exit code 1. Without it, a failed open
// still exits with 0. A missing plain file is never loaded and counts as a start without a file.
void TstWindowStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the temporary folder
    QTest::addColumn<QStringList>("loaded"); // paths loadConfig was given
    QTest::addColumn<int>("startsWithoutFile");
    QTest::addColumn<QString>("document"); // the open document's file name; "-" none
    QTest::addColumn<bool>("fileActions"); // New, Open, Close, Save As enabled
    QTest::addColumn<bool>("drops");
    QTest::addColumn<int>("recentShown");
    QTest::addColumn<QString>("box"); // start of the one message box; empty: none
    QTest::addColumn<int>("exitCode");

    // Two recent entries show here: the stored "old.tcfg" and the document just opened.
    QTest::newRow("file") << QStringList {"doc.tcfg"} << QStringList {"@/doc.tcfg"} << 0 << "doc.tcfg" << true << true
                          << 2 << "" << 0;
    // A configurator may turn a folder into its document; the base manager cannot open it.
    QTest::newRow("folder") << QStringList {"sub"} << QStringList {"@/sub"} << 0 << "" << true << true << 1
                            << "Failed to open the configuration.\n"
                            << 0;
    QTest::newRow("missing file") << QStringList {"gone.tcfg"} << QStringList() << 1 << "" << true << true << 1 << ""
                                  << 0;
    QTest::newRow("nothing") << QStringList() << QStringList() << 1 << "" << true << true << 1 << "" << 0;
    QTest::newRow("config naming a missing file") << QStringList {"--config", "new.tcfg"} << QStringList {"@/new.tcfg"}
                                                  << 0 << "new.tcfg" << false << false << 0 << "" << 0;
    QTest::newRow("config naming a garbage file")
        << QStringList {"--config", "bad.tcfg"} << QStringList {"@/bad.tcfg"} << 0 << "" << false << false << 0
        << "Failed to open the configuration.\n"
        << 1;
}

void TstWindowStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, loaded);
    QFETCH(int, startsWithoutFile);
    QFETCH(QString, document);
    QFETCH(bool, fileActions);
    QFETCH(bool, drops);
    QFETCH(int, recentShown);
    QFETCH(QString, box);
    QFETCH(int, exitCode);

    // The fixture supplies three inputs for the rows: a valid document, a folder and a file whose
    // text is not JSON.
    WindowFixture f;
    writeDocument(f.path(QStringLiteral("doc.tcfg")));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
    QFile bad(f.path(QStringLiteral("bad.tcfg")));
    QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("{ not json") > 0);
    bad.close();
    // An entry from an earlier run.
    VxMainWindow::settings()->setValue(QStringLiteral("VxMainWindow/recentFileList"),
                                       QStringList {f.path(QStringLiteral("old.tcfg"))});

    VxCommandLineParser parser(QStringLiteral("Demo"), false, QDir(f.dir.path()));
    parser.addConfigOption();
    parser.addOutputDirOption();
    // The program name is put in front because the parser treats the first element as the
    // executable. Relative names are resolved against the fixture folder given to the parser.
    QVERIFY(parser.parse(QStringList {QStringLiteral("demo")} + arguments));
    // The answer is registered before the run because the box appears while the command line is
    // processed.
    if (!box.isEmpty())
        f.dialogs.answer(QMessageBox::Ok, box);

    // Stored settings are restored first, as initialize does when not told to skip them; the run
    // then happens synchronously instead of through the deferred timer.
    f.window->restoreSettings();
    QCOMPARE(runCommandLine(*f.window, parser), exitCode);

    QStringList expectedLoads;
    // Puts the fixture folder in place of "@", so "@/doc.tcfg" becomes the absolute path that
    // loadConfig should have received.
    for (const QString& path : qAsConst(loaded))
        expectedLoads << QString(path).replace(QLatin1Char('@'), f.dir.path());
    QCOMPARE(f.window->loadedPaths, expectedLoads);
    QCOMPARE(f.window->startsWithoutFile, startsWithoutFile);
    if (document.isEmpty()) {
        QVERIFY(!f.manager().hasFilePath());
    } else {
        QCOMPARE(f.manager().absoluteFilePath(), f.path(document));
        QVERIFY(f.manager().isOpen());
        QCOMPARE(f.window->windowTitle(),
                 QStringLiteral("%1[*] - %2").arg(f.path(document), QGuiApplication::applicationDisplayName()));
    }
    // New and Open only need file actions switched on. Close and Save As also need an open
    // document, so in the "folder" row only New and Open are enabled.
    for (QAction* action :
         {f.window->newAction(), f.window->openAction(), f.window->closeAction(), f.window->saveAsAction()}) {
        QVERIFY2(
            action->isEnabled()
                == (fileActions
                    && (f.manager().isOpen() || action == f.window->newAction() || action == f.window->openAction())),
            qPrintable(action->objectName()));
    }
    QCOMPARE(f.window->acceptDrops(), drops);
    int shown = 0;
    for (const QAction* action : f.window->recentFileActions())
        shown += action->isVisible() ? 1 : 0;
    QCOMPARE(shown, recentShown);
    // The separator shows exactly when at least one recent entry is visible.
    QCOMPARE(f.window->recentFilesSeparator()->isVisible(), recentShown > 0);
    // Only a document opened from disk is expected to hold a lock file next to it.
    if (document == QLatin1String("doc.tcfg"))
        QVERIFY(QFile::exists(lockFilePath(f.path(document))));
}

void TstWindowStartup::outputDirectoryReachesTheGenerator()
{
    WindowFixture f;
    writeDocument(f.path(QStringLiteral("doc.tcfg")));
    VxCommandLineParser parser(QStringLiteral("Demo"), false, QDir(f.dir.path()));
    parser.addConfigOption();
    parser.addOutputDirOption();
    // "gen" is relative, so the output folder is resolved against the fixture folder, like the
    // document name.
    QVERIFY(parser.parse({"demo", "--output-dir", "gen", "doc.tcfg"}));
    QCOMPARE(runCommandLine(*f.window, parser), 0);

    // Changes a value after loading so the saved header must reflect the edit: 5u is expected to
    // appear as "DEMO_RETRIES 5u".
    f.values().retries.setValue(5u);
    QCOMPARE(f.window->saveConfig().status, 0);
    QVERIFY(readFile(f.path(QStringLiteral("gen/demo_config.h"))).contains("DEMO_RETRIES 5u"));
}

void TstWindowStartup::openRequestBeforeTheDeferredStep()
{
    WindowFixture f;
    const QString path = writeDocument(f.path(QStringLiteral("asked.tcfg")));
    VxCommandLineParser parser(QStringLiteral("Demo"), false, QDir(f.dir.path()));
    QVERIFY(parser.parse({"demo"}));

    // The three-argument initialize shows status messages, so the command line is only queued here
    // and runs from the event loop later.
    f.window->initialize(qApp, parser, true);
    // This open request comes before the queued step has run; that step must not undo the open or
    // count a start without a file.
    QVERIFY(f.window->openFileFromApplication(path));
    // "Ready" appears once the deferred step clears its message, so waiting for it means the
    // command line has been processed.
    QTRY_COMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("Ready"));
    QCOMPARE(f.window->startsWithoutFile, 0);
    QCOMPARE(f.manager().absoluteFilePath(), path);
}

void TstWindowStartup::reopenLastFile_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("opened");

    // The last file is opened only when the switch is on and the file still exists.
    QTest::newRow("reopened") << true << true << true;
    QTest::newRow("switch off") << false << true << false;
    QTest::newRow("file gone") << true << false << false;
}

void TstWindowStartup::reopenLastFile()
{
    QFETCH(bool, reopen);
    QFETCH(bool, exists);
    QFETCH(bool, opened);

    DemoSwitches switches;
    switches.reopenLastFile = reopen;
    WindowFixture f(switches);
    const QString last = f.path(QStringLiteral("last.tcfg"));
    if (exists)
        writeDocument(last);
    VxMainWindow::settings()->setValue(QStringLiteral("VxMainWindow/lastFileName"), last);

    VxCommandLineParser parser(QStringLiteral("Demo"), false, QDir(f.dir.path()));
    QVERIFY(parser.parse({"demo"}));
    f.window->initialize(qApp, parser, false);
    QTRY_COMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("Ready"));
    // The stored last file name stays as it was even when the file is not reopened.
    QCOMPARE(f.window->lastFileName(), last);
    QCOMPARE(f.manager().absoluteFilePath(), opened ? last : QString());
    QCOMPARE(f.window->startsWithoutFile, opened ? 0 : 1);
}

void TstWindowStartup::secondWindowFindsTheLock()
{
    WindowFixture first;
    QVERIFY_VX(first.open(QStringLiteral("doc.tcfg")));

    // The second window has its own document and manager but opens the same path, so it meets the
    // lock file left by the first window.
    DemoDocument other;
    DemoMainWindow second(&other);
    // Answers the failure box. The last recorded box must mention the lock, and a failed open must
    // not add a recent entry.
    ScriptedDialogs dialogs;
    dialogs.answer(QMessageBox::Ok, QStringLiteral("Failed to open the configuration.\n"));
    QVERIFY_VX_FAILS(second.openFile(first.path(QStringLiteral("doc.tcfg")), false));
    QVERIFY2(dialogs.last().text.contains(QStringLiteral("lock")), qPrintable(dialogs.last().text));
    QVERIFY(!other.manager.hasFilePath());
    QVERIFY(second.recentFiles().isEmpty());
}

// Each row follows one welcome-page link. "#open" shows the open dialog (cancelled here, so the
// file stays open). "#new" closes the current file without a dialog. A disabled action makes
// either link do nothing, and other fragments or URLs leave the file alone.
void TstWindowStartup::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("actionEnabled"); // the action the link stands for
    QTest::addColumn<QString>("dialog"); // what the link leads to; empty: nothing
    QTest::addColumn<bool>("fileKept");

    QTest::newRow("open") << "#open" << true << "Open Configuration File" << true;
    QTest::newRow("new") << "#new" << true << "" << false;
    QTest::newRow("open while Open is disabled") << "#open" << false << "" << true;
    QTest::newRow("new while New is disabled") << "#new" << false << "" << true;
    QTest::newRow("other") << "#close" << true << "" << true;
    QTest::newRow("url") << "https://example.invalid/" << true << "" << true;
}

void TstWindowStartup::links()
{
    QFETCH(QString, link);
    QFETCH(bool, actionEnabled);
    QFETCH(QString, dialog);
    QFETCH(bool, fileKept);

    WindowFixture f;
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    // An empty file name answers the open dialog as if it were cancelled.
    if (!dialog.isEmpty())
        f.dialogs.answerFileName(QString());
    // As a window does while a command runs.
    f.window->newAction()->setEnabled(actionEnabled);
    f.window->openAction()->setEnabled(actionEnabled);
    f.window->on_linkActivated(link);
    QCOMPARE(f.dialogs.last().title, dialog);
    QCOMPARE(f.manager().hasFilePath(), fileKept);
}

QTEST_MAIN(TstWindowStartup)
#include "tst_windowstartup.moc"
