/*
 * Tests the config file manager through TinyDocument and TinyDocumentFileManager: opening with a
 * lock file beside the document, closing, saving, save as, save copy, import, restore from bytes,
 * and the record of which tools saved a file. init builds a fresh folder, document and manager for
 * every test; cleanup tears them down in reverse order and restores the current folder, which open
 * moves. For a lock met from another process, tests start this executable again with --open.
 * runChildOpen then opens the file with its own manager and prints key:text blocks that
 * childReport parses back.
 */
#include "app_framework/utilities/fileutilities.h"
#include "configurator_core/files/ivxcodegenerator.h"
#include "configurator_core/files/vxconfigfilemanagerbase.h"
#include "configurator_core/properties/vxconfigurationbase.h"
#include "configurator_core/values/vxapplicationbasename.h"
#include "configurator_core/values/vxchangeids.h"
#include "configurator_core/values/vxtoolspackagetext.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/toolkit/tinydocument.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <sys/stat.h>

using namespace nimbar::config_toolkit;
using vxtest::TinyDocument;
using vxtest::TinyDocumentFileManager;

namespace {

// Format version of the documents under test: files written with one more are refused as
// incompatible, and files with one less open with an older-format message.
const int currentFormat = 2;

// The name carries characters invalid in file names and a non-ASCII letter; processRecord expects
// the record's application to be MyApp1, so all of them are dropped. Both processes call this, so
// both build the same record.
void setUpProcessIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("My<App>:\"/\\|?*\u00e91"));
    // processRecord expects the program id passed here to be the test executable's name, giving
    // Pack for tst_configfilemanager.
    setToolsPackageTextProvider([](const QString& programId) { return QStringLiteral("Pack for %1").arg(programId); });
}

// Second-process mode: opens a file with a fresh manager and prints what happened.
int runChildOpen(int argc, char** argv)
{
    // argv[1] is --open, argv[2] is gui or console and argv[3] is the file; gui mode builds a
    // widgets application.
    const bool gui = qstrcmp(argv[2], "gui") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    setUpProcessIdentity();

    // Same format and version 1.2.3 as the parent's document, so both processes describe
    // themselves alike.
    TinyDocument configuration(currentFormat, 1, 2, 3);
    TinyDocumentFileManager manager(&configuration);
    QTextStream out(stdout);
    // Info messages are printed as their own blocks and read back under the key info.
    QObject::connect(&manager, &IVxConfigFileManager::infoMessage,
                     [&out](QtMsgType, const QString& text) { out << "info:" << text << "\n<end>\n"; });
    // The parent checks how long the refusal took, so only the open call is timed.
    QElapsedTimer timer;
    timer.start();
    const VxError error = manager.open(QString::fromLocal8Bit(argv[3]));
    // No <end> follows this line, so childReport peels the elapsed line off the front of the error
    // block.
    out << "elapsed:" << timer.elapsed() << "\n";
    out << "error:" << error.message() << "\n<end>\n";
    // The parent needs the child's own record to build the expected info text.
    out << "current:" << manager.currentSavedWithInfo().toString() << "\n<end>\n";
    return 0;
}

// Parses the child's "key:text\n<end>" blocks.
QMap<QString, QStringList> childReport(const QByteArray& output)
{
    QMap<QString, QStringList> report;
    const QStringList blocks = QString::fromUtf8(output).split(QStringLiteral("\n<end>\n"), Qt::SkipEmptyParts);
    for (QString block : blocks) {
        if (block.startsWith(QLatin1String("elapsed:"))) {
            const int end = block.indexOf(QLatin1Char('\n'));
            report[QStringLiteral("elapsed")].append(block.mid(8, end - 8));
            block = block.mid(end + 1);
        }
        const int colon = block.indexOf(QLatin1Char(':'));
        report[block.left(colon)].append(block.mid(colon + 1));
    }
    return report;
}

class FailingGenerator : public IVxCodeGenerator
{
public:
    // Fails with code -1 and a fixed message, so a save as reports a code generation failure after
    // the file was written.
    VxError generateCode(const QDir&) override { return VxError(-1, QStringLiteral("generator failed")); }
};

// Expected error text when another manager or process holds the lock named by lockPath.
QString lockHeldText(const QString& lockPath)
{
    return QStringLiteral("A lock file exists on disk for this file indicating that the file is locked by another "
                          "application. The file can only be loaded into one application at a time.\nLock file: %1")
        .arg(lockPath);
}

} // namespace

class TstConfigFileManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void processRecord();
    void openLocksAndClose();
    void openFailureLeavesOpenDocument_data();
    void openFailureLeavesOpenDocument();
    void fifoIsRefusedWithoutWaiting();
    void failedOwnFileOperationKeepsLock_data();
    void failedOwnFileOperationKeepsLock();
    void caseVariantLocksSavedName();
    void relativeOpenReadsAndSavesOneFile();
    void linkMeetsTheLock_data();
    void linkMeetsTheLock();
    void secondManagerIsRefused();
    void secondProcessIsRefused();
    void consoleRunReportsVersionNotFormat();
    void modifiedStateAndSave();
    void failedSaveCountsAsModified();
    void saveWithoutDocumentWritesNothing();
    void saveAsAdjustsNameAndMovesLock();
    void saveAsRefusedByLockKeepsOldPath();
    void saveAsWithFailedGeneratorKeepsOldFileTime();
    void createIfMissingStartsCleanDocument();
    void saveCopy();
    void importFile();
    void restoreFromBytes();
    void olderFormatReportedOnOpenOnly();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Writes the file from TinyDocumentFileManager::documentBytes, and extra adds keys such as a
    // writer record. A failing QVERIFY here returns only from this helper.
    void writeDocument(const QString& name, const QString& value, int format = currentFormat,
                       const QJsonObject& extra = {})
    {
        QVERIFY(vxtest::writeBytes(path(name), TinyDocumentFileManager::documentBytes(value, 16, format, extra)));
    }

    // Recreated by init for every test; the manager holds a pointer to the configuration, so
    // cleanup destroys the manager first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TinyDocument> m_configuration;
    std::unique_ptr<TinyDocumentFileManager> m_manager;
    // Current folder before the test, restored by cleanup because open moves it.
    QString m_startDir;
};

void TstConfigFileManager::init()
{
    m_startDir = QDir::currentPath();
    // The application name holds characters that a default template would put in the path.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/manager-XXXXXX"));
    QVERIFY(m_dir->isValid());
    m_configuration = std::make_unique<TinyDocument>(currentFormat, 1, 2, 3);
    m_manager = std::make_unique<TinyDocumentFileManager>(m_configuration.get());
}

void TstConfigFileManager::cleanup()
{
    // Destroying the manager first also releases its lock before the folder goes.
    m_manager.reset();
    m_configuration.reset();
    // Leaving the folder before deleting it keeps the next test from starting inside a removed
    // folder.
    QDir::setCurrent(m_startDir);
    m_dir.reset();
}

void TstConfigFileManager::processRecord()
{
    // MyApp1 is the set name with its unusable characters dropped; the version comes from the
    // TinyDocument constructor arguments 1, 2, 3.
    const VxLastSavedWithInfo record = m_manager->currentSavedWithInfo();
    QCOMPARE(record.toolsPackage(), QStringLiteral("Pack for tst_configfilemanager"));
    QCOMPARE(record.application(), QStringLiteral("MyApp1"));
    QCOMPARE(applicationBaseName(), QStringLiteral("MyApp1"));
    QCOMPARE(record.version(), VxVersion(1, 2, 3, -1));
    QCOMPARE(record.formatVersion(), currentFormat);

    // The record is built once per process.
    setToolsPackageTextProvider({});
    // With no provider the tools package text is empty, yet the record still shows the earlier
    // text.
    QCOMPARE(toolsPackageText(QStringLiteral("tst_configfilemanager")), QString());
    QCOMPARE(m_manager->currentSavedWithInfo().toolsPackage(), QStringLiteral("Pack for tst_configfilemanager"));
    // Restores the provider for the tests that follow.
    setUpProcessIdentity();
}

void TstConfigFileManager::openLocksAndClose()
{
    writeDocument(QStringLiteral("a.json"), QStringLiteral("from file"));
    QSignalSpy fileChanges(m_manager.get(), &IVxConfigFileManager::configFileChanged);
    QSignalSpy commits(m_manager.get(), &IVxConfigFileManager::commitEdits);

    const VxError error = m_manager->open(path(QStringLiteral("a.json")));
    QVERIFY_VX(error);
    // Only the snapshot before the load asks editors to commit; the load itself does not.
    QCOMPARE(commits.count(), 1);
    QVERIFY(m_manager->isOpen());
    QVERIFY(!m_manager->isModified());
    QVERIFY(!m_manager->isFileChangedOnDisk());
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("from file"));
    QCOMPARE(m_manager->absoluteFilePath(), path(QStringLiteral("a.json")));
    // A successful open makes the document's folder the current folder.
    QCOMPARE(QDir::currentPath(), m_dir->path());
    // The lock file is the document's path with .lock appended.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("a.json.lock"))));
    QCOMPARE(fileChanges.count(), 1);
    // Exactly one configFileChanged is sent, carrying the opened message and VxChangeId::Opened.
    QCOMPARE(fileChanges.at(0),
             QVariantList(
                 {QStringLiteral("Config file opened: %1").arg(path(QStringLiteral("a.json"))), VxChangeId::Opened}));

    // Closing removes the lock, forgets the path and resets the document to its initial name
    // alpha.
    m_manager->closeConfiguration();
    QVERIFY(!m_manager->isOpen());
    QVERIFY(!m_manager->hasFilePath());
    QCOMPARE(m_manager->absoluteFilePath(), QString());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.json.lock"))));
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("alpha"));
    QCOMPARE(fileChanges.last(), QVariantList({QStringLiteral("Config file closed/cleared"), VxChangeId::Closed}));
}

void TstConfigFileManager::openFailureLeavesOpenDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // written when not empty
    QTest::addColumn<QString>("message"); // %1: the test folder, %2: the current record text

    const QString incompatible = QStringLiteral(
        "%1/newer.json: The configuration file cannot be loaded because it was last saved with an incompatible "
        "version of the tools.\n\nLast saved with: %2\nCurrent: %2");
    QTest::newRow("wrong extension") << "x.txt" << QByteArray()
                                     << QStringLiteral("Unsupported file type '*.txt'. Expected '*.json'.");
    // Only the last suffix is checked, so x.tar.gz is reported as *.gz.
    QTest::newRow("two-part suffix") << "x.tar.gz" << QByteArray()
                                     << QStringLiteral("Unsupported file type '*.gz'. Expected '*.json'.");
    // The lock is created before the file is read, so a missing folder fails on the lock file.
    QTest::newRow("missing folder") << "missing/b.json" << QByteArray()
                                    << QStringLiteral(
                                           "Failed to create lock file; path does not exist: %1/missing/b.json.lock");
    // Here the lock could be made, and reading the absent file fails instead.
    QTest::newRow("missing file") << "none.json" << QByteArray()
                                  << QStringLiteral("Failed to open %1/none.json: No such file or directory");
    QTest::newRow("reader error") << "bad.json" << QByteArray("[1]")
                                  << QStringLiteral("%1/bad.json: not a test document");
    // Both the saved-with and the current line are expected to show the current record.
    QTest::newRow("newer format") << "newer.json" << TinyDocumentFileManager::documentBytes("new", 16, currentFormat + 1)
                                  << incompatible;
}

void TstConfigFileManager::openFailureLeavesOpenDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    // Opens a valid file and edits it, so a failed open must leave a modified, open and locked
    // document.
    writeDocument(QStringLiteral("a.json"), QStringLiteral("kept"));
    QVERIFY_VX(m_manager->open(path(QStringLiteral("a.json"))));
    m_configuration->edit(QStringLiteral("edited"));
    if (!content.isEmpty())
        QVERIFY(vxtest::writeBytes(path(name), content));
    QSignalSpy fileChanges(m_manager.get(), &IVxConfigFileManager::configFileChanged);

    const VxError error = m_manager->open(path(name));
    // Every failing row reports code -1.
    QCOMPARE(error.code(), -1);
    message.replace(QLatin1String("%1"), m_dir->path());
    message.replace(QLatin1String("%2"), m_manager->currentSavedWithInfo().toString());
    QCOMPARE(error.message(), message);

    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("edited"));
    QCOMPARE(m_manager->absoluteFilePath(), path(QStringLiteral("a.json")));
    QCOMPARE(m_manager->filePath(), path(QStringLiteral("a.json")));
    QVERIFY(m_manager->isOpen());
    QVERIFY(m_manager->isModified());
    QVERIFY(QFileInfo::exists(path(QStringLiteral("a.json.lock"))));
    QVERIFY(!QFileInfo::exists(path(QFileInfo(name).completeBaseName() + QStringLiteral(".json.lock"))));
    // A failed open changes nothing, so no configFileChanged is sent.
    QCOMPARE(fileChanges.count(), 0);
}

void TstConfigFileManager::fifoIsRefusedWithoutWaiting()
{
    const QString pipe = path(QStringLiteral("pipe.json"));
    // mkfifo returns 0 when the named pipe was made.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening the FIFO for reading would wait for a writer that never comes.
    const VxError error = m_manager->open(pipe);
    // The path is refused as not naming a regular file, and no document is opened.
    QCOMPARE(error.message(), QStringLiteral("Failed to open %1: The path names no regular file").arg(pipe));
    QVERIFY(!m_manager->isOpen());
}

void TstConfigFileManager::failedOwnFileOperationKeepsLock_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("re-open of a damaged file") << false;
    QTest::newRow("save as to its own name fails") << true;
}

// Either failure concerns the file the manager already holds; the lock must survive it and keep
// refusing another manager.
void TstConfigFileManager::failedOwnFileOperationKeepsLock()
{
    QFETCH(bool, saveAs);
    const QString file = path(QStringLiteral("a.json"));
    writeDocument(QStringLiteral("a.json"), QStringLiteral("kept"));
    QVERIFY_VX(m_manager->open(file));

    if (saveAs) {
        // failSerialize makes serialization fail with "serialization refused"; it is cleared right
        // after so that later saves work.
        m_manager->failSerialize = true;
        const VxSaveResult result = m_manager->saveAs(file);
        QCOMPARE(result.status, VxSaveResult::NotSaved);
        QCOMPARE(result.error.message(), QStringLiteral("serialization refused"));
        m_manager->failSerialize = false;
    } else {
        // The held file is overwritten with bytes the reader rejects.
        QVERIFY(vxtest::writeBytes(file, "damaged"));
        QCOMPARE(m_manager->open(file).message(), QStringLiteral("%1: not a test document").arg(file));
    }

    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("kept"));
    QVERIFY(m_manager->isOpen());
    QVERIFY(QFileInfo::exists(lockFilePath(file)));

    TinyDocument otherConfiguration(currentFormat, 1, 2, 3);
    TinyDocumentFileManager other(&otherConfiguration);
    // The file is valid again, so the other manager can fail only on the lock.
    writeDocument(QStringLiteral("a.json"), QStringLiteral("kept"));
    QCOMPARE(other.open(file).message(), lockHeldText(lockFilePath(file)));
}

void TstConfigFileManager::caseVariantLocksSavedName()
{
    // given and saved differ only in the case of the suffix.
    const QString given = path(QStringLiteral("policy.JSON"));
    const QString saved = path(QStringLiteral("policy.json"));
    writeDocument(QStringLiteral("policy.JSON"), QStringLiteral("upper"));

    QVERIFY_VX(m_manager->open(given));
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("upper"));
    // The manager's path takes the lowercase suffix.
    QCOMPARE(m_manager->absoluteFilePath(), saved);
    // The document counts as modified, since a save would write to policy.json rather than to the
    // file that was read.
    QVERIFY(m_manager->isModified());
    QVERIFY(m_configuration->isModified());
    QVERIFY(QFileInfo::exists(lockFilePath(saved)));
    // The lock belongs to the name that saves write to.
    QVERIFY(!QFileInfo::exists(lockFilePath(given)));

    // Another instance opening the name that saves write to must be refused.
    writeDocument(QStringLiteral("policy.json"), QStringLiteral("lower"));
    TinyDocument otherConfiguration(currentFormat, 1, 2, 3);
    TinyDocumentFileManager other(&otherConfiguration);
    QCOMPARE(other.open(saved).message(), lockHeldText(lockFilePath(saved)));

    // The save writes the content read from policy.JSON into policy.json.
    QCOMPARE(m_manager->save().status, VxSaveResult::Saved);
    QCOMPARE(QJsonDocument::fromJson(readFileBytes(saved)).object().value("name").toString(), QStringLiteral("upper"));
    QVERIFY(!m_manager->isModified());
}

// The path is made absolute before the current folder moves to the
// document's folder, so the file read is the file saved over.
void TstConfigFileManager::relativeOpenReadsAndSavesOneFile()
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sub/sub")));
    writeDocument(QStringLiteral("sub/p.json"), QStringLiteral("outer"));
    writeDocument(QStringLiteral("sub/sub/p.json"), QStringLiteral("inner"));
    // Relative names now resolve in the test folder. After the open, the current folder is sub,
    // where the same name would reach sub/sub/p.json.
    QVERIFY(QDir::setCurrent(m_dir->path()));

    QVERIFY_VX(m_manager->open(QStringLiteral("sub/p.json")));
    // The relative path was read as sub/p.json in the test folder.
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("outer"));
    const QString file = path(QStringLiteral("sub/p.json"));
    QCOMPARE(m_manager->absoluteFilePath(), file);
    QCOMPARE(m_manager->filePath(), file);
    QVERIFY(!m_manager->isModified());
    QVERIFY(QFileInfo::exists(lockFilePath(file)));

    m_configuration->edit(QStringLiteral("edited"));
    QCOMPARE(m_manager->save().status, VxSaveResult::Saved);
    // The save writes the outer file and leaves the inner one alone.
    QCOMPARE(readFileBytes(file), TinyDocumentFileManager::documentBytes("edited", 16, currentFormat));
    QCOMPARE(readFileBytes(path(QStringLiteral("sub/sub/p.json"))),
             TinyDocumentFileManager::documentBytes("inner", 16, currentFormat));

    // A failed relative open names the file it read, and the document keeps
    // its own file, whatever the current folder has become.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(vxtest::writeBytes(path(QStringLiteral("sub/bad.json")), "[1]"));
    QCOMPARE(m_manager->open(QStringLiteral("sub/bad.json")).message(),
             QStringLiteral("%1: not a test document").arg(path(QStringLiteral("sub/bad.json"))));
    // The failed open leaves the path held before, and the next save goes there.
    QCOMPARE(m_manager->absoluteFilePath(), file);
    QCOMPARE(m_manager->filePath(), file);
    m_configuration->edit(QStringLiteral("again"));
    QCOMPARE(m_manager->save().status, VxSaveResult::Saved);
    QCOMPARE(readFileBytes(file), TinyDocumentFileManager::documentBytes("again", 16, currentFormat));
}

void TstConfigFileManager::linkMeetsTheLock_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("secondName");
    QTest::newRow("file, then link") << "a.json"
                                     << "link.json";
    QTest::newRow("link, then file") << "link.json"
                                     << "a.json";
    QTest::newRow("link in another folder, then link") << "sub/far.json"
                                                       << "link.json";
}

// Two names of one file take one lock, or the later save would overwrite
// the earlier.
void TstConfigFileManager::linkMeetsTheLock()
{
    QFETCH(QString, firstName);
    QFETCH(QString, secondName);
    const QString file = path(QStringLiteral("a.json"));
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    // Symbolic links: link.json sits beside a.json, and sub/far.json reaches it through the
    // relative target ../a.json.
    QVERIFY(QFile::link(file, path(QStringLiteral("link.json"))));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("sub")));
    QVERIFY(QFile::link(QStringLiteral("../a.json"), path(QStringLiteral("sub/far.json"))));

    QVERIFY_VX(m_manager->open(path(firstName)));
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("one"));

    TinyDocument otherConfiguration(currentFormat, 1, 2, 3);
    TinyDocumentFileManager other(&otherConfiguration);
    // The refusal names the lock of the real file a.json, whichever name either side used.
    QCOMPARE(other.open(path(secondName)).message(), lockHeldText(lockFilePath(file)));
    QVERIFY(!other.isOpen());

    // Released with the holder, for every name.
    m_manager->closeConfiguration();
    QVERIFY(!QFileInfo::exists(lockFilePath(file)));
    QVERIFY_VX(other.open(path(secondName)));
}

void TstConfigFileManager::secondManagerIsRefused()
{
    const QString file = path(QStringLiteral("a.json"));
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    QVERIFY_VX(m_manager->open(file));

    TinyDocument otherConfiguration(currentFormat, 1, 2, 3);
    TinyDocumentFileManager other(&otherConfiguration);
    // The refusal is expected no sooner than 450 ms and no later than 1500 ms.
    QElapsedTimer timer;
    timer.start();
    const VxError error = other.open(file);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(error.message(), lockHeldText(lockFilePath(file)));
    QVERIFY2(elapsed >= 450 && elapsed < 1500, qPrintable(QString::number(elapsed)));
    QVERIFY(!other.isOpen());
    // A refused open leaves the other manager with no file path.
    QVERIFY(!other.hasFilePath());

    // Released with the holder.
    m_manager.reset();
    QVERIFY(!QFileInfo::exists(lockFilePath(file)));
    QVERIFY_VX(other.open(file));
}

void TstConfigFileManager::secondProcessIsRefused()
{
    const QString file = path(QStringLiteral("a.json"));
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    QVERIFY_VX(m_manager->open(file));

    QProcess child;
    // The child opens the held file in gui mode with its own manager.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), QStringLiteral("gui"), file});
    QVERIFY(child.waitForFinished(30000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
    const QMap<QString, QStringList> report = childReport(child.readAllStandardOutput());
    // The other process meets the same lock text.
    QCOMPARE(report.value(QStringLiteral("error")), QStringList(lockHeldText(lockFilePath(file))));
    const int elapsed = report.value(QStringLiteral("elapsed")).value(0).toInt();
    // The child times its own open and is held to the same bounds as a second manager in this
    // process.
    QVERIFY2(elapsed >= 450 && elapsed < 1500, qPrintable(QString::number(elapsed)));
}

void TstConfigFileManager::consoleRunReportsVersionNotFormat()
{
    // An older format written by another application version: a console run
    // reports the version difference only, and takes no lock.
    const QString file = path(QStringLiteral("a.json"));
    // The file claims another application and version 1.2.4, while this tool is 1.2.3.
    const QJsonObject writer {{"application", "OtherApp"}, {"version", "1.2.4"}};
    writeDocument(QStringLiteral("a.json"), QStringLiteral("old"), currentFormat - 1, writer);
    // The parent holds the lock, yet the console child below opens the file without error.
    QVERIFY_VX(m_manager->open(file));

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), QStringLiteral("console"), file});
    QVERIFY(child.waitForFinished(30000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
    const QMap<QString, QStringList> report = childReport(child.readAllStandardOutput());
    // An open without error reports the text Success!.
    QCOMPARE(report.value(QStringLiteral("error")), QStringList(QStringLiteral("Success!")));
    const QString current = report.value(QStringLiteral("current")).value(0);
    const QString last = m_manager->lastSavedWithInfo().toString();
    // Only the version note is reported, not the older-format message; it names the file's writer
    // and the child's own record.
    QCOMPARE(report.value(QStringLiteral("info")),
             QStringList(QStringLiteral("INFO: The file was last saved with a different version of the tools than will "
                                        "be used to perform code generation on save. Last saved with: %1. Current: %2.")
                             .arg(last, current)));
}

void TstConfigFileManager::modifiedStateAndSave()
{
    const QString file = path(QStringLiteral("a.json"));
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    QVERIFY_VX(m_manager->open(file));
    QSignalSpy configChanges(m_configuration.get(), &VxConfigurationBase::configurationChanged);

    // Bytes decide, not the modified flag: an edit back to the same value is clean.
    m_configuration->edit(QStringLiteral("one"));
    QVERIFY(!m_manager->isModified());
    m_configuration->edit(QStringLiteral("two"));
    QVERIFY(m_manager->isModified());

    QCOMPARE(m_manager->save().status, VxSaveResult::Saved);
    QVERIFY(!m_manager->isModified());
    QVERIFY(!m_manager->isFileChangedOnDisk());
    QCOMPARE(readFileBytes(file), TinyDocumentFileManager::documentBytes("two", 16, currentFormat));
    // Saving raises configurationChanged once, with the saved path and VxChangeId::Saved.
    QCOMPARE(configChanges.count(), 1);
    QCOMPARE(configChanges.at(0), QVariantList({QStringLiteral("Config file saved: %1").arg(file), VxChangeId::Saved}));

    // Another program touches the file; a save of unchanged bytes leaves it as it is.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    {
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(past, QFileDevice::FileModificationTime));
    }
    // A different modification time counts as changed on disk.
    QVERIFY(m_manager->isFileChangedOnDisk());
    QCOMPARE(m_manager->save().status, VxSaveResult::Saved);
    // Unchanged bytes are not written again, so the old time stays while the changed flag clears.
    QCOMPARE(QFileInfo(file).lastModified(), past);
    QVERIFY(!m_manager->isFileChangedOnDisk());

    QVERIFY(QFile::remove(file));
    // A removed file does not count as changed on disk.
    QVERIFY(!m_manager->isFileChangedOnDisk());
}

void TstConfigFileManager::failedSaveCountsAsModified()
{
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    QVERIFY_VX(m_manager->open(path(QStringLiteral("a.json"))));

    m_manager->failSerialize = true;
    const VxSaveResult result = m_manager->save();
    QCOMPARE(result.status, VxSaveResult::NotSaved);
    QCOMPARE(result.error.message(), QStringLiteral("serialization refused"));
    m_manager->failSerialize = false;
    // A save that failed leaves the manager modified.
    QVERIFY(m_manager->isModified());
}

void TstConfigFileManager::saveWithoutDocumentWritesNothing()
{
    // With nothing open, the save reports Saved and writes nothing.
    QCOMPARE(m_manager->save().status, VxSaveResult::Saved);
    // A new document is open but has no file, and its save creates nothing, not even a lock, so
    // the folder stays empty.
    m_manager->newConfiguration();
    QVERIFY(m_manager->isOpen());
    QVERIFY(!m_manager->isModified());
    const VxSaveResult result = m_manager->save();
    QCOMPARE(result.status, VxSaveResult::Saved);
    QVERIFY_VX(result.error);
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TstConfigFileManager::saveAsAdjustsNameAndMovesLock()
{
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    QVERIFY_VX(m_manager->open(path(QStringLiteral("a.json"))));
    m_configuration->edit(QStringLiteral("two"));
    QSignalSpy fileChanges(m_manager.get(), &IVxConfigFileManager::configFileChanged);

    const QString saved = path(QStringLiteral("name.json"));
    // The .txt suffix is replaced, so the document lands in name.json.
    const VxSaveResult result = m_manager->saveAs(path(QStringLiteral("name.txt")));
    QCOMPARE(result.status, VxSaveResult::Saved);
    QCOMPARE(readFileBytes(saved), TinyDocumentFileManager::documentBytes("two", 16, currentFormat));
    // No file is written under the name as given.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("name.txt"))));
    QCOMPARE(m_manager->filePath(), saved);
    QVERIFY(!m_manager->isModified());
    QVERIFY(!m_configuration->isModified());
    QCOMPARE(fileChanges.last(),
             QVariantList({QStringLiteral("Config file saved as: %1").arg(saved), VxChangeId::SavedAs}));
    // The lock moves to the new name, and the old file keeps its saved content.
    QVERIFY(QFileInfo::exists(lockFilePath(saved)));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.json.lock"))));
    QCOMPARE(readFileBytes(path(QStringLiteral("a.json"))), TinyDocumentFileManager::documentBytes("one", 16, currentFormat));
}

void TstConfigFileManager::saveAsRefusedByLockKeepsOldPath()
{
    const QString file = path(QStringLiteral("a.json"));
    const QString taken = path(QStringLiteral("b.json"));
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    writeDocument(QStringLiteral("b.json"), QStringLiteral("other"));
    TinyDocument otherConfiguration(currentFormat, 1, 2, 3);
    TinyDocumentFileManager other(&otherConfiguration);
    // Another manager holds b.json before the save as.
    QVERIFY_VX(other.open(taken));
    QVERIFY_VX(m_manager->open(file));

    const VxSaveResult result = m_manager->saveAs(taken);
    QCOMPARE(result.status, VxSaveResult::NotSaved);
    // The save as is refused with the lock text; the document stays at a.json with its lock, and
    // b.json is left unchanged.
    QCOMPARE(result.error.message(), lockHeldText(lockFilePath(taken)));
    QCOMPARE(m_manager->absoluteFilePath(), file);
    QVERIFY(QFileInfo::exists(lockFilePath(file)));
    QCOMPARE(readFileBytes(taken), TinyDocumentFileManager::documentBytes("other", 16, currentFormat));
}

// The generator fails after the new file was written: the document stays at
// its old name, counts as modified, and the old file, untouched, does not
// read as changed on disk.
void TstConfigFileManager::saveAsWithFailedGeneratorKeepsOldFileTime()
{
    const QString file = path(QStringLiteral("a.json"));
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    }
    QVERIFY_VX(m_manager->open(file));
    m_configuration->edit(QStringLiteral("two"));
    FailingGenerator generator;
    // Code generation runs after the file is written, and this generator fails on every call.
    m_manager->setCodeGenerator(&generator);

    const VxSaveResult result = m_manager->saveAs(path(QStringLiteral("b.json")));
    // The new file holds the edit, but the document stays at a.json and stays modified.
    QCOMPARE(result.status, VxSaveResult::CodeGenerationFailed);
    QCOMPARE(result.error.message(), QStringLiteral("generator failed"));
    QCOMPARE(readFileBytes(path(QStringLiteral("b.json"))), TinyDocumentFileManager::documentBytes("two", 16, currentFormat));
    QCOMPARE(m_manager->absoluteFilePath(), file);
    QVERIFY(m_manager->isModified());
    QVERIFY(!m_manager->isFileChangedOnDisk());
    QCOMPARE(readFileBytes(file), TinyDocumentFileManager::documentBytes("one", 16, currentFormat));
}

void TstConfigFileManager::createIfMissingStartsCleanDocument()
{
    // The edit made before opening must be discarded by the open.
    m_configuration->edit(QStringLiteral("leftover"));
    m_manager->setCreateIfMissing(true);
    QVERIFY(m_manager->createIfMissing());
    QSignalSpy fileChanges(m_manager.get(), &IVxConfigFileManager::configFileChanged);

    const QString file = path(QStringLiteral("new.json"));
    // With createIfMissing a missing file is no error: the document starts fresh at alpha, and the
    // change is reported as closed/cleared, not opened.
    QVERIFY_VX(m_manager->open(file));
    QVERIFY(m_manager->isOpen());
    QVERIFY(!m_manager->isModified());
    QCOMPARE(m_manager->absoluteFilePath(), file);
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("alpha"));
    QCOMPARE(fileChanges.count(), 1);
    QCOMPARE(fileChanges.at(0), QVariantList({QStringLiteral("Config file closed/cleared"), VxChangeId::Closed}));
    QVERIFY(QFileInfo::exists(lockFilePath(file)));
    // The lock is taken, but the open does not write the file itself.
    QVERIFY(!QFileInfo::exists(file));
}

void TstConfigFileManager::saveCopy()
{
    const QString file = path(QStringLiteral("a.json"));
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    QVERIFY_VX(m_manager->open(file));
    m_configuration->edit(QStringLiteral("two"));

    const QString copy = path(QStringLiteral("sub/copy.json"));
    // The copy goes to a folder that does not exist yet and gets no lock; the document keeps its
    // path and stays modified.
    QVERIFY_VX(m_manager->saveCopy(copy));
    QCOMPARE(readFileBytes(copy), TinyDocumentFileManager::documentBytes("two", 16, currentFormat));
    QVERIFY(!QFileInfo::exists(lockFilePath(copy)));
    QCOMPARE(m_manager->absoluteFilePath(), file);
    QVERIFY(m_manager->isModified());

    // A copy over the document's own file makes its bytes match, so the document counts as saved.
    QVERIFY_VX(m_manager->saveCopy(file));
    QCOMPARE(readFileBytes(file), TinyDocumentFileManager::documentBytes("two", 16, currentFormat));
    QVERIFY(!m_manager->isModified());
}

void TstConfigFileManager::importFile()
{
    const QString file = path(QStringLiteral("a.json"));
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    writeDocument(QStringLiteral("other.json"), QStringLiteral("imported"));
    QVERIFY_VX(m_manager->open(file));
    // Relative import names resolve against the test folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QSignalSpy configChanges(m_configuration.get(), &VxConfigurationBase::configurationChanged);

    QVERIFY(vxtest::writeBytes(path(QStringLiteral("broken.json")), "{}"));
    // A failed import names the absolute path and changes nothing, not even the modified state.
    QCOMPARE(m_manager->importFile(QStringLiteral("broken.json")).message(),
             QStringLiteral("%1: not a test document").arg(path(QStringLiteral("broken.json"))));
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("one"));
    QVERIFY(!m_manager->isModified());
    QCOMPARE(configChanges.count(), 0);

    QVERIFY_VX(m_manager->importFile(QStringLiteral("other.json")));
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("imported"));
    QCOMPARE(configChanges.count(), 1);
    // The import message keeps the name as given, relative.
    QCOMPARE(configChanges.at(0), QVariantList({QStringLiteral("Import other.json"), VxChangeId::Import}));
    QCOMPARE(m_manager->absoluteFilePath(), file);
    // Import changes the content, not the file: the path is kept and the document is modified.
    QVERIFY(m_manager->isModified());
}

void TstConfigFileManager::restoreFromBytes()
{
    writeDocument(QStringLiteral("a.json"), QStringLiteral("one"));
    QVERIFY_VX(m_manager->open(path(QStringLiteral("a.json"))));
    QSignalSpy fileChanges(m_manager.get(), &IVxConfigFileManager::configFileChanged);
    QSignalSpy infos(m_manager.get(), &IVxConfigFileManager::infoMessage);
    QSignalSpy commits(m_manager.get(), &IVxConfigFileManager::commitEdits);

    // An older-format state is applied without the older-format message.
    m_manager->restoreFromBytes(TinyDocumentFileManager::documentBytes("undone", 16, currentFormat - 1));
    // The older-format bytes become the document state and count as a modification.
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("undone"));
    QVERIFY(m_manager->isModified());
    // The restoring flag is off again once restoreFromBytes returns.
    QVERIFY(!m_manager->isRestoring());
    QCOMPARE(infos.count(), 0);
    QCOMPARE(fileChanges.count(), 0);

    // Only commitEdits from the empty restore are counted below.
    commits.clear();
    // Empty bytes reset the document to alpha and report closed/cleared, and no editor is asked to
    // commit.
    m_manager->restoreFromBytes(QByteArray());
    QCOMPARE(m_configuration->name.typedValue(), QStringLiteral("alpha"));
    QCOMPARE(fileChanges.count(), 1);
    QCOMPARE(fileChanges.at(0), QVariantList({QStringLiteral("Config file closed/cleared"), VxChangeId::Closed}));
    QCOMPARE(commits.count(), 0);
}

void TstConfigFileManager::olderFormatReportedOnOpenOnly()
{
    writeDocument(QStringLiteral("old.json"), QStringLiteral("old"), currentFormat - 1);
    QSignalSpy infos(m_manager.get(), &IVxConfigFileManager::infoMessage);

    // Importing a file in the older format gives no info message.
    QVERIFY_VX(m_manager->importFile(path(QStringLiteral("old.json"))));
    QCOMPARE(infos.count(), 0);

    // Opening the same file gives exactly one.
    QVERIFY_VX(m_manager->open(path(QStringLiteral("old.json"))));
    QCOMPARE(infos.count(), 1);
    // The test expects the current record text in both places of the message.
    const QString text = m_manager->currentSavedWithInfo().toString();
    QCOMPARE(infos.at(0).at(0).value<QtMsgType>(), QtInfoMsg);
    QCOMPARE(infos.at(0).at(1).toString(),
             QStringLiteral("An older file format was detected. The file can be safely viewed but saving the file in "
                            "this tool will update its format making it no longer open in older tools.\n\nLast saved "
                            "with: %1\nCurrent: %2")
                 .arg(text, text));
}

int main(int argc, char** argv)
{
    // Child mode for the two-process tests: --open followed by a mode and a path.
    if (argc >= 4 && qstrcmp(argv[1], "--open") == 0)
        return runChildOpen(argc, argv);

    QApplication app(argc, argv);
    // The identity is set before any test runs, so processRecord sees the expected names.
    setUpProcessIdentity();
    TstConfigFileManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configfilemanager.moc"
