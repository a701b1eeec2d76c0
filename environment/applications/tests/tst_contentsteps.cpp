// The environment's content steps and services end to end: the device
// database fetched from a git:// server that an HTTP-served manifest names,
// the asset references of a project's git asset, the global content manager
// and the local content store as the environment hands them out.

#include "apptestsupport.h"

#include "assets/localcontent/localcontentstorage.h"
#include "manifests/globalcontentmgr.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/gitdaemon.h"
#include "testsupport/environment/gitfixture.h"
#include "testsupport/environment/httpfakeserver.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;
using namespace apptest;

namespace {

constexpr int kWaitMs = 120000;

// Every manifest load in these tests asks for synchronous loading, so the signal spies and error
// lists can be checked as soon as loadEnvironmentData returns.
const LoadFlags kManifests = LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA;

// A middleware manifest with one library of `uri` at commit "main";
// `type` is its library type attribute ("" for none).
QByteArray middleware(const QString& uri, const QString& type)
{
    // With an empty `type` the inner element gets no attribute. With "device_data" it becomes
    // `<middleware type="device_data">`, which the device-database rows rely on.
    const QByteArray attribute = type.isEmpty() ? QByteArray() : " type=\"" + type.toUtf8() + "\"";
    // The outer element is the manifest. The inner one is its single library, "device-db", with
    // one version whose commit is the branch "main" of the repository at `uri`.
    return "<middleware version=\"2.0\">\n<middleware" + attribute + "><name>Device data</name><id>device-db</id><uri>"
        + uri.toUtf8()
        + "</uri><versions><version flow_version=\"2.0\"><num>1</num><commit>main</commit>"
          "</version></versions></middleware>\n</middleware>\n";
}

// Collects the second argument of each finishStep emission as text, so the tests can search those
// texts for a "Finished loading ..." line with a millisecond count.
QStringList finishTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& call : spy)
        texts << call.at(1).toString();
    return texts;
}

} // namespace

// One git daemon and one set of fixture repositories serve the whole run. Each test gets its own
// temporary folder, environment variables and HTTP server, so global content, the local store and
// home never carry over between tests.
class tst_ContentSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deviceDatabase_data();
    void deviceDatabase();
    void globalContentMgrNeedsTheManifests();
    void assetReferencesOfAProject();
    void localContentStorageIsMadeOnce();

private:
    QString root() const { return m_dir->path(); }
    QString appDir() const { return root() + QStringLiteral("/app"); }
    // Serves a super-manifest naming one middleware manifest (`type` as in middleware()).
    void serveManifests(const QString& type);
    EnvPtr createEnv() const;

    // Bare repositories the daemon serves; they live as long as the test object, across all tests.
    QTemporaryDir m_repos;
    std::unique_ptr<GitDaemon> m_daemon;
    std::unique_ptr<GitFixture> m_fixture;
    // Replaced in init() and dropped in cleanup(), so every path built from root() is fresh for
    // each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reassigned by each serveManifests() call, which stops the previous server and serves the
    // newly written files.
    std::unique_ptr<HttpFakeServer> m_server;
};

void tst_ContentSteps::initTestCase()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // The daemon must be running before the fixture is built, because build() is handed the
    // daemon's base URL.
    m_daemon = std::make_unique<GitDaemon>(m_repos.path());
    QVERIFY(m_daemon->start());
    m_fixture = std::make_unique<GitFixture>(m_repos.path());
    m_fixture->build(m_daemon->baseUrl());
}

void tst_ContentSteps::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The shell and the standard application are laid out under the new root before HOME and the
    // getlibs folders are pointed into it.
    GitFixture::installShell(root());
    buildStandardApplication(root());
    QVERIFY(QDir().mkpath(root() + QStringLiteral("/home")));
    // HOME and the global, offline and local-store folders all resolve inside the temporary root,
    // so the files each test checks afterwards sit in known places.
    qputenv("HOME", QFile::encodeName(root() + QStringLiteral("/home")));
    qputenv("VX_GETLIBS_GLOBAL_PATH", QFile::encodeName(root() + QStringLiteral("/global")));
    qputenv("VX_GETLIBS_OFFLINE_PATH", QFile::encodeName(root() + QStringLiteral("/offline")));
    qputenv("TEST_LCS_DIR", QFile::encodeName(root() + QStringLiteral("/lcs")));
    qunsetenv("VxManifestLocOverride");
    // Tests that need a typed library call serveManifests() again; the default set has an untyped
    // library.
    serveManifests(QString());
}

void tst_ContentSteps::cleanup()
{
    // Removes the variables that init() and serveManifests() set, so the next test starts from its
    // own values.
    for (const char* name : {"VX_GETLIBS_GLOBAL_PATH", "VX_GETLIBS_OFFLINE_PATH", "TEST_LCS_DIR",
                             "VxRemoteManifestOverride", "VX_TOOLS_PATHS"})
        qunsetenv(name);
    // The server is stopped before the folder it serves is deleted.
    m_server.reset();
    m_dir.reset();
}

void tst_ContentSteps::serveManifests(const QString& type)
{
    FixtureInstallation files(root());
    const QString folder = root() + QStringLiteral("/served");
    // The server is started before the files are written because both files need its URL, which
    // includes its port.
    m_server = std::make_unique<HttpFakeServer>(folder);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    files.writeFile(folder + QStringLiteral("/middleware.xml"),
                    middleware(m_daemon->url(QStringLiteral("lib.git")), type));
    files.writeFile(folder + QStringLiteral("/super.xml"),
                    "<super-manifest version=\"2.0\"><middleware-manifest-list><middleware-manifest><uri>"
                        + m_server->url(QStringLiteral("/middleware.xml")).toString().toUtf8()
                        + "</uri></middleware-manifest></middleware-manifest-list></super-manifest>\n");
    // The environment is sent to the super-manifest through this variable. That manifest names
    // middleware.xml, which names lib.git on the git daemon.
    qputenv("VxRemoteManifestOverride", m_server->url(QStringLiteral("/super.xml")).toString().toUtf8());
}

EnvPtr tst_ContentSteps::createEnv() const
{
    // Each environment gets the test tools folder under the current root and runs in Direct mode.
    EnvPtr env = createEnvironment({QStringLiteral("@TEST_TOOLS_DIR=") + root() + QStringLiteral("/tools_3.1")});
    env->setOperatingMode(Direct);
    return env;
}

void tst_ContentSteps::deviceDatabase_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("application");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");

    // A "device_data" library counts as a device database, so it is fetched, and the load succeeds
    // with no expected message.
    QTest::newRow("newest device database fetched") << "device_data" << false << true << "";
    // Without any typed library, a load that has no application only reports this at INFO level
    // and still succeeds.
    QTest::newRow("none, no application") << "" << false << true << "INFO:No device-db assets found in manifest";
    // Applications of data version 2 cannot do without it.
    QTest::newRow("none, application of data version 2")
        << "" << true << false << "ERROR:No device-db assets found in manifest";
}

void tst_ContentSteps::deviceDatabase()
{
    QFETCH(QString, type);
    QFETCH(bool, application);
    QFETCH(bool, success);
    QFETCH(QString, message);
    // Replaces the untyped manifests that init() served with ones whose library has this row's
    // type.
    serveManifests(type);
    EnvPtr env = createEnv();
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);
    QSignalSpy finished(env.get(), &INimbarraEnv::finishStep);
    // APP_INFO is added only for the application row, which then uses the overload that is given
    // the application folder.
    const LoadFlags flags = kManifests | LoadFlags::DEVICE_DB | (application ? LoadFlags::APP_INFO : LoadFlags::NONE);

    const bool loaded = application ? env->loadEnvironmentData(flags, QDir(appDir())) : env->loadEnvironmentData(flags);

    const QStringList texts = typedErrorTexts(env->errors());
    QVERIFY2(loaded == success, qPrintable(texts.join('\n')));
    QCOMPARE(ready.count(), success ? 1 : 0);
    QCOMPARE(failed.count(), success ? 0 : 1);
    // The manifest data counts as loaded even when the device database step fails.
    QCOMPARE(env->isDataLoaded(LoadFlags::DEVICE_DB), success);
    QVERIFY(env->isDataLoaded(LoadFlags::MANIFEST_DATA));
    if (!message.isEmpty())
        QVERIFY2(texts.contains(message), qPrintable(texts.join('\n')));
    if (!success)
        return;
    // A successful load reports nothing at ERROR or FATAL level, and that includes the untyped row
    // that gets an INFO line.
    QVERIFY2(texts.filter(QRegularExpression(QStringLiteral("^(ERROR|FATAL):"))).isEmpty(),
             qPrintable(texts.join('\n')));
    // dataReady's first argument carries the set of flags that was loaded.
    const LoadFlags readyFlags = ready.first().first().value<LoadFlags>();
    QVERIFY(hasAll(readyFlags, LoadFlags::MANIFEST_DATA | LoadFlags::DEVICE_DB));
    QVERIFY(!finishTexts(finished)
                 .filter(QRegularExpression(QStringLiteral("^Finished loading the device db \\(\\d+ ms\\)$")))
                 .isEmpty());
    // Rows without a typed library fetch nothing, so there is no checkout to inspect.
    if (type.isEmpty())
        return;
    // Where the environment's global folder keeps it, found again by a new environment.
    const QString database = root() + QStringLiteral("/global/lib/main");
    QCOMPARE(GitFixture::git({"rev-parse", "HEAD"}, database).trimmed(), m_fixture->commitOf("lib", "main"));
    // A second environment that loads only manifests must find the asset through its global
    // content manager.
    EnvPtr again = createEnv();
    QVERIFY(again->loadEnvironmentData(kManifests));
    const std::shared_ptr<GlobalContentMgr> manager = again->globalContentMgr();
    QVERIFY(manager);
    QVERIFY(manager->hasAsset(QStringLiteral("lib"), QStringLiteral("main")));
}

void tst_ContentSteps::globalContentMgrNeedsTheManifests()
{
    EnvPtr env = createEnv();
    // Before the manifests are loaded there is no manager, and the request itself records exactly
    // this one error.
    QVERIFY(!env->globalContentMgr());
    QCOMPARE(
        typedErrorTexts(env->errors()),
        QStringList {"ERROR:Unable to initialize global content directory because the manifest data is not loaded."});

    QVERIFY(env->loadEnvironmentData(kManifests | LoadFlags::APP_INFO, QDir(appDir())));
    const std::shared_ptr<GlobalContentMgr> first = env->globalContentMgr();
    QVERIFY(first);
    // Later calls return the same manager instead of building a new one.
    QCOMPARE(env->globalContentMgr(), first);
    // The first project's global folder (NBK_GLOBAL_DIR of the fixture).
    QCOMPARE(first->globalDirectory().absolutePath(), appDir() + QStringLiteral("/global"));
    QVERIFY(QFileInfo(appDir() + QStringLiteral("/global")).isDir());
}

void tst_ContentSteps::assetReferencesOfAProject()
{
    // proj_b gets a git asset in its libraries folder.
    const AppFixture app = standardFixture(root());
    const QString url = m_daemon->url(QStringLiteral("lib.git"));
    // Each .nbk line has the form <url>#<commit>#<local path>; here it names lib.git at main under
    // $$LOCAL$$/lib.
    app.writeFile(QStringLiteral("proj_b/deps/lib.nbk"), (url + QStringLiteral("#main#$$LOCAL$$/lib\n")).toUtf8());
    // The clone is what gives proj_b/libs/lib a repository whose references can be listed.
    GitFixture::git({"clone", "-q", m_fixture->barePath("lib"), appDir() + QStringLiteral("/proj_b/libs/lib")}, root());
    // An asset not fetched yet: left out without a word.
    app.writeFile(QStringLiteral("proj_b/deps/gone.nbk"),
                  (m_daemon->url(QStringLiteral("b.git")) + QStringLiteral("#main#$$LOCAL$$/gone\n")).toUtf8());
    EnvPtr env = createEnv();
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    QSignalSpy finished(env.get(), &INimbarraEnv::finishStep);

    // MANIFEST_DATA is not requested; application info and asset references are enough for this
    // step.
    QVERIFY2(
        env->loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::APP_INFO | LoadFlags::ASSET_REFS, QDir(appDir())),
        qPrintable(typedErrorTexts(env->errors()).join('\n')));

    QCOMPARE(ready.count(), 1);
    QVERIFY(env->isDataLoaded(LoadFlags::ASSET_REFS));
    QVERIFY(!finishTexts(finished)
                 .filter(QRegularExpression(
                     QStringLiteral("^Finished loading the asset repository references \\(\\d+ ms\\)$")))
                 .isEmpty());
    // Projects are keyed by folder name so the check does not depend on the order the application
    // lists them in.
    QMap<QString, std::shared_ptr<const ProjectInfo>> projects;
    for (const auto& candidate : env->appInfo()->projects())
        projects.insert(candidate->projectDir().dirName(), candidate);
    QCOMPARE(projects.keys(), (QStringList {"proj_a", "proj_b"}));
    // proj_a's assets are folders without a repository.
    QVERIFY(projects.value("proj_a")->repositories().isEmpty());
    const RepositoryReferences references = projects.value("proj_b")->repositories();
    // Only "lib" appears; gone.nbk's asset has no clone and is absent without any error.
    QCOMPARE(references.keys(), QStringList {"lib"});
    const auto& refs = references.value(QStringLiteral("lib"));
    // Each reference is a pair, and the first string of one of them must end with the tag name
    // "release-v1.1.0" from the fixture's lib repository.
    const auto tag = std::find_if(refs.begin(), refs.end(), [](const QPair<QString, QString>& ref) {
        return ref.first.endsWith(QLatin1String("release-v1.1.0"));
    });
    QVERIFY(tag != refs.end());
}

void tst_ContentSteps::localContentStorageIsMadeOnce()
{
    EnvPtr env = createEnv();
    // The store is made on first request and the same pointer comes back every time after that.
    const std::shared_ptr<ILocalContentStorage> store = env->localContentStorage();
    QVERIFY(store);
    QCOMPARE(env->localContentStorage(), store);
    const auto concrete = std::dynamic_pointer_cast<LocalContentStorage>(store);
    QVERIFY(concrete);
    // Its root is the TEST_LCS_DIR folder that init() set, and asking for the store creates that
    // folder on disk.
    QCOMPARE(concrete->rootDir().absolutePath(), root() + QStringLiteral("/lcs"));
    QVERIFY(QFileInfo(root() + QStringLiteral("/lcs")).isDir());
}

QTEST_GUILESS_MAIN(tst_ContentSteps)
#include "tst_contentsteps.moc"
