// The files of the local content store without git: the mirror path of a
// URL, the watch list, the lock against a second process, and the worker's
// link-safe removals.

#include "assets/git/gitjobmgr.h"
#include "assets/localcontent/localcontentstorage.h"
#include "assets/localcontent/localcontentworker.h"
#include "assets/localcontent/watchlist.h"
#include "assets/localrepopath.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/unprivileged.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

const char* const kHoldLockMode = "--hold-lcslock";

// Helper mode: takes the store's lock in `root`, says so, and holds it until
// its standard input closes (at most two minutes).
int holdLock(const char* root)
{
    QLockFile lock(QDir(QFile::decodeName(root)).absoluteFilePath(QStringLiteral("lcslock")));
    if (!lock.tryLock(10000))
        return 2;
    std::puts("locked");
    std::fflush(stdout);
    pollfd input {STDIN_FILENO, POLLIN, 0};
    ::poll(&input, 1, 120000);
    return 0;
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry below `folder`, links not followed, as paths relative to it.
QStringList tree(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

} // namespace

class tst_LocalContentFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void localRepoPath_data();
    void localRepoPath();
    void watchList_data();
    void watchList();
    void watchListFifoIsRefusedAtOnce();
    void watchListIsReadOnceWhileUnchanged();
    void setWatchList_data();
    void setWatchList();
    void crashersReplay();
    void setWatchListKeepsTheOldFileWhenItCannotWrite();
    void safeRemove_data();
    void safeRemove();
    void removeTempDirs();
    void secondProcessHoldsTheLock();

private:
    std::unique_ptr<LocalContentStorage> store(const QString& root);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<GitJobMgr> m_git;
    QueryAPIErrorList m_errors;
};

void tst_LocalContentFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_errors.clear();
    if (!m_git)
        m_git = std::make_shared<GitJobMgr>(nullptr);
}

std::unique_ptr<LocalContentStorage> tst_LocalContentFiles::store(const QString& root)
{
    return std::make_unique<LocalContentStorage>(nullptr, &m_errors, Version(QStringLiteral("3.1")), QDir(root),
                                                 nullptr, m_git);
}

void tst_LocalContentFiles::localRepoPath_data()
{
    // The digests were worked out once by hand: the SHA-1 of the parent text
    // (the URL without its last segment and the slash before it, lower case),
    // e.g. printf %s 'git://127.0.0.1:9418' | sha1sum.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    const QString root = QStringLiteral("8041550d431e26528acd60d0f069b5a2dd64a2c4/");
    const QString group = QStringLiteral("462129ac42acd06868d5b822336490a91693408c/");
    QTest::newRow("repository directly below the host") << "git://127.0.0.1:9418/lib.git" << root + "lib.git";
    QTest::newRow("below the host, trailing slash") << "git://127.0.0.1:9418/lib.git/" << root + "lib.git";
    QTest::newRow("below the host, no suffix") << "git://127.0.0.1:9418/Lib" << root + "lib.git";
    QTest::newRow("https host without a path segment above")
        << "https://host.example/lib" << "2299551e9c11585e3f40884242f42a076c286b33/lib.git";
    QTest::newRow("below a folder") << "https://host.example/group/lib.git" << group + "lib.git";
    QTest::newRow("case, query and fragment do not count")
        << "https://Host.Example/Group/LIB?x=1#y" << group + "lib.git";
    QTest::newRow("suffix in capitals gets another") << "https://host.example/group/lib.GIT" << group + "lib.git.git";
    const QString alice = QStringLiteral("639312e066b6fc2cec835bd251110d9077f8250c/");
    QTest::newRow("user name counts") << "ssh://alice@host.example/group/lib.git" << alice + "lib.git";
    QTest::newRow("password does not count") << "ssh://alice:pa$word9@host.example/group/lib.git" << alice + "lib.git";
    QTest::newRow("file scheme has no mirror") << "file:///srv/group/lib.git" << "";
    QTest::newRow("no path has no mirror") << "https://host.example" << "";
    QTest::newRow("relative URL has no mirror") << "group/lib.git" << "";
}

void tst_LocalContentFiles::localRepoPath()
{
    QFETCH(QString, url);
    QTEST(tessaro::nbk::nbkqueryapi::localRepoPath(QUrl(url, QUrl::TolerantMode)), "path");
}

void tst_LocalContentFiles::watchList_data()
{
    // "<f>" stands for the file's path in the messages.
    QTest::addColumn<QByteArray>("content"); // "-" for no file
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("no file") << QByteArray("-") << QStringList() << QStringList();
    QTest::newRow("strings in order, others skipped")
        << QByteArray(R"({"other": 1, "watchlist": ["https://h/b.git", 3, null, "https://h/a.git", ["x"]]})")
        << QStringList {"https://h/b.git", "https://h/a.git"} << QStringList();
    QTest::newRow("array at the top") << QByteArray(R"(["https://h/a.git"])") << QStringList()
                                      << QStringList {"WARNING:<f>: '/watchlist': not found"};
    QTest::newRow("member missing") << QByteArray(R"({"list": []})") << QStringList()
                                    << QStringList {"WARNING:<f>: '/watchlist': not found"};
    QTest::newRow("member not an array") << QByteArray(R"({"watchlist": "https://h/a.git"})") << QStringList()
                                         << QStringList {"WARNING:<f>: '/watchlist': expected array"};
    QTest::newRow("not JSON") << QByteArray(R"({"watchlist": [)") << QStringList()
                              << QStringList {"ERROR:<f>: unterminated array"};
    // The parser would keep one of the two lists without a word.
    QTest::newRow("repeated member") << QByteArray(R"({"watchlist": ["https://h/a.git"], "watchlist": ["x"]})")
                                     << QStringList() << QStringList {"ERROR:<f>: duplicate member 'watchlist'"};
}

void tst_LocalContentFiles::watchList()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, list);
    QFETCH(QStringList, messages);
    const auto lcs = store(m_dir->path());
    if (content != "-")
        write(lcs->watchListPath(), content);
    QCOMPARE(lcs->watchList(), list);
    messages.replaceInStrings(QStringLiteral("<f>"), lcs->watchListPath());
    QCOMPARE(typedErrorTexts(m_errors), messages);
}

void tst_LocalContentFiles::watchListFifoIsRefusedAtOnce()
{
    const auto lcs = store(m_dir->path());
    QVERIFY(::mkfifo(QFile::encodeName(lcs->watchListPath()).constData(), 0600) == 0);
    // Opening a FIFO for reading waits for a writer that never comes.
    QVERIFY(sentreltest::returnsWithin(10000, [&] { lcs->watchList(); }));
    QCOMPARE(lcs->watchList(), QStringList());
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(typedErrorTexts(m_errors).first().startsWith(QStringLiteral("ERROR:") + lcs->watchListPath() + ": "));
    QVERIFY(sentreltest::returnsWithin(10000, [&] { lcs->setWatchList({QStringLiteral("https://h/a.git")}); }));
    QVERIFY(!lcs->setWatchList({QStringLiteral("https://h/a.git")}));
    QVERIFY(QFileInfo(lcs->watchListPath()).exists() && !QFileInfo(lcs->watchListPath()).isFile());
}

void tst_LocalContentFiles::watchListIsReadOnceWhileUnchanged()
{
    const auto lcs = store(m_dir->path());
    const QString path = lcs->watchListPath();
    write(path, R"({"watchlist": ["https://h/a.git"]})");
    QCOMPARE(lcs->watchList(), QStringList {"https://h/a.git"});
    // Other bytes with the old time: the cached list stands.
    const QDateTime time = QFileInfo(path).lastModified();
    write(path, R"({"watchlist": ["https://h/other.git"]})");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(lcs->watchList(), QStringList {"https://h/a.git"});
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time.addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(lcs->watchList(), QStringList {"https://h/other.git"});
    QVERIFY(m_errors.isEmpty());
}

void tst_LocalContentFiles::setWatchList_data()
{
    QTest::addColumn<QByteArray>("old"); // "-" for no file
    QTest::addColumn<QJsonObject>("written");
    QTest::addColumn<QStringList>("messages");

    const QStringList urls {"https://h/b.git", "https://h/a.git"};
    const QJsonArray list = QJsonArray::fromStringList(urls);
    QTest::newRow("no file") << QByteArray("-") << QJsonObject {{"watchlist", list}} << QStringList();
    QTest::newRow("other members stay") << QByteArray(R"({"keep": {"a": 1}, "watchlist": ["x"]})")
                                        << QJsonObject {{"keep", QJsonObject {{"a", 1}}}, {"watchlist", list}}
                                        << QStringList();
    QTest::newRow("invalid file is replaced") << QByteArray("{ not json") << QJsonObject {{"watchlist", list}}
                                              << QStringList {"WARNING:<f>: unterminated object"};
    QTest::newRow("array at the top is replaced")
        << QByteArray("[1]") << QJsonObject {{"watchlist", list}} << QStringList();
    // The parser takes a name only up to a U+0000: kept, it would repeat the list.
    QTest::newRow("member that is the list up to U+0000")
        << QByteArray(R"({"watchlist\u0000x": ["y"], "keep": 2})")
        << QJsonObject {{"keep", 2}, {"watchlist", list}} << QStringList();
    // Written unescaped, a leading U+FEFF would be lost when read back.
    QTest::newRow("text that starts with U+FEFF") << QByteArray(R"({"keep": "\ufeffx"})")
                                                  << QJsonObject {{"keep", QString(QChar(0xFEFF)) + 'x'}, {"watchlist", list}}
                                                  << QStringList();
}

void tst_LocalContentFiles::crashersReplay()
{
    // Inputs the fuzz target once failed on: what is written back over them
    // reads back as the list read from them.
    const QDir folder(QStringLiteral(SENTREL_TEST_DATA_DIR "/crashers"));
    const QStringList names = folder.entryList(QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QueryAPIErrorList errors;
        const QStringList urls = parseWatchList(bytes, name, &errors);
        QueryAPIErrorList again;
        QCOMPARE(parseWatchList(watchListFileBytes(bytes, true, urls, name, &errors), name, &again), urls);
        QVERIFY2(again.isEmpty(), qPrintable(name + QLatin1String(": ") + typedErrorTexts(again).join('\n')));
    }
}

void tst_LocalContentFiles::setWatchList()
{
    QFETCH(QByteArray, old);
    QFETCH(QJsonObject, written);
    QFETCH(QStringList, messages);
    const QString root = m_dir->filePath(QStringLiteral("made/on/demand"));
    const auto lcs = store(root);
    if (old != "-")
        write(lcs->watchListPath(), old);
    else
        QDir(root).removeRecursively();
    const QStringList urls {"https://h/b.git", "https://h/a.git"};

    QVERIFY(lcs->setWatchList(urls));
    QCOMPARE(QJsonDocument::fromJson(read(lcs->watchListPath())).object(), written);
    messages.replaceInStrings(QStringLiteral("<f>"), lcs->watchListPath());
    QCOMPARE(typedErrorTexts(m_errors), messages);
    // Served from the cache, and read back the same by a new store.
    QCOMPARE(lcs->watchList(), urls);
    QCOMPARE(store(root)->watchList(), urls);
}

void tst_LocalContentFiles::setWatchListKeepsTheOldFileWhenItCannotWrite()
{
    SENTREL_RUN_UNPRIVILEGED();
    // The file is writable, its folder is not: writing in place would be
    // possible, but a failure half-way would leave a cut-off file.
    const auto lcs = store(m_dir->path());
    const QByteArray old = R"({"watchlist": ["https://h/a.git"]})";
    write(lcs->watchListPath(), old);
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool written = lcs->setWatchList({QStringLiteral("https://h/b.git")});
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
    QCOMPARE(read(lcs->watchListPath()), old);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(typedErrorTexts(m_errors).first().contains(lcs->watchListPath()),
             qPrintable(typedErrorTexts(m_errors).first()));
    QCOMPARE(lcs->watchList(), QStringList {"https://h/a.git"});
}

void tst_LocalContentFiles::safeRemove_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("removed");

    QTest::newRow("missing path") << "missing" << true;
    QTest::newRow("file") << "file" << true;
    QTest::newRow("folder tree") << "tree" << true;
    QTest::newRow("link to a folder outside") << "link" << true;
    QTest::newRow("tree holding a link to outside") << "tree with link" << true;
}

void tst_LocalContentFiles::safeRemove()
{
    QFETCH(QString, setup);
    QFETCH(bool, removed);
    const QString root = m_dir->filePath(QStringLiteral("lcs"));
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    write(outside + QStringLiteral("/keep.txt"), "keep");
    const QString parent = root + QStringLiteral("/git/0123");
    const QString path = parent + QStringLiteral("/lib.git");
    QDir().mkpath(parent);
    if (setup == QLatin1String("file"))
        write(path, "x");
    if (setup.startsWith(QLatin1String("tree"))) {
        write(path + QStringLiteral("/objects/a/b"), "x");
        write(path + QStringLiteral("/.hidden"), "x");
        if (setup == QLatin1String("tree with link"))
            QVERIFY(QFile::link(outside, path + QStringLiteral("/objects/out")));
    }
    if (setup == QLatin1String("link"))
        QVERIFY(QFile::link(outside, path));

    LocalContentWorker worker((QDir(root)));
    QCOMPARE(worker.safeRemove(path), removed);
    QVERIFY(worker.errors().isEmpty());
    QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
    // Nothing else changed: no leftover beside it, the outside folder whole.
    QCOMPARE(tree(parent), QStringList());
    QCOMPARE(tree(outside), QStringList {"keep.txt"});
}

void tst_LocalContentFiles::removeTempDirs()
{
    const QString git = m_dir->filePath(QStringLiteral("lcs/git"));
    const QString outside = m_dir->filePath(QStringLiteral("outside.tmp"));
    write(outside + QStringLiteral("/keep.txt"), "keep");
    for (const QString& file : QStringList {"AbC123.tmp/x", "0123/lib.git.tmp/objects/x", "0123/QWERTY.TMP/x",
                                            "0123/lib.git/HEAD", "0123/lib.git/deeper.tmp/x", "plain/file.tmp"})
        write(git + QLatin1Char('/') + file, "x");
    QVERIFY(QFile::link(outside, git + QStringLiteral("/0123/link.tmp")));

    LocalContentWorker worker(QDir(m_dir->filePath(QStringLiteral("lcs"))));
    const QStringList before = tree(git);
    QVERIFY(worker.removeTempDirs(QDir(git), 0));
    QCOMPARE(tree(git), before);
    // Two levels: the leftovers of clones and removals; a third level, a
    // file and a link are not touched.
    QVERIFY(worker.removeTempDirs(QDir(git), 2));
    QCOMPARE(tree(git),
             (QStringList {"0123", "0123/lib.git", "0123/lib.git/HEAD", "0123/lib.git/deeper.tmp",
                           "0123/lib.git/deeper.tmp/x", "0123/link.tmp", "plain", "plain/file.tmp"}));
    QCOMPARE(tree(outside), QStringList {"keep.txt"});
    QVERIFY(worker.errors().isEmpty());
}

void tst_LocalContentFiles::secondProcessHoldsTheLock()
{
    const QString root = m_dir->path();
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHoldLockMode), root});
    QVERIFY(holder.waitForStarted(30000));
    QVERIFY(holder.waitForReadyRead(60000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    const auto lcs = store(root);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!lcs->lock());
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited >= 2500 && waited < 30000, qPrintable(QString::number(waited)));
    QCOMPARE(typedErrorTexts(m_errors),
             QStringList {QStringLiteral("ERROR:Unable to obtain the Local Content Storage lock. The lock file is "
                                         "'%1/lcslock'. The PID is %2.")
                              .arg(root)
                              .arg(holder.processId())});

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(lcs->lock());
    lcs->unlock();
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], kHoldLockMode) == 0)
        return holdLock(argv[2]);
    QCoreApplication app(argc, argv);
    tst_LocalContentFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localcontentfiles.moc"
