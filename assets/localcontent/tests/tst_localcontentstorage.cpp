// The local content store against real git: mirrors cloned and fetched from
// a git:// server on the loopback interface through bash and the recording
// git wrapper, removals on the worker thread, and the store's database.
// Every run waits for exactly one completion and leaves no ".tmp" folder and
// no git process behind.

#include "assets/assetmgr.h"
#include "assets/assetrequest.h"
#include "assets/git/gitjobmgr.h"
#include "assets/localcontent/localcontentstorage.h"
#include "assets/localrepopath.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/downloadmanager.h"
#include "manifests/manifestdbmaker.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gitdaemon.h"
#include "testsupport/environment/gitfixture.h"
#include "testsupport/environment/gittestbed.h"
#include "testsupport/environment/groupbuilder.h"
#include "testsupport/environment/httpfakeserver.h"
#include "testsupport/environment/manifestdump.h"
#include "testsupport/environment/throttlingrelay.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

constexpr int kWaitMs = 120000;

using Urls = QVector<QUrl>;

// One store in `root` with a git queue of its own, and what it signalled.
struct Store
{
    Store(const QString& tools, const QString& root)
        : git(std::make_shared<GitJobMgr>(&logger))
        , downloads(&logger)
    {
        git->setToolsDir(tools);
        make(root);
    }
    void make(const QString& root)
    {
        lcs = std::make_unique<LocalContentStorage>(&logger, &errors, Version(QStringLiteral("3.1")), QDir(root),
                                                    &downloads, git);
        loaded = std::make_unique<QSignalSpy>(lcs.get(), &ILocalContentStorage::loadComplete);
        updated = std::make_unique<QSignalSpy>(lcs.get(), &ILocalContentStorage::updateComplete);
    }
    bool load()
    {
        loaded->clear();
        lcs->load(nullptr);
        if (loaded->isEmpty() && !loaded->wait(kWaitMs))
            return false;
        return loaded->count() == 1 && loaded->first().first().toBool();
    }
    // Waits for the one completion of the operation just started.
    bool finished()
    {
        if (updated->isEmpty() && !updated->wait(kWaitMs))
            return false;
        QTest::qWait(0);
        return updated->count() == 1;
    }
    bool success() const { return updated->first().at(0).toBool(); }
    Urls succeeded() const { return updated->first().at(1).value<Urls>(); }
    Urls failed() const { return updated->first().at(2).value<Urls>(); }
    bool download(const Urls& urls, const std::shared_ptr<ManifestDb>& db, NbkCancelToken::ptr_t token = nullptr)
    {
        updated->clear();
        lcs->downloadRepos(urls, db, std::move(token));
        return finished();
    }
    bool remove(const Urls& urls, NbkCancelToken::ptr_t token = nullptr)
    {
        updated->clear();
        lcs->deleteRepos(urls, std::move(token));
        return finished();
    }
    QString mirror(const QUrl& url) const { return lcs->rootDir().absoluteFilePath("git/" + localRepoPath(url)); }

    // The environment's log when NBK_QUERY_API_LOG_FILE names one.
    Logger logger;
    QueryAPIErrorList errors;
    std::shared_ptr<GitJobMgr> git;
    DownloadManager downloads;
    std::unique_ptr<LocalContentStorage> lcs;
    std::unique_ptr<QSignalSpy> loaded;
    std::unique_ptr<QSignalSpy> updated;
};

QStringList sorted(const Urls& urls)
{
    QStringList texts;
    for (const QUrl& url : urls)
        texts << url.toString();
    texts.sort();
    return texts;
}

// The folders named "*.tmp" below `folder`.
QStringList temporaries(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
            found << path;
    }
    return found;
}

QString runGit(const QStringList& arguments, const QString& folder)
{
    return GitFixture::git(arguments, folder).trimmed();
}

} // namespace

class tst_LocalContentStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endToEnd();
    void offlineFromTheMirrors();
    void downloadRuns_data();
    void downloadRuns();
    void submodulesJoinARunningRepository();
    void secondRunIsRefusedWhileADeleteIsTaken();
    void refusedBeforeLoad();
    void loadWhileLoadingIsIgnored();
    void continuesInsideTheLoadHandler();
    void removals_data();
    void removals();
    void deleteAllRepos();
    void databaseEdits();
    void newVersions_data();
    void newVersions();
    void credentialsStayOutOfTexts();
    void faults_data();
    void faults();
    void slowMirrorTransfers_data();
    void slowMirrorTransfers();
    void destroyedDuringARemoval();
    void destroyedDuringADownload();

private:
    QString testBase() const;
    QUrl url(const QString& name) const { return QUrl(m_bed.daemon->url(name + QStringLiteral(".git"))); }
    // Library groups for the fixture's repositories, with their tags and main.
    std::shared_ptr<ManifestDbMaker> source(const QStringList& names) const;

    QTemporaryDir m_dir;
    QString m_log;
    QString m_pids;
    GitTestBed m_bed;
};

void tst_LocalContentStorage::initTestCase()
{
    QVERIFY(m_bed.setUp(m_dir.path()));
}

QString tst_LocalContentStorage::testBase() const
{
    return m_dir.filePath(QStringLiteral("runs/") + currentTestCaseName());
}

void tst_LocalContentStorage::init()
{
    m_log = testBase() + QStringLiteral(".log");
    m_pids = testBase() + QStringLiteral(".pids");
    QDir().mkpath(testBase());
    qputenv("FAKE_GIT_LOG", QFile::encodeName(m_log));
    qputenv("FAKE_GIT_PIDFILE", QFile::encodeName(m_pids));
}

void tst_LocalContentStorage::cleanup()
{
    qunsetenv("FAKE_GIT_SLEEP_MS");
    QTRY_VERIFY_WITH_TIMEOUT(runningGitPids(m_pids).isEmpty(), 30000);
    QCOMPARE(temporaries(testBase()), QStringList());
}

std::shared_ptr<ManifestDbMaker> tst_LocalContentStorage::source(const QStringList& names) const
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    for (const QString& name : names) {
        const QStringList commits = name == QLatin1String("parent") ? QStringList {"release-v1.0.0", "release-v1.1.0"}
            : name == QLatin1String("lib") ? QStringList {"release-v1.0.0", "release-v1.1.0", "main"}
                                           : QStringList {"main"};
        db->addGroup(buildGroup(fields({{"id", name}, {"uri", url(name)}, {"commits", commits}})));
    }
    return db;
}

void tst_LocalContentStorage::endToEnd()
{
    const QString root = testBase() + QStringLiteral("/lcs");
    Store store(m_bed.tools, root);
    QVERIFY(store.load());
    QVERIFY(store.lcs->isLoaded());
    QVERIFY(store.lcs->manifestDb()->allGroups().isEmpty());

    const auto db = source({"lib", "parent"});
    db->addDependency(ItemKey("parent", "release-v1.0.0"), ItemKey("lib", "release-v1.0.0"));
    for (const QString& id : QStringList {"lib", "parent"})
        QVERIFY(store.lcs->addGroup(db->findGroup(id), db));
    QVERIFY(store.download({url("lib"), url("parent")}, db));
    QVERIFY2(store.success(), qPrintable(typedErrorTexts(store.errors).join('\n')));
    // The submodules as the ".gitmodules" files name them, a's own one too.
    QCOMPARE(sorted(store.succeeded()), sorted({url("lib"), url("parent"), url("a"), url("b"), url("a1")}));
    QCOMPARE(store.failed(), Urls());
    for (const QString& name : QStringList {"lib", "parent", "a", "b", "a1"}) {
        const QString mirror = store.mirror(url(name));
        QVERIFY2(QRegularExpression(QStringLiteral("/git/[0-9a-f]{40}/%1\\.git$").arg(name)).match(mirror).hasMatch(),
                 qPrintable(mirror));
        QCOMPARE(runGit({"rev-parse", "--is-bare-repository"}, mirror), QStringLiteral("true"));
    }
    QCOMPARE(runGit({"rev-parse", "release-v1.1.0^{commit}"}, store.mirror(url("lib"))),
             m_bed.fixture->commitOf("lib", "release-v1.1.0"));

    QVERIFY(store.lcs->writeManifests());
    Store again(m_bed.tools, root);
    QVERIFY(again.load());
    QCOMPARE(dumpDatabase(*again.lcs->manifestDb(), {}), dumpDatabase(*store.lcs->manifestDb(), {}));
    QVERIFY(dumpDatabase(*again.lcs->manifestDb(), {}).contains(QStringLiteral("parent")));

    // Removed on the worker: the mirror goes, its digest folder stays.
    QVERIFY(store.remove({url("lib")}));
    QVERIFY(store.success());
    QCOMPARE(store.succeeded(), Urls {url("lib")});
    QVERIFY(!QFileInfo::exists(store.mirror(url("lib"))));
    QVERIFY(QFileInfo(store.mirror(url("lib"))).dir().exists());
    QVERIFY(QFileInfo::exists(store.mirror(url("parent"))));
    QVERIFY2(store.errors.errorCount() == 0, qPrintable(typedErrorTexts(store.errors).join('\n')));
}

void tst_LocalContentStorage::offlineFromTheMirrors()
{
    // A server of its own, stopped once the mirrors are made.
    const QString repos = testBase() + QStringLiteral("/repos");
    auto daemon = std::make_unique<GitDaemon>(repos);
    QVERIFY(daemon->start());
    GitFixture fixture(repos);
    fixture.build(daemon->baseUrl());
    const QUrl a(daemon->url(QStringLiteral("a.git")));
    const QString root = testBase() + QStringLiteral("/lcs");
    Store store(m_bed.tools, root);
    QVERIFY(store.load());
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    db->addGroup(buildGroup(fields({{"id", "a"}, {"uri", a}, {"commits", QStringList {"main"}}})));
    QVERIFY(store.download({a}, db));
    QCOMPARE(sorted(store.succeeded()), sorted({a, QUrl(daemon->url(QStringLiteral("a1.git")))}));
    daemon.reset();

    const QString project = testBase() + QStringLiteral("/project");
    QueryAPIErrorList errors;
    AssetMgr assets(nullptr, &errors, nullptr, store.git, project, project + QStringLiteral("/libs"), QString(), root,
                    QString(), QString());
    assets.setOperatingMode(2);
    QSignalSpy all(&assets, &AssetMgr::allAssetsComplete);
    QVERIFY(
        assets.requestAsset(AssetRequest::fromReferenceParts(a.toString(), "main", "$$LOCAL$$/a", true), 0, nullptr));
    assets.fetchAssets();
    QVERIFY(all.count() == 1 || all.wait(kWaitMs));
    QVERIFY2(all.first().first().toBool(), qPrintable(typedErrorTexts(errors).join('\n')));
    const QString asset = project + QStringLiteral("/libs/a");
    QCOMPARE(runGit({"remote", "get-url", "arvelle-offline"}, asset), store.mirror(a));
    QCOMPARE(runGit({"rev-parse", "HEAD"}, asset), fixture.commitOf("a", "main"));
    QVERIFY(QFileInfo::exists(asset + QStringLiteral("/a1/a1.txt")));
}

void tst_LocalContentStorage::downloadRuns_data()
{
    // URLs are repository names (the server's), or full URLs; "none" is not in the source.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("succeeded");
    QTest::addColumn<QStringList>("commands"); // git commands run, by repository
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("empty list") << QStringList() << "" << QStringList() << QStringList() << QStringList();
    QTest::newRow("not in the manifest")
        << QStringList {"none"} << "" << QStringList() << QStringList()
        << QStringList {"WARNING:Cannot add U/none.git to local content because it was not found in the manifest"};
    QTest::newRow("two URLs of one mirror")
        << QStringList {"lib", "U/lib.git/"} << "" << QStringList {"lib"} << QStringList {"clone lib"} << QStringList();
    QTest::newRow("existing mirror is fetched and scanned")
        << QStringList {"a"} << "mirror a" << QStringList {"a", "a1"} << QStringList {"fetch a", "clone a1"}
        << QStringList();
    // A killed run left its half-made clone; git refuses to clone into it.
    QTest::newRow("stale clone left by a killed run")
        << QStringList {"lib"} << "stale tmp" << QStringList {"lib"} << QStringList {"clone lib"} << QStringList();
    QTest::newRow("stale clone is a link to outside")
        << QStringList {"lib"} << "stale link" << QStringList {"lib"} << QStringList {"clone lib"} << QStringList();
}

void tst_LocalContentStorage::downloadRuns()
{
    QFETCH(QStringList, names);
    QFETCH(QString, setup);
    QFETCH(QStringList, succeeded);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, messages);
    const QString base = m_bed.daemon->baseUrl();
    const auto toUrl = [&](const QString& name) {
        return name.startsWith(QLatin1String("U/")) ? QUrl(base + name.mid(1)) : url(name);
    };
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    const QString outside = testBase() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    QFile(outside + QStringLiteral("/keep.txt")).open(QIODevice::WriteOnly);
    if (setup == QLatin1String("mirror a")) {
        // Made from the local repository, then pointed at its URL as the store's own clone would be.
        GitFixture::git({"clone", "-q", "--bare", m_bed.fixture->barePath("a"), store.mirror(url("a"))}, testBase());
        GitFixture::git({"remote", "set-url", "origin", url("a").toString()}, store.mirror(url("a")));
    }
    if (setup == QLatin1String("stale tmp"))
        QVERIFY(QDir().mkpath(store.mirror(url("lib")) + QStringLiteral(".tmp/objects")));
    if (setup == QLatin1String("stale link")) {
        QVERIFY(QDir().mkpath(QFileInfo(store.mirror(url("lib"))).path()));
        QVERIFY(QFile::link(outside, store.mirror(url("lib")) + QStringLiteral(".tmp")));
    }
    Urls urls;
    for (const QString& name : names)
        urls << toUrl(name);

    QVERIFY(store.download(urls, source({"lib", "a"})));
    Urls expected;
    for (const QString& name : succeeded)
        expected << toUrl(name);
    QCOMPARE(sorted(store.succeeded()), sorted(expected));
    QCOMPARE(store.failed(), Urls());
    QVERIFY(store.success());
    QStringList run;
    for (const GitCall& call : readGitLog(m_log)) {
        const QString repository = QFileInfo(call.arguments.value(2) == QLatin1String("fetch")
                                                 ? call.arguments.value(1)
                                                 : call.arguments.value(call.arguments.size() - 2))
                                       .completeBaseName();
        run << call.arguments.value(2) + QLatin1Char(' ') + repository;
    }
    QCOMPARE(run, commands);
    messages.replaceInStrings(QStringLiteral("U/"), base + QLatin1Char('/'));
    QCOMPARE(typedErrorTexts(store.errors).join('\n'), messages.join('\n'));
    for (const QUrl& done : qAsConst(expected))
        QCOMPARE(runGit({"rev-parse", "--is-bare-repository"}, store.mirror(done)), QStringLiteral("true"));
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

void tst_LocalContentStorage::submodulesJoinARunningRepository()
{
    // a is asked for directly and as parent's submodule: one clone of it,
    // reported once, its commit and the one parent records both scanned.
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    QVERIFY(store.download({url("parent"), url("a")}, source({"parent", "a"})));
    QVERIFY(store.success());
    QCOMPARE(sorted(store.succeeded()), sorted({url("parent"), url("a"), url("b"), url("a1")}));
    QStringList clones;
    for (const GitCall& call : readGitLog(m_log))
        clones << call.arguments.value(2) + QLatin1Char(' ')
                + QFileInfo(call.arguments.value(call.arguments.size() - 2)).completeBaseName();
    clones.sort();
    QCOMPARE(clones, (QStringList {"clone a", "clone a1", "clone b", "clone parent"}));
}

void tst_LocalContentStorage::secondRunIsRefusedWhileADeleteIsTaken()
{
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    qputenv("FAKE_GIT_SLEEP_MS", "1500");
    const auto db = source({"lib"});
    store.lcs->downloadRepos({url("lib")}, db, nullptr);
    QCOMPARE(store.updated->count(), 0);

    store.lcs->downloadRepos({url("lib"), url("a")}, db, nullptr);
    QCOMPARE(store.updated->count(), 1);
    QCOMPARE(store.updated->first().at(0).toBool(), false);
    QCOMPARE(store.failed(), (Urls {url("lib"), url("a")}));
    QCOMPARE(
        typedErrorTexts(store.errors),
        QStringList {"ERROR:Internal error: cannot start downloadRepos because an operation is already in progress"});
    // A removal runs beside the download.
    store.updated->clear();
    QVERIFY(store.remove({url("b")}));
    QVERIFY(store.success());
    QCOMPARE(store.succeeded(), Urls {url("b")});

    store.updated->clear();
    QVERIFY(store.finished());
    QVERIFY(store.success());
    QCOMPARE(store.succeeded(), Urls {url("lib")});
}

void tst_LocalContentStorage::refusedBeforeLoad()
{
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    const Urls urls {url("lib")};
    store.lcs->downloadRepos(urls, source({"lib"}), nullptr);
    store.lcs->deleteRepos(urls, nullptr);
    store.lcs->deleteAllRepos(nullptr);
    QCOMPARE(store.updated->count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(store.updated->at(i).at(0).toBool(), false);
        QCOMPARE(store.updated->at(i).at(2).value<Urls>(), i < 2 ? urls : Urls());
    }
    QCOMPARE(typedErrorTexts(store.errors),
             (QStringList {"ERROR:Internal error: cannot start downloadRepos because LCS data is not loaded",
                           "ERROR:Internal error: cannot start deleteRepos because LCS data is not loaded",
                           "ERROR:Internal error: cannot start deleteAllRepos because LCS data is not loaded"}));
    QVERIFY(!store.lcs->addGroup(source({"lib"})->findGroup("lib"), nullptr));
    QVERIFY(!store.lcs->writeManifests());
    QVERIFY(store.lcs->newVersions(source({"lib"})).empty());
    QVERIFY(!store.lcs->manifestDb());
    QVERIFY(readGitLog(m_log).isEmpty());
}

void tst_LocalContentStorage::loadWhileLoadingIsIgnored()
{
    const QString root = testBase() + QStringLiteral("/lcs");
    {
        Store first(m_bed.tools, root);
        QVERIFY(first.load());
        QVERIFY(first.lcs->addGroup(source({"lib"})->findGroup("lib"), nullptr));
        QVERIFY(first.lcs->writeManifests());
    }
    Store store(m_bed.tools, root);
    store.lcs->load(nullptr);
    QCOMPARE(store.loaded->count(), 0); // the manifests are read from the event loop
    store.lcs->load(nullptr);
    QVERIFY(!store.lcs->addGroup(source({"a"})->findGroup("a"), nullptr));
    QVERIFY(store.loaded->wait(kWaitMs));
    QTest::qWait(50);
    QCOMPARE(store.loaded->count(), 1);
    QVERIFY(store.lcs->manifestDb()->findGroup("lib"));
}

void tst_LocalContentStorage::continuesInsideTheLoadHandler()
{
    // A user that goes on as soon as the load is done is not told that a load runs.
    const QString root = testBase() + QStringLiteral("/lcs");
    {
        Store first(m_bed.tools, root);
        QVERIFY(first.load());
        QVERIFY(first.lcs->writeManifests());
    }
    Store store(m_bed.tools, root);
    bool added = false;
    const auto db = source({"lib"});
    connect(store.lcs.get(), &ILocalContentStorage::loadComplete, this,
            [&] { added = store.lcs->addGroup(db->findGroup("lib"), db); });
    QVERIFY(store.load());
    QVERIFY(added);
}

void tst_LocalContentStorage::removals_data()
{
    QTest::addColumn<QStringList>("urls"); // "U/" the server's base
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("notRemoved");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("mirrors and a missing one")
        << QStringList {"U/lib.git", "U/a.git", "U/none.git"} << "mirrors" << true
        << QStringList {"U/lib.git", "U/a.git", "U/none.git"} << QStringList() << QStringList();
    QTest::newRow("file URL") << QStringList {"file:///tmp/lib.git", "U/lib.git"} << "mirrors" << false
                              << QStringList {"U/lib.git"} << QStringList()
                              << QStringList {"ERROR:Invalid asset URL: file:///tmp/lib.git"};
    QTest::newRow("name that climbs") << QStringList {"U/..%2F..%2Fx"} << "mirrors" << false << QStringList()
                                      << QStringList() << QStringList {"ERROR:Invalid asset URL: U/..%2F..%2Fx"};
    QTest::newRow("password not shown") << QStringList {"https://user:secret@h/x/..%2Fy"} << "" << false
                                        << QStringList() << QStringList()
                                        << QStringList {"ERROR:Invalid asset URL: https://user@h/x/..%2Fy"};
    // The link goes; the folder it names stays whole.
    QTest::newRow("mirror replaced by a link") << QStringList {"U/lib.git"} << "mirror link" << true
                                               << QStringList {"U/lib.git"} << QStringList() << QStringList();
    QTest::newRow("digest folder replaced by a link")
        << QStringList {"U/lib.git"} << "digest link" << false << QStringList() << QStringList {"U/lib.git"}
        << QStringList {"ERROR:Failed to remove <m>: it does not lie inside <git>"};
    // The first goes, then the canceled token stops the loop.
    QTest::newRow("canceled") << QStringList {"U/lib.git", "U/a.git", "U/b.git"} << "mirrors, canceled" << false
                              << QStringList {"U/lib.git"} << QStringList() << QStringList {"ERROR:Operation canceled"};
}

void tst_LocalContentStorage::removals()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, setup);
    QFETCH(bool, success);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, notRemoved);
    QFETCH(QStringList, messages);
    const QString base = m_bed.daemon->baseUrl() + QLatin1Char('/');
    for (QStringList* list : {&urls, &removed, &notRemoved, &messages})
        list->replaceInStrings(QStringLiteral("U/"), base);
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    const QString outside = testBase() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/lib.git/objects")));
    const QString lib = store.mirror(url("lib"));
    if (setup.startsWith(QLatin1String("mirrors"))) {
        for (const QString& name : QStringList {"lib", "a", "b"})
            QVERIFY(QDir().mkpath(store.mirror(url(name)) + QStringLiteral("/objects")));
    }
    if (setup == QLatin1String("mirror link")) {
        QVERIFY(QDir().mkpath(QFileInfo(lib).path()));
        QVERIFY(QFile::link(outside + QStringLiteral("/lib.git"), lib));
    }
    if (setup == QLatin1String("digest link")) {
        QVERIFY(QDir().mkpath(store.lcs->rootDir().absoluteFilePath(QStringLiteral("git"))));
        QVERIFY(QFile::link(outside, QFileInfo(lib).path()));
    }
    auto token = std::make_shared<NbkCancelToken>();
    if (setup.endsWith(QLatin1String("canceled")))
        token->cancel();
    Urls given;
    for (const QString& text : qAsConst(urls))
        given << QUrl(text, QUrl::TolerantMode);

    QVERIFY(store.remove(given, token));
    QCOMPARE(store.success(), success);
    QCOMPARE(sorted(store.succeeded()), sorted([&] {
                 Urls list;
                 for (const QString& text : qAsConst(removed))
                     list << QUrl(text, QUrl::TolerantMode);
                 return list;
             }()));
    QCOMPARE(store.failed().size(), notRemoved.size());
    messages.replaceInStrings(QStringLiteral("<m>"), lib);
    messages.replaceInStrings(QStringLiteral("<git>"), store.lcs->rootDir().absoluteFilePath(QStringLiteral("git")));
    QCOMPARE(typedErrorTexts(store.errors), messages);
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/lib.git/objects")));
    if (setup == QLatin1String("mirror link"))
        QVERIFY(!QFileInfo(lib).isSymLink());
    if (setup.endsWith(QLatin1String("canceled"))) {
        QVERIFY(QFileInfo::exists(store.mirror(url("a"))));
        QVERIFY(QFileInfo::exists(store.mirror(url("b"))));
    }
}

void tst_LocalContentStorage::deleteAllRepos()
{
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    // No "git" folder yet: nothing to do, and that is a success.
    store.lcs->deleteAllRepos(nullptr);
    QVERIFY(store.finished());
    QVERIFY(store.success());
    QCOMPARE(store.succeeded(), Urls());

    const QString git = store.lcs->rootDir().absoluteFilePath(QStringLiteral("git"));
    const QString outside = testBase() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/x")));
    for (const QString& name : QStringList {"lib", "a"})
        QVERIFY(QDir().mkpath(store.mirror(url(name)) + QStringLiteral("/objects")));
    QVERIFY(QDir().mkpath(store.mirror(url("b")) + QStringLiteral(".tmp/objects")));
    QVERIFY(QFile::link(outside, git + QStringLiteral("/linked")));
    store.updated->clear();
    store.lcs->deleteAllRepos(nullptr);
    QVERIFY(store.finished());
    QVERIFY(store.success());
    QStringList digests;
    for (const QString& name : QStringList {"lib", "a", "b"})
        digests << QUrl::fromLocalFile(QFileInfo(store.mirror(url(name))).path()).toString();
    digests.removeDuplicates();
    digests.sort();
    QCOMPARE(sorted(store.succeeded()), digests);
    QCOMPARE(QDir(git).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"linked"});
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/x")));
}

void tst_LocalContentStorage::databaseEdits()
{
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    const QUrl shared(QStringLiteral("https://h/x/shared.git"));
    // Applications, the one kind of which two groups may share a repository name.
    db->addGroup(buildGroup(
        fields({{"kind", "app"}, {"id", "one"}, {"uri", shared}, {"commits", QStringList {"release-v1.0.0"}}})));
    db->addGroup(buildGroup(fields({{"kind", "app"}, {"id", "two"}, {"uri", QUrl("https://h/y/shared")}})));
    db->addGroup(buildGroup(fields({{"id", "dep"}})));
    db->addDependency(ItemKey("one", "release-v1.0.0"), ItemKey("dep", "release-v1.0.0"));
    for (const QString& id : QStringList {"one", "two", "dep"})
        QVERIFY2(store.lcs->addGroup(db->findGroup(id), db), qPrintable(typedErrorTexts(store.errors).join('\n')));
    const auto local = store.lcs->manifestDb();
    QCOMPARE(local->dependees(ItemKey("one", "release-v1.0.0")), QVector<ItemKey> {ItemKey("dep", "release-v1.0.0")});
    // The store's copy is its own: a merge there leaves the source's group alone.
    QVERIFY(local->findGroup("one") != db->findGroup("one"));

    // A merge error refuses the group and lands in the store's error list.
    QVERIFY(store.lcs->addGroup(buildGroup(fields({{"id", "x"}, {"uri", QUrl("https://h/x/lone.git")}})), nullptr));
    QVERIFY(!store.lcs->addGroup(buildGroup(fields({{"id", "y"}, {"uri", QUrl("https://h/z/lone.git")}})), nullptr));
    QVERIFY2(typedErrorTexts(store.errors).join('\n').contains(QStringLiteral("ERROR:All Middleware with ID \"y\"")),
             qPrintable(typedErrorTexts(store.errors).join('\n')));

    const QVector<CapabilityDef> definitions {{"Name", "tok", "cat", "desc", {"kit"}}};
    QCOMPARE(store.lcs->addCapabilities(definitions).size(), 1);
    QCOMPARE(store.lcs->addCapabilities(definitions).size(), 2);

    // Every group of the repository name goes, with the found group's dependencies.
    QVERIFY(store.lcs->removeGroup("one"));
    QVERIFY(!local->findGroup("one"));
    QVERIFY(!local->findGroup("two"));
    QVERIFY(local->findGroup("dep"));
    QVERIFY(local->dependees(ItemKey("one", "release-v1.0.0")).isEmpty());
    QVERIFY(!store.lcs->removeGroup("one"));
}

void tst_LocalContentStorage::newVersions_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("missing"); // empty: no entry for the group

    QTest::newRow("group not in the store") << QStringList() << QStringList {"release-v1.1.0", "main", "release-v1.0.0"}
                                            << QStringList {"main", "release-v1.0.0", "release-v1.1.0"};
    QTest::newRow("nothing new") << QStringList {"release-v1.0.0", "main"} << QStringList {"main", "release-v1.0.0"}
                                 << QStringList();
    QTest::newRow("equal references count once")
        << QStringList {"release-v1.0"}
        << QStringList {"release-v1.0.0", "latest-v1.X", "release-v2.0", "release-v2.0.0"}
        << QStringList {"release-v2.0", "latest-v1.X"};
    // A malformed release reads as a text, not as an error.
    QTest::newRow("malformed release") << QStringList() << QStringList {"release-v1..2", "release-v1.0.0"}
                                       << QStringList {"release-v1..2", "release-v1.0.0"};
}

void tst_LocalContentStorage::newVersions()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, missing);
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    if (!stored.isEmpty()) {
        auto mine = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
        mine->addGroup(buildGroup(fields({{"id", "g"}, {"commits", stored}})));
        QVERIFY(store.lcs->addGroup(mine->findGroup("g"), mine));
    }
    auto offer = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    offer->addGroup(buildGroup(fields({{"id", "g"}, {"commits", offered}})));
    const std::map<QString, QStringList> found = store.lcs->newVersions(offer);
    if (missing.isEmpty()) {
        QVERIFY(found.empty());
    } else {
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found.at("g"), missing);
    }
}

void tst_LocalContentStorage::credentialsStayOutOfTexts()
{
    HttpFakeServer server(m_dir.path());
    server.setScenario({{"/secret.git/info/refs", QJsonArray {QJsonObject {{"status", 404}}}}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QUrl secret = server.url(QStringLiteral("/secret.git"));
    secret.setUserName(QStringLiteral("user"));
    secret.setPassword(QStringLiteral("s3cret"));
    QUrl unknown = secret;
    unknown.setPath(QStringLiteral("/unknown.git"));
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    db->addGroup(buildGroup(fields({{"id", "secret"}, {"uri", secret}})));
    const QString log = testBase() + QStringLiteral("/query.log");
    qputenv("NBK_QUERY_API_LOG_FILE", QFile::encodeName(log));
    qputenv("NBK_QUERY_API_LOG_LEVEL", "5");
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    QVERIFY(store.download({secret, unknown}, db));
    qunsetenv("NBK_QUERY_API_LOG_FILE");
    qunsetenv("NBK_QUERY_API_LOG_LEVEL");
    QVERIFY(!store.success());
    QCOMPARE(store.failed(), Urls {secret}); // signals keep the full URL
    const QString texts = typedErrorTexts(store.errors).join('\n');
    QVERIFY2(texts.contains(QStringLiteral("Failed to update local content repository for http://user@127.0.0.1")),
             qPrintable(texts));
    QVERIFY2(texts.contains(QStringLiteral("Cannot add http://user@127.0.0.1")), qPrintable(texts));
    QVERIFY2(!texts.contains(QStringLiteral("s3cret")), qPrintable(texts));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray logged = file.readAll();
    QVERIFY(logged.contains("Running git job"));
    QVERIFY(!logged.contains("s3cret"));
}

void tst_LocalContentStorage::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("server killed mid-clone") << "kill server";
    QTest::newRow("canceled mid-run") << "cancel";
}

void tst_LocalContentStorage::faults()
{
    QFETCH(QString, fault);
    HttpFakeServer server(m_dir.path());
    // The server stalls after its first bytes, so git is mid-clone when the fault comes.
    server.setScenario({{"/lib.git/info/refs", QJsonArray {QJsonObject {{"stallAfter", 0}, {"size", 1000}}}}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const QUrl stalled = server.url(QStringLiteral("/lib.git"));
    auto db = source({"a", "b"});
    db->addGroup(buildGroup(fields({{"id", "stalled"}, {"uri", stalled}})));
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    store.git->setUseProcessGroups(true);
    store.git->setMaxParallel(1);
    auto token = std::make_shared<NbkCancelToken>();
    store.lcs->downloadRepos({stalled, url("a"), url("b")}, db, token);
    QTRY_VERIFY_WITH_TIMEOUT(!runningGitPids(m_pids).isEmpty() && !server.requests().isEmpty(), 30000);
    if (fault == QLatin1String("kill server"))
        server.kill();
    else
        token->cancel();
    QVERIFY(store.finished());
    QVERIFY(!store.success());
    QVERIFY(store.failed().contains(stalled));
    if (fault == QLatin1String("cancel"))
        QCOMPARE(sorted(store.failed()), sorted({stalled, url("a"), url("b")}));
    else
        QCOMPARE(sorted(store.succeeded()), sorted({url("a"), url("b"), url("a1")}));
    QVERIFY(!QFileInfo::exists(store.mirror(stalled)));
}

void tst_LocalContentStorage::slowMirrorTransfers_data()
{
    // A mirror made, and one brought up to date, from a slow server: git
    // (always quiet here) is silent for several times the no-progress limit
    // while bytes keep arriving.
    QTest::addColumn<bool>("existing");
    QTest::newRow("mirror clone") << false;
    QTest::newRow("mirror fetch") << true;
}

void tst_LocalContentStorage::slowMirrorTransfers()
{
    QFETCH(bool, existing);
    const QString root = testBase() + QStringLiteral("/repos");
    GitFixture fixture(root);
    fixture.buildSmall(QStringLiteral("bulky"));
    if (!existing)
        fixture.addBulkyCommit(QStringLiteral("bulky"), SlowTransfer::kBytes);
    GitDaemon daemon(root);
    QVERIFY(daemon.start());
    ThrottlingRelay relay(daemon.port(), SlowTransfer::kChunkBytes, SlowTransfer::kIntervalMs);
    QVERIFY(relay.start());
    const QUrl bulky(QStringLiteral("git://127.0.0.1:%1/bulky.git").arg(relay.port()));
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    store.git->setStallLimit(SlowTransfer::kStallLimitMs);
    if (existing) {
        GitFixture::git({"clone", "-q", "--bare", fixture.barePath("bulky"), store.mirror(bulky)}, testBase());
        GitFixture::git({"remote", "set-url", "origin", bulky.toString()}, store.mirror(bulky));
        fixture.addBulkyCommit(QStringLiteral("bulky"), SlowTransfer::kBytes);
    }
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    db->addGroup(buildGroup(fields({{"id", "bulky"}, {"uri", bulky}, {"commits", QStringList {"bulky"}}})));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(store.download({bulky}, db));
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(store.success(), qPrintable(typedErrorTexts(store.errors).join('\n')));
    QCOMPARE(runGit({"rev-parse", "bulky^{commit}"}, store.mirror(bulky)), fixture.commitOf("bulky", "bulky"));
    QVERIFY2(relay.relayedBytes() >= SlowTransfer::kBytes, qPrintable(QString::number(relay.relayedBytes())));
    QVERIFY2(elapsed >= 3 * SlowTransfer::kStallLimitMs, qPrintable(QString::number(elapsed)));
}

void tst_LocalContentStorage::destroyedDuringARemoval()
{
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    const QString mirror = store.mirror(url("lib"));
    for (int i = 0; i < 3000; ++i)
        QVERIFY(QDir().mkpath(QStringLiteral("%1/objects/%2").arg(mirror).arg(i)));
    store.lcs->deleteRepos({url("lib")}, nullptr);
    // The mirror is renamed first; the store goes while the tree is removed.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(mirror), 30000);
    store.lcs.reset();
    QCOMPARE(QDir(QFileInfo(mirror).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_LocalContentStorage::destroyedDuringADownload()
{
    Store store(m_bed.tools, testBase() + QStringLiteral("/lcs"));
    QVERIFY(store.load());
    qputenv("FAKE_GIT_SLEEP_MS", "1000");
    store.lcs->downloadRepos({url("lib")}, source({"lib"}), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!runningGitPids(m_pids).isEmpty(), 30000);
    const QString mirror = store.mirror(url("lib"));
    store.lcs.reset();
    // git ends on its own; the clone nobody wants any more goes with it.
    QTRY_VERIFY_WITH_TIMEOUT(runningGitPids(m_pids).isEmpty(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(mirror + QStringLiteral(".tmp")), 30000);
    QVERIFY(!QFileInfo::exists(mirror));
}

QTEST_GUILESS_MAIN(tst_LocalContentStorage)
#include "tst_localcontentstorage.moc"
