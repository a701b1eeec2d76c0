// The global content manager with its download tasks against a git:// server
// on the loopback interface: requests refused, fetched to the global folder
// (with and without a version prefix) or to a target folder, the scan of
// what is on disk, the version folders of an asset, and duplicate requests.

#include "assets/assetrequest.h"
#include "assets/git/gitjobmgr.h"
#include "manifests/assetversions.h"
#include "manifests/globalcontentmgr.h"
#include "manifests/manifestdbmaker.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gitdaemon.h"
#include "testsupport/environment/gitfixture.h"
#include "testsupport/environment/gittestbed.h"
#include "testsupport/environment/groupbuilder.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Upper bound of two minutes (120000 ms) for the QTRY_VERIFY_WITH_TIMEOUT in
// duplicateGlobalRequest, which polls until both unwaited downloads have signalled.
constexpr int kWaitMs = 120000;

// The folders below `folder`, relative to it, sorted; links are listed, not entered.
QStringList tree(const QString& folder)
{
    // Collects paths relative to `folder`, so callers compare names like "lib/release-v1.0.0" and
    // not absolute paths.
    QStringList found;
    // QDir::Hidden makes dot folders such as ".release-v1.2.0.partial" show up, so a leftover
    // hidden work folder makes a comparison with an empty list fail.
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(folder).relativeFilePath(it.next());
        // Drops a checkout's repository folder and everything in it, e.g.
        // "lib/release-v1.0.0/.git" (contains "/.git") and "lib/release-v1.0.0/.git/objects"
        // (contains ".git/"), so only the checkout folders themselves are compared.
        if (!path.contains(QLatin1String(".git/")) && !path.contains(QLatin1String("/.git")))
            found << path;
    }
    // QDirIterator gives no fixed order, so the list is sorted before it is compared with a
    // literal list.
    found.sort();
    return found;
}

} // namespace

// Test class. initTestCase builds one git test bed for the whole run, init and cleanup give each
// test function fresh environment variables and a fresh GitJobMgr, and manager() pairs that
// GitJobMgr with a newly built manifest database and a chosen global folder.
class tst_GlobalContentMgr : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all test functions; init and cleanup run around each one.
    void initTestCase();
    void init();
    void cleanup();

    // Supplies the rows that requests runs once each.
    void requests_data();
    void requests();
    void duplicateGlobalRequest();
    void scan();
    void missingOrImpossibleFolder();
    void localAssetVersions_data();
    void localAssetVersions();

private:
    QString base() const;
    std::shared_ptr<ManifestDbMaker> database() const;
    std::unique_ptr<GlobalContentMgr> manager(const QString& global) const;

    // Root of everything the tests write; the bed and every run folder live below it.
    QTemporaryDir m_dir;
    GitTestBed m_bed;
    // Recreated in init and released in cleanup, so no git jobs or settings carry over between
    // test functions.
    std::shared_ptr<GitJobMgr> m_git;
};

void tst_GlobalContentMgr::initTestCase()
{
    // Sets up the bed under the temporary folder once; every later test relies on its fixture,
    // daemon and tools.
    QVERIFY(m_bed.setUp(m_dir.path()));
    // Gives PLIB its own repository with the commits of lib, which is why requests looks up the
    // expected HEAD in "plib" for PLIB.
    m_bed.fixture->copyRepository(QStringLiteral("lib"), QStringLiteral("plib"));
}

QString tst_GlobalContentMgr::base() const
{
    // The folder of the current run, below "runs/" under the temporary folder; init creates it and
    // most paths in the tests are built from it.
    return m_dir.filePath(QStringLiteral("runs/") + currentTestCaseName());
}

void tst_GlobalContentMgr::init()
{
    QVERIFY(QDir().mkpath(base()));
    // The environment's own folders, which no request here may use.
    qputenv("VX_GETLIBS_GLOBAL_PATH", QFile::encodeName(base() + QStringLiteral("/envglobal")));
    // Points the offline folder into the run too, so any use of it would show up in the check that
    // requests makes on the run folder's entries.
    qputenv("VX_GETLIBS_OFFLINE_PATH", QFile::encodeName(base() + QStringLiteral("/offline")));
    // The log goes to base() + ".log", a sibling of the run folder and not inside it, so it never
    // trips the check on the run folder's entries.
    qputenv("FAKE_GIT_LOG", QFile::encodeName(base() + QStringLiteral(".log")));
    // A null parent, so the shared_ptr alone owns it.
    m_git = std::make_shared<GitJobMgr>(nullptr);
    // Every git command the manager starts runs with the bed's tools.
    m_git->setToolsDir(m_bed.tools);
}

void tst_GlobalContentMgr::cleanup()
{
    // Clears every variable a test may set, including FAKE_GIT_SLEEP_MS, which only
    // duplicateGlobalRequest sets, so the next test starts without it.
    for (const char* name : {"VX_GETLIBS_GLOBAL_PATH", "VX_GETLIBS_OFFLINE_PATH", "FAKE_GIT_SLEEP_MS", "FAKE_GIT_LOG"})
        qunsetenv(name);
    // Each manager here gets an explicit global folder, so the one named by VX_GETLIBS_GLOBAL_PATH
    // must never have been created.
    QVERIFY(!QFileInfo::exists(base() + QStringLiteral("/envglobal")));
    m_git.reset();
}

std::shared_ptr<ManifestDbMaker> tst_GlobalContentMgr::database() const
{
    // A fresh database with manifest version 3.1 on each call, so every manager starts from the
    // same three assets.
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    const auto add
        = [&](const QString& id, const QString& repository, const QString& prefix, const QStringList& commits) {
              db->addGroup(buildGroup(fields({{"id", id},
                                              {"uri", QUrl(m_bed.daemon->url(repository + QStringLiteral(".git")))},
                                              {"prefix", prefix},
                                              {"commits", commits}})));
          };
    // No prefix and two commits, so requests can fetch release-v1.0.0 to the global folder and
    // release-v1.1.0 to a target folder.
    add(QStringLiteral("LIB"), QStringLiteral("lib"), QString(), {"release-v1.0.0", "release-v1.1.0"});
    // Prefix "v1": its global version lives at <global>/v1/plib/<commit>, as the "global with a
    // prefix" row and scan expect.
    add(QStringLiteral("PLIB"), QStringLiteral("plib"), QStringLiteral("v1"), {"release-v1.0.0"});
    // Its prefix "../.." would lead out of the global folder; the "prefix that climbs" row expects
    // the request to be refused.
    add(QStringLiteral("CLIMB"), QStringLiteral("b"), QStringLiteral("../.."), {"main"});
    return db;
}

std::unique_ptr<GlobalContentMgr> tst_GlobalContentMgr::manager(const QString& global) const
{
    // The manager's other folder is base()/lcs.
    auto result = std::make_unique<GlobalContentMgr>(nullptr, database(), m_git, QDir(base() + QStringLiteral("/lcs")));
    // A folder that cannot be used yields nullptr, which callers catch with QVERIFY(mgr);
    // missingOrImpossibleFolder therefore calls setGlobalDirectory directly for the impossible
    // case.
    if (!result->setGlobalDirectory(QDir(global)))
        return nullptr;
    return result;
}

void tst_GlobalContentMgr::requests_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("target"); // relative to the run's folder
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("asset"); // as downloadComplete names it
    QTest::addColumn<QString>("folder"); // as downloadComplete names it, relative
    QTest::addColumn<QString>("error");

    // Without a manifest entry the signal names the asset by the requested id and the expected
    // error is matched word for word.
    QTest::newRow("unknown asset") << "NONE"
                                   << "main"
                                   << "" << false << "NONE"
                                   << ""
                                   << "ERROR:Cannot find the asset 'NONE' in the manifest database";
    QTest::newRow("unknown commit") << "LIB"
                                    << "release-v9.0.0"
                                    << "" << false << "LIB"
                                    << ""
                                    << "ERROR:Cannot find the commit 'release-v9.0.0' in the asset 'LIB'";
    // A found asset is named "Name of <id>" in the signal; the folder is under the run's global
    // folder, with the repository name and then the commit.
    QTest::newRow("global") << "LIB"
                            << "release-v1.0.0"
                            << "" << true << "Name of LIB"
                            << "global/lib/release-v1.0.0"
                            << "";
    // The prefix is part of where the version lives, found again after a restart.
    QTest::newRow("global with a prefix") << "PLIB"
                                          << "release-v1.0.0"
                                          << "" << true << "Name of PLIB"
                                          << "global/v1/plib/release-v1.0.0"
                                          << "";
    QTest::newRow("target folder") << "LIB"
                                   << "release-v1.1.0"
                                   << "target/here" << true << "Name of LIB"
                                   << "target/here"
                                   << "";
    // Refused inside start: the wait still ends, nothing lands outside the folder.
    QTest::newRow("prefix that climbs") << "CLIMB"
                                        << "main"
                                        << "" << false << "Name of CLIMB"
                                        << ""
                                        << "ERROR:";
}

void tst_GlobalContentMgr::requests()
{
    QFETCH(QString, id);
    QFETCH(QString, commit);
    QFETCH(QString, target);
    QFETCH(bool, success);
    QFETCH(QString, asset);
    QFETCH(QString, folder);
    QFETCH(QString, error);
    const QString global = base() + QStringLiteral("/global");
    const auto mgr = manager(global);
    QVERIFY(mgr);
    // The spy records the signal's arguments: index 1 is the asset, 2 the commit, 3 the folder, 4
    // the success flag.
    QSignalSpy done(mgr.get(), &GlobalContentMgr::downloadComplete);
    QStringList carried; // the errors the signal carries
    // Also keeps the error list the signal carries, so it can be compared with the list the call
    // filled in.
    connect(mgr.get(), &GlobalContentMgr::downloadComplete, this,
            [&](const QueryAPIErrorList& list) { carried = typedErrorTexts(list); });
    QSignalSpy started(mgr.get(), &GlobalContentMgr::startingGitCommand);
    QSignalSpy finished(mgr.get(), &GlobalContentMgr::finishedGitCommand);
    QueryAPIErrorList errors;

    const QString targetPath = target.isEmpty() ? QString() : base() + QLatin1Char('/') + target;
    // The last argument true makes the call wait, so the checks below run without polling.
    if (targetPath.isEmpty())
        mgr->requestAssetToDefault(&errors, id, commit, true);
    else
        mgr->requestAsset(&errors, id, commit, targetPath, true);

    // The waited request has ended when the call returns.
    QCOMPARE(done.count(), 1);
    const QList<QVariant> signal = done.first();
    // On a mismatch the message shows every error the call reported.
    QVERIFY2(signal.at(4).toBool() == success, qPrintable(typedErrorTexts(errors).join('\n')));
    QCOMPARE(signal.at(1).toString(), asset);
    QCOMPARE(signal.at(2).toString(), commit);
    // The signal must carry exactly the errors written to the caller's list.
    QCOMPARE(carried, typedErrorTexts(errors));
    if (error.isEmpty())
        QCOMPARE(typedErrorTexts(errors), QStringList());
    else
        QVERIFY2(typedErrorTexts(errors).join('\n').contains(error), qPrintable(typedErrorTexts(errors).join('\n')));
    QVERIFY(mgr->runningTasks().empty());
    // Every git command that was reported as starting was also reported as finished.
    QCOMPARE(started.count(), finished.count());
    // Nothing outside the run's folders.
    QCOMPARE(QDir(base())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                 .filter(QRegularExpression("^(?!global$|target$)")),
             QStringList());
    // Also nothing named "main" or starting with "x" may appear directly in the temporary root,
    // above the run folder.
    QCOMPARE(QDir(m_dir.path()).entryList({"main", "x*"}, QDir::AllEntries), QStringList());
    // The request's name: its repository's.
    const QString name = id.toLower();
    if (!success) {
        // No failing row sets a folder, so this comparison is skipped for all of them.
        if (!folder.isEmpty())
            QCOMPARE(signal.at(3).toString(), base() + QLatin1Char('/') + folder);
        QVERIFY(!mgr->hasAsset(name, commit));
        // Because tree lists hidden folders, this also fails if a refused request left a partial
        // work folder behind.
        QCOMPARE(tree(global), QStringList());
        return;
    }
    const QString where = base() + QLatin1Char('/') + folder;
    // absolutePath normalises the path the signal carries before it is compared.
    QCOMPARE(QDir(signal.at(3).toString()).absolutePath(), where);
    // The checkout's HEAD must be the fixture's commit for that tag; PLIB is checked against its
    // copied repository.
    QCOMPARE(GitFixture::git({"rev-parse", "HEAD"}, where).trimmed(),
             m_bed.fixture->commitOf(id == QLatin1String("PLIB") ? "plib" : "lib", commit));
    QVERIFY(started.count() > 0);
    const bool toGlobal = target.isEmpty();
    // Only a global fetch is recorded as an asset; a copy in a target folder is not.
    QCOMPARE(mgr->hasAsset(name, commit), toGlobal);
    if (toGlobal) {
        QCOMPARE(mgr->assetDirectory(name, commit).absolutePath(), where);
        // A new manager finds it again where it is.
        const auto again = manager(global);
        QVERIFY(again);
        QVERIFY(again->hasAsset(name, commit));
        QCOMPARE(again->availableAssets().size(), size_t(1));
        QCOMPARE(again->assetDirectory(name, commit).absolutePath(), where);
    }
}

void tst_GlobalContentMgr::duplicateGlobalRequest()
{
    const auto mgr = manager(base() + QStringLiteral("/global"));
    QVERIFY(mgr);
    QSignalSpy done(mgr.get(), &GlobalContentMgr::downloadComplete);
    // Slows each git command by 500 ms so the first download is still running when the duplicate
    // arrives.
    qputenv("FAKE_GIT_SLEEP_MS", "500");
    QueryAPIErrorList first;
    QueryAPIErrorList second;
    QueryAPIErrorList third;
    // false: the call returns at once and the task keeps running.
    mgr->requestAssetToDefault(&first, "LIB", "release-v1.1.0", false);
    QCOMPARE(mgr->runningTasks().size(), size_t(1));
    mgr->requestAssetToDefault(&second, "LIB", "release-v1.1.0", false);
    // The duplicate is refused at once: its failure signal is the first and only one emitted so
    // far.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().at(4).toBool(), false);
    QCOMPARE(typedErrorTexts(second),
             QStringList {"ERROR:Global asset 'LIB' commit 'release-v1.1.0' already requested"});
    // With a target folder the same version is fetched again.
    mgr->requestAsset(&third, "LIB", "release-v1.1.0", base() + QStringLiteral("/copy"), false);
    // The copy runs beside the first download rather than being refused.
    QCOMPARE(mgr->runningTasks().size(), size_t(2));
    // Three signals in all: the refusal, then the two downloads in either order, which indexes 1
    // and 2 check together.
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 3, kWaitMs);
    QVERIFY(done.at(1).at(4).toBool());
    QVERIFY(done.at(2).at(4).toBool());
    QVERIFY(mgr->runningTasks().empty());
    QVERIFY(mgr->hasAsset("lib", "release-v1.1.0"));
    QCOMPARE(typedErrorTexts(first) + typedErrorTexts(third), QStringList());
}

void tst_GlobalContentMgr::scan()
{
    const QString global = base() + QStringLiteral("/global");
    const QString outside = base() + QStringLiteral("/outside");
    // Only the two LIB commits count: "lib/other" is no LIB commit, "unknown" is no asset, and
    // plib and the bare version are not where their asset's layout puts them.
    for (const char* folder : {"lib/release-v1.0.0", "lib/release-v1.1.0", "lib/other", "unknown/main",
                               "plib/release-v1.0.0", "release-v1.0.0"})
        QVERIFY(QDir().mkpath(global + QLatin1Char('/') + QLatin1String(folder)));
    // The prefixed version is there only through a link: not followed.
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/v1/plib/release-v1.0.0")));
    QVERIFY(QFile::link(outside + QStringLiteral("/v1"), global + QStringLiteral("/v1")));
    const auto mgr = manager(global);
    QVERIFY(mgr);
    QStringList listed;
    for (const auto& request : mgr->availableAssets())
        listed << request->name() + QLatin1Char('@') + request->commit();
    listed.sort();
    // Sorted first, since the manager's order is not relied upon.
    QCOMPARE(listed, (QStringList {"lib@release-v1.0.0", "lib@release-v1.1.0"}));
    QVERIFY(mgr->hasAsset("lib", "release-v1.1.0"));
    QVERIFY(!mgr->hasAsset("plib", "release-v1.0.0"));
    QVERIFY(!mgr->hasAsset("lib", "other"));
    // Not on disk: where the version would live; unknown names as <folder>/<name>/<version>.
    QCOMPARE(mgr->assetDirectory("plib", "release-v1.0.0").absolutePath(),
             global + QStringLiteral("/v1/plib/release-v1.0.0"));
    QCOMPARE(mgr->assetDirectory("unknown", "main").absolutePath(), global + QStringLiteral("/unknown/main"));

    // A second call adds to what the first found.
    QVERIFY(QFile::remove(global + QStringLiteral("/v1")));
    QVERIFY(QDir().mkpath(global + QStringLiteral("/v1/plib/release-v1.0.0")));
    // Scanning the same folder again, now with the real prefixed folder in place.
    QVERIFY(mgr->setGlobalDirectory(QDir(global)));
    QVERIFY(mgr->hasAsset("plib", "release-v1.0.0"));
    QVERIFY(mgr->hasAsset("lib", "release-v1.0.0"));
}

void tst_GlobalContentMgr::missingOrImpossibleFolder()
{
    const QString missing = base() + QStringLiteral("/made/here");
    // The folder does not exist yet; the manager creates it and finds nothing in it.
    const auto mgr = manager(missing);
    QVERIFY(mgr);
    QVERIFY(QFileInfo(missing).isDir());
    QVERIFY(mgr->availableAssets().empty());

    QFile file(base() + QStringLiteral("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A folder below a plain file cannot be created, so the call fails.
    QVERIFY(!mgr->setGlobalDirectory(QDir(file.fileName() + QStringLiteral("/global"))));
    // The failed call leaves the asset list empty.
    QVERIFY(mgr->availableAssets().empty());
}

void tst_GlobalContentMgr::localAssetVersions_data()
{
    QTest::addColumn<QStringList>("folders"); // below <global>/device-db
    QTest::addColumn<QStringList>("versions");
    // Sorted by version number, not by text: 1.10.0 comes after 1.2.0.
    QTest::newRow("ascending by version")
        << QStringList {"release-v1.2.0", "release-v1.10.0", "release-v1.0.0"}
        << QStringList {"release-v1.0.0", "release-v1.2.0", "release-v1.10.0"};
    // What a killed first download leaves: its hidden work folder.
    QTest::newRow("only a partial download") << QStringList {".release-v1.2.0.partial"} << QStringList();
    // Neither the hidden partial folder nor ".git" counts as a version.
    QTest::newRow("partial download beside a version")
        << QStringList {"release-v1.0.0", ".release-v1.2.0.partial", ".git"} << QStringList {"release-v1.0.0"};
}

void tst_GlobalContentMgr::localAssetVersions()
{
    QFETCH(QStringList, folders);
    const QString global = base() + QStringLiteral("/global");
    for (const QString& folder : folders)
        QVERIFY(QDir().mkpath(global + QStringLiteral("/device-db/") + folder));
    QStringList versions;
    // The free function reads the asset's folder directly, without a manager or a database.
    for (const VersionRef& version : tessaro::nbk::nbkqueryapi::localAssetVersions(QDir(global), "device-db"))
        versions << version.text;
    // QTEST compares with the "versions" column of the current row.
    QTEST(versions, "versions");
}

// Runs the tests with an event loop and no GUI, which the signals and QTRY waits need.
QTEST_GUILESS_MAIN(tst_GlobalContentMgr)
#include "tst_globalcontentmgr.moc"
