/*
 * Tests temporary BSP storage and its helpers. Folders are made directly in the system temp folder
 * under a fixed name pattern. They are removed one at a time, or all together when the storage is
 * destroyed. TemporaryBspGuard removes one folder when it leaves scope unless released. A folder
 * replaced by a symlink must lose only the link, never what it points to. The tests also check
 * findTargetDirectory's rule of exactly one visible TARGET_ subfolder, and loadBspInstance on the
 * fixtures and on an empty folder.
 */
#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/bspinstance.h"
#include "shared_widgets/boards/targetdirectory.h"
#include "shared_widgets/boards/temporarybspguard.h"
#include "shared_widgets/boards/temporarystoragebsps.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;
using namespace tessaro::nbk::shared_toolkit;

namespace {

// Fixture setup stops the whole run with qFatal, so no check runs against a missing folder.
void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        qFatal("cannot make %s", qPrintable(path));
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A short write counts as a failure, just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

class TstTemporaryBspStorage : public QObject
{
    Q_OBJECT
private slots:
    void foldersGoWithTheStorage();
    void noTemporaryFolder();
    void guard();
    void folderReplacedByALink_data();
    void folderReplacedByALink();
    void findTarget_data();
    void findTarget();
    void loadBsp();
};

void TstTemporaryBspStorage::foldersGoWithTheStorage()
{
    QString first;
    QString second;
    {
        TemporaryStorageBSPs storage;
        first = storage.createTemporaryDirectory();
        second = storage.createTemporaryDirectory();
        QVERIFY(!first.isEmpty() && first != second);
        // The prefix "BSPfromMPN-" followed by exactly six word characters.
        const QRegularExpression name(QStringLiteral("^BSPfromMPN-\\w{6}$"));
        for (const QString& path : {first, second}) {
            QVERIFY(QFileInfo(path).isDir());
            // Each folder sits directly in QDir::tempPath, compared as absolute paths.
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
            QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
        }
        // The file makes the folder non-empty, so the final check shows destruction also removes
        // folders with content.
        writeFile(first + QStringLiteral("/content.txt"), "kept until the storage goes");
        storage.setBspTool(QFileInfo(QStringLiteral("/opt/tools/tarvix")));
        QCOMPARE(storage.bspToolPath(), QStringLiteral("/opt/tools/tarvix"));

        QVERIFY(storage.removeTemporaryDirectory(second));
        QVERIFY(!QFileInfo::exists(second));
        // Removing the same path a second time answers false.
        QVERIFY(!storage.removeTemporaryDirectory(second));
        // A path the storage did not create is refused and left in place.
        QVERIFY(!storage.removeTemporaryDirectory(QDir::tempPath()));
        QVERIFY(QFileInfo::exists(first));
    }
    // The storage's destruction removed the remaining folder, file and all.
    QVERIFY(!QFileInfo::exists(first));
}

void TstTemporaryBspStorage::noTemporaryFolder()
{
    // A TMPDIR that does not exist gives no folder, not one at the root.
    const QByteArray temp = qgetenv("TMPDIR");
    // On Unix, QDir::tempPath reads TMPDIR; this one names a folder that does not exist.
    qputenv("TMPDIR", "/nonexistent-sentrel-tmp/deeper");
    TemporaryStorageBSPs storage;
    const QString path = storage.createTemporaryDirectory();
    // Restored before the comparison, because a failing QCOMPARE returns and would leave TMPDIR
    // changed for later tests.
    qputenv("TMPDIR", temp);
    QCOMPARE(path, QString());
}

void TstTemporaryBspStorage::guard()
{
    TemporaryStorageBSPs storage;
    const QString removed = storage.createTemporaryDirectory();
    const QString kept = storage.createTemporaryDirectory();
    {
        // The guard goes out of scope straight away, which removes its folder.
        TemporaryBspGuard guard(&storage, removed);
    }
    QVERIFY(!QFileInfo::exists(removed));
    {
        TemporaryBspGuard guard(&storage, kept);
        guard.release();
        // release() empties the guard's path, so its destructor has nothing left to remove.
        QVERIFY(guard.path().isEmpty());
    }
    QVERIFY(QFileInfo::exists(kept));
    {
        // A path already removed: the storage answers false, nothing else happens.
        TemporaryBspGuard guard;
        guard.reset(&storage, removed);
        QCOMPARE(guard.path(), removed);
    }
    QVERIFY(QFileInfo::exists(kept));
    {
        // Neither a null storage nor an empty path removes anything.
        TemporaryBspGuard nothing(nullptr, kept);
        TemporaryBspGuard empty(&storage, QString());
    }
    QVERIFY(QFileInfo::exists(kept));
}

void TstTemporaryBspStorage::folderReplacedByALink_data()
{
    // Selects how the linked folder is ended: direct removal, a guard, or destroying the storage.
    QTest::addColumn<QString>("end"); // "removed", "guard" or "storage destroyed"
    QTest::newRow("removed") << "removed";
    QTest::newRow("guard") << "guard";
    QTest::newRow("storage destroyed") << "storage destroyed";
}

void TstTemporaryBspStorage::folderReplacedByALink()
{
    QFETCH(QString, end);
    // A tool replaced its folder with a link to another folder, which holds a BSP.
    QTemporaryDir other;
    makeFolder(other.filePath(QStringLiteral("TARGET_X")));
    writeFile(other.filePath(QStringLiteral("TARGET_X/props.json")), "{}");
    writeFile(other.filePath(QStringLiteral("keep.txt")), "not the storage's");
    auto storage = std::make_unique<TemporaryStorageBSPs>();
    const QString path = storage->createTemporaryDirectory();
    // The storage's own folder is swapped for a link with the same path, pointing at a folder the
    // storage does not own.
    QVERIFY(QDir().rmdir(path));
    QVERIFY(QFile::link(other.path(), path));

    // No BSP is found through it, and none of what it names is deleted.
    QCOMPARE(findTargetDirectory(path), QString());
    if (end == QLatin1String("removed")) {
        QVERIFY(storage->removeTemporaryDirectory(path));
    } else if (end == QLatin1String("guard")) {
        TemporaryBspGuard guard(storage.get(), path);
    } else {
        storage.reset();
    }
    // exists() follows links, so a dangling link would pass it; isSymLink() catches a link left
    // behind.
    QVERIFY(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path));
    QVERIFY(QFileInfo(other.filePath(QStringLiteral("keep.txt"))).isFile());
    QVERIFY(QFileInfo(other.filePath(QStringLiteral("TARGET_X/props.json"))).isFile());
}

void TstTemporaryBspStorage::findTarget_data()
{
    // A "link:" entry makes a symlink with the rest of the name, pointing at the empty folder
    // outside.
    QTest::addColumn<QStringList>("folders"); // "link:" makes a link to a folder outside
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");
    QTest::newRow("one TARGET_ folder") << QStringList {"TARGET_X"} << QStringList() << "TARGET_X";
    // TARGET_Y is a file here, so TARGET_X remains the only candidate.
    QTest::newRow("files do not count") << QStringList {"TARGET_X"} << QStringList {"log.txt", "TARGET_Y"}
                                        << "TARGET_X";
    QTest::newRow("hidden folders do not count") << QStringList {"TARGET_X", ".cache"} << QStringList() << "TARGET_X";
    QTest::newRow("two folders") << QStringList {"TARGET_X", "TARGET_Y"} << QStringList() << "";
    QTest::newRow("another folder") << QStringList {"TARGET_X", "extra"} << QStringList() << "";
    QTest::newRow("no prefix") << QStringList {"X"} << QStringList() << "";
    QTest::newRow("lower-case prefix") << QStringList {"target_x"} << QStringList() << "";
    QTest::newRow("link to a folder outside") << QStringList {"link:TARGET_X"} << QStringList() << "";
    // Only a file named TARGET_X, and no folder, gives no result.
    QTest::newRow("nothing") << QStringList() << QStringList {"TARGET_X"} << "";
}

void TstTemporaryBspStorage::findTarget()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    QTemporaryDir outside;
    QTemporaryDir dir;
    for (const QString& folder : folders) {
        if (folder.startsWith(QStringLiteral("link:")))
            QVERIFY(QFile::link(outside.path(), dir.filePath(folder.mid(5))));
        else
            makeFolder(dir.filePath(folder));
    }
    for (const QString& file : files)
        writeFile(dir.filePath(file), "x");
    // The expected result is the test folder's path joined with '/' and the found name, or an
    // empty string.
    QCOMPARE(findTargetDirectory(dir.path()), found.isEmpty() ? QString() : dir.path() + QLatin1Char('/') + found);
}

void TstTemporaryBspStorage::loadBsp()
{
    QueryAPIErrorList errors;
    // The macro and the suffix join into a single string literal.
    const auto kit = loadBspInstance(errors, QDir(QStringLiteral(SENTREL_BSP_FIXTURES "/TARGET_MY_KIT")));
    QVERIFY(kit);
    QCOMPARE(kit->format(), 1);
    QCOMPARE(kit->name(), QStringLiteral("MY_KIT"));
    const auto app = loadBspInstance(errors, QDir(QStringLiteral(SENTREL_BSP_FIXTURES "/TARGET_APP1")));
    QVERIFY(app);
    // The application fixture reads as format 0, the kit as format 1.
    QCOMPARE(app->format(), 0);
    // Neither successful load added anything to the list.
    QVERIFY(errors.isEmpty());

    QTemporaryDir dir;
    // A folder without the BSP's files gives a null result and exactly one error of severity error
    // that names props.json.
    QVERIFY(!loadBspInstance(errors, QDir(dir.path())));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().type(), int(QueryAPIError::SeverityError));
    QVERIFY(QString::fromUtf8(errors.first().what()).contains(QStringLiteral("props.json")));
}

// No widgets are made, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstTemporaryBspStorage)
#include "tst_temporarybspstorage.moc"
