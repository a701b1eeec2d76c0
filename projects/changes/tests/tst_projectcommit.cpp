// The commit end to end: real bash, git (through the recording wrapper) and
// make, manifests from files. A failed commit says what it changed, and a
// second commit after the fault is mended leaves the tree a clean one does.

#include "assets/assetrequest.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/appprojectdataset.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/foldertrees.h"
#include "environment/platform/rawentries.h"
#include "manifests/manifestdb.h"
#include "manifests/manifestgroup.h"
#include "manifests/manifestitem.h"
#include "projects/changes/projectchangemgr.h"
#include "testsupport/environment/appfixture.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gitfixture.h"
#include "testsupport/environment/gittestbed.h"
#include "testsupport/environment/projectfixture.h"
#include "testsupport/environment/rawnames.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Runs `unzip -l` on the archive and returns its listing split into lines, header and footer lines
// included. When unzip does not finish within 60 s or exits non-zero, it returns a single marker
// line instead. A filter for a member name finds nothing in that marker, so the check at the
// caller fails.
QStringList zipMembers(const QString& zip)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), zip});
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return {QStringLiteral("<unzip failed>")};
    return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n');
}

// Reads the checked-out commit of a repository folder with `git rev-parse HEAD`, trimmed of its
// newline. It returns an empty string when git fails, so a QCOMPARE against an expected commit
// fails instead of matching.
QString head(const QString& folder)
{
    QString output;
    return GitFixture::tryGit({"rev-parse", "HEAD"}, folder, &output) ? output.trimmed() : QString();
}

// The INFO a failed commit leaves: the paths after its first line.
QStringList listedPaths(const QStringList& errorTexts)
{
    // Only the first error text with this prefix is read; any later ones are ignored.
    const QString header = QStringLiteral("INFO:The failed commit left these changes in the project ");
    for (const QString& text : errorTexts) {
        if (!text.startsWith(header))
            continue;
        QStringList paths;
        // mid(1) drops the header line, which names the project rather than a changed path.
        const QStringList lines = text.split('\n').mid(1);
        for (const QString& line : lines) {
            // section(' ', 1) drops the first space-separated word and keeps the rest, spaces in
            // the path included. A line "X /app/Makefile" gives "/app/Makefile"; a line "X /a ->
            // /b" is split on " -> " into both "/a" and "/b".
            const QString rest = line.section(' ', 1);
            for (const QString& path : rest.split(QStringLiteral(" -> ")))
                paths << path;
        }
        return paths;
    }
    // With no such INFO, this marker matches no real path, so uncovered() reports every changed
    // path.
    return {QStringLiteral("<no list>")};
}

// Whether every changed path lies at or below a listed one (a changed folder
// may also be one that holds a listed path: made on the way to it).
QStringList uncovered(const QString& root, const QStringList& changed, const QStringList& listed)
{
    // Returns the changed entries that no listed path accounts for, so an empty result means the
    // INFO named everything. `changed` holds snapshot keys relative to `root`, with folders ending
    // in '/'; `listed` holds absolute paths.
    QStringList missing;
    for (const QString& relative : changed) {
        const bool folder = relative.endsWith('/');
        // A folder's trailing '/' is cut before joining: with root "/r", "libs/" becomes
        // "/r/libs".
        const QString path = root + QLatin1Char('/') + (folder ? relative.chopped(1) : relative);
        const bool covered = std::any_of(listed.begin(), listed.end(), [&](const QString& entry) {
            // The '/' appended to `entry` keeps "/r/libs/Bx" from counting as below "/r/libs/B".
            // The third test covers a folder made on the way to a listed path: changed "libs/"
            // with listed "/r/libs/B/x.c" is covered.
            return path == entry || path.startsWith(entry + QLatin1Char('/'))
                || (folder && entry.startsWith(path + QLatin1Char('/')));
        });
        if (!covered)
            missing << relative;
    }
    return missing;
}

// Returns only the snapshot's paths, without their values, and drops any path containing ".zip".
// Two trees are then compared without backup archives or anything whose path holds that text.
QStringList withoutBackups(const QMap<QString, QString>& snapshot)
{
    QStringList paths;
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        if (!it.key().contains(QLatin1String(".zip")))
            paths << it.key();
    }
    return paths;
}

} // namespace

// The QtTest suite. Every test shares one fixture and one environment, both built in initTestCase,
// and writes its own application folder named after the running test function.
class tst_ProjectCommit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void commitEndToEnd_data();
    void commitEndToEnd();
    void faults_data();
    void faults();
    void failedBspCopyKeepsTheFetchedBsp();
    void generatedFilesBehindLinks_data();
    void generatedFilesBehindLinks();
    void templateCopyOverAFetchedBspWithALinkedFolder();
    void fetchedBspWithANameThatDoesNotRead();
    void fetchedBspWithALinkWhoseTextDoesNotRead_data();
    void fetchedBspWithALinkWhoseTextDoesNotRead();
    void requestsAndFlushDuringACommit();
    void waitingCommitFromCommitDone_data();
    void waitingCommitFromCommitDone();
    void waitEndedByAQuit_data();
    void waitEndedByAQuit();
    void cancelEndsAHangingGit();

private:
    // Each test function gets its own folder under apps/. The suffix lets one test write a second
    // application, as faults() does with "-clean".
    QString appDir(const QString& suffix = QString()) const
    {
        return m_base.path() + QStringLiteral("/apps/") + currentTestCaseName() + suffix;
    }
    // Loads the application in `folder` into `env` and returns a change manager for its first
    // project, or null after logging the errors.
    std::shared_ptr<ProjectChangeMgr> load(INimbarraEnv& env, const QString& folder);
    // Builds a request from the manifest item with the release-v1.0.0 commit in group `id`.
    std::shared_ptr<const AssetRequest> itemRequest(const QString& id, AssetLocationKind kind) const;
    // Builds a request for the fixture repository `name` at `commit`, placed under $$LOCAL$$/name.
    std::shared_ptr<const AssetRequest> referenceRequest(const QString& name, const QString& commit) const;
    // Publishes the BSP repository `id` ("TARGET_KIT_<x>") tagged release-v1.0.0,
    // its work tree made in `work` by `addEntries` beside its props.json and bsp.mk.
    void publishBsp(const QString& id, const QString& work, const std::function<void()>& addEntries);
    // The environment's errors as texts that start with a severity tag such as "ERROR:" or
    // "INFO:". Tests filter these texts by prefix.
    QStringList errorTexts(const INimbarraEnv& env) const { return typedErrorTexts(env.errors()); }

    // Root of everything the suite writes: the fixture, the apps/ folders, bare repositories and
    // work trees.
    QTemporaryDir m_base;
    std::unique_ptr<ProjectFixture> m_fixture;
    // The environment most tests load into; faults() and waitEndedByAQuit() make extra ones when
    // they need a separate environment.
    ProjectFixture::EnvPtr m_env;
};

void tst_ProjectCommit::initTestCase()
{
    // A failed QVERIFY in initTestCase stops the whole suite, so no test runs without its base
    // folder.
    QVERIFY(m_base.isValid());
    // The fixture is built once, and all tests reuse its tools and repositories.
    m_fixture = std::make_unique<ProjectFixture>(m_base.path());
    m_fixture->build();
    m_env = m_fixture->createEnv();
    QVERIFY(m_env);
}

void tst_ProjectCommit::cleanupTestCase()
{
    // The environment is released before the fixture that created it.
    m_env.reset();
    m_fixture.reset();
    // Also the names no QDir listing shows, which QTemporaryDir would leave.
    QVERIFY(removeTreeNoFollow(m_base.path()));
}

void tst_ProjectCommit::init()
{
    // Dropping the loaded application lets each test load its own afresh. The flush is refused
    // while a commit runs (see requestsAndFlushDuringACommit), so this also fails a test that
    // starts while a commit is still running. Clearing the errors leaves errorTexts() with only
    // this test's messages.
    QVERIFY(m_env->flushAppInfo());
    m_env->clearErrors();
}

void tst_ProjectCommit::cleanup()
{
    // QtTest calls cleanup() even after a failed check. Unsetting these variables keeps a slowed
    // or stubborn git wrapper from reaching the next test.
    for (const char* name : {"FAKE_GIT_SLEEP_MS", "FAKE_GIT_IGNORE_INT", "FAKE_GIT_PIDFILE"})
        qunsetenv(name);
}

std::shared_ptr<ProjectChangeMgr> tst_ProjectCommit::load(INimbarraEnv& env, const QString& folder)
{
    // Loading needs the previous application flushed first; either failure shows the errors as a
    // warning and returns null.
    if (!env.flushAppInfo() || !ProjectFixture::loadApplication(env, folder)) {
        qWarning().noquote() << errorTexts(env).join('\n');
        return nullptr;
    }
    // first() assumes the loaded application has at least one project.
    return env.createProjectChangeMgr(env.appInfo()->projects().first(), 0);
}

std::shared_ptr<const AssetRequest> tst_ProjectCommit::itemRequest(const QString& id, AssetLocationKind kind) const
{
    // A group absent from the manifest database gives an empty loop and so a null request.
    const auto group = m_env->manifestDb()->group(id);
    for (const auto& item : group ? group->items() : QVector<ManifestItemPtr>()) {
        if (item->commit() == QLatin1String("release-v1.0.0"))
            return AssetRequest::fromManifestItem(item, kind, true);
    }
    return nullptr;
}

std::shared_ptr<const AssetRequest> tst_ProjectCommit::referenceRequest(const QString& name,
                                                                        const QString& commit) const
{
    // The $$LOCAL$$/name part is what deps/B.nbk later holds, as "#release-v1.0.0#$$LOCAL$$/B"
    // (see generatedFilesBehindLinks).
    return AssetRequest::fromReferenceParts(m_fixture->repoUrl(name), commit, QStringLiteral("$$LOCAL$$/") + name,
                                            true);
}

void tst_ProjectCommit::commitEndToEnd_data()
{
    // The data version passed to the fixture's application writer, and whether the KIT_A BSP is
    // added beside B. `summary` holds the change lines expected before the commit.
    QTest::addColumn<int>("dataVersion");
    QTest::addColumn<bool>("bspAsset");
    QTest::addColumn<QStringList>("summary");
    // C is never added by this test, yet it appears in each summary.
    QTest::newRow("combined, data version 2")
        << 2 << false << QStringList {"B version release-v1.0.0 added", "C version release-v1.0.0 added"};
    QTest::newRow("data version 1 with a BSP asset")
        << 1 << true
        << QStringList {"B version release-v1.0.0 added", "Kit A version release-v1.0.0 added (KIT_A)",
                        "C version release-v1.0.0 added"};
}

// Drives a waiting commit through add, remove and retarget on one application, checking files,
// repository heads and project data after each step.
void tst_ProjectCommit::commitEndToEnd()
{
    QFETCH(int, dataVersion);
    QFETCH(bool, bspAsset);
    QFETCH(QStringList, summary);
    m_fixture->writeApplication(appDir(), dataVersion);
    auto manager = load(*m_env, appDir());
    QVERIFY(manager);
    QSignalSpy done(manager.get(), &ProjectChangeMgr::commitDone);

    // B comes from the manifest at its release; KIT_A follows only in the BSP row.
    QVERIFY(manager->addAsset(itemRequest("B", LocationLocal), !bspAsset));
    if (bspAsset)
        QVERIFY(manager->addAsset(itemRequest("KIT_A", LocationLocal), true));
    QCOMPARE(manager->changeSummary(), summary);
    // A waiting commit with no cancel token; when it fails, the message carries every error text.
    QVERIFY2(manager->commit(true, nullptr), qPrintable(errorTexts(*m_env).join('\n')));
    QCOMPARE(done.count(), 1);
    // commitDone is emitted once, with its bool argument true for success.
    QCOMPARE(done.first().first().toBool(), true);
    // Warnings and INFO texts may remain; only texts starting ERROR or FATAL fail the test.
    QVERIFY2(errorTexts(*m_env).filter(QRegularExpression("^(ERROR|FATAL)")).isEmpty(),
             qPrintable(errorTexts(*m_env).join('\n')));

    const QString app = appDir();
    const std::shared_ptr<const ProjectInfo> project = m_env->appInfo()->projects().first();
    for (const char* file : {"/deps/B.nbk", "/libs/C.nbk", "/libs/nbk.mk", "/libs/app.mk", "/deps/locking_commit.log",
                             "/.nbkqueryapi"})
        QVERIFY2(QFileInfo::exists(app + QLatin1String(file)), file);
    // C was asked for as latest-v1.X and locked to its release.
    QCOMPARE(QString::fromUtf8(ProjectFixture::readFile(app + "/deps/locking_commit.log")).trimmed(),
             QStringLiteral("C release-v1.0.0"));
    // The library was checked out at exactly the tagged commit.
    QCOMPARE(head(app + QStringLiteral("/libs/B")), m_fixture->commitOf("B", "release-v1.0.0"));
    const auto c = manager->currentAsset("C");
    QVERIFY(c);
    // C's location is asked of the project rather than assumed, since C is placed where the
    // project says.
    QCOMPARE(head(project->assetPath(*c)), m_fixture->commitOf("C", "release-v1.0.0"));
    QVERIFY(QFileInfo::exists(app + QStringLiteral("/imports/C/config/c_config.h")));
    // A successful commit empties both the list of added assets and the summary.
    QVERIFY(manager->addedAssets().isEmpty() && manager->changeSummary().isEmpty());
    if (bspAsset)
        QCOMPARE(head(app + QStringLiteral("/libs/TARGET_KIT_A")), m_fixture->commitOf("TARGET_KIT_A", "release-v1.0.0"));

    // Removing the local library keeps a backup of it.
    done.clear();
    // After this commit both the library folder and its reference file are gone.
    QVERIFY(manager->removeAsset(manager->currentAsset("B"), true));
    QVERIFY2(manager->commit(true, nullptr), qPrintable(errorTexts(*m_env).join('\n')));
    QCOMPARE(done.count(), 1);
    QVERIFY(!QFileInfo::exists(app + QStringLiteral("/libs/B")));
    QVERIFY(!QFileInfo::exists(app + QStringLiteral("/deps/B.nbk")));
    // `\b` and `$` match a listing line ending in src/b.c, exactly once, so the backup holds the
    // library's source.
    QVERIFY(zipMembers(app + QStringLiteral("/libs/B.zip")).filter(QRegularExpression("\\bsrc/b\\.c$")).size() == 1);

    // Retargeting rewrites the makefile, and make answers the new target.
    QVERIFY(manager->setActiveTarget("KIT_B", false));
    // After the commit, the Makefile's TARGET line, the project's target and the data set's
    // NBK_TARGET all give KIT_B.
    QVERIFY2(manager->commit(true, nullptr), qPrintable(errorTexts(*m_env).join('\n')));
    QVERIFY(ProjectFixture::readFile(app + QStringLiteral("/Makefile")).contains("\nTARGET=KIT_B\n"));
    QCOMPARE(project->target(), QStringLiteral("KIT_B"));
    QCOMPARE(project->dataSet()->value("NBK_TARGET"), QStringLiteral("KIT_B"));
}

void tst_ProjectCommit::faults_data()
{
    // Each row names a change made to the application before the commit; the test undoes it
    // afterwards.
    QTest::addColumn<QString>("fault");
    QTest::newRow("reference file is a folder") << "reference folder";
    QTest::newRow("unknown commit") << "unknown commit";
    QTest::newRow("cancelled during the fetch") << "cancel";
    QTest::newRow("make fails") << "make";
    QTest::newRow("backup stopped by a full disk") << "backup";
    QTest::newRow("libs folder is a file") << "libs file";
    QTest::newRow("no tool database") << "no tools";
}

// A reference application takes the same request with no fault, and its commit gives the expected
// tree. The faulty commit must fail and list in its INFO every path it changed; after the fault is
// undone, a second commit must give the reference tree, backups aside.
void tst_ProjectCommit::faults()
{
    QFETCH(QString, fault);
    // 256 KiB of random bytes compress poorly, so a backup of big.bin cannot shrink to a few
    // kilobytes.
    QByteArray big(256 * 1024, '\0');
    for (char& byte : big)
        byte = char(QRandomGenerator::global()->generate());
    // Only the "backup" row removes a library; every other row adds B.
    const bool removal = fault == QLatin1String("backup");
    // The removal of a current local library whose backup cannot be written.
    QMap<QString, QByteArray> files;
    if (removal) {
        // The application starts with C as a current local library: its reference, props.json and
        // the large file.
        files = {{"deps/C.nbk", m_fixture->localReference("C")},
                 {"libs/C/props.json", "{\"core\": {\"id\": \"C\"}}\n"},
                 {"libs/C/big.bin", big}};
    }
    // What the fault and its mending do; the reference application gets neither.
    const auto request = [&](ProjectChangeMgr& manager, bool faulty) {
        if (removal)
            return manager.removeAsset(manager.currentAsset("C"), false);
        // Only the faulty request in the "unknown commit" row asks for a tag that does not exist;
        // every other call asks for the release.
        const QString commit = faulty && fault == QLatin1String("unknown commit") ? "no-such-tag" : "release-v1.0.0";
        return manager.addAsset(referenceRequest("B", commit), true);
    };

    // The clean commit's tree.
    m_fixture->writeApplication(appDir("-clean"), 2, "KIT_A", files);
    {
        auto manager = load(*m_env, appDir("-clean"));
        QVERIFY(manager);
        QVERIFY(request(*manager, false));
        QVERIFY2(manager->commit(true, nullptr), qPrintable(errorTexts(*m_env).join('\n')));
    }
    // Snapshot keys are relative to the root, so this list compares directly with the faulty
    // application's at the end.
    const QStringList clean = withoutBackups(ProjectFixture::snapshot(appDir("-clean")));

    // A second environment that never loaded its tools.
    ProjectFixture::EnvPtr toolless;
    // `env` is the environment used to the end of the test, so errors are read from the one that
    // committed.
    INimbarraEnv* env = m_env.get();
    if (fault == QLatin1String("no tools")) {
        // Created with false and then used as the environment that "never loaded its tools".
        toolless = m_fixture->createEnv(false);
        QVERIFY(toolless);
        env = toolless.get();
    }
    const QString app = appDir();
    m_fixture->writeApplication(app, 2, "KIT_A", files);
    auto manager = load(*env, app);
    QVERIFY(manager);
    // Clears the load's messages so the INFO checked below can only come from the commit.
    env->clearErrors();
    // Kept so the "make" row can restore the Makefile unchanged.
    const QByteArray makefile = ProjectFixture::readFile(app + QStringLiteral("/Makefile"));
    // Each row spoils one thing: a folder where the reference file goes, a Makefile that stops
    // make with an error, a file named libs, or a slowed git so the cancel lands during the fetch.
    if (fault == QLatin1String("reference folder"))
        QVERIFY(QDir().mkpath(app + QStringLiteral("/deps/B.nbk/keep")));
    else if (fault == QLatin1String("make"))
        FixtureInstallation(app).writeFile("Makefile", "$(error broken make file)\n" + makefile);
    else if (fault == QLatin1String("libs file"))
        FixtureInstallation(app).writeFile("libs", "not a folder\n");
    else if (fault == QLatin1String("cancel"))
        qputenv("FAKE_GIT_SLEEP_MS", "20000");
    QVERIFY(request(*manager, true));

    // Taken after the request and the spoiling, so only the commit's own changes count.
    const QMap<QString, QString> before = ProjectFixture::snapshot(app);
    QSignalSpy done(manager.get(), &ProjectChangeMgr::commitDone);
    const auto token = std::make_shared<NbkCancelToken>();
    // The timer is owned by the token, and the lambda holds the token by value, so the token is
    // alive when cancel() is called 300 ms in.
    if (fault == QLatin1String("cancel"))
        QTimer::singleShot(300, token.get(), [token] { token->cancel(); });
    bool committed = true;
    if (removal) {
        // The limit object exists only for this one commit call; its scope ends before the second
        // commit.
        const FileSizeLimit limit(4096);
        committed = manager->commit(true, token);
    } else {
        committed = manager->commit(true, token);
    }
    QVERIFY(!committed);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toBool(), false);
    const QStringList texts = errorTexts(*env);
    // Each path the failed commit added, removed or altered must lie at or below a path its INFO
    // listed.
    const QStringList changed = ProjectFixture::changedPaths(before, ProjectFixture::snapshot(app));
    QVERIFY2(uncovered(app, changed, listedPaths(texts)).isEmpty(),
             qPrintable(QStringLiteral("not listed: %1\n%2")
                            .arg(uncovered(app, changed, listedPaths(texts)).join(", "), texts.join('\n'))));

    // Mended, the next commit completes the changes.
    qunsetenv("FAKE_GIT_SLEEP_MS");
    // Undoes each spoiled thing. The "cancel" row needs nothing beyond the unset variable, and the
    // "backup" row's limit has already gone out of scope. The "unknown commit" row asks again with
    // the real tag.
    if (fault == QLatin1String("reference folder"))
        QVERIFY(QDir(app + QStringLiteral("/deps/B.nbk")).removeRecursively());
    else if (fault == QLatin1String("make"))
        FixtureInstallation(app).writeFile("Makefile", makefile);
    else if (fault == QLatin1String("libs file"))
        QVERIFY(QFile::remove(app + QStringLiteral("/libs")));
    else if (fault == QLatin1String("unknown commit"))
        QVERIFY(request(*manager, false));
    else if (fault == QLatin1String("no tools"))
        QVERIFY(env->loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS));
    QVERIFY2(manager->commit(true, nullptr), qPrintable(errorTexts(*env).join('\n')));
    // Same paths as the clean commit's tree, backup archives aside.
    QCOMPARE(withoutBackups(ProjectFixture::snapshot(app)), clean);
}

// The fetched BSP is copied into bsps/ under an application name. When that copy fails, the
// fetched copy must stay; once the copy succeeds, the fetched copy is removed.
void tst_ProjectCommit::failedBspCopyKeepsTheFetchedBsp()
{
    m_fixture->writeApplication(appDir(), 2);
    auto manager = load(*m_env, appDir());
    QVERIFY(manager);
    QVERIFY(manager->addAsset(itemRequest("KIT_A", LocationLocal), true));
    QVERIFY(manager->setActiveTarget("KIT_A", false));
    // The BSP folder cannot be made: a file stands where its parent goes.
    const QString bsps = appDir() + QStringLiteral("/bsps");
    // removeRecursively also returns true when the folder is already gone.
    QVERIFY(QDir(bsps).removeRecursively());
    // A regular file named bsps makes the copy into bsps/TARGET_APP_KIT_A fail.
    FixtureInstallation(appDir()).writeFile("bsps", "a file\n");
    QVERIFY(!manager->commit(true, nullptr));
    // Exactly one copy error, so the failure is reported once.
    QVERIFY(errorTexts(*m_env).filter("ERROR:Failed to copy files from ").size() == 1);
    // The fetched BSP and its reference stay for the next commit.
    QVERIFY(QFileInfo::exists(appDir() + QStringLiteral("/libs/TARGET_KIT_A/bsp.mk")));
    QVERIFY(QFileInfo::exists(appDir() + QStringLiteral("/deps/TARGET_KIT_A.nbk")));

    // With the file gone, the next commit can make bsps/ itself.
    QVERIFY(QFile::remove(bsps));
    QVERIFY2(manager->commit(true, nullptr), qPrintable(errorTexts(*m_env).join('\n')));
    // KIT_A becomes APP_KIT_A in the copied BSP's folder, its .mk file and the Makefile's TARGET.
    const QString bsp = bsps + QStringLiteral("/TARGET_APP_KIT_A");
    QVERIFY(QFileInfo::exists(bsp + QStringLiteral("/APP_KIT_A.mk")));
    // The copy leaves out the repository's .git folder.
    QVERIFY(!QFileInfo::exists(bsp + QStringLiteral("/.git")));
    // A link of the downloaded tree stays a link: what it names is not copied in.
    QVERIFY(QFileInfo(bsp + QStringLiteral("/hostname")).isSymLink());
    // After a successful copy, the fetched BSP and its reference are removed.
    QVERIFY(!QFileInfo::exists(appDir() + QStringLiteral("/libs/TARGET_KIT_A")));
    QVERIFY(!QFileInfo::exists(appDir() + QStringLiteral("/deps/TARGET_KIT_A.nbk")));
    QVERIFY(ProjectFixture::readFile(appDir() + QStringLiteral("/Makefile")).contains("\nTARGET=APP_KIT_A\n"));
}

void tst_ProjectCommit::generatedFilesBehindLinks_data()
{
    // Below the application; "common.mk" in an application with a project folder.
    QTest::addColumn<QStringList>("files");
    // "plain", "link out", "dangling link out", "chain out" (through a link
    // inside), "folder link out" (its folder a link), "link inside"
    QTest::addColumn<QString>("form");
    // Whether the commit must fail because a generated file resolves outside the application.
    QTest::addColumn<bool>("refused");

    // Files the commit writes once B is added and the target changes to KIT_B.
    const QStringList files {"deps/B.nbk",  "libs/C.nbk",  "deps/locking_commit.log", "Makefile",
                             "libs/nbk.mk", "libs/app.mk", "imports/C.cksum",         ".nbkqueryapi"};
    QTest::newRow("plain files") << files << "plain" << false;
    QTest::newRow("common.mk, plain") << QStringList {"common.mk"} << "plain" << false;
    // One row per file, common.mk included, with the file replaced by a link to a copy outside the
    // application.
    for (const QString& file : files + QStringList {"common.mk"}) {
        // The commit deletes the cache before it starts: only the link goes.
        QTest::addRow("%s, link out", qPrintable(file))
            << QStringList {file} << "link out" << (file != QLatin1String(".nbkqueryapi"));
    }
    // The link's target does not exist, so writing through it would create a file outside.
    QTest::newRow(".nbkqueryapi, dangling link out") << QStringList {".nbkqueryapi"} << "dangling link out" << true;
    QTest::newRow("Makefile, dangling link out") << QStringList {"Makefile"} << "dangling link out" << true;
    // The first hop, app/chain, is inside the application, but the chain ends outside it.
    QTest::newRow("deps/B.nbk, chain out") << QStringList {"deps/B.nbk"} << "chain out" << true;
    // The file's parent folder is itself a link to the outside folder.
    QTest::newRow("deps/B.nbk, folder link out") << QStringList {"deps/B.nbk"} << "folder link out" << true;
    // A link to app/kept/app.mk stays in the application and is allowed.
    QTest::newRow("libs/app.mk, link inside") << QStringList {"libs/app.mk"} << "link inside" << false;
}

// Replaces generated files with links or plain copies before a commit. Checks that nothing outside
// the application is written or created, that refused commits name the file, and that accepted
// ones write the expected content.
void tst_ProjectCommit::generatedFilesBehindLinks()
{
    QFETCH(QStringList, files);
    QFETCH(QString, form);
    QFETCH(bool, refused);
    const QString app = appDir();
    std::shared_ptr<ProjectChangeMgr> manager;
    // common.mk exists only in an application with a project folder, so this branch writes one
    // with project "proj" instead of the fixture's application.
    if (files.contains(QStringLiteral("common.mk"))) {
        const AppFixture fixture(app, m_fixture->toolsDir(), m_base.path() + QStringLiteral("/run.log"));
        fixture.writeApplication(QStringLiteral("proj"));
        fixture.writeProject(QStringLiteral("proj"));
        // A TARGET line for the retarget to rewrite.
        fixture.writeFile("common.mk", ProjectFixture::readFile(app + QStringLiteral("/common.mk")) + "TARGET=KIT_A\n");
        manager = load(*m_env, app);
        QVERIFY(manager);
    } else {
        m_fixture->writeApplication(app, 2);
        manager = load(*m_env, app);
        QVERIFY(manager);
        // Adding B makes the commit write deps/B.nbk.
        QVERIFY(manager->addAsset(itemRequest("B", LocationLocal), true));
    }
    // Both branches retarget, so the Makefile, common.mk and .nbkqueryapi are rewritten.
    QVERIFY(manager->setActiveTarget("KIT_B", false));

    // Made once the application is loaded, as a repository's link or one
    // made while the commit runs would be there.
    const QString outsideDir = app + QStringLiteral("-outside");
    const FixtureInstallation outsideFiles(outsideDir);
    QVERIFY(QDir().mkpath(outsideDir)); // where a dangling link's file would be made
    QMap<QString, QByteArray> originals;
    for (const QString& file : qAsConst(files)) {
        const QString path = app + QLatin1Char('/') + file;
        const QString name = QFileInfo(file).fileName();
        const QString outside = outsideDir + QLatin1Char('/') + name;
        // A file not yet present (for example deps/B.nbk before the commit) gets the content
        // "mine\n".
        const QByteArray original = QFileInfo::exists(path) ? ProjectFixture::readFile(path) : QByteArray("mine\n");
        originals.insert(file, original);
        // Parent folders are made first; deps/ or imports/ may not exist yet.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (form == QLatin1String("plain")) {
            FixtureInstallation(app).writeFile(file, original);
            continue;
        }
        // The whole parent folder is swapped for a link to outsideDir, which holds the file under
        // its own name.
        if (form == QLatin1String("folder link out")) {
            outsideFiles.writeFile(name, original);
            QVERIFY(QDir(QFileInfo(path).absolutePath()).removeRecursively());
            QVERIFY(QFile::link(outsideDir, QFileInfo(path).absolutePath()));
            continue;
        }
        // The generated file is removed so a link can take its name.
        QFile::remove(path);
        if (form != QLatin1String("dangling link out"))
            outsideFiles.writeFile(name, original);
        QString target = outside;
        if (form == QLatin1String("link inside")) {
            // The link target is app/kept/<name>; writeFile returns the path it wrote.
            target = FixtureInstallation(app).writeFile("kept/" + name, original);
        } else if (form == QLatin1String("chain out")) {
            target = app + QStringLiteral("/chain");
            // app/chain is made as a link to the outside copy, and the file below is made as a
            // link to app/chain.
            QVERIFY(QFile::link(outside, target));
        }
        QVERIFY(QFile::link(target, path));
    }

    // Everything in outsideDir before the commit, hidden entries included, for the comparison
    // afterwards.
    const QStringList placed = QDir(outsideDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QSignalSpy done(manager.get(), &ProjectChangeMgr::commitDone);
    const bool committed = manager->commit(true, nullptr);
    const QStringList texts = errorTexts(*m_env);
    QCOMPARE(done.count(), 1);
    // Nothing is made beside the outside files either.
    QCOMPARE(QDir(outsideDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), placed);
    for (const QString& file : qAsConst(files)) {
        const QString outside = outsideDir + QLatin1Char('/') + QFileInfo(file).fileName();
        // A dangling target is never created. For the other outward forms, the outside file keeps
        // its original bytes, so nothing was written through the link.
        if (form == QLatin1String("dangling link out"))
            QVERIFY(!QFileInfo::exists(outside));
        else if (form != QLatin1String("plain") && form != QLatin1String("link inside"))
            QCOMPARE(ProjectFixture::readFile(outside), originals.value(file));
    }
    // Refused commits report failure both as the return value and in commitDone. The error names
    // the link's own path inside the application, not its target.
    if (refused) {
        QVERIFY(!committed);
        QVERIFY(!done.first().first().toBool());
        const QString path = app + QLatin1Char('/') + files.first();
        QVERIFY2(texts.contains(QStringLiteral("ERROR:File %1 is not in the application.").arg(path)),
                 qPrintable(texts.join('\n')));
        return;
    }
    QVERIFY2(committed, qPrintable(texts.join('\n')));
    QVERIFY2(texts.filter(QRegularExpression("^(ERROR|FATAL)")).isEmpty(), qPrintable(texts.join('\n')));
    // Text each generated file must contain once the commit succeeds.
    const QByteArray generated("# This file is generated by Nimbarra during the 'make getlibs' operation\n");
    const QMap<QString, QByteArray> written {
        {"deps/B.nbk", "#release-v1.0.0#$$LOCAL$$/B\n"},
        {"libs/C.nbk", "#release-v1.0.0#$$ASSET_REPO$$/C/release-v1.0.0\n"},
        {"deps/locking_commit.log", "C release-v1.0.0\n"},
        {"Makefile", "\nTARGET=KIT_B\n"},
        {"common.mk", "\nTARGET=KIT_B\n"},
        {"libs/nbk.mk", generated},
        {"libs/app.mk", generated},
        {"imports/C.cksum",
         directoryMd5(QDir(app + QStringLiteral("/imports/C")), TreeLinks::AsLinks).toLatin1() + '\n'},
        {".nbkqueryapi", "\nNBK_TARGET=KIT_B\n"}};
    for (const QString& file : qAsConst(files)) {
        const QString path = app + QLatin1Char('/') + file;
        const bool inside = form == QLatin1String("link inside");
        // Only inner links survive as links. A ".nbkqueryapi, link out" row ends as a plain file,
        // its link removed and the file written anew.
        QCOMPARE(QFileInfo(path).isSymLink(), inside);
        // For an inner link, the written content is read at the link's target in kept/.
        const QByteArray bytes = ProjectFixture::readFile(inside ? app + "/kept/" + QFileInfo(file).fileName() : path);
        QVERIFY2(bytes.contains(written.value(file)), qPrintable(file + QLatin1Char('\n') + bytes));
    }
}

// The BSP is published with "sub" as a link to a folder outside the application. The application's
// template would write sub/t.h through that link. The commit must fail and leave the outside
// folder untouched.
void tst_ProjectCommit::templateCopyOverAFetchedBspWithALinkedFolder()
{
    // A BSP whose "sub" is a link to a folder outside the application, where
    // the application's template for it puts "sub/t.h".
    const QString outside = m_base.path() + QStringLiteral("/linked-bsp-outside");
    FixtureInstallation(outside).writeFile(QStringLiteral("t.h"), "mine\n");
    const QString work = m_base.path() + QStringLiteral("/linked-bsp-work");
    FixtureInstallation(work).writeFile(QStringLiteral("props.json"), "{\"core\": {\"id\": \"TARGET_KIT_L\"}}\n");
    FixtureInstallation(work).writeFile(QStringLiteral("bsp.mk"), "# BSP KIT_L\n");
    // git records the link itself, so the fetched BSP has "sub" as a link again.
    QVERIFY(QFile::link(outside, work + QStringLiteral("/sub")));
    GitFixture::git({"init", "-q", "-b", "main"}, work);
    GitFixture::git({"add", "-A"}, work);
    GitFixture::git({"commit", "-q", "-m", "First"}, work);
    GitFixture::git({"tag", "release-v1.0.0"}, work);
    // Cloned bare into the path the fixture gives for TARGET_KIT_L; referenceRequest then asks the
    // fixture's repoUrl for the same name.
    GitFixture::git({"clone", "-q", "--bare", work, m_fixture->barePath("TARGET_KIT_L")}, m_base.path());

    // Template files for a BSP live under templates/<BSP id>/ in the application.
    m_fixture->writeApplication(appDir(), 2, "KIT_A", {{"templates/TARGET_KIT_L/sub/t.h", "#define TEMPLATE 1\n"}});
    auto manager = load(*m_env, appDir());
    QVERIFY(manager);
    QVERIFY(manager->addAsset(referenceRequest("TARGET_KIT_L", "release-v1.0.0"), false));
    const bool committed = manager->commit(true, nullptr);
    // QDir::System also lists broken links, so no entry of any kind was added outside.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {"t.h"});
    QCOMPARE(ProjectFixture::readFile(outside + QStringLiteral("/t.h")), QByteArray("mine\n"));
    QVERIFY(!committed);
    // The BSP keeps its link, and the commit says why the template was not copied.
    const QString bsp = appDir() + QStringLiteral("/bsps/TARGET_APP_KIT_L");
    // The BSP itself was copied into bsps/ with its link intact; only the template copy was
    // refused.
    QCOMPARE(QFileInfo(bsp + QStringLiteral("/sub")).symLinkTarget(), outside);
    const QString templates = appDir() + QStringLiteral("/templates/TARGET_KIT_L");
    QVERIFY2(errorTexts(*m_env).contains(
                 QStringLiteral("ERROR:Nothing was copied from %1 to %2: symbolic links in %2 lead out of it or "
                                "nowhere, and the copy does not write through them: sub.")
                     .arg(templates, bsp)),
             qPrintable(errorTexts(*m_env).join('\n')));
}

// The folder is made from scratch in `work`. addEntries() runs before `git add -A`, so whatever it
// writes is part of the tagged commit. "# BSP " is followed by id.mid(7): "TARGET_KIT_R" gives
// "KIT_R".
void tst_ProjectCommit::publishBsp(const QString& id, const QString& work, const std::function<void()>& addEntries)
{
    FixtureInstallation(work).writeFile(QStringLiteral("props.json"),
                                        QStringLiteral("{\"core\": {\"id\": \"%1\"}}\n").arg(id).toUtf8());
    FixtureInstallation(work).writeFile(QStringLiteral("bsp.mk"), "# BSP " + id.mid(7).toUtf8() + '\n');
    addEntries();
    GitFixture::git({"init", "-q", "-b", "main"}, work);
    GitFixture::git({"add", "-A"}, work);
    GitFixture::git({"commit", "-q", "-m", "First"}, work);
    GitFixture::git({"tag", "release-v1.0.0"}, work);
    GitFixture::git({"clone", "-q", "--bare", work, m_fixture->barePath(id)}, m_base.path());
}

// A file whose name is written as raw bytes cannot be represented in the file name encoding. The
// commit must refuse the whole copy rather than copy the BSP without it.
void tst_ProjectCommit::fetchedBspWithANameThatDoesNotRead()
{
    // A BSP whose repository holds a file no QDir listing shows.
    const QString work = m_base.path() + QStringLiteral("/unreadable-bsp-work");
    publishBsp(QStringLiteral("TARGET_KIT_R"), work,
               [&] { QVERIFY(writeRawFile(rawPath(work, "raw\377.h"), "#define RAW 1\n")); });

    m_fixture->writeApplication(appDir(), 2);
    auto manager = load(*m_env, appDir());
    QVERIFY(manager);
    QVERIFY(manager->addAsset(referenceRequest("TARGET_KIT_R", "release-v1.0.0"), false));
    QVERIFY(!manager->commit(true, nullptr));
    const QString fetched = appDir() + QStringLiteral("/libs/TARGET_KIT_R");
    const QString bsp = appDir() + QStringLiteral("/bsps/TARGET_APP_KIT_R");
    QVERIFY2(errorTexts(*m_env).contains(
                 QStringLiteral("ERROR:Nothing was copied from %1 to %2: the names of these entries in %1 cannot be "
                                "read in the file name encoding, and the copy does not leave them out: raw\\xff.h.")
                     .arg(fetched, bsp)),
             qPrintable(errorTexts(*m_env).join('\n')));
    // Nothing half-copied; the fetched BSP and its reference stay for the next commit.
    QVERIFY(!rawEntryExists(QFile::encodeName(bsp)));
    // The fetched file still holds its content under the same byte name.
    QCOMPARE(readRawFile(rawPath(fetched, "raw\377.h")), QByteArray("#define RAW 1\n"));
    QVERIFY(QFileInfo::exists(fetched + QStringLiteral("/bsp.mk")));
    QVERIFY(QFileInfo::exists(appDir() + QStringLiteral("/deps/TARGET_KIT_R.nbk")));
}

void tst_ProjectCommit::fetchedBspWithALinkWhoseTextDoesNotRead_data()
{
    // The text of the link lnk.h, which git stores as bytes; it leads out
    // of the BSP to a file that is there or to nothing.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("leadsToAFile");
    // From bsps/TARGET_APP_KIT_S/lnk.h, "../elsewhere" resolves to bsps/elsewhere, which is never
    // made.
    QTest::newRow("leading nowhere") << "TARGET_KIT_S" << QByteArray("../elsewhere/raw\377.h") << false;
    // From bsps/TARGET_APP_KIT_T/lnk.h, "../../elsewhere" resolves to <app>/elsewhere, which the
    // test fills.
    QTest::newRow("leading to a file") << "TARGET_KIT_T" << QByteArray("../../elsewhere/raw\377.h") << true;
    QTest::newRow("non-ASCII UTF-8 text") << "TARGET_KIT_U" << QByteArray("../../elsewhere/na\xc3\xafve.h") << true;
}

// A link whose text does not read as a file name must still be moved into bsps/ with the same
// bytes, and the fetched copy under libs/ removed.
void tst_ProjectCommit::fetchedBspWithALinkWhoseTextDoesNotRead()
{
    // The commit moves the fetched BSP into bsps/ and removes the fetched
    // copy: the link there is the only one left, byte for byte.
    QFETCH(QString, id);
    QFETCH(QByteArray, text);
    QFETCH(bool, leadsToAFile);
    const QString work = m_base.path() + QStringLiteral("/raw-link-work-") + id;
    publishBsp(id, work, [&] { QVERIFY(makeRawLink(text, rawPath(work, "lnk.h"))); });
    // One application per row: the data tag "leading nowhere" gives the suffix "leading-nowhere".
    const QString app = appDir(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    m_fixture->writeApplication(app, 2);
    // bsps/<BSP>/../../elsewhere is beside bsps/ in the application.
    if (leadsToAFile) {
        QVERIFY(QDir().mkpath(app + QStringLiteral("/elsewhere")));
        // The file is named by the link text after its last '/', so the link's target exists.
        QVERIFY(writeRawFile(rawPath(app, "elsewhere/" + text.mid(text.lastIndexOf('/') + 1)), "mine\n"));
    }
    auto manager = load(*m_env, app);
    QVERIFY(manager);
    QVERIFY(manager->addAsset(referenceRequest(id, "release-v1.0.0"), false));
    QVERIFY2(manager->commit(true, nullptr), qPrintable(errorTexts(*m_env).join('\n')));
    // id.mid(7) drops "TARGET_": TARGET_KIT_T gives bsps/TARGET_APP_KIT_T.
    const QString bsp = app + QStringLiteral("/bsps/TARGET_APP_") + id.mid(7);
    // The link text is compared as raw bytes, not as a decoded name.
    QCOMPARE(rawLinkText(rawPath(bsp, "lnk.h")), text);
    QVERIFY(!rawEntryExists(rawPath(app, "libs/" + id.toUtf8())));
}

// A non-waiting commit returns at once. While it runs, a second commit is refused. A target
// request made during the commit is kept, and a flush is refused without unloading the
// application.
void tst_ProjectCommit::requestsAndFlushDuringACommit()
{
    m_fixture->writeApplication(appDir(), 2);
    auto manager = load(*m_env, appDir());
    QVERIFY(manager);
    QVERIFY(manager->addAsset(referenceRequest("B", "release-v1.0.0"), true));
    int flushes = 0;
    bool flushed = true;
    // assetComplete comes from inside the running commit, so this handler's request and flush
    // happen while the commit is still in progress.
    connect(manager.get(), &ProjectChangeMgr::assetComplete, this, [&](const QString&) {
        // A request and a flush while the commit waits in its loop.
        manager->setActiveTarget("KIT_B", false);
        // The flag starts true and goes false after the first refused flush, staying false even if
        // a later flush succeeds.
        flushed = m_env->flushAppInfo() && flushed;
        ++flushes;
    });
    QSignalSpy done(manager.get(), &ProjectChangeMgr::commitDone);
    // false asks for a commit that does not wait; true here means it started.
    QVERIFY(manager->commit(false, nullptr));
    QVERIFY(!manager->commit(true, nullptr)); // one commit at a time
    // The commit ends while QSignalSpy::wait runs the event loop, for up to 120 s.
    QVERIFY(done.wait(120000));
    QCOMPARE(done.count(), 1);
    QVERIFY(done.first().first().toBool());
    QVERIFY(flushes > 0);
    // At least one flush was refused, yet the application is still loaded.
    QVERIFY(!flushed);
    QVERIFY(m_env->appInfo());
    // The KIT_B target request made during the commit still ends up in the Makefile.
    QVERIFY(ProjectFixture::readFile(appDir() + QStringLiteral("/Makefile")).contains("\nTARGET=KIT_B\n"));
    QVERIFY(m_env->flushAppInfo()); // free again
}

void tst_ProjectCommit::waitingCommitFromCommitDone_data()
{
    // Whether the first commit succeeds depends on the tag it asks for.
    QTest::addColumn<QString>("firstCommit"); // the commit B is asked for with first
    QTest::addColumn<bool>("firstResult");
    QTest::newRow("both succeed") << "release-v1.0.0" << true;
    QTest::newRow("a failed commit retried from its handler") << "no-such-tag" << false;
}

// The first commit's commitDone handler starts a second waiting commit inside it. Each waiting
// call must return its own commit's result, and the second must complete.
void tst_ProjectCommit::waitingCommitFromCommitDone()
{
    QFETCH(QString, firstCommit);
    QFETCH(bool, firstResult);
    m_fixture->writeApplication(appDir(), 2);
    auto manager = load(*m_env, appDir());
    QVERIFY(manager);
    QVERIFY(manager->addAsset(referenceRequest("B", firstCommit), true));
    QSignalSpy done(manager.get(), &ProjectChangeMgr::commitDone);
    int inner = 0;
    bool innerResult = false;
    // The `inner` count lets only the first commitDone start the second commit; the second's own
    // commitDone returns at once.
    connect(manager.get(), &ProjectChangeMgr::commitDone, this, [&](bool) {
        if (inner++ > 0)
            return;
        // A second waiting commit from the first one's handler, with the
        // request mended.
        manager->addAsset(referenceRequest("B", "release-v1.0.0"), true);
        innerResult = manager->commit(true, nullptr);
    });
    const bool outerResult = manager->commit(true, nullptr);
    // Each waiting call answers for its own commit.
    QCOMPARE(outerResult, firstResult);
    QVERIFY2(innerResult, qPrintable(errorTexts(*m_env).join('\n')));
    QCOMPARE(done.count(), 2);
    QCOMPARE(done.at(0).first().toBool(), firstResult);
    QCOMPARE(done.at(1).first().toBool(), true);
    // The state after both commits is the second one's success.
    QCOMPARE(manager->commitState(), int(ProjectChangeMgr::CommitSucceeded));
    QCOMPARE(head(appDir() + QStringLiteral("/libs/B")), m_fixture->commitOf("B", "release-v1.0.0"));
}

void tst_ProjectCommit::waitEndedByAQuit_data()
{
    // What ends the wait: "quit", "quit before", "inner quit", "destroyed", and "destroyed in a git step"
    // (directly from the git queue's own step signal, inside its emit)
    QTest::addColumn<QString>("when");
    // Used only with "quit": the manager and its environment are released after the wait.
    QTest::addColumn<bool>("destroyAfter"); // the manager is destroyed once the wait returned
    QTest::newRow("quit, then the commit finishes") << "quit" << false;
    QTest::newRow("quit, then the manager is destroyed") << "quit" << true;
    QTest::newRow("quit before the wait begins, then the commit finishes") << "quit before" << false;
    QTest::newRow("quit in a commit waited for from commitDone, then it finishes") << "inner quit" << false;
    QTest::newRow("the manager destroyed while the commit waits") << "destroyed" << false;
    QTest::newRow("the manager destroyed from the end step of its git run") << "destroyed in a git step" << false;
}

// Ends a waiting commit's event loop early, by a quit or by destroying the manager, at different
// points. The waiting call must return false (in the inner case only the inner call). Commits that
// are not destroyed must then finish on their own, and a later waiting commit must again wait for
// its own end.
void tst_ProjectCommit::waitEndedByAQuit()
{
    QFETCH(QString, when);
    QFETCH(bool, destroyAfter);
    // Both "destroyed" rows destroy the manager while the commit waits.
    const bool destroyedDuring = when.startsWith(QLatin1String("destroyed"));
    const bool destroys = destroyAfter || destroyedDuring;
    // A manager is destroyed with the environment that keeps it.
    ProjectFixture::EnvPtr ownEnv;
    INimbarraEnv* env = m_env.get();
    // A test that destroys its manager uses its own environment, so m_env and its application stay
    // for later tests.
    if (destroys) {
        ownEnv = m_fixture->createEnv();
        QVERIFY(ownEnv);
        env = ownEnv.get();
    }
    m_fixture->writeApplication(appDir(), 2);
    std::shared_ptr<ProjectChangeMgr> manager = load(*env, appDir());
    QVERIFY(manager);
    QVERIFY(manager->addAsset(referenceRequest("B", "release-v1.0.0"), true));
    // The commit call and the spy use this pointer, taken before endTheWait can reset `manager`.
    ProjectChangeMgr* const raw = manager.get();
    QSignalSpy done(raw, &ProjectChangeMgr::commitDone);

    // In "inner quit" the trigger is armed only by the first commitDone, so it ends the inner
    // commit's wait and not the outer one's.
    bool armed = when != QLatin1String("inner quit");
    bool fired = false;
    // Acts only once: it drops the manager and its environment, or quits every running event loop.
    const auto endTheWait = [&] {
        if (!armed || fired)
            return;
        fired = true;
        if (destroyedDuring) {
            manager.reset();
            ownEnv.reset();
        } else {
            QCoreApplication::quit();
        }
    };
    if (when == QLatin1String("quit before")) {
        connect(raw, &ProjectChangeMgr::startStep, this, endTheWait); // inside commit, before its loop runs
    } else if (when == QLatin1String("destroyed in a git step")) {
        // Direct connection: the manager is destroyed while finishStep is still being emitted.
        connect(raw, &ProjectChangeMgr::finishStep, this, [&](int, const QString& step, bool) {
            if (step.contains(QLatin1String("Git job")))
                endTheWait();
        });
    } else {
        // Queued, so the quit arrives from the event loop the waiting commit runs, after the
        // signal has returned.
        connect(raw, &ProjectChangeMgr::startingGitCommand, this, endTheWait, Qt::QueuedConnection);
    }
    int innerResult = -1;
    if (when == QLatin1String("inner quit")) {
        // After the outer commit's commitDone, arms the trigger and starts an inner waiting commit
        // for C, which the trigger then ends.
        connect(raw, &ProjectChangeMgr::commitDone, this, [&](bool) {
            if (armed)
                return;
            armed = true;
            QVERIFY(manager->addAsset(referenceRequest("C", "release-v1.0.0"), false));
            innerResult = manager->commit(true, nullptr);
        });
    }
    // A wait that ends for another reason than the commit's end: a quit ends
    // every running loop, the application's too.
    int outerResult = -1;
    bool timedOut = false;
    // The commit starts inside QCoreApplication::exec, so the application loop exists when quit()
    // is called. The final quit ends exec once the commit returns.
    QTimer::singleShot(0, this, [&] {
        outerResult = raw->commit(true, nullptr);
        QCoreApplication::quit();
    });
    // Guards against a commit that never returns: the test quits after 300 s and fails on
    // timedOut.
    QTimer::singleShot(300000, this, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QVERIFY(!timedOut);
    QVERIFY(fired);
    // -1 marks a call that never returned. In the inner case the outer commit had ended before the
    // quit and returns true, while the inner wait was ended by the quit.
    if (when == QLatin1String("inner quit")) {
        QCOMPARE(outerResult, 1); // its own commit had succeeded
        QCOMPARE(innerResult, 0);
    } else {
        QCOMPARE(outerResult, 0);
    }
    // The manager has been destroyed or is about to be, so no finished commit can be checked.
    // Resetting an already empty pointer does nothing.
    if (destroys) {
        manager.reset();
        ownEnv.reset();
        return;
    }
    // The commits go on without a waiting caller and end as usual.
    const int commits = when == QLatin1String("inner quit") ? 2 : 1;
    // QTRY keeps processing events, so commits left without a waiting caller can finish.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), commits, 120000);
    QVERIFY2(done.last().first().toBool(), qPrintable(errorTexts(*m_env).join('\n')));
    QCOMPARE(manager->commitState(), int(ProjectChangeMgr::CommitSucceeded));
    QCOMPARE(head(appDir() + QStringLiteral("/libs/B")), m_fixture->commitOf("B", "release-v1.0.0"));
    // A later waiting commit waits for its own end again.
    QVERIFY2(manager->commit(true, nullptr), qPrintable(errorTexts(*m_env).join('\n')));
    QCOMPARE(done.count(), commits + 1);
}

// The git wrapper is set to sleep for ten minutes, not stop on SIGINT, and write its process ids
// to a file. The commit is cancelled 500 ms in under cancel mode 1. It must fail, and every
// recorded git process must be gone within 60 s.
void tst_ProjectCommit::cancelEndsAHangingGit()
{
    m_fixture->writeApplication(appDir(), 2);
    auto manager = load(*m_env, appDir());
    QVERIFY(manager);
    QVERIFY(manager->addAsset(referenceRequest("B", "release-v1.0.0"), true));
    const QString pids = m_base.path() + QStringLiteral("/git.pids");
    qputenv("FAKE_GIT_SLEEP_MS", "600000");
    qputenv("FAKE_GIT_IGNORE_INT", "1");
    qputenv("FAKE_GIT_PIDFILE", QFile::encodeName(pids));
    // Restored to 0 after the process check.
    m_env->setCancelMode(1);
    const auto token = std::make_shared<NbkCancelToken>();
    QTimer::singleShot(500, token.get(), [token] { token->cancel(); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!manager->commit(true, token));
    // The time is only logged; no limit is checked on it.
    qInfo("commit ended %lld ms after it started, the cancel came at 500 ms", clock.elapsed());
    // QTRY repeats until runningGitPids finds none of the recorded processes still running.
    QTRY_VERIFY_WITH_TIMEOUT(runningGitPids(pids).isEmpty(), 60000);
    m_env->setCancelMode(0);
}

// A QCoreApplication main, which is what QCoreApplication::exec and quit in waitEndedByAQuit run
// on.
QTEST_GUILESS_MAIN(tst_ProjectCommit)
#include "tst_projectcommit.moc"
