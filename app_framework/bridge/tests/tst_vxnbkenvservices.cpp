// The bridge's services for configurators inside an application: the
// document context and the application loaded for it, components and MPN
// lists, the support-library check, the device database and global
// downloads from a served manifest and a git server, and tool programs.
// Runs in a VxApplication whose response file names the fixture installation.

#include "app_framework/bridge/vxnbkenv.h"
#include "app_framework/utilities/vxpathutils.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/inimbarraenv.h"
#include "manifests/globalcontentmgr.h"
#include "testsupport/environment/appfixture.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gitdaemon.h"
#include "testsupport/environment/gitfixture.h"
#include "testsupport/environment/httpfakeserver.h"
#include "testsupport/toolkit/bridgeapplication.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace nimbar::config_toolkit;
using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Drives the bridge's static services against a temporary fixture installation and checks their
// results and signals. main builds the installation, two applications, a loose BSP and the
// environment variables before the bridge application exists, then runs the slots in declaration
// order. initTestCase starts a git daemon and an HTTP server that serves the manifests, and init
// recreates the environment with an empty context before each test. The download tests share the
// checkout under the global folder: a later test either reuses an earlier test's checkout or
// downloads one itself. kWaitMs bounds, in milliseconds, the wait for an asynchronous load to
// signal its end.
constexpr int kWaitMs = 120000;

// Creates the missing parent folders, then truncates or creates the file. A failed open or a short
// write aborts the whole run with qFatal, because every later check depends on the fixture being
// complete.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

// Owns the fixture for the whole run. The root path and the installation are fixed in the
// constructor, while the git repositories, the daemon and the HTTP server are created once in
// initTestCase and live until the object is destroyed.
class TstVxNbkEnvServices : public QObject
{
    Q_OBJECT

public:
    // Canonicalising the root lets paths built with path() compare equal to the absolute paths the
    // bridge returns, even when the temporary folder sits behind a symlink. m_installation is
    // declared after m_root, so it is built from the canonical root.
    explicit TstVxNbkEnvServices(const QString& root)
        : m_root(QDir(root).canonicalPath())
        , m_installation(m_root)
    { }

    QString root() const { return m_root; }
    // Written by writeResponse and handed to the bridge application in main, which creates the
    // environment from it.
    QString responseFile() const { return m_root + QStringLiteral("/env.rsp"); }
    // Everything the environment made from the command line needs, before it exists.
    void build() const;

private slots:
    void initTestCase();
    void init();

    void applicationContext_data();
    void applicationContext();
    void appInfoDuringItsLoadKeepsItsErrors();
    void loadsDuringEachOther_data();
    void loadsDuringEachOther();
    void entriesDuringAnAsynchronousLoad_data();
    void entriesDuringAnAsynchronousLoad();
    void components_data();
    void components();
    void mpnLists_data();
    void mpnLists();
    void supportLibraryInfo_data();
    void supportLibraryInfo();
    void deviceSupportMarkerFiles();
    void runProgram_data();
    void runProgram();
    void runProgramWithoutTools();
    void joinsARunningDownload();
    void assetOnDiskAnswersAtOnce();
    void deviceDb_data();
    void deviceDb();
    void secondDownloadRelaysOnce();

private:
    VxNbkEnv* bridge() const { return VxNbkEnv::instance(); }
    // Every fixture path, and every path a test expects back from the bridge, is built here so
    // that both use the same canonical root.
    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    void writeResponse(const QString& toolsDir) const;
    void serveManifests();

    QString m_root;
    FixtureInstallation m_installation;
    // Holds the bare repositories that the git daemon serves and that m_git builds.
    QTemporaryDir m_repos;
    // Held by pointer because they can only be started in initTestCase.
    std::unique_ptr<GitDaemon> m_daemon;
    std::unique_ptr<GitFixture> m_git;
    std::unique_ptr<HttpFakeServer> m_server;
};

// Rewrites the response file to name the given tools folder. runProgramWithoutTools points it at a
// missing folder, and the next init points it back.
void TstVxNbkEnvServices::writeResponse(const QString& toolsDir) const
{
    vxtest::writeResponseFile(m_installation, responseFile(), toolsDir);
}

// Runs before the bridge application exists. The response file, the applications and the
// environment variables must already be in place when the bridge creates its environment from the
// command line.
void TstVxNbkEnvServices::build() const
{
    m_installation.buildStandard();
    GitFixture::installShell(m_root);
    m_installation.createShellBin(FixtureInstallation::ShellMake::SystemMake);
    // "prog" runs the fake program; "dead" names a file that cannot be run.
    m_installation.addToolWithFakePrograms(
        m_installation.toolsDir() + QStringLiteral("/runner"),
        FixtureInstallation::toolJson(QStringLiteral("runner"), QStringLiteral("runner"), QStringLiteral("1.0.0"),
                                      {FixtureInstallation::programJson("prog-run", "prog", "bin/prog")}));
    // The "cannot start" row of runProgram uses this tool.
    m_installation.addTool(m_installation.toolsDir() + QStringLiteral("/dead"),
                           FixtureInstallation::toolJson(QStringLiteral("dead"), QStringLiteral("dead"),
                                                         QStringLiteral("1.0.0"),
                                                         {FixtureInstallation::programJson("dead-run", "dead",
                                                                                           "bin/dead")}));
    // Written here for the first environment, and again by init before each test.
    writeResponse(m_installation.toolsDir());

    // app1: "proj" with MPNs and two BSPs, "proj2" with a device-support
    // library; app2: one project "other".
    const AppFixture app1(path("app1"), m_installation.toolsDir(), path("run1.log"));
    app1.writeApplication(QStringLiteral("proj proj2"));
    app1.writeProject(QStringLiteral("proj"), {{"NBK_COMPONENTS", "FREERTOS LWIP"}, {"NBK_MPN_LIST", "PMPN1 PMPN2"}});
    app1.writeProject(QStringLiteral("proj2"), {{"NBK_ADDITIONAL_DEVICES", "DEV2 DEV3"}});
    // Each kit gets an MPN list and a device built from its name, plus a core id. For example,
    // KIT2 gives "KIT2MPN" and "KIT2DEV" with id TARGET_KIT2. mpnLists expects KIT2MPN for a
    // document under TARGET_KIT2 and KITMPN for TARGET_KIT/bsp.mk.
    for (const QString& kit : {QStringLiteral("KIT"), QStringLiteral("KIT2")}) {
        app1.writeFile("proj/TARGET_" + kit + "/bsp.mk", ("MPN_LIST:=" + kit + "MPN\nDEVICE:=" + kit + "DEV\n").toUtf8());
        app1.writeFile("proj/TARGET_" + kit + "/props.json", "{\"core\": {\"id\": \"TARGET_" + kit.toUtf8() + "\"}}\n");
    }
    // Gives the "file in a BSP" row of mpnLists a document inside a BSP.
    app1.writeFile("proj/TARGET_KIT2/src/board.c", "");
    app1.writeFile("proj/src/main.c", "");
    app1.writeFile("proj2/src/main.c", "");
    app1.writeFile("proj2/deps/dsl.nbk", "https://example.invalid/dsl#main#$$LOCAL$$/dsl\n");
    app1.writeFile("proj2/libs/dsl/props.json", "{\"core\": {\"id\": \"dsl\", \"version\": \"1.0.0\"}}\n");
    // deviceSupportMarkerFiles expects this display name and the 4.1.0 version below to combine
    // into "Device Library 4.1.0", and expects devices/d.xml to be the one Devices entry.
    app1.writeFile("proj2/libs/dsl/devicesupport.xml", "<DeviceSupportLibrary displayName=\"Device Library\"/>\n");
    app1.writeFile("proj2/libs/dsl/version.xml", "<version>4.1.0</version>\n");
    app1.writeFile("proj2/libs/dsl/devices/d.xml", "");
    const AppFixture app2(path("app2"), m_installation.toolsDir(), path("run2.log"));
    app2.writeApplication(QStringLiteral("other"));
    app2.writeProject(QStringLiteral("other"), {{"NBK_COMPONENTS", "OTHER"}});
    app2.writeFile("other/src/main.c", "");
    // A BSP outside any application.
    writeFile(path("loose/TARGET_LOOSE/bsp.mk"), "MPN_LIST:=LOOSE1 LOOSE2\n");
    writeFile(path("loose/TARGET_LOOSE/props.json"), "{\"core\": {\"id\": \"TARGET_LOOSE\"}}\n");

    // Points the settings, the global and offline download folders, and the folder named by
    // TEST_LCS_DIR into the root, so the run writes nothing outside it. Downloads end up under
    // global/lib/main.
    qputenv("TEST_SETTINGS_FILE", QFile::encodeName(path("settings.json")));
    qputenv("VX_GETLIBS_GLOBAL_PATH", QFile::encodeName(path("global")));
    qputenv("VX_GETLIBS_OFFLINE_PATH", QFile::encodeName(path("offline")));
    qputenv("TEST_LCS_DIR", QFile::encodeName(path("lcs")));
    // Without the proxy variables, requests to the local server and the daemon are not sent
    // through a proxy. initTestCase also turns the Qt application proxy off.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

// The order of steps matters here: the repositories need the daemon's base URL, and the manifests
// need both the daemon's repository URL and the server's own URL.
void TstVxNbkEnvServices::initTestCase()
{
    QVERIFY(bridge());
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_repos.isValid());
    m_daemon = std::make_unique<GitDaemon>(m_repos.path());
    QVERIFY(m_daemon->start());
    m_git = std::make_unique<GitFixture>(m_repos.path());
    m_git->build(m_daemon->baseUrl());
    serveManifests();
}

void TstVxNbkEnvServices::serveManifests()
{
    const QString folder = path("served");
    m_server = std::make_unique<HttpFakeServer>(folder);
    // Without a running server the manifest tests cannot work, so initTestCase stops here.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    // The manifest lists one middleware item, with id device-db, the daemon's lib.git and version
    // 1 at commit main. The device-db downloads in later tests resolve through this entry. The
    // file is written after the server starts because it embeds the server's URL.
    writeFile(folder + QStringLiteral("/middleware.xml"),
              "<middleware version=\"2.0\">\n<middleware type=\"device_data\"><name>Device data</name>"
              "<id>device-db</id><uri>"
                  + m_daemon->url(QStringLiteral("lib.git")).toUtf8()
                  + "</uri><versions><version flow_version=\"2.0\"><num>1</num><commit>main</commit></version>"
                    "</versions></middleware>\n</middleware>\n");
    // The super manifest only points at the middleware manifest above.
    writeFile(folder + QStringLiteral("/super.xml"),
              "<super-manifest version=\"2.0\"><middleware-manifest-list><middleware-manifest><uri>"
                  + m_server->url(QStringLiteral("/middleware.xml")).toString().toUtf8()
                  + "</uri></middleware-manifest></middleware-manifest-list></super-manifest>\n");
    // Makes manifest loads read the served super manifest.
    qputenv("VxRemoteManifestOverride", m_server->url(QStringLiteral("/super.xml")).toString().toUtf8());
}

// Runs before every test. It undoes a response file pointed at a missing tools folder, clears the
// document and the application folder, and creates a fresh environment, so no test inherits loaded
// data or context.
void TstVxNbkEnvServices::init()
{
    writeResponse(m_installation.toolsDir());
    VxNbkEnv::clearDocumentPath();
    VxNbkEnv::setApplicationDirectory(QString());
    QVERIFY(bridge()->createEnvironment());
    QVERIFY(VxNbkEnv::environment());
    bridge()->appInfo(); // the cleared context: nothing loaded
}

// For example, in "another folder waits for a new document", app2 is set but appInfo still answers
// app1/proj until a document under app2 is set.
void TstVxNbkEnvServices::applicationContext_data()
{
    QTest::addColumn<QStringList>("steps");

    // Steps: "app:<folder>", "doc:<path>", "clear", and "expect:<application>|<project>"
    // (both empty: nothing loaded).
    QTest::newRow("application folder only loads") << QStringList {"app:app1", "expect:app1|proj"};
    QTest::newRow("another folder waits for a new document")
        << QStringList {"app:app1", "expect:app1|proj", "app:app2", "expect:app1|proj", "doc:app2/other/src/main.c",
                        "expect:app2|other"};
    QTest::newRow("both empty flush")
        << QStringList {"app:app1", "doc:app1/proj/src/main.c", "expect:app1|proj", "app:", "clear", "expect:|"};
    QTest::newRow("second project in other letter case")
        << QStringList {"app:app1", "doc:app1/PROJ2/src/main.c", "expect:app1|proj2"};
    QTest::newRow("proj does not hold proj2")
        << QStringList {"app:app1", "doc:app1/proj2/src/main.c", "expect:app1|proj2"};
    QTest::newRow("application folder naming a project")
        << QStringList {"app:app1", "expect:app1|proj", "app:app1/proj2", "expect:app1|proj2"};
    QTest::newRow("document only") << QStringList {"doc:app1/proj2/src/main.c", "expect:app1|proj2"};
}

// Plays each row's steps in order and checks the loaded application and project at every expect
// step.
void TstVxNbkEnvServices::applicationContext()
{
    QFETCH(QStringList, steps);
    for (const QString& step : qAsConst(steps)) {
        // Takes the text after the first colon. "app:" yields an empty argument, which is passed
        // on as an empty path rather than as the root, and "clear" has no colon so it also yields
        // an empty argument.
        const QString argument = step.section(QLatin1Char(':'), 1);
        const QString full = argument.isEmpty() ? QString() : path(argument);
        if (step.startsWith(QLatin1String("app:"))) {
            VxNbkEnv::setApplicationDirectory(full);
        } else if (step.startsWith(QLatin1String("doc:"))) {
            VxNbkEnv::setDocumentPath(full);
        } else if (step == QLatin1String("clear")) {
            VxNbkEnv::clearDocumentPath();
        } else {
            // For "expect:app1|proj" this gives application "app1" and project "proj". "expect:|"
            // gives two empty parts, which means nothing may be loaded.
            const QString application = argument.section(QLatin1Char('|'), 0, 0);
            const QString project = argument.section(QLatin1Char('|'), 1);
            const std::shared_ptr<const AppInfo> app = bridge()->appInfo();
            // An application must be loaded exactly when the step names one.
            QVERIFY2(bool(app) == !application.isEmpty(), qPrintable(step));
            if (!app)
                continue;
            QCOMPARE(app->appDir().absolutePath(), path(application));
            // The bridge keeps the context text for the lookups.
            QString documentPath;
            // currentProject takes the document path as an argument, so this replays the earlier
            // steps to find the document still in effect, and "clear" forgets it. The replay stops
            // at the first step equal to this one, so a repeated expect step only sees the steps
            // before its first copy. In the rows above, no document step lies between such
            // repeats.
            for (const QString& earlier : qAsConst(steps)) {
                if (earlier == step)
                    break;
                if (earlier.startsWith(QLatin1String("doc:")))
                    documentPath = path(earlier.mid(4));
                else if (earlier == QLatin1String("clear"))
                    documentPath.clear();
            }
            // With no document, the application folder decides the project. In "application folder
            // naming a project", folder app1/proj2 selects proj2.
            const auto current = VxNbkEnv::currentProject(app, documentPath, VxNbkEnv::applicationDirectory());
            QVERIFY(current);
            QCOMPARE(current->projectDir().dirName(), project);
        }
    }
}

// The lambda runs on every step signal of the load. It checks that a nested appInfo call and a
// nested synchronous load start nothing new, and that the error list is the same before and after
// the nested calls.
void TstVxNbkEnvServices::appInfoDuringItsLoadKeepsItsErrors()
{
    // A client reacting to the load's progress asks for the application
    // before the load has ended: the load keeps its errors and runs once.
    VxNbkEnv::setApplicationDirectory(path("app1"));
    int nestedCalls = 0;
    bool errorsKept = true;
    bool nestedLoadRefused = true;
    auto ask = [&] {
        const QStringList before = typedErrorTexts(VxNbkEnv::environmentErrors());
        ++nestedCalls;
        bridge()->appInfo();
        nestedLoadRefused &= !VxNbkEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS);
        errorsKept &= typedErrorTexts(VxNbkEnv::environmentErrors()) == before;
    };
    connect(bridge(), &VxNbkEnv::startStep, this, ask);
    connect(bridge(), &VxNbkEnv::finishStep, this, ask);
    const std::shared_ptr<const AppInfo> app = bridge()->appInfo();
    // The lambda captures locals by reference, so it is disconnected before they go out of scope
    // and before later tests emit steps.
    disconnect(bridge(), nullptr, this, nullptr);

    QVERIFY(app);
    QCOMPARE(app->appDir().absolutePath(), path("app1"));
    QVERIFY(nestedCalls > 0);
    QVERIFY(errorsKept);
    QVERIFY(nestedLoadRefused);
    const QStringList errors = typedErrorTexts(VxNbkEnv::environmentErrors());
    // The load's own errors survive the nested calls: there is no internal error, and the debug
    // line about the tools folder is still present.
    QVERIFY2(errors.filter("Internal error").isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY2(errors.contains("DEBUG:Using the TEST_TOOLS_DIR variable for the tools directory: "
                             + m_installation.toolsDir()),
             qPrintable(errors.join('\n')));
}

void TstVxNbkEnvServices::loadsDuringEachOther_data()
{
    QTest::addColumn<QString>("running"); // which load runs when the other is asked for

    // The application load runs a nested event loop, where a timer fires.
    QTest::newRow("tool lookup from the nested event loop of the application load") << "application";
    // The tool load runs no event loop: a client answers its step signal.
    QTest::newRow("application asked for from a step of the tool load") << "tools";
    // Nor does a synchronous data load of a client.
    QTest::newRow("tool lookup from a step of a synchronous data load") << "data";
}

// The application and the tools, asked for while another load is running: no
// answer yet, and the running load keeps its errors and is the only load
// asked for.
void TstVxNbkEnvServices::loadsDuringEachOther()
{
    QFETCH(QString, running);
    VxNbkEnv::setApplicationDirectory(path("app1"));
    const bool applicationFirst = running == QLatin1String("application");
    const bool toolsFirst = running == QLatin1String("tools");
    // These are the flags of the load that runs first. The lambda tests them with isDataLoaded to
    // show that each nested call came while that load was still unfinished.
    const LoadFlags load = applicationFirst ? LoadFlags::APP_INFO
        : toolsFirst                        ? LoadFlags::NBK_PACKS | LoadFlags::TOOLS
                                            : LoadFlags::MANIFEST_DATA;
    int nestedCalls = 0;
    bool duringTheLoad = true;
    bool answered = false;
    bool errorsKept = true;
    const auto askForTheOther = [&] {
        ++nestedCalls;
        duringTheLoad &= !VxNbkEnv::environment()->isDataLoaded(load);
        const QStringList before = typedErrorTexts(VxNbkEnv::environmentErrors());
        // The tools row asks for the application, and the other rows ask for the tool database.
        answered |= toolsFirst ? bool(bridge()->appInfo()) : bool(VxNbkEnv::toolDatabase());
        errorsKept &= typedErrorTexts(VxNbkEnv::environmentErrors()) == before;
    };
    // A zero-delay timer fires only once an event loop turns, so for the application row it fires
    // inside that load. The other rows hook startStep instead.
    if (applicationFirst)
        QTimer::singleShot(0, this, askForTheOther);
    else
        connect(bridge(), &VxNbkEnv::startStep, this, askForTheOther);
    // In the "data" row, the manifest data is loaded synchronously.
    const bool loaded = applicationFirst ? bool(bridge()->appInfo())
        : toolsFirst                     ? bool(VxNbkEnv::toolDatabase())
                                         : VxNbkEnv::loadData(LoadFlags::SYNCHRONOUS | load);
    disconnect(bridge(), nullptr, this, nullptr);

    QVERIFY(loaded);
    QVERIFY(nestedCalls > 0);
    QVERIFY(duringTheLoad);
    QVERIFY(!answered);
    QVERIFY(errorsKept);
    const QStringList errors = typedErrorTexts(VxNbkEnv::environmentErrors());
    QVERIFY2(errors.filter("Internal error").isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY2(errors.contains("DEBUG:Using the TEST_TOOLS_DIR variable for the tools directory: "
                             + m_installation.toolsDir()),
             qPrintable(errors.join('\n')));
    // Once the first load is in, the other one loads.
    QVERIFY(toolsFirst ? bool(bridge()->appInfo()) : bool(VxNbkEnv::toolDatabase()));
}

void TstVxNbkEnvServices::entriesDuringAnAsynchronousLoad_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("tool database") << "tools";
    QTest::newRow("ambrel program of the settings menu") << "ambrel";
    QTest::newRow("application") << "application";
    QTest::newRow("synchronous data load") << "synchronous";
    QTest::newRow("asynchronous data load") << "asynchronous";
    QTest::newRow("clearing the errors") << "clear";
}

// A client answers the steps of an asynchronous manifest load, also those
// that arrive from the event loop after the request has returned, with a
// call that would load or clear the errors: it gets what is loaded, and the
// load keeps its errors, runs alone and ends with its outcome signal.
void TstVxNbkEnvServices::entriesDuringAnAsynchronousLoad()
{
    // The load is asynchronous, so its step signals keep arriving from the event loop after
    // loadData has returned. The lambda counts those and calls the row's entry at every step.
    QFETCH(QString, entry);
    VxNbkEnv::setApplicationDirectory(path("app1"));
    bool returned = false;
    int callsAfterReturn = 0;
    bool duringTheLoad = true;
    bool answered = false;
    bool errorsKept = true;
    const auto callTheEntry = [&] {
        // Only counts steps that came after loadData had already returned.
        callsAfterReturn += returned ? 1 : 0;
        duringTheLoad &= !VxNbkEnv::environment()->isDataLoaded(LoadFlags::MANIFEST_DATA);
        const QStringList before = typedErrorTexts(VxNbkEnv::environmentErrors());
        if (entry == QLatin1String("tools"))
            answered |= bool(VxNbkEnv::toolDatabase());
        else if (entry == QLatin1String("ambrel"))
            answered |= VxNbkEnv::findAmbrelProgram().has_value();
        else if (entry == QLatin1String("application"))
            answered |= bool(bridge()->appInfo());
        else if (entry == QLatin1String("synchronous"))
            answered |= VxNbkEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS);
        else if (entry == QLatin1String("asynchronous"))
            answered |= VxNbkEnv::loadData(LoadFlags::TOOLS);
        else
            VxNbkEnv::clearErrors();
        errorsKept &= typedErrorTexts(VxNbkEnv::environmentErrors()) == before;
    };
    connect(bridge(), &VxNbkEnv::startStep, this, callTheEntry);
    connect(bridge(), &VxNbkEnv::finishStep, this, callTheEntry);
    QSignalSpy ready(bridge(), &VxNbkEnv::dataReady);
    QSignalSpy failed(bridge(), &VxNbkEnv::dataLoadError);

    // Without SYNCHRONOUS the call only starts the load, so the outcome arrives later as dataReady
    // or dataLoadError.
    QVERIFY(VxNbkEnv::loadData(LoadFlags::MANIFEST_DATA));
    returned = true;
    // Turns the event loop until one of the outcome signals arrives, at most kWaitMs.
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() + failed.count() > 0, kWaitMs);
    disconnect(bridge(), nullptr, this, nullptr);

    QCOMPARE(failed.count(), 0);
    QCOMPARE(ready.count(), 1);
    // The first argument of dataReady carries the loaded flags, and the second carries the load's
    // error list, which must equal the environment's.
    QVERIFY(hasAll(ready.first().first().value<LoadFlags>(), LoadFlags::MANIFEST_DATA));
    QVERIFY(callsAfterReturn > 0);
    QVERIFY(duringTheLoad);
    QVERIFY(!answered);
    QVERIFY(errorsKept);
    const QStringList errors = typedErrorTexts(VxNbkEnv::environmentErrors());
    QVERIFY2(errors.filter("Internal error").isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY2(errors.contains("DEBUG:Using the TEST_TOOLS_DIR variable for the tools directory: "
                             + m_installation.toolsDir()),
             qPrintable(errors.join('\n')));
    QCOMPARE(typedErrorTexts(ready.first().at(1).value<QueryAPIErrorList>()), errors);
    // Once the load has ended, the entries load again.
    QVERIFY(VxNbkEnv::toolDatabase());
    QVERIFY(bridge()->appInfo());
}

// With no document, init's empty context is in effect, and components fails with code -1 and this
// text.
void TstVxNbkEnvServices::components_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("components");
    QTest::addColumn<QString>("error");

    QTest::newRow("no application") << "" << QStringList() << "Information about components not found.";
    QTest::newRow("first project") << "app1/proj/src/main.c" << QStringList {"FREERTOS", "LWIP"} << "";
    QTest::newRow("other application") << "app2/other/src/main.c" << QStringList {"OTHER"} << "";
}

void TstVxNbkEnvServices::components()
{
    QFETCH(QString, document);
    QFETCH(QStringList, components);
    QFETCH(QString, error);
    if (!document.isEmpty())
        VxNbkEnv::setDocumentPath(path(document));
    const VxResult<QStringList> result = VxNbkEnv::components();
    if (!error.isEmpty()) {
        QCOMPARE(result.error().code(), -1);
        QCOMPARE(result.error().message(), error);
        return;
    }
    QVERIFY_VX(result);
    QCOMPARE(result.value(), components);
}

// pathAsked is a path given to mpnList directly, independent of the current document.
void TstVxNbkEnvServices::mpnLists_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QString>("pathAsked"); // for mpnList
    QTest::addColumn<QStringList>("ofPath");

    QTest::newRow("file in a BSP") << "app1/proj/TARGET_KIT2/src/board.c" << QStringList {"KIT2MPN"}
                                   << "app1/proj/TARGET_KIT/bsp.mk" << QStringList {"KITMPN"};
    QTest::newRow("project file") << "app1/proj/src/main.c" << QStringList {"PMPN1", "PMPN2"}
                                  << "loose/TARGET_LOOSE/bsp.mk" << QStringList {"LOOSE1", "LOOSE2"};
    // No BSP above the path: the current document's list. proj2 answers no
    // MPN list of its own, and is asked after proj, which does.
    QTest::newRow("device fallback") << "app1/proj2/src/main.c" << QStringList {"DEV1", "DEV2", "DEV3"}
                                     << "app1/proj2/src/main.c" << QStringList {"DEV1", "DEV2", "DEV3"};
}

void TstVxNbkEnvServices::mpnLists()
{
    QFETCH(QString, document);
    QFETCH(QStringList, current);
    QFETCH(QString, pathAsked);
    QFETCH(QStringList, ofPath);
    VxNbkEnv::setApplicationDirectory(path("app1"));
    VxNbkEnv::setDocumentPath(path(document));
    // The lists are compared as joined text, so only the order and spelling of the items are
    // checked.
    QCOMPARE(VxNbkEnv::currentMpnList().join(QLatin1Char(' ')), current.join(QLatin1Char(' ')));
    QCOMPARE(VxNbkEnv::mpnList(path(pathAsked)), ofPath);
}

// For example, the "nothing" row writes only version.xml and expects the failure text followed by
// a space and the folder.
void TstVxNbkEnvServices::supportLibraryInfo_data()
{
    QTest::addColumn<QStringList>("files"); // "name=content"; content "FIFO" makes a FIFO
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("error"); // the failure text before " <folder>"

    const QString version = QStringLiteral("version.xml=<version>2.1.0</version>");
    const QString dsl = QStringLiteral("devicesupport.xml=<DeviceSupportLibrary displayName=\"DS\"/>");
    QTest::newRow("devicesupport.xml") << QStringList {dsl, version} << "DS" << "2.1.0" << "";
    QTest::newRow("devicesupport.xml without version")
        << QStringList {dsl} << "" << ""
        << "Illegal asset. Found 'devicesupport.xml' but missing 'version.xml' file.";
    QTest::newRow("devicesupport.xml wins over props.json")
        << QStringList {dsl, version, "props.json={}"} << "DS" << "2.1.0" << "";
    QTest::newRow("props.json") << QStringList {"props.json={\"core\": {\"name\": \"PJ\"}}", version} << "PJ"
                                << "2.1.0" << "";
    QTest::newRow("props.json without core/name")
        << QStringList {"props.json={\"core\": {\"id\": \"x\"}}", version} << "" << ""
        << "Illegal asset. 'props.json' does not include required core/name property.";
    QTest::newRow("props.json not an object") << QStringList {"props.json=[1]", version} << "" << ""
                                              << "Illegal asset. 'props.json' does not include required core/name "
                                                 "property.";
    QTest::newRow("props.json with a repeated member")
        << QStringList {"props.json={\"core\": {\"name\": \"A\", \"name\": \"B\"}}", version} << "" << ""
        << "Illegal asset. 'props.json' does not include required core/name property.";
    QTest::newRow("props.json without version")
        << QStringList {"props.json={\"core\": {\"name\": \"PJ\"}}"} << "" << ""
        << "Illegal asset. Found 'props.json' but missing 'version.xml' file.";
    QTest::newRow("nothing") << QStringList {version} << "" << ""
                             << "Illegal asset. No 'devicesupport.xml' or 'props.json' file found.";
    QTest::newRow("props.json a FIFO") << QStringList {"props.json=FIFO", version} << "" << ""
                                       << "Illegal asset. No 'devicesupport.xml' or 'props.json' file found.";
}

void TstVxNbkEnvServices::supportLibraryInfo()
{
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Splits at the first '=' only, so content may contain '='.
    // "devicesupport.xml=<DeviceSupportLibrary displayName=\"DS\"/>" gives the name
    // devicesupport.xml and keeps displayName="DS" intact.
    for (const QString& file : qAsConst(files)) {
        const QString target = dir.filePath(file.section(QLatin1Char('='), 0, 0));
        const QString content = file.section(QLatin1Char('='), 1);
        if (content == QLatin1String("FIFO"))
            QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        else
            writeFile(target, content.toUtf8());
    }
    const VxResult<SupportLibraryInfo> info = VxNbkEnv::supportLibraryInfo(QDir(dir.path()));
    if (!error.isEmpty()) {
        QCOMPARE(info.error().code(), -1);
        // Error texts end with a space and the folder's absolute path.
        QCOMPARE(info.error().message(), error + QLatin1Char(' ') + QDir(dir.path()).absolutePath());
        return;
    }
    QVERIFY_VX(info);
    QCOMPARE(info.value().name, name);
    QCOMPARE(info.value().version.toString(true), version);
}

// Sets proj as the context, asks for the device-support data of a proj2 document, and then checks
// that the context still answers for proj.
void TstVxNbkEnvServices::deviceSupportMarkerFiles()
{
    VxNbkEnv::setApplicationDirectory(path("app1"));
    const QString before = path("app1/proj/src/main.c");
    VxNbkEnv::setDocumentPath(before);

    const VxPathUtilsData data = VxNbkEnv::deviceSupportPathUtils(path("app1/proj2/src/main.c"));

    QCOMPARE(data.tag, 2);
    // Only proj2's library has a devicesupport.xml, so it is the only marker file found.
    QCOMPARE(data.supportLibraryFiles, QStringList {path("app1/proj2/libs/dsl/devicesupport.xml")});
    const VxPathUtils utils(data);
    QCOMPARE(utils.libraryDescriptions(), QStringList {"Device Library 4.1.0"});
    QCOMPARE(utils.entries(Devices).size(), 1);
    // The context is the caller's again.
    const auto current = VxNbkEnv::currentProject(bridge()->appInfo(), before, VxNbkEnv::applicationDirectory());
    QCOMPARE(current->projectDir().dirName(), QStringLiteral("proj"));
    // proj's own MPN list shows that the context was not left on proj2.
    QCOMPARE(VxNbkEnv::currentMpnList(), (QStringList {"PMPN1", "PMPN2"}));
}

// exitCode becomes the fake program's exit status. An error of "*" accepts any non-empty failure
// text, and finished lists the first argument of each runnerFinished signal.
void TstVxNbkEnvServices::runProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QVariantList>("finished");

    // An unknown id fails before anything runs, so no output and no runnerFinished are expected.
    QTest::newRow("unknown id") << "nope" << QByteArray() << "Tool 'EXE' not found for: nope." << QStringList()
                                << QVariantList();
    QTest::newRow("runs") << "prog" << QByteArray("0") << "" << QStringList {"hello"} << QVariantList {true};
    // Ran: a success for runProgram, its status comes with runnerFinished.
    QTest::newRow("exit code 3") << "prog" << QByteArray("3") << "" << QStringList {"hello"} << QVariantList {false};
    QTest::newRow("cannot start") << "dead" << QByteArray() << "*" << QStringList() << QVariantList {false};
}

void TstVxNbkEnvServices::runProgram()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, exitCode);
    QFETCH(QString, error);
    QFETCH(QStringList, output);
    QFETCH(QVariantList, finished);
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    // These variables are set only around the call: the fake program writes its arguments to the
    // log, prints the output text and exits with the given code. The spies are read without
    // waiting, so the output and runnerFinished must have arrived by the time runProgram returns.
    qputenv("TOOLPROG_LOG", QFile::encodeName(log));
    qputenv("TOOLPROG_OUTPUT", "hello");
    qputenv("TOOLPROG_EXIT", exitCode);
    QSignalSpy out(bridge(), &VxNbkEnv::streamStdout);
    QSignalSpy ended(bridge(), &VxNbkEnv::runnerFinished);

    const VxError result = VxNbkEnv::runProgram(program, {QStringLiteral("a1"), QStringLiteral("a2")});

    // Cleared so that later programs do not see them.
    qunsetenv("TOOLPROG_LOG");
    qunsetenv("TOOLPROG_OUTPUT");
    qunsetenv("TOOLPROG_EXIT");
    if (error.isEmpty()) {
        QVERIFY_VX(result);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each argument appears as its own "arg" line, in the order passed.
        QVERIFY(file.readAll().contains("arg a1\narg a2\n"));
    } else if (error == QLatin1String("*")) {
        // The runner's own text, whatever it says.
        QVERIFY(result.isFailure());
        QVERIFY(!result.message().isEmpty());
    } else {
        QCOMPARE(result.message(), error);
    }
    QStringList lines;
    for (const QList<QVariant>& call : qAsConst(out))
        lines << call.at(0).toString().trimmed();
    QCOMPARE(lines, output);
    QVariantList ends;
    for (const QList<QVariant>& call : qAsConst(ended))
        ends << call.at(0);
    QCOMPARE(ends, finished);
}

// Points the response file at a missing tools folder and recreates the environment, so no tool is
// known. The message differs from the unknown-id row of runProgram, and nothing runs, so
// runnerFinished never fires.
void TstVxNbkEnvServices::runProgramWithoutTools()
{
    writeResponse(path("no-tools-here"));
    QVERIFY(bridge()->createEnvironment());
    QSignalSpy ended(bridge(), &VxNbkEnv::runnerFinished);
    const VxError result = VxNbkEnv::runProgram(QStringLiteral("prog"), {});
    QCOMPARE(result.code(), -1);
    QCOMPARE(result.message(), QStringLiteral("Tool not found: prog."));
    QCOMPARE(ended.count(), 0);
}

// Removing the global folder forces a real clone. The first call returns before its download
// completes, and the second request must join it rather than start another. It returns only after
// the running download has signalled once.
void TstVxNbkEnvServices::joinsARunningDownload()
{
    QDir(path("global")).removeRecursively();
    QVERIFY(bridge()->createEnvironment());
    QSignalSpy complete(bridge(), &VxNbkEnv::downloadComplete);

    VxNbkEnv::downloadGlobalAsset(QStringLiteral("device-db"), QStringLiteral("main"), QString(), false);
    QCOMPARE(complete.count(), 0);
    // Neither an early success nor a second request: the running one's end.
    VxNbkEnv::requestGlobalAsset(QStringLiteral("device-db"), QStringLiteral("main"), true, false);

    QCOMPARE(complete.count(), 1);
    const QList<QVariant> call = complete.first();
    // Argument 4 is the success flag, argument 0 the error list shown on failure, and argument 3
    // the folder the asset landed in.
    QVERIFY2(call.at(4).toBool(), qPrintable(typedErrorTexts(call.at(0).value<QueryAPIErrorList>()).join('\n')));
    QCOMPARE(call.at(3).toString(), path("global/lib/main"));
    QVERIFY(QFileInfo(path("global/lib/main/.git")).exists());
    // A joined request must not be reported as a duplicate request.
    QVERIFY(!typedErrorTexts(VxNbkEnv::environmentErrors()).join('\n').contains("already requested"));
}

void TstVxNbkEnvServices::assetOnDiskAnswersAtOnce()
{
    // Reuses the checkout left by joinsARunningDownload, and otherwise downloads one here so the
    // test can run alone.
    if (!QFileInfo(path("global/lib/main/.git")).exists())
        VxNbkEnv::downloadGlobalAsset(QStringLiteral("device-db"), QStringLiteral("main"), QString(), true);
    QVERIFY(bridge()->createEnvironment());
    // Manifest data is loaded first so that device-db resolves without a load.
    QVERIFY(VxNbkEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA));
    QSignalSpy complete(bridge(), &VxNbkEnv::downloadComplete);
    QSignalSpy steps(bridge(), &VxNbkEnv::startStep);

    // The checkout already on disk answers at once: one downloadComplete signal and no step,
    // because no git command runs.
    VxNbkEnv::requestGlobalAsset(QStringLiteral("device-db"), QStringLiteral("main"), false, false);

    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.first().at(1).toString(), QStringLiteral("device-db"));
    QCOMPARE(complete.first().at(3).toString(), path("global/lib/main"));
    QVERIFY(complete.first().at(4).toBool());
    QCOMPARE(steps.count(), 0); // no git command ran
}

void TstVxNbkEnvServices::deviceDb_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("error");

    // Both successful rows expect the checkout made by the earlier download tests. The "by
    // location" row shows that a different prefix, an upper-case LIB and a trailing slash still
    // find global/lib/main.
    QTest::newRow("latest") << "" << "global/lib/main" << "";
    QTest::newRow("by location") << "/somewhere/else/LIB/main/" << "global/lib/main" << "";
    QTest::newRow("location matching nothing") << "/somewhere/lib/other" << ""
                                               << "Failed to obtain device-db from /somewhere/lib/other.";
}

void TstVxNbkEnvServices::deviceDb()
{
    QFETCH(QString, location);
    QFETCH(QString, folder);
    QFETCH(QString, error);
    // An empty location asks for the latest device database.
    const VxResult<QDir> result = VxNbkEnv::deviceDb(location);
    if (!error.isEmpty()) {
        QCOMPARE(result.error().message(), error);
        return;
    }
    QVERIFY_VX(result);
    QCOMPARE(result.value().absolutePath(), path(folder));
    QVERIFY(QFileInfo(path(folder) + QStringLiteral("/.git")).exists());
}

// Each round downloads into its own target folder. Every git command the content manager starts
// must reach the bridge as exactly one startStep, also in the second round, so relays are not
// multiplied by a repeated download.
void TstVxNbkEnvServices::secondDownloadRelaysOnce()
{
    QVERIFY(VxNbkEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA));
    const std::shared_ptr<GlobalContentMgr> manager = VxNbkEnv::environment()->globalContentMgr();
    QVERIFY(manager);
    QSignalSpy started(manager.get(), &GlobalContentMgr::startingGitCommand);
    QSignalSpy relayed(bridge(), &VxNbkEnv::startStep);
    QSignalSpy complete(bridge(), &VxNbkEnv::downloadComplete);

    for (int round = 1; round <= 2; ++round) {
        VxNbkEnv::downloadGlobalAsset(QStringLiteral("device-db"), QStringLiteral("main"), path("target"), true);
        QCOMPARE(complete.count(), round);
        // Equal counts per round mean one relay per command, so far.
        QCOMPARE(relayed.count(), started.count());
    }
    // Rules out the counts matching only because nothing ran.
    QVERIFY(started.count() > 0);
}

int main(int argc, char** argv)
{
    // The root is removed when main returns, after the tests have finished.
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary folder");
    // The installation exists before the application object: its bridge
    // creates the environment from the command line at once.
    TstVxNbkEnvServices tests(root.path());
    // Must run before the bridge application is created, which reads the response file at once.
    tests.build();
    return vxtest::execInBridgeApplication(&tests, tests.responseFile(), argc, argv);
}

#include "tst_vxnbkenvservices.moc"
