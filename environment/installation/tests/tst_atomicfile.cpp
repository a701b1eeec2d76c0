/*
 * Tests writeFileAtomically. A replacement must appear whole or not at all: it is renamed into
 * place, keeps the old file's permission bits and leaves no temporary file beside the target. On
 * each listed failure the old entry must stay untouched and a fixed reason must be given. Symbolic
 * links on the way stay links, and the file they end at is replaced in its own folder. The binary
 * is also its own helper process: main checks for the write-loop mode before the Qt application is
 * built, so a test can kill a writer partway through and then check that the file holds one whole
 * content.
 */
#include "environment/installation/atomicfile.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/rawnames.h"
#include "testsupport/environment/unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// First argument of the helper process; main compares argv[1] with it.
const char* const kWriteLoopMode = "--write-loop";

// Two contents of different sizes, so that a file cut off or mixed from both
// can be told from either.
QByteArray firstContent()
{
    // Large enough that each write takes some milliseconds, which gives the random kill in
    // killedWriterLeavesWholeContent a window to land during a write.
    return QByteArray(3 * 1024 * 1024, 'a');
}

QByteArray secondContent()
{
    return QByteArray(5 * 1024 * 1024, 'b');
}

// Helper mode: replaces the file with the two contents in turn until killed,
// telling after the first write.
int writeLoop(const char* path)
{
    // The path arrives in argv as bytes; decodeName turns them back into the text the parent
    // passed.
    const QString target = QFile::decodeName(path);
    const QByteArray contents[] = {firstContent(), secondContent()};
    // i alternates 0, 1, 0, 1, so the target is replaced by each content in turn; the loop ends
    // only when the process is killed or a write fails, which prints the reason and returns 2.
    for (int i = 0;; i = 1 - i) {
        QString reason;
        if (!writeFileAtomically(target, contents[i], &reason)) {
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            return 2;
        }
        // Printed after every write of the first content; the parent waits only for the first
        // line, so a whole file exists before it kills the child.
        if (i == 0) {
            std::puts("written");
            // Without the flush, stdout to a pipe is block-buffered and the parent's
            // waitForReadyRead would time out.
            std::fflush(stdout);
        }
    }
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // An unreadable file yields a marker text that equals no expected content, so a comparison
    // fails instead of matching an empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

ino_t inodeOf(const QString& path)
{
    struct stat st = {};
    // lstat takes a symbolic link's own inode, not its target's; 0 when the entry is missing.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class tst_AtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replacesWholeFile();
    void failureKeepsOldFile_data();
    void failureKeepsOldFile();
    void symbolicLinkStaysLink();
    void killedWriterLeavesWholeContent();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_AtomicFile::init()
{
    // A fresh temporary folder for each test function and row, so cases never see each other's
    // files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_AtomicFile::cleanup()
{
    // A folder made read-only by a case would keep its removal from working.
    QFile::setPermissions(path(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Destroying the QTemporaryDir removes the folder with all its contents.
    m_dir.reset();
}

void tst_AtomicFile::replacesWholeFile()
{
    const QString target = path(QStringLiteral("f.json"));
    QString reason;
    QVERIFY2(writeFileAtomically(target, "first", &reason), qPrintable(reason));
    QCOMPARE(contentOf(target), QByteArray("first"));

    // The mode 0640 set on the old file must carry over to the replacement, as checked after the
    // write.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const ino_t before = inodeOf(target);
    // Written with the Text mode given; the 5 MiB of 'b' hold no line ends, so the bytes must
    // still read back exactly.
    QVERIFY2(writeFileAtomically(target, secondContent(), &reason, QIODevice::Text), qPrintable(reason));
    QCOMPARE(contentOf(target), secondContent());
    QVERIFY(inodeOf(target) != before); // renamed into place, not rewritten
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
    // The folder holds only the target afterwards, so no temporary or backup name was left.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {QStringLiteral("f.json")});
}

void tst_AtomicFile::failureKeepsOldFile_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason"); // "<dir>" stands for the target's folder, "<path>" for the target
    // The test runs this row's write under FileSizeLimit(4096), and the expected reason is the
    // system's error text.
    QTest::newRow("disk full") << "full"
                               << "File too large";
    // A writable file in a folder that is not: written in place, a failing
    // write would destroy the old content.
    QTest::newRow("read-only folder") << "read-only folder"
                                      << "The folder <dir> is not writable (Permission denied)";
    QTest::newRow("read-only file") << "read-only file"
                                    << "Existing file <path> is not writable";
    QTest::newRow("target is a folder") << "folder"
                                        << "The path names a folder, not a file";
    QTest::newRow("target is a FIFO") << "fifo"
                                      << "The path names no regular file";
    // f.json and g.json are created as links to each other, so resolving the path never ends at a
    // file.
    QTest::newRow("link loop") << "loop"
                               << "Too many levels of symbolic links";
    // As Qt reads the link, it names "raw\uFFFD.json", a file of its own.
    QTest::newRow("link whose text does not read")
        << "raw link"
        << "The symbolic link <path> names a file whose name cannot be read in the file name encoding: raw\\xff.json";
}

void tst_AtomicFile::failureKeepsOldFile()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    // Both read-only rows depend on permission checks that a privileged user does not get, so only
    // these rows go through the macro.
    if (setup.startsWith(QLatin1String("read-only")))
        SENTREL_RUN_UNPRIVILEGED();

    // Every row works inside "locked", which cleanup gives full owner permissions again.
    const QString folder = path(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    QString target = folder + QStringLiteral("/f.json");
    const QByteArray old("{\"keep\": true}\n");
    if (setup == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inner")));
    } else if (setup == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else if (setup == QLatin1String("raw link")) {
        // The real file's name holds a byte that does not decode, and the link's text is those raw
        // bytes.
        QVERIFY(writeRawFile(rawPath(folder, "raw\377.json"), old));
        QVERIFY(makeRawLink("raw\377.json", QFile::encodeName(target)));
    } else if (setup == QLatin1String("loop")) {
        QCOMPARE(::symlink("g.json", QFile::encodeName(target).constData()), 0);
        QCOMPARE(::symlink("f.json", QFile::encodeName(folder + QStringLiteral("/g.json")).constData()), 0);
    } else {
        writeRaw(target, old);
    }
    if (setup == QLatin1String("read-only file"))
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
    // Taken before the write, with System so that FIFOs and broken links are listed too; compared
    // afterwards to show that no temporary file stayed.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    const ino_t inode = inodeOf(target);

    QString cause;
    bool written = false;
    if (setup == QLatin1String("full")) {
        // The limit object lives until the end of this branch, so only this one write runs under
        // it.
        FileSizeLimit limit(4096);
        written = writeFileAtomically(target, QByteArray(64 * 1024, 'x'), &cause);
    } else if (setup == QLatin1String("read-only folder")) {
        // The folder is made read and execute only for the write, then given write back so that
        // the checks below and cleanup can work.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        written = writeFileAtomically(target, QByteArray(64 * 1024, 'x'), &cause);
        QVERIFY(
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    } else {
        written = writeFileAtomically(target, QByteArray(64 * 1024, 'x'), &cause);
    }

    QVERIFY(!written);
    // Placeholders are filled in before comparing; in the read-only-folder row, for example,
    // "<dir>" becomes the full path of "locked".
    QCOMPARE(cause, reason.replace(QLatin1String("<dir>"), folder).replace(QLatin1String("<path>"), target));
    // The same inode shows that no rename replaced the entry at the path.
    QCOMPARE(inodeOf(target), inode);
    // Each setup checks its old entry in its own way; a FIFO is not opened, since opening it would
    // wait for a writer.
    if (setup == QLatin1String("folder"))
        QVERIFY(QFileInfo(target + QStringLiteral("/inner")).isDir());
    else if (setup == QLatin1String("loop"))
        QVERIFY(QFileInfo(target).isSymLink());
    else if (setup == QLatin1String("raw link"))
        QVERIFY(QFileInfo(target).isSymLink() && readRawFile(rawPath(folder, "raw\377.json")) == old);
    else if (setup != QLatin1String("fifo"))
        QCOMPARE(contentOf(target), old);
    // No temporary file is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), entries);
}

void tst_AtomicFile::symbolicLinkStaysLink()
{
    // Through a chain of two relative links into another folder: the links
    // stay as they are and the file at the end is replaced, in its folder.
    QVERIFY(QDir().mkpath(path(QStringLiteral("real"))));
    const QString file = path(QStringLiteral("real/policy.json"));
    writeRaw(file, "old");
    const QString first = path(QStringLiteral("link.json"));
    const QString second = path(QStringLiteral("hop.json"));
    // The link texts are relative: hop.json names real/policy.json and link.json names hop.json,
    // so the write must resolve both to reach real/.
    QCOMPARE(::symlink("real/policy.json", QFile::encodeName(second).constData()), 0);
    QCOMPARE(::symlink("hop.json", QFile::encodeName(first).constData()), 0);

    QString reason;
    QVERIFY2(writeFileAtomically(first, "new", &reason), qPrintable(reason));
    QCOMPARE(contentOf(file), QByteArray("new"));
    QVERIFY(QFileInfo(first).isSymLink());
    // symLinkTarget gives an absolute path, so this shows that the first link still names
    // hop.json.
    QCOMPARE(QFile::symLinkTarget(first), second);
    QVERIFY(QFileInfo(second).isSymLink());
    // No temporary file is left in real/ either.
    QCOMPARE(QDir(path(QStringLiteral("real"))).entryList(QDir::Files), QStringList {QStringLiteral("policy.json")});
}

void tst_AtomicFile::killedWriterLeavesWholeContent()
{
    const QString target = path(QStringLiteral("big.bin"));
    const QByteArray first = firstContent();
    const QByteArray second = secondContent();
    // Twenty rounds, each with a kill at a random moment, so the kill lands at different stages of
    // a write.
    for (int round = 0; round < 20; ++round) {
        QProcess child;
        // The test binary itself is the writer, started in the mode that main hands to writeLoop.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWriteLoopMode), target});
        QVERIFY(child.waitForStarted(30000));
        // Waits for the "written" line, so at least one whole first content exists before the
        // kill; on a timeout the child's stderr is shown.
        QVERIFY2(child.waitForReadyRead(30000), child.readAllStandardError().constData());
        // Somewhere within the next writes (each takes a few milliseconds).
        QThread::msleep(QRandomGenerator::global()->bounded(40));
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        // kill ends the child with SIGKILL, which reads as a crash; a normal exit would mean the
        // loop stopped on a failed write and returned 2.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray now = contentOf(target);
        // Any other content, such as a size between 3 MiB and 5 MiB, means a partial file was
        // visible; the message gives the round and the size.
        QVERIFY2(now == first || now == second,
                 qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
    }
}

int main(int argc, char** argv)
{
    // Checked before QCoreApplication and QTest see the arguments, so the helper mode never runs
    // the tests.
    if (argc == 3 && qstrcmp(argv[1], kWriteLoopMode) == 0)
        return writeLoop(argv[2]);
    QCoreApplication app(argc, argv);
    tst_AtomicFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_atomicfile.moc"
