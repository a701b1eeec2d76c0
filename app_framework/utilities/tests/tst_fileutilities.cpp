/*
 * Tests the file helpers: lock file creation and contention, text reading, and the three writers
 * writeFileIfChanged, writeTextFileIfChanged and saveFileWithDirectory. runWriter turns each
 * writer's result into one string, so a single data table can drive all three writers. Tests that
 * expect a file to be kept compare its inode and nanosecond modification time before and after
 * through stampOf and sameStamp. The same executable also serves as a lock holder: main runs
 * holdLock when started with --hold-lock and a path, and lockContentionAndDeadOwner uses this to
 * hold a lock from a second process. init gives each test function a fresh temporary folder.
 */
#include "app_framework/utilities/fileutilities.h"
#include "configurator_core/notices/vxicons.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/unprivileged.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace nimbar::config_toolkit;

namespace {

// Flag that main checks to run this binary as the lock-holding child instead of the test suite.
const char* const kHoldLockMode = "--hold-lock";
// Must match createFileLock's failure text exactly. %1 is the lock path.
const char* const kLockedMessage
    = "A lock file exists on disk for this file indicating that the file is locked by another application. "
      "The file can only be loaded into one application at a time.\nLock file: %1";

// Helper mode: holds the lock until standard input closes or the process is killed.
int holdLock(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // argv[2] is the lock path. main only comes here when argc is 3.
    const VxResult<std::unique_ptr<QLockFile>> lock = createFileLock(QString::fromLocal8Bit(argv[2]));
    if (!lock.isSuccess()) {
        std::fprintf(stderr, "%s\n", qPrintable(lock.error().message()));
        return 2;
    }
    // The parent blocks until it reads this line, so the lock is known to be held before it
    // contends. The flush is needed because stdout to a pipe is buffered.
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    // The parent never closes this stdin but kills the child instead. The lock file therefore
    // stays on disk with a dead owner.
    while (std::fgetc(stdin) != EOF) { }
    return 0;
}

struct FileStamp
{
    // Together with mtime, tells an in-place rewrite (same inode, new time) from a replacement by
    // rename (new inode).
    ino_t inode = 0;
    timespec mtime {};
};

FileStamp stampOf(const QString& path)
{
    struct stat st
    { };
    // A path that cannot be stat'ed gives a default stamp rather than failing the test here.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_mtim};
}

bool sameStamp(const FileStamp& a, const FileStamp& b)
{
    return a.inode == b.inode && a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // The marker makes a comparison with expected content fail instead of matching an empty read.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeRaw(const QString& path, const QByteArray& data)
{
    // Writes fixtures directly with QFile, so the writers under test play no part in setting up
    // the old file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
    file.close();
    // An old time stamp, so any rewrite would show.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // setFileTime needs an open file. ReadWrite reopens it without truncating the content just
    // written.
    QVERIFY(file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC), QFileDevice::FileModificationTime));
}

enum class Writer { Bytes, Text, Save };

// Runs one of the three writers; the error text on failure, "written" or "unchanged".
QString runWriter(Writer writer, const QString& path, const QByteArray& data)
{
    switch (writer) {
    case Writer::Bytes: {
        const VxResult<bool> r = writeFileIfChanged(path, data);
        // The bool tells a rewrite from an unchanged file. saveFileWithDirectory gives no such
        // distinction, hence its single "saved".
        return r.isSuccess() ? (r.value() ? "written" : "unchanged") : r.error().message();
    }
    case Writer::Text: {
        const VxResult<bool> r = writeTextFileIfChanged(path, QString::fromUtf8(data));
        return r.isSuccess() ? (r.value() ? "written" : "unchanged") : r.error().message();
    }
    case Writer::Save: {
        const VxError e = saveFileWithDirectory(data, path);
        return e.isSuccess() ? "saved" : e.message();
    }
    }
    // Only reached for a value outside the enum.
    return QString();
}

} // namespace

// Lets Writer be a QTest data column.
Q_DECLARE_METATYPE(Writer)

class TstFileUtilities : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder, so
        // no files carry over between test functions.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void lockPathAndExtension();
    void lockInMissingFolder();
    void lockInResources();
    void lockReleaseRemovesFile();
    void lockContentionAndDeadOwner();
    void readTextFile();
    void unchangedIsUntouched_data();
    void unchangedIsUntouched();
    void changedIsReplaced_data();
    void changedIsReplaced();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void pathUnderRegularFile_data();
    void pathUnderRegularFile();
    void readOnlyKeepsOldFile_data();
    void readOnlyKeepsOldFile();
    void fifoFailsWithoutWaiting_data();
    void fifoFailsWithoutWaiting();
    void saveCreatesFoldersAndLogs();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Hidden files count too, so any dot-named temporary left behind would show up in the listing.
    QStringList files() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstFileUtilities::lockPathAndExtension()
{
    QCOMPARE(lockFilePath("a/b.json"), QStringLiteral("a/b.json.lock"));
    // The case flag applies to the extension compare. A leading dot in the wanted extension is
    // optional, and a name without a dot never matches.
    QVERIFY(hasFileExtension("a.JSON", "json", Qt::CaseInsensitive));
    QVERIFY(!hasFileExtension("a.JSON", "json", Qt::CaseSensitive));
    QVERIFY(hasFileExtension("a.json", ".json", Qt::CaseSensitive));
    QVERIFY(!hasFileExtension("ajson", "json", Qt::CaseInsensitive));
}

void TstFileUtilities::lockInMissingFolder()
{
    const QString lockPath = path("missing/b.json.lock");
    const auto lock = createFileLock(lockPath);
    QVERIFY_VX_FAILS(lock);
    QVERIFY(!lock.hasValue());
    // Code -1, and the message names the full lock path rather than the missing folder.
    QCOMPARE(lock.error().code(), -1);
    QCOMPARE(lock.error().message(),
             QStringLiteral("Failed to create lock file; path does not exist: %1").arg(lockPath));
}

void TstFileUtilities::lockInResources()
{
    // A resource path names a folder only once a bundle is registered; no
    // other library of this test registers one in every build.
    initToolkitResources();
    auto lock = createFileLock(":/b.json.lock");
    QVERIFY_VX(lock);
    QVERIFY(lock.value());
    // Creation counts as success although nothing is locked: a resource path cannot hold a lock
    // file.
    QVERIFY(!lock.value()->isLocked());
}

void TstFileUtilities::lockReleaseRemovesFile()
{
    const QString lockPath = lockFilePath(path("doc.json"));
    {
        auto lock = createFileLock(lockPath);
        QVERIFY_VX(lock);
        QVERIFY(lock.value()->isLocked());
        QVERIFY(QFile::exists(lockPath));
        // A stale time of 0 means age never frees the lock. Only a dead owner does, which
        // lockContentionAndDeadOwner relies on.
        QCOMPARE(lock.value()->staleLockTime(), 0);
    }
    // Destroying the QLockFile at the end of the scope unlocks it and deletes the file.
    QVERIFY(!QFile::exists(lockPath));
}

void TstFileUtilities::lockContentionAndDeadOwner()
{
    const QString lockPath = lockFilePath(path("doc.json"));
    QProcess holder;
    // Starts this same binary in holder mode, with the lock path as the only other argument.
    holder.start(QCoreApplication::applicationFilePath(), {kHoldLockMode, lockPath});
    QVERIFY(holder.waitForStarted());
    // Allows up to 30 s for the child to report. If it fails, its stderr is printed.
    QVERIFY2(holder.waitForReadyRead(30000), holder.readAllStandardError().constData());
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    QElapsedTimer timer;
    timer.start();
    const auto contended = createFileLock(lockPath);
    const qint64 waited = timer.elapsed();
    QVERIFY_VX_FAILS(contended);
    QVERIFY(!contended.hasValue());
    QCOMPARE(contended.error().message(), QString::fromLatin1(kLockedMessage).arg(lockPath));
    // The contended attempt must wait at least 450 ms before failing, but less than 5 s.
    QVERIFY2(waited >= 450 && waited < 5000, qPrintable(QString::number(waited)));

    // Killing the child leaves the lock file behind with a dead owner. Taking the lock afterwards
    // proves such a lock is treated as stale.
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY(QFile::exists(lockPath)); // left behind by the killed owner
    auto taken = createFileLock(lockPath);
    QVERIFY_VX(taken);
    QVERIFY(taken.value()->isLocked());
}

void TstFileUtilities::readTextFile()
{
    // UTF-8 bytes with a CRLF line end. readTextFile must decode them and fold the CRLF to LF.
    writeRaw(path("t.txt"),
             "Gr\xc3\xbc\xc3\x9f"
             "e\r\nzwei\n");
    QCOMPARE(nimbar::config_toolkit::readTextFile(path("t.txt")), QString::fromUtf8("Grüße\nzwei\n"));
    QCOMPARE(nimbar::config_toolkit::readTextFile(path("missing.txt")), QString());
    QCOMPARE(nimbar::config_toolkit::readTextFile(m_dir->path()), QString()); // a folder does not open

    // Written back as UTF-8 without byte-order mark; equal text after line-end folding is left alone.
    QCOMPARE(runWriter(Writer::Text, path("t.txt"),
                       "Gr\xc3\xbc\xc3\x9f"
                       "e\nzwei\n"),
             QStringLiteral("unchanged"));
    // A file that does not yet exist counts as changed.
    QCOMPARE(runWriter(Writer::Text, path("u.txt"),
                       "Gr\xc3\xbc\xc3\x9f"
                       "e\n"),
             QStringLiteral("written"));
    // The bytes come out exactly as given: no byte-order mark, and LF is kept.
    QCOMPARE(contentOf(path("u.txt")),
             QByteArray("Gr\xc3\xbc\xc3\x9f"
                        "e\n"));
}

void TstFileUtilities::unchangedIsUntouched_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("writeFileIfChanged") << Writer::Bytes << "unchanged";
    QTest::newRow("writeTextFileIfChanged") << Writer::Text << "unchanged";
    // saveFileWithDirectory has no "unchanged" result, so its row expects "saved" while the test
    // still demands an untouched stamp.
    QTest::newRow("saveFileWithDirectory") << Writer::Save << "saved";
}

void TstFileUtilities::unchangedIsUntouched()
{
    QFETCH(Writer, writer);
    QFETCH(QString, outcome);
    const QByteArray data("{\n  \"a\": 1\n}\n");
    writeRaw(path("same.json"), data);
    const FileStamp before = stampOf(path("same.json"));
    QCOMPARE(runWriter(writer, path("same.json"), data), outcome);
    QVERIFY(sameStamp(before, stampOf(path("same.json"))));
}

void TstFileUtilities::changedIsReplaced_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("writeFileIfChanged") << Writer::Bytes << "written";
    QTest::newRow("writeTextFileIfChanged") << Writer::Text << "written";
    QTest::newRow("saveFileWithDirectory") << Writer::Save << "saved";
}

void TstFileUtilities::changedIsReplaced()
{
    QFETCH(Writer, writer);
    QFETCH(QString, outcome);
    writeRaw(path("f.json"), "{\"a\": 1}");
    const FileStamp before = stampOf(path("f.json"));
    // 9 bytes repeated 1000 times gives 9000 bytes that differ from the old content.
    const QByteArray data = QByteArray("{\"a\": 2}\n").repeated(1000);
    QCOMPARE(runWriter(writer, path("f.json"), data), outcome);
    QCOMPARE(contentOf(path("f.json")), data);
    QVERIFY(before.inode != stampOf(path("f.json")).inode); // replaced by rename, not rewritten in place
    // Only the target remains: no temporary or backup file is left beside it.
    QCOMPARE(files(), QStringList {"f.json"});
}

void TstFileUtilities::failedWriteKeepsOldFile_data()
{
    // Reuses the writer rows. The outcome column is present but not fetched here.
    changedIsReplaced_data();
}

void TstFileUtilities::failedWriteKeepsOldFile()
{
    QFETCH(Writer, writer);
    const QString target = path("f.json");
    const QByteArray old("{\"keep\": true}");
    writeRaw(target, old);
    const FileStamp before = stampOf(target);

    QString outcome;
    {
        // Within this scope, writes beyond 4096 bytes fail with "File too large" (the expected
        // text shows this), and 64 KiB is far past that limit.
        FileSizeLimit limit(4096);
        outcome = runWriter(writer, target, QByteArray(64 * 1024, 'x'));
    }
    // The text writer reports a fixed message naming the path. The other two writers report the
    // path followed by the system's reason.
    const QString expected = writer == Writer::Text
        ? QStringLiteral("The file cannot be written to. It may be read-only or locked by another process. (%1)")
              .arg(target)
        : target + QStringLiteral(": File too large"); // the cause, not Qt's "Unknown error" of a short write
    QCOMPARE(outcome, expected);
    QCOMPARE(contentOf(target), old);
    QVERIFY(sameStamp(before, stampOf(target)));
    QCOMPARE(files(), QStringList {"f.json"}); // no temporary left
}

void TstFileUtilities::pathUnderRegularFile_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("relative"); // below the regular file "plain"
    QTest::addColumn<QString>("expected"); // "<path>" and "<dir>" stand for the target and its folder
    // Only this prefix is fixed. The device's reason after ": " varies, so the check uses
    // startsWith.
    QTest::newRow("writeFileIfChanged") << Writer::Bytes << "x.json"
                                        << "<path>: ";
    QTest::newRow("writeTextFileIfChanged")
        << Writer::Text << "x.json"
        << "The file cannot be written to. It may be read-only or locked by another process. (<path>)";
    // saveFileWithDirectory first tries to create the missing folder below "plain" and fails at
    // that step.
    QTest::newRow("saveFileWithDirectory") << Writer::Save << "sub/x.json"
                                           << "Failed to create directory: <dir>";
}

void TstFileUtilities::pathUnderRegularFile()
{
    QFETCH(Writer, writer);
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    writeRaw(path("plain"), "regular");
    const QString target = path("plain/") + relative;
    expected.replace("<path>", target).replace("<dir>", QFileInfo(target).absolutePath());
    const QString outcome = runWriter(writer, target, "data");
    QVERIFY2(outcome.startsWith(expected), qPrintable(outcome));
    QVERIFY(outcome.size() > expected.size() || !expected.endsWith(": ")); // the device's reason follows "%1: "
    // The regular file that blocks the path keeps its content.
    QCOMPARE(contentOf(path("plain")), QByteArray("regular"));
}

void TstFileUtilities::readOnlyKeepsOldFile_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<bool>("folderLocked"); // else the file itself is read-only
    QTest::addColumn<QString>("expected"); // "<path>" and "<dir>" stand for the target and its folder
    const QString cannotWrite
        = QStringLiteral("The file cannot be written to. It may be read-only or locked by another process. (<path>)");
    const QString folderLocked = QStringLiteral("<path>: The folder <dir> is not writable (Permission denied)");
    const QString fileLocked = QStringLiteral("<path>: Existing file <path> is not writable");
    // A writable file in a folder that is not: written in place, a failing
    // write would cut the user's file.
    QTest::newRow("writeFileIfChanged, read-only folder") << Writer::Bytes << true << folderLocked;
    // The text writer gives the same fixed message whatever the cause.
    QTest::newRow("writeTextFileIfChanged, read-only folder") << Writer::Text << true << cannotWrite;
    QTest::newRow("saveFileWithDirectory, read-only folder") << Writer::Save << true << folderLocked;
    QTest::newRow("writeFileIfChanged, read-only file") << Writer::Bytes << false << fileLocked;
    QTest::newRow("writeTextFileIfChanged, read-only file") << Writer::Text << false << cannotWrite;
    QTest::newRow("saveFileWithDirectory, read-only file") << Writer::Save << false << fileLocked;
}

void TstFileUtilities::readOnlyKeepsOldFile()
{
    // Permissions do not stop root.
    SENTREL_RUN_UNPRIVILEGED();
    QFETCH(Writer, writer);
    QFETCH(bool, folderLocked);
    QFETCH(QString, expected);
    const QString folder = path("locked");
    const QString target = folder + QStringLiteral("/policy.json");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old("{\"keep\": true}\n");
    writeRaw(target, old);
    const FileStamp before = stampOf(target);
    // The original permissions are saved so they can be restored right after the write.
    const QFileDevice::Permissions open = QFile::permissions(folderLocked ? folder : target);
    QVERIFY(
        QFile::setPermissions(folderLocked ? folder : target,
                              folderLocked ? QFileDevice::ReadOwner | QFileDevice::ExeOwner : QFileDevice::ReadOwner));
    const QString outcome = runWriter(writer, target, QByteArray(4096, 'x'));
    // Restored before any check. A failed QCOMPARE returns at once, and a folder left without
    // write permission would keep its file from being removed along with the temporary folder.
    QVERIFY(QFile::setPermissions(folderLocked ? folder : target, open));

    QCOMPARE(outcome, expected.replace("<path>", target).replace("<dir>", folder));
    QCOMPARE(contentOf(target), old);
    QVERIFY(sameStamp(before, stampOf(target)));
    // No temporary is left in the locked folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {"policy.json"});
}

void TstFileUtilities::fifoFailsWithoutWaiting_data()
{
    changedIsReplaced_data();
}

void TstFileUtilities::fifoFailsWithoutWaiting()
{
    // Opened for the comparison, a FIFO would wait for a writer for ever;
    // replaced, it would become a regular file.
    QFETCH(Writer, writer);
    const QString target = path("pipe.json");
    // Creates a named pipe, readable and writable by the owner only.
    QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    const QString outcome = runWriter(writer, target, "{}");
    // The two byte writers refuse the FIFO by name. The text writer gives its fixed message.
    QCOMPARE(outcome,
             writer == Writer::Text ? QStringLiteral("The file cannot be written to. It may be read-only or "
                                                     "locked by another process. (%1)")
                                          .arg(target)
                                    : target + QStringLiteral(": The path names no regular file"));
    QFileInfo info(target);
    // The path is still a FIFO: neither a regular file nor a folder.
    QVERIFY(info.exists() && !info.isFile() && !info.isDir());
}

namespace {
// Filled by collectMessages while it is installed. It is cleared before each use.
QStringList g_messages;
void collectMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only info messages are kept, each prefixed with its category name.
    if (type == QtInfoMsg)
        g_messages << QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category), text);
}
} // namespace

void TstFileUtilities::saveCreatesFoldersAndLogs()
{
    const QString target = path("a/b/c/policy.json");
    g_messages.clear();
    // The previous handler comes back right after the two saves, so later test output is not
    // swallowed.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    const VxError first = saveFileWithDirectory("{}", target);
    const VxError second = saveFileWithDirectory("{}", target);
    qInstallMessageHandler(previous);

    // Both are the shared success value: the first created the folders, the
    // second found the same bytes and left the file alone.
    for (const VxError& result : {first, second}) {
        QCOMPARE(result.code(), VxError::success().code());
        QCOMPARE(result.message(), VxError::success().message());
    }
    // Pins the text of the shared success value.
    QCOMPARE(VxError::success().message(), QStringLiteral("Success!"));
    QCOMPARE(contentOf(target), QByteArray("{}"));
    const QString logged = QStringLiteral("LOCAL: Successfully saved file %1.").arg(target);
    // Each call logs a success line, including the second call that left the file alone.
    QCOMPARE(g_messages, (QStringList {logged, logged}));
}

int main(int argc, char** argv)
{
    // Holder mode needs exactly the flag and a path. Any other arguments go to QTest.
    if (argc == 3 && qstrcmp(argv[1], kHoldLockMode) == 0)
        return holdLock(argc, argv);
    QCoreApplication app(argc, argv);
    TstFileUtilities test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileutilities.moc"
