// The BSP's dependency reference files: latest-locked writing that stops at
// the first error, and the finishing of a fresh BSP clone (".git" removed,
// makefile renamed, references written only inside the BSP).

#include "bspfixture.h"

#include "assets/assetrequest.h"
#include "assets/latestlockmgr.h"
#include "manifests/bspinstance.h"
#include "projects/bspreferencefiles.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filebytes.h"

#include <QtTest>

using namespace bsptest;

namespace {

// Builds a dependency request for library `name`, whose URL and asset path both embed the name,
// and whose path also embeds `commit`, so each library and commit pair gets a distinct request.
std::shared_ptr<const AssetRequest> libRequest(const QString& name, const QString& commit)
{
    return std::make_shared<const AssetRequest>(QUrl(QStringLiteral("https://git.example.invalid/x/%1.git").arg(name)),
                                                commit, QStringLiteral("$$ASSET_REPO$$/%1/%2").arg(name, commit),
                                                false);
}

// Reads a written reference file back and returns its commit, or "<unreadable>" when reading
// fails, so a QCOMPARE shows a readable mismatch instead of dereferencing a null request.
QString commitIn(const QString& file)
{
    QueryAPIErrorList errors;
    const auto request = AssetRequest::readReferenceFile(file, false, &errors);
    return request ? request->commit() : QStringLiteral("<unreadable>");
}

// Every file below `folder` (links as links) with its bytes.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // System lists broken links as well, and Hidden lists dot entries such as ".git"; without
    // FollowSymlinks the iterator does not descend through linked folders, so a link into
    // "outside" is not walked.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are paths relative to `folder`, so two snapshots of the same folder taken at
        // different times compare equal when nothing changed.
        files.insert(QDir(folder).relativeFilePath(path), readFileBytes(path));
    }
    return files;
}

// "path->target" makes a link (the target relative to the link's folder),
// anything else a file holding its own name.
void makeFiles(const QString& folder, const QStringList& entries)
{
    for (const QString& entry : entries) {
        // section(..., 0, 0) yields the text before "->", or the whole entry when it has none, so
        // "deps/a->../b" creates "deps/a" and "kept.ref" creates "kept.ref".
        const QString path = folder + QLatin1Char('/') + entry.section(QStringLiteral("->"), 0, 0);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // The target is passed as written, so it resolves against the link's own folder:
        // "deps->../outside" made in the BSP points at the "outside" folder beside the BSP.
        if (entry.contains(QStringLiteral("->")))
            QVERIFY(QFile::link(entry.section(QStringLiteral("->"), 1), path));
        else
            writeBytes(path, entry.toUtf8());
    }
}

} // namespace

class tst_BspReferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void writerStopsAtTheFirstError();
    void finalizeClone_data();
    void finalizeClone();
    void replaceDependencies_data();
    void replaceDependencies();

private:
    // Created once for the whole test case and shared by every test function; it supplies the `db`
    // and `env` used below.
    std::unique_ptr<BspInstallation> m_installation;
    // Replaced before each test function and data row, and the previous temporary folder is
    // destroyed with it, so no row sees another row's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Canonical, so paths built from it match the paths that error texts and relative-path
    // computations produce even when the temporary location itself lies behind a link.
    QString m_root;
};

void tst_BspReferences::initTestCase()
{
    m_installation = std::make_unique<BspInstallation>();
}

void tst_BspReferences::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = QDir(m_dir->path()).canonicalPath();
}

void tst_BspReferences::writerStopsAtTheFirstError()
{
    // The folder does not exist before this line and is shared by both halves of the test, so
    // files written in the first half are still there in the second.
    const QDir folder(m_root + QStringLiteral("/deps"));
    QueryAPIErrorList errors;
    // A pin that the manifests no longer list warns and goes on.
    writeBytes(folder.filePath(QStringLiteral("locking_commit.log")), "lib-a release-v1.9.0\n");
    // The manager reads the pins in "locking_commit.log" from the same folder; the pin for lib-a
    // names a commit the manifests do not list.
    const auto lockMgr = LatestLockMgr::create(folder, m_installation->db, &errors);
    QVERIFY(lockMgr->read());
    // Each reference file keeps the requested commit, such as "latest-v1.X", and not the pinned
    // "release-v1.9.0".
    QVERIFY(writeAssetReferenceFiles({libRequest("lib-a", "latest-v1.X"), libRequest("lib-b", "main")}, folder, lockMgr,
                                     m_installation->db, &errors));
    QCOMPARE(errors.errorCount(), 0);
    // The stale pin is reported as one entry that is only a warning, so the write still succeeds.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().type(), int(QueryAPIError::SeverityWarning));
    QCOMPARE(commitIn(folder.filePath("lib-a.nbkx")), QStringLiteral("latest-v1.X"));
    QCOMPARE(commitIn(folder.filePath("lib-b.nbkx")), QStringLiteral("main"));

    // A folder where the second file belongs: the third is not written.
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("lib-c.nbkx"))));
    errors.clear();
    // With no lock manager, the three requests are written in order: lib-b succeeds, lib-c fails,
    // and lib-d is never attempted.
    QVERIFY(!writeAssetReferenceFiles(
        {libRequest("lib-b", "dev"), libRequest("lib-c", "main"), libRequest("lib-d", "main")}, folder, nullptr,
        m_installation->db, &errors));
    QCOMPARE(errors.errorCount(), 1);
    // The file written before the failure stays written, with its new commit "dev" replacing
    // "main".
    QCOMPARE(commitIn(folder.filePath("lib-b.nbkx")), QStringLiteral("dev"));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("lib-d.nbkx"))));
    // An empty request list has nothing to write and reports success.
    QVERIFY(writeAssetReferenceFiles({}, folder, nullptr, m_installation->db, &errors));
}

void tst_BspReferences::finalizeClone_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("files"); // created below the folder; "dir/" makes a folder, "x->y" a link
    QTest::addColumn<QByteArray>("props");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("error"); // %1 the BSP folder
    QTest::addColumn<QStringList>("after"); // files below the folder afterwards, sorted

    // Props without a "deps_dir" entry leave the reference folder at its default "deps".
    const QByteArray plain = "{}";
    // With no new name given, the makefile takes its name from the BSP folder: "TARGET_APP_KIT"
    // turns "KIT.mk" into "APP_KIT.mk", while "bsp.mk" stays.
    QTest::newRow("git removed, makefile renamed")
        << "TARGET_APP_KIT" << QStringList {".git/objects/ab/cdef", ".git/HEAD", "KIT.mk", "bsp.mk"} << plain << ""
        << true << QString() << QStringList {"APP_KIT.mk", "bsp.mk", "deps/lib-a.nbkx", "props.json"};
    QTest::newRow("kept under its own name")
        << "TARGET_KIT" << QStringList {".git/HEAD", "KIT.mk"} << plain << "" << true << QString()
        << QStringList {"KIT.mk", "deps/lib-a.nbkx", "props.json"};
    QTest::newRow("a given name") << "TARGET_KIT" << QStringList {"KIT.mk"} << plain << "OTHER" << true << QString()
                                  << QStringList {"OTHER.mk", "deps/lib-a.nbkx", "props.json"};
    QTest::newRow("no makefile, other deps folder")
        << "TARGET_KIT" << QStringList() << QByteArray(R"({"opt":{"props":{"deps_dir":"libs/deps"}}})") << "" << true
        << QString() << QStringList {"libs/deps/lib-a.nbkx", "props.json"};
    // The rename target already exists, so finishing stops there: both makefiles stay, and no
    // reference file is written.
    QTest::newRow("new makefile exists") << "TARGET_APP_KIT" << QStringList {"KIT.mk", "APP_KIT.mk"} << plain << ""
                                         << false << "cannot rename BSP makefile from '%1/KIT.mk' to '%1/APP_KIT.mk'"
                                         << QStringList {"APP_KIT.mk", "KIT.mk", "props.json"};
    QTest::newRow("a file as deps folder")
        << "TARGET_KIT" << QStringList {"deps"} << plain << "" << false << "The BSP did not contain a 'deps' directory."
        << QStringList {"deps", "props.json"};
    // A deps_dir that climbs above the BSP is rejected as malformed before any folder or file is
    // made.
    QTest::newRow("deps_dir climbing out")
        << "TARGET_KIT" << QStringList() << QByteArray(R"({"opt":{"props":{"deps_dir":"../x"}}})") << "" << false
        << "File %1/props.json did not have a properly-formatted deps_dir section." << QStringList {"props.json"};
    QTest::newRow("deps a link to outside")
        << "TARGET_KIT" << QStringList {"deps->../outside"} << plain << "" << false
        << "The BSP did not contain a 'deps' directory." << QStringList {"props.json"};
    // Taken as written, "lnk/../deps" would be the folder beside the BSP.
    QTest::newRow("deps_dir with '..' after a link")
        << "TARGET_KIT" << QStringList {"lnk->../outside"}
        << QByteArray(R"({"opt":{"props":{"deps_dir":"lnk/../deps"}}})") << "" << true << QString()
        << QStringList {"deps/lib-a.nbkx", "props.json"};
    // A fetched BSP keeps its links: a reference file that leads out is not written through.
    QTest::newRow("reference file a link to an outside file")
        << "TARGET_KIT" << QStringList {"deps/lib-a.nbkx->../../outside/lib-a.nbkx", "../outside/lib-a.nbkx"} << plain
        << "" << false << "File %1/deps/lib-a.nbkx is not in the BSP." << QStringList {"deps/lib-a.nbkx", "props.json"};
    // The link's target does not exist yet, and it is still not created through the link.
    QTest::newRow("reference file a link to a missing outside file")
        << "TARGET_KIT" << QStringList {"deps/lib-a.nbkx->../../outside/new.nbkx"} << plain << "" << false
        << "File %1/deps/lib-a.nbkx is not in the BSP." << QStringList {"deps/lib-a.nbkx", "props.json"};
    // A link that stays inside the BSP is written through: the link remains, and "kept.ref"
    // receives the reference.
    QTest::newRow("reference file a link to a file inside")
        << "TARGET_KIT" << QStringList {"deps/lib-a.nbkx->../kept.ref", "kept.ref"} << plain << "" << true << QString()
        << QStringList {"deps/lib-a.nbkx", "kept.ref", "props.json"};
    // The folder to be made lies below a link to outside: nothing is made there.
    QTest::newRow("deps_dir below a link to outside")
        << "TARGET_KIT" << QStringList {"libs->../outside"}
        << QByteArray(R"({"opt":{"props":{"deps_dir":"libs/deps"}}})") << "" << false
        << "The BSP did not contain a 'libs/deps' directory." << QStringList {"props.json"};
}

void tst_BspReferences::finalizeClone()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, props);
    QFETCH(QString, newName);
    QFETCH(bool, finished);
    QFETCH(QString, error);
    QFETCH(QStringList, after);

    const QString bsp = m_root + QLatin1Char('/') + folder;
    const QString outside = m_root + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    writeBytes(bsp + QStringLiteral("/props.json"), props);
    makeFiles(bsp, files);
    // Snapshot of "outside" taken before the call, compared at the end to prove that nothing there
    // was created or changed.
    const QMap<QString, QByteArray> outsideBefore = filesIn(outside);
    // Git's objects are read-only.
    for (const QString& object : {QStringLiteral("/.git/objects/ab/cdef")}) {
        if (QFileInfo::exists(bsp + object))
            QVERIFY(QFile::setPermissions(bsp + object, QFile::ReadOwner));
    }

    QueryAPIErrorList errors;
    const auto instance = BspInstance::fromDirectory(&errors, QDir(bsp));
    QVERIFY(instance);
    const auto request = AssetRequest::fromReferenceParts(
        QStringLiteral("https://git.example.invalid/x/TARGET_KIT.git"), QStringLiteral("release-v1.0.0"),
        QStringLiteral("$$LOCAL$$/TARGET_KIT"), true);
    // The instance reports into the list given to fromDirectory, which is checked next; "%1" in
    // the expected text is replaced by the BSP path.
    QCOMPARE(instance->finalizeClone(request, m_installation->db, nullptr, newName), finished);
    QCOMPARE(typedErrorTexts(errors),
             error.isEmpty() ? QStringList() : QStringList {"ERROR:" + QString(error).replace("%1", bsp)});

    QStringList found;
    QDirIterator it(bsp, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(bsp).relativeFilePath(it.next());
    found.sort();
    QCOMPARE(found, after);
    if (finished) {
        // Rows that set deps_dir to "libs/deps" list "libs/deps/lib-a.nbkx" first once sorted;
        // every other finishing row uses "deps".
        const QString deps = after.first().startsWith("libs") ? "libs/deps" : "deps";
        // The written commit is "release-v1.2.0", not the "release-v1.0.0" of the BSP request
        // itself.
        QCOMPARE(commitIn(bsp + "/" + deps + "/lib-a.nbkx"), QStringLiteral("release-v1.2.0"));
    }
    // Nothing beside the BSP.
    const QStringList beside = QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(QSet<QString>(beside.begin(), beside.end()), QSet<QString>({folder, QStringLiteral("outside")}));
    QCOMPARE(filesIn(outside), outsideBefore);
}

void tst_BspReferences::replaceDependencies_data()
{
    QTest::addColumn<QString>("first"); // commit of lib-a set before the links are made; empty: none
    QTest::addColumn<QStringList>("files"); // made in the loaded BSP, as for finalizeClone
    QTest::addColumn<QString>("commit"); // the commit of lib-a then set; empty: lib-a removed
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("error"); // %1 the BSP folder
    QTest::addColumn<QString>("reference"); // what "deps/lib-a.nbkx" is afterwards: "link", "file" or "none"

    QTest::newRow("a link to an outside file") << "" << QStringList {"deps/lib-a.nbkx->../../outside/lib-a.nbkx"}
                                               << "main" << false << "File %1/deps/lib-a.nbkx is not in the BSP."
                                               << "link";
    QTest::newRow("a link to a missing outside file") << "" << QStringList {"deps/lib-a.nbkx->../../outside/new.nbkx"}
                                                      << "main" << false << "File %1/deps/lib-a.nbkx is not in the BSP."
                                                      << "link";
    // "deps/lib-a.nbkx" is then the outside file, through the folder link.
    QTest::newRow("deps a link to outside")
        << "" << QStringList {"deps->../outside"} << "main" << false << "The BSP did not contain a deps directory."
        << "file";
    QTest::newRow("a link to a file inside")
        << "" << QStringList {"deps/lib-a.nbkx->../kept.ref", "kept.ref"} << "main" << true << QString() << "link";
    // Only the link goes; the file it names stays.
    QTest::newRow("removing a link to outside")
        << "main" << QStringList {"deps/lib-a.nbkx->../../outside/lib-a.nbkx"} << "" << true << QString() << "none";
    // When lib-a was already listed, a new commit replaces the outside link with a regular file in
    // the BSP and leaves the outside file as it was.
    QTest::newRow("a new commit over a link to outside")
        << "main" << QStringList {"deps/lib-a.nbkx->../../outside/lib-a.nbkx"} << "release-v1.0.0" << true << QString()
        << "file";
}

void tst_BspReferences::replaceDependencies()
{
    QFETCH(QString, first);
    QFETCH(QStringList, files);
    QFETCH(QString, commit);
    QFETCH(bool, replaced);
    QFETCH(QString, error);
    QFETCH(QString, reference);

    const QString bsp = m_root + QStringLiteral("/TARGET_KIT");
    const QString outside = m_root + QStringLiteral("/outside");
    // The outside file holds "mine\n", and every row checks that it is left byte for byte
    // unchanged.
    writeBytes(outside + QStringLiteral("/lib-a.nbkx"), "mine\n");
    writeBytes(bsp + QStringLiteral("/bsp.mk"), "DEVICE:=A\n");
    writeBytes(bsp + QStringLiteral("/props.json"), "{}");
    QVERIFY(QDir().mkpath(bsp + QStringLiteral("/deps")));
    QueryAPIErrorList errors;
    BSPDataModel model(&errors, &m_installation->env);
    // The model reports into the same error list that is checked after replaceDependencies.
    QVERIFY(model.loadBsp(QDir(bsp), QString(), QString()));
    // Lists lib-a in the model first, then deletes the written file so that makeFiles can put a
    // link in its place.
    if (!first.isEmpty()) {
        QVERIFY(model.replaceDependencies({libRequest("lib-a", first)}));
        QVERIFY(QFile::remove(bsp + QStringLiteral("/deps/lib-a.nbkx")));
    }
    // The real "deps" folder must be gone before a link of the same name can be made.
    if (files.contains(QStringLiteral("deps->../outside")))
        QVERIFY(QDir(bsp + QStringLiteral("/deps")).removeRecursively());
    makeFiles(bsp, files);

    QVector<std::shared_ptr<const AssetRequest>> requests;
    // An empty commit leaves the request list empty, which asks for lib-a to be removed.
    if (!commit.isEmpty())
        requests << libRequest("lib-a", commit);
    QCOMPARE(model.replaceDependencies(requests), replaced);
    QCOMPARE(typedErrorTexts(errors),
             error.isEmpty() ? QStringList() : QStringList {"ERROR:" + QString(error).replace("%1", bsp)});
    QCOMPARE(filesIn(outside), (QMap<QString, QByteArray> {{"lib-a.nbkx", "mine\n"}}));
    const QFileInfo written(bsp + QStringLiteral("/deps/lib-a.nbkx"));
    // isSymLink is checked first because exists() follows the link: a link to a missing file would
    // otherwise report "none".
    QCOMPARE(written.isSymLink() ? "link" : written.exists() ? "file" : "none", reference);
    // The commit is read only when a reference file was written, not when lib-a was removed or the
    // call failed.
    if (replaced && !commit.isEmpty())
        QCOMPARE(commitIn(written.filePath()), commit);
}

// Runs the test object without creating a GUI application.
QTEST_GUILESS_MAIN(tst_BspReferences)
#include "tst_bspreferences.moc"
