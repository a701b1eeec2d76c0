// "Create from MPN..." on the demo's Boards tab: the fake BSP tool of
// shared_widgets/tests/fakes in every way it can end.

#include "app_framework/windows/tests/demo/demoselectionpages.h"
#include "shared_widgets/boards/temporarystoragebsps.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace tessaro::nbk::shared_toolkit;
using tessaro::nbk::nbkqueryapi::ManifestDb;

namespace {

const QString kWaitTitle = QStringLiteral("Waiting for the Tarvix to be completed.");
const QString kNotCreated = QStringLiteral("BSP hasn't been created in the temporary directory.");

// Lists the folders in the system temporary directory that carry the prefix the tool's output
// folder gets. Both init and cleanup require the list to be empty, so a test that leaves one
// behind fails at its own cleanup. Symlinks are not filtered out, so a link left in a folder's
// place also counts.
QStringList temporaryFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("BSPfromMPN-*")}, QDir::Dirs | QDir::Hidden);
}

// Alive: listed and not a zombie waiting to be reaped.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A missing /proc entry means the process is reaped or never existed, and both count as not
    // alive.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The stat line reads "pid (comm) state ...", and comm may itself hold spaces or parentheses,
    // so the last ')' is used. For example, in "1234 (tar vix) S 1", ')' is at 13, so the state
    // 'S' is read at 15.
    const int state = line.lastIndexOf(')') + 2;
    return state < line.size() && line.at(state) != 'Z';
}

} // namespace

// Each private slot is one QTest case, run in declaration order with init before it and cleanup
// after it; outcomes runs once for each row of outcomes_data.
class TstBspCreation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void missingProgram();
    void noTemporaryFolder();
    void hangingToolIsCancelled();
    void childLeftBehind();
    void linkOutwardIsSkipped();
    void folderSwappedForALink();
    void withoutStorage();

private:
    QTreeWidgetItem* importedRow(const QString& name) const;
    QString logText() const;
    qint64 loggedPid(const QString& key) const;
    void setTool(const QString& mode, int exitCode);
    void create();

    // Loaded once in initTestCase and shared by every case; the per-case members below are rebuilt
    // in init.
    std::shared_ptr<ManifestDb> m_db;
    // Lives for the whole run and holds the fake tool's log file, whose path every case hands to
    // the tool.
    QTemporaryDir m_work;
    std::unique_ptr<vxtest::ScriptedDialogs> m_dialogs;
    std::unique_ptr<TemporaryStorageBSPs> m_storage;
    std::unique_ptr<demo::DemoPagesHost> m_host;
    BoardSelectionWidget* m_boards = nullptr;
    QTreeWidget* m_tree = nullptr;
};

void TstBspCreation::initTestCase()
{
    QVERIFY(m_work.isValid());
    QString error;
    m_db = demo::loadDemoManifests(&error);
    QVERIFY2(m_db, qPrintable(error));
}

void TstBspCreation::init()
{
    // Every case starts with no output folder from an earlier run, so any folder seen later was
    // made by this case.
    QVERIFY(temporaryFolders().isEmpty());
    // The old log is removed so that logText and loggedPid only ever see the tool run of the
    // current case.
    QFile::remove(m_work.filePath(QStringLiteral("tarvix.log")));
    qputenv("FAKE_TARVIX_LOG", m_work.filePath(QStringLiteral("tarvix.log")).toUtf8());
    m_dialogs = std::make_unique<vxtest::ScriptedDialogs>();
    m_storage = std::make_unique<TemporaryStorageBSPs>();
    // The storage is pointed at the fake tool before the host is built over it.
    m_storage->setBspTool(QFileInfo(QStringLiteral(SENTREL_FAKE_TARVIX)));
    m_host = std::make_unique<demo::DemoPagesHost>(m_db, m_storage.get(), 0);
    QVERIFY(m_host->exposed());
    m_boards = m_host->pages()->boards();
    // Later helpers dereference m_tree without a check, so every case relies on this lookup
    // succeeding.
    m_tree = m_boards->findChild<QTreeWidget*>(QStringLiteral("treeBoards"));
}

void TstBspCreation::cleanup()
{
    // The host goes first because it holds a raw pointer to the storage. Destroying the storage is
    // what removes its output folders, which the check below then requires. The mode variables are
    // unset so that one case's settings cannot reach the next; the log variable is simply
    // overwritten in init.
    m_host.reset();
    m_storage.reset();
    m_dialogs.reset();
    for (const char* name : {"FAKE_TARVIX_MODE", "FAKE_TARVIX_EXIT", "FAKE_TARVIX_OUTSIDE"})
        qunsetenv(name);
    QVERIFY(temporaryFolders().isEmpty());
}

QTreeWidgetItem* TstBspCreation::importedRow(const QString& name) const
{
    // Without MatchRecursive, findItems only looks at top-level items, so this finds the "Import"
    // group. Its children are then compared by the text in column 0. The result is null when
    // either the group or the child is missing.
    const QList<QTreeWidgetItem*> found = m_tree->findItems(QStringLiteral("Import"), Qt::MatchExactly);
    if (found.isEmpty())
        return nullptr;
    for (int i = 0; i < found.first()->childCount(); ++i) {
        if (found.first()->child(i)->text(0) == name)
            return found.first()->child(i);
    }
    return nullptr;
}

QString TstBspCreation::logText() const
{
    QFile file(m_work.filePath(QStringLiteral("tarvix.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Log lines have the form "key value", and the first matching line wins. For example, "child 4321"
// gives 4321. A missing key, or a value that does not parse, gives 0, which callers reject with a
// > 0 check.
qint64 TstBspCreation::loggedPid(const QString& key) const
{
    for (const QString& line : logText().split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char(' ')))
            return line.mid(key.size() + 1).toLongLong();
    }
    return 0;
}

void TstBspCreation::setTool(const QString& mode, int exitCode)
{
    // These are read by the fake tool when it is launched, so they must be set before create().
    qputenv("FAKE_TARVIX_MODE", mode.toUtf8());
    qputenv("FAKE_TARVIX_EXIT", QByteArray::number(exitCode));
}

void TstBspCreation::create()
{
    // The button must be visible within the widget and enabled. The tests read dialog requests and
    // the log right after this returns.
    auto* button = m_boards->findChild<QPushButton*>(QStringLiteral("createButton"));
    QVERIFY(button->isVisibleTo(m_boards) && button->isEnabled());
    button->click();
}

void TstBspCreation::outcomes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("allowOld");
    // A rule that has the box (for example "199: failed") expects two requests: the wait dialog
    // and then the box.
    QTest::addColumn<QString>("message"); // a part of the "Error" box's text; empty: no box
    QTest::addColumn<QString>("row"); // the BSP listed under "Import"; empty: none
    QTest::newRow("one BSP") << "one" << 0 << false << ""
                             << "X";
    QTest::newRow("old format, switch off")
        << "old" << 0 << false << "either does not contain a BSP, or the BSP is in an unsupported format"
        << "";
    QTest::newRow("old format, switch on") << "old" << 0 << true << ""
                                           << "X";
    QTest::newRow("two BSPs") << "two" << 0 << false << kNotCreated << "";
    QTest::newRow("no BSP") << "none" << 0 << false << kNotCreated << "";
    QTest::newRow("lower-case prefix") << "lower" << 0 << false << kNotCreated << "";
    QTest::newRow("folder that is no BSP") << "badbsp" << 0 << false << "TARGET_X/props.json could not be opened."
                                           << "";
    QTest::newRow("FIFO props.json") << "fifo" << 0 << false << "cannot open middleware property file"
                                     << "";
    QTest::newRow("10 MB of output") << "noise" << 0 << false << ""
                                     << "X";
    // Exit code 198 is treated as the user giving up, so there is neither a box nor a row. Code
    // 199 gives a fixed text, and any other code (such as 5) is shown in braces.
    QTest::newRow("198: the user gave up") << "none" << 198 << false << ""
                                           << "";
    QTest::newRow("199: failed") << "none" << 199 << false << "Failed to create a BSP."
                                 << "";
    QTest::newRow("another code") << "none" << 5 << false << "Tarvix returned an error code {5}."
                                  << "";
    QTest::newRow("crash") << "crash" << 0 << false << "Tarvix crashed."
                           << "";
}

void TstBspCreation::outcomes()
{
    QFETCH(QString, mode);
    QFETCH(int, exitCode);
    QFETCH(bool, allowOld);
    QFETCH(QString, message);
    QFETCH(QString, row);
    // The options are set per row before the tool runs, because allowOldBspFormat decides whether
    // the "old" mode is accepted.
    BoardSelectionWidget::Options options = demo::demoBoardOptions(m_db);
    options.allowOldBspFormat = allowOld;
    m_boards->setup(options);
    setTool(mode, exitCode);
    m_dialogs->runDialog([](QDialog& wait) {
        QCOMPARE(wait.windowTitle(), kWaitTitle);
        // Without a close button, the dialog's own push button is the only way out;
        // hangingToolIsCancelled clicks it.
        QVERIFY(!(wait.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(wait.findChild<QLabel*>()->text(),
                 QStringLiteral("This dialog will close when Tarvix finishes running."));
        QVERIFY(wait.findChild<QPushButton*>());
    });
    // An Ok answer is queued only for rules that expect the "Error" box.
    if (!message.isEmpty())
        m_dialogs->answer(QMessageBox::Ok, message);

    create();
    QCOMPARE(m_dialogs->requests().first().title, kWaitTitle);
    if (!message.isEmpty())
        QCOMPARE(m_dialogs->last().title, QStringLiteral("Error"));
    QCOMPARE(m_dialogs->requests().size(), message.isEmpty() ? 1 : 2);

    // Started with the part-number switch and a fresh folder of its own.
    const QStringList argv = logText().section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
    QCOMPARE(argv.value(0), QStringLiteral("argv"));
    QCOMPARE(argv.value(1), QStringLiteral("--create-from-mpn"));
    const QString folder = argv.value(2);
    // The folder must sit directly in the temporary directory and not deeper.
    QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("BSPfromMPN-")));

    // For a failed creation, the folder must already be gone when create() returns, not only at
    // cleanup.
    if (row.isEmpty()) {
        QVERIFY(!importedRow(QStringLiteral("X")));
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    QTreeWidgetItem* created = importedRow(row);
    QVERIFY(created);
    QCOMPARE(m_tree->currentItem(), created);
    // The row stores, under UserRole, the path of TARGET_X inside the output folder.
    QCOMPARE(created->data(0, Qt::UserRole).toString(), folder + QStringLiteral("/TARGET_X"));
    // The folder lives as long as the storage.
    QVERIFY(QFileInfo(folder + QStringLiteral("/TARGET_X/props.json")).isFile());
    // The widget is detached before the storage is destroyed, and destroying the storage removes
    // the folder.
    m_boards->setTemporaryStorage(nullptr);
    m_storage.reset();
    QVERIFY(!QFileInfo::exists(folder));
    // The row stays, pointing to a folder that is gone; choosing it again is harmless.
    m_tree->setCurrentItem(nullptr);
    m_tree->setCurrentItem(created);
    QCOMPARE(m_boards->selection().importedDirectory->path(), folder + QStringLiteral("/TARGET_X"));
}

void TstBspCreation::missingProgram()
{
    // A path that does not exist must end in a single request, the launch error, and must leave no
    // folder.
    m_storage->setBspTool(QFileInfo(m_work.filePath(QStringLiteral("no-such-tarvix"))));
    m_dialogs->answer(QMessageBox::Ok, QStringLiteral("Failed to launch Tarvix."));
    create();
    QCOMPARE(m_dialogs->requests().size(), 1);
    QVERIFY(temporaryFolders().isEmpty());
}

void TstBspCreation::noTemporaryFolder()
{
    // Without a folder to write into, the tool is not started at all (nor
    // is the working folder searched for its result).
    const QByteArray temp = qgetenv("TMPDIR");
    // QDir::tempPath follows TMPDIR, so output folders would have to go under a path that does not
    // exist.
    qputenv("TMPDIR", m_work.filePath(QStringLiteral("missing/deeper")).toUtf8());
    m_dialogs->answer(QMessageBox::Ok, QStringLiteral("Failed to launch Tarvix."));
    create();
    // TMPDIR is restored before the checks, because a failing QCOMPARE returns at once and would
    // skip the restore.
    qputenv("TMPDIR", temp);
    QCOMPARE(m_dialogs->requests().size(), 1);
    // An empty log shows the fake tool was never started.
    QVERIFY(logText().isEmpty());
}

void TstBspCreation::hangingToolIsCancelled()
{
    setTool(QStringLiteral("hang"), 0);
    QElapsedTimer sinceCancel;
    m_dialogs->runDialog([this, &sinceCancel](QDialog& wait) {
        // Once the tool and its child run, the user gives up waiting.
        QTRY_VERIFY_WITH_TIMEOUT(loggedPid(QStringLiteral("child")) > 0, 30000);
        sinceCancel.start();
        wait.findChild<QPushButton*>()->click();
    });
    create();
    // No message for a cancel.
    QCOMPARE(m_dialogs->requests().size(), 1);
    QVERIFY(temporaryFolders().isEmpty());
    const qint64 tool = loggedPid(QStringLiteral("pid"));
    const qint64 child = loggedPid(QStringLiteral("child"));
    QVERIFY(tool > 0 && child > 0);
    // Both ignore the quit request; the group is killed after a short grace.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(tool) && !processAlive(child), 20000);
    qInfo("group gone %lld ms after Cancel", static_cast<long long>(sinceCancel.elapsed()));
    QVERIFY(!importedRow(QStringLiteral("X")));
}

void TstBspCreation::childLeftBehind()
{
    // A tool that ends but leaves a child running does not hold the widget.
    setTool(QStringLiteral("child"), 0);
    m_dialogs->runDialog();
    create();
    const qint64 child = loggedPid(QStringLiteral("child"));
    // The tool itself has ended while this child still runs, yet the import row already exists.
    QVERIFY(child > 0);
    QVERIFY(importedRow(QStringLiteral("X")));
    ::kill(static_cast<pid_t>(child), SIGKILL);
}

void TstBspCreation::linkOutwardIsSkipped()
{
    QTemporaryDir outside;
    QFile marker(outside.filePath(QStringLiteral("keep.txt")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // The tool reads this variable as the place its link points to, and keep.txt shows whether
    // anything was deleted there.
    qputenv("FAKE_TARVIX_OUTSIDE", outside.path().toUtf8());
    setTool(QStringLiteral("link"), 0);
    m_dialogs->runDialog();
    m_dialogs->answer(QMessageBox::Ok, kNotCreated);
    create();
    // The temporary folder went, the link with it, and nothing it pointed to.
    QVERIFY(temporaryFolders().isEmpty());
    QVERIFY(QFileInfo(outside.filePath(QStringLiteral("keep.txt"))).isFile());
}

void TstBspCreation::folderSwappedForALink()
{
    // The tool puts a link to another folder, one holding a BSP, in place of its own folder.
    QTemporaryDir outside;
    // The outside folder holds a BSP-shaped tree with a "{}" props.json, yet the import is still
    // refused with kNotCreated.
    QVERIFY(QDir().mkpath(outside.filePath(QStringLiteral("TARGET_X"))));
    const QStringList files {QStringLiteral("keep.txt"), QStringLiteral("TARGET_X/props.json"),
                             QStringLiteral("TARGET_X/bsp.mk")};
    for (const QString& name : files) {
        QFile file(outside.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name == QLatin1String("TARGET_X/props.json") ? "{}" : "x");
    }
    qputenv("FAKE_TARVIX_OUTSIDE", outside.path().toUtf8());
    setTool(QStringLiteral("swap"), 0);
    m_dialogs->runDialog();
    m_dialogs->answer(QMessageBox::Ok, kNotCreated);
    create();
    // Exactly two requests are expected: the wait dialog and the error box.
    QCOMPARE(m_dialogs->requests().size(), 2);
    QVERIFY(!importedRow(QStringLiteral("X")));
    // Only the link went; the folder it named keeps all it held.
    QVERIFY(temporaryFolders().isEmpty());
    for (const QString& name : files)
        QVERIFY2(QFileInfo(outside.filePath(name)).isFile(), qPrintable(name));
}

void TstBspCreation::withoutStorage()
{
    auto* button = m_boards->findChild<QPushButton*>(QStringLiteral("createButton"));
    // With no storage, the button is hidden.
    m_boards->setTemporaryStorage(nullptr);
    QVERIFY(!button->isVisibleTo(m_boards));
    // Still called (as by a shortcut): nothing happens.
    QVERIFY(QMetaObject::invokeMethod(m_boards, "createPressed"));
    QVERIFY(m_dialogs->requests().isEmpty());
    QVERIFY(logText().isEmpty());
    // Reattaching the storage shows the button again.
    m_boards->setTemporaryStorage(m_storage.get());
    QVERIFY(button->isVisibleTo(m_boards));
}

QTEST_MAIN(TstBspCreation)
#include "tst_bspcreation.moc"
