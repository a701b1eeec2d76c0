// The bridge's Settings menu: switching between online and local content
// (settings file, new environment, one signal), the proxy dialog through the
// installation's ambrel, and the refusal to recreate the environment while
// objects made from it are held. Runs in a VxApplication; its one ambrel
// client is the fake that the tool database names.

#include "app_framework/bridge/vxnbkenv.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/installation/isettings.h"
#include "projects/changes/projectchangemgr.h"
#include "projects/creator/iapplicationcreator.h"
#include "shared_widgets/proxy/settingsmenumanager.h"
#include "testsupport/environment/appfixture.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/toolkit/bridgeapplication.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkProxy>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace tessaro::nbk::nbkqueryapi;
using tessaro::nbk::shared_toolkit::SettingsMenuManager;

namespace {

// Upper bound in milliseconds (two minutes) for the signal wait and the QTRY check that wait for a
// deferred recreation.
constexpr int kWaitMs = 120000;

// Returns an empty array when the file is missing or cannot be opened, so checks for "local" or
// for ambrel calls see an absent file as empty rather than failing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstVxNbkEnvSettings : public QObject
{
    Q_OBJECT

public:
    // Canonical form of the temporary root, so that expected paths built from it match in string
    // comparisons such as the ambrel program path in initTestCase.
    explicit TstVxNbkEnvSettings(const QString& root)
        : m_root(QDir(root).canonicalPath())
        , m_installation(m_root)
    { }

    // Public because main hands it to the bridge application before any test runs.
    QString responseFile() const { return path("env.rsp"); }
    // Called by main before execInBridgeApplication, so the installation, the response file and
    // the variables exist by the time the tests start.
    void build() const;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuHasBothEntries();
    void localContentSwitches();
    void switchDuringALoadWaitsForItsEnd();
    void variableFixesTheMode();
    void secondMenuReplacesTheFirst();
    void proxyChangeReloadsTheEnvironment();
    void heldObjectsRefuseRecreation_data();
    void heldObjectsRefuseRecreation();

private:
    // The bridge belongs to the running application; instance() gives nullptr unless that is a
    // VxApplication or VxCoreApplication.
    VxNbkEnv* bridge() const { return VxNbkEnv::instance(); }
    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    QString settingsFile() const { return path("settings.json"); }
    // Looked up afresh on each call: a second settings menu replaces the manager (see
    // secondMenuReplacesTheFirst), so a stored pointer would name the old entry.
    QAction* localContent() const { return bridge()->settingsMenuManager()->localContentAction(); }
    // One entry per line of the fake ambrel's log, with empty lines dropped; init deletes the log,
    // so right after init the list is just {"--config list"}.
    QStringList ambrelCalls() const
    {
        return QString::fromUtf8(readAll(path("ambrel.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString m_root;
    // Built from m_root in the constructor, which works only because m_root is declared before it.
    FixtureInstallation m_installation;
    // Replaced by init for each test; menuHasBothEntries and secondMenuReplacesTheFirst read its
    // actions.
    std::unique_ptr<QMenu> m_menu;
};

void TstVxNbkEnvSettings::build() const
{
    m_installation.buildStandard();
    m_installation.createShellBin(FixtureInstallation::ShellMake::SystemMake);
    // Registers the fake ambrel as a tool, so findAmbrelProgram finds it and its calls land in the
    // log named by AMBREL_LOG.
    m_installation.addToolWithFakePrograms(
        m_installation.toolsDir() + QStringLiteral("/ambrel"),
        FixtureInstallation::toolJson(QStringLiteral("ambrel"), QStringLiteral("ambrel"), QStringLiteral("1.0.0"),
                                      {FixtureInstallation::programJson("ambrel", "ambrel", "bin/ambrel")}),
        QStringLiteral(SENTREL_FAKE_AMBREL));
    vxtest::writeResponseFile(m_installation, responseFile());
    // The application "proj" under path("app") is what the load and held-object tests open.
    const AppFixture app(path("app"), m_installation.toolsDir(), path("run.log"));
    app.writeApplication(QStringLiteral("proj"));
    app.writeProject(QStringLiteral("proj"));
    // No content: enough for the manifest step that a change manager needs.
    m_installation.writeFile(path("super.xml"), "<super-manifest version=\"2.0\"><app-manifest-list/>"
                                                 "<board-manifest-list/><middleware-manifest-list/>"
                                                 "</super-manifest>\n");
    // Points at the empty manifest written just above.
    qputenv("VxRemoteManifestOverride", QFile::encodeName(path("super.xml")));
    qputenv("VX_GETLIBS_GLOBAL_PATH", QFile::encodeName(path("global")));
    qputenv("TEST_LCS_DIR", QFile::encodeName(path("lcs")));
    // The file the mode switch writes; tests look in it for "local" or "direct".
    qputenv("TEST_SETTINGS_FILE", QFile::encodeName(settingsFile()));
    qputenv("AMBREL_STATE", QFile::encodeName(path("ambrel.state")));
    qputenv("AMBREL_LOG", QFile::encodeName(path("ambrel.log")));
    // Cleared so each test starts in online mode; variableFixesTheMode shows NBK_USE_LOCAL_CONTENT
    // fixing the mode to local, and it sets the variable itself.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY",
                             "NBK_USE_LOCAL_CONTENT"})
        qunsetenv(name);
}

void TstVxNbkEnvSettings::initTestCase()
{
    QVERIFY(bridge());
    // The expected path ends in .exe because the fixture's platform is windows, which
    // heldObjectsRefuseRecreation also checks.
    QCOMPARE(VxNbkEnv::findAmbrelProgram().value_or(QString()),
             m_installation.toolsDir() + QStringLiteral("/ambrel/bin/ambrel.exe"));
}

// Removing the saved mode and the ambrel log before recreating the environment lets each test
// start online, with a log that holds only the calls made from here on.
void TstVxNbkEnvSettings::init()
{
    QFile::remove(settingsFile());
    QFile::remove(path("ambrel.log"));
    QVERIFY(bridge()->createEnvironment());
    m_menu = std::make_unique<QMenu>();
    // Each call replaces the previous menu's manager, so localContent() names this menu's entry.
    VxNbkEnv::addSettingsMenu(m_menu.get(), nullptr, {}, {});
}

// Undoes what single tests set on the bridge: the application directory from
// heldObjectsRefuseRecreation and the variable from variableFixesTheMode. The next init then
// builds an environment without them.
void TstVxNbkEnvSettings::cleanup()
{
    VxNbkEnv::clearDocumentPath();
    VxNbkEnv::setApplicationDirectory(QString());
    qunsetenv("NBK_USE_LOCAL_CONTENT");
}

void TstVxNbkEnvSettings::menuHasBothEntries()
{
    const QList<QAction*> actions = m_menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("&Local Content"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("&Proxy Settings..."));
    // In step with the environment: online, switchable.
    QVERIFY(!localContent()->isChecked());
    QVERIFY(localContent()->isEnabled());
    // Exactly one ambrel call since init.
    QCOMPARE(ambrelCalls(), QStringList {"--config list"});
}

void TstVxNbkEnvSettings::localContentSwitches()
{
    QSignalSpy changed(bridge(), &VxNbkEnv::operatingModeChanged);
    // A QPointer turns null once the environment object is destroyed; that is how the test sees it
    // was replaced.
    QPointer<INimbarraEnv> before = VxNbkEnv::environment();

    localContent()->trigger();

    QVERIFY(readAll(settingsFile()).contains("\"local\""));
    QVERIFY(before.isNull());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).value<OperatingMode>(), OperatingMode::Local);
    QCOMPARE(VxNbkEnv::environment()->operatingMode(), OperatingMode::Local);
    QVERIFY(localContent()->isChecked());

    // The mode it already has: written, nothing recreated, no signal.
    QFile::remove(settingsFile());
    before = VxNbkEnv::environment();
    // With local already in force the settings file is written again, but the environment survives
    // and the signal count stays at 1.
    VxNbkEnv::setOperatingMode(true, true);
    QVERIFY(readAll(settingsFile()).contains("\"local\""));
    QVERIFY(!before.isNull());
    QCOMPARE(changed.count(), 1);

    // Back to direct: a second recreation and a second signal.
    localContent()->trigger();
    QVERIFY(readAll(settingsFile()).contains("\"direct\""));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).value<OperatingMode>(), OperatingMode::Direct);
}

void TstVxNbkEnvSettings::switchDuringALoadWaitsForItsEnd()
{
    QSignalSpy changed(bridge(), &VxNbkEnv::operatingModeChanged);
    QSignalSpy ready(bridge(), &VxNbkEnv::dataReady);
    const QPointer<INimbarraEnv> before = VxNbkEnv::environment();
    // An asynchronous load (no SYNCHRONOUS flag) keeps the environment busy until its end signal,
    // so the switch below has to wait.
    QVERIFY(before->loadEnvironmentData(LoadFlags::APP_INFO, QDir(path("app"))));

    localContent()->trigger();

    // Written at once; the environment stays until the load has ended.
    QVERIFY(readAll(settingsFile()).contains("\"local\""));
    QVERIFY(!before.isNull());
    QCOMPARE(changed.count(), 0);
    // The deferred switch arrives after the load has ended, so dataReady has already fired once by
    // then.
    QVERIFY(changed.wait(kWaitMs));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).value<OperatingMode>(), OperatingMode::Local);
    // Polls until the old environment object is gone.
    QTRY_VERIFY_WITH_TIMEOUT(before.isNull(), kWaitMs);
    QCOMPARE(VxNbkEnv::environment()->operatingMode(), OperatingMode::Local);
    QVERIFY(localContent()->isChecked());
    VxNbkEnv::setOperatingMode(false, true);
}

void TstVxNbkEnvSettings::variableFixesTheMode()
{
    qputenv("NBK_USE_LOCAL_CONTENT", "true");
    QVERIFY(bridge()->createEnvironment());
    // Added again so that a new manager reads the state of the environment just created.
    VxNbkEnv::addSettingsMenu(m_menu.get(), nullptr, {}, {});
    QVERIFY(!localContent()->isEnabled());
    QVERIFY(localContent()->isChecked());
    QCOMPARE(VxNbkEnv::environment()->operatingMode(), OperatingMode::Local);
}

void TstVxNbkEnvSettings::secondMenuReplacesTheFirst()
{
    QAction* first = localContent();
    QMenu second;
    VxNbkEnv::addSettingsMenu(&second, nullptr, {}, {});
    QCOMPARE(localContent(), second.actions().at(0));
    QSignalSpy changed(bridge(), &VxNbkEnv::operatingModeChanged);
    const QPointer<INimbarraEnv> before = VxNbkEnv::environment();

    // The old entry belongs to a manager that no longer exists, so triggering it changes nothing:
    // no signal, no settings file, same environment.
    first->trigger();

    QCOMPARE(changed.count(), 0);
    QVERIFY(!before.isNull());
    QVERIFY(!QFile::exists(settingsFile()));
    // Its proxy entry neither opens the dialog nor reaches the deleted manager.
    vxtest::ScriptedDialogs dialogs;
    // The old menu's proxy entry.
    m_menu->actions().at(1)->trigger();
    QVERIFY(dialogs.requests().isEmpty());
}

void TstVxNbkEnvSettings::proxyChangeReloadsTheEnvironment()
{
    // Loads the tools before the proxy change, so that the later check finding TOOLS not loaded
    // proves a new environment.
    QVERIFY(VxNbkEnv::toolDatabase());
    QSignalSpy changed(bridge(), &VxNbkEnv::proxyServerChanged);
    QFile::remove(path("ambrel.log"));
    vxtest::ScriptedDialogs dialogs;
    dialogs.runDialog();
    vxtest::ModalAnswer answer([](QDialog& dialog) {
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
            if (radio->text() == QLatin1String("Manual:"))
                radio->setChecked(true);
        }
        // The dialog's line edit gets host and port as one text.
        dialog.findChild<QLineEdit*>()->setText(QStringLiteral("proxy.corp:8080"));
        dialog.accept();
    });

    bridge()->settingsMenuManager()->proxySettingsAction()->trigger();

    QVERIFY(answer.answered());
    // Order of the fake ambrel calls: the list made before, the two sets from the accepted dialog,
    // then a new list.
    QCOMPARE(ambrelCalls(), (QStringList {"--config list", "--config set mode=manual",
                                          "--config set proxy=proxy.corp:8080", "--config list"}));
    // The text "proxy.corp:8080" becomes host "proxy.corp" and port 8080 on the application proxy.
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.corp"));
    QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(8080));
    QCOMPARE(changed.count(), 1);
    // A new environment: the tools load again at the next lookup.
    QVERIFY(!VxNbkEnv::environment()->isDataLoaded(LoadFlags::TOOLS));
    QVERIFY(VxNbkEnv::toolDatabase());
    QVERIFY(VxNbkEnv::environment()->isDataLoaded(LoadFlags::TOOLS));
}

void TstVxNbkEnvSettings::heldObjectsRefuseRecreation_data()
{
    // Each row names one kind of object kept across the attempts to recreate.
    QTest::addColumn<QString>("held");
    QTest::newRow("application") << "application";
    QTest::newRow("application creator") << "creator";
    QTest::newRow("project change manager") << "change manager";
    QTest::newRow("settings store") << "settings";
}

void TstVxNbkEnvSettings::heldObjectsRefuseRecreation()
{
    // Each of these keeps raw pointers into the environment that made it
    // (its logger, its error list or the environment itself).
    QFETCH(QString, held);
    VxNbkEnv::setApplicationDirectory(path("app"));
    // Loads the application from the directory set just above.
    std::shared_ptr<const AppInfo> app = bridge()->appInfo();
    QVERIFY(app);
    INimbarraEnv* env = VxNbkEnv::environment();
    std::shared_ptr<const AppInfo> heldApp;
    std::shared_ptr<IApplicationCreator> creator;
    std::shared_ptr<ProjectChangeMgr> manager;
    std::shared_ptr<ISettings> settings;
    if (held == QLatin1String("application")) {
        heldApp = app;
    } else if (held == QLatin1String("creator")) {
        creator = env->createApplicationCreator(true, nullptr, 0);
        QVERIFY(creator);
    } else if (held == QLatin1String("change manager")) {
        // The manifest data must be loaded, synchronously, before a change manager can be made; on
        // failure the environment's errors are shown.
        QVERIFY(VxNbkEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA));
        manager = env->createProjectChangeMgr(app->projects().first(), 0);
        QVERIFY2(manager, qPrintable(typedErrorTexts(env->errors()).join('\n')));
    } else {
        settings = env->settings();
    }
    // Drops the local handle, so only the row's object keeps the environment held; in the
    // "application" row heldApp still shares it.
    app.reset();
    const QPointer<INimbarraEnv> before = env;
    QSignalSpy modeChanged(bridge(), &VxNbkEnv::operatingModeChanged);
    QSignalSpy proxyChanged(bridge(), &VxNbkEnv::proxyServerChanged);
    // Matches the warning from refuseWhileHeld as a substring; its text starts with the refused
    // action.
    const QRegularExpression refusal(QStringLiteral("refused: objects made from the environment are still in use"));

    // Three routes, each refused with one warning: the menu switch, a reload and a direct
    // createEnvironment.
    QTest::ignoreMessage(QtWarningMsg, refusal);
    localContent()->trigger();
    QTest::ignoreMessage(QtWarningMsg, refusal);
    VxNbkEnv::reloadEnvironment();
    QTest::ignoreMessage(QtWarningMsg, refusal);
    QVERIFY(!bridge()->createEnvironment());

    // Nothing moved: no saved mode, same environment, entry unchecked, no signals.
    QVERIFY(!QFile::exists(settingsFile()));
    QVERIFY(!before.isNull());
    QCOMPARE(VxNbkEnv::environment(), env);
    QVERIFY(!localContent()->isChecked());
    QCOMPARE(modeChanged.count(), 0);
    QCOMPARE(proxyChanged.count(), 0);
    // What the held object points to is still there: it reports into the
    // environment's list.
    env->clearErrors();
    if (heldApp) {
        QCOMPARE(heldApp->environment()->platformName(), QStringLiteral("windows"));
        QCOMPARE(heldApp->projects().size(), 1);
    } else if (creator) {
        QVERIFY(!creator->loadAppStructure(QDir(path("no-such-app"))));
        QCOMPARE(typedErrorTexts(env->errors()),
                 QStringList {"ERROR:the directory '" + path("no-such-app") + "' does not exist"});
    } else if (manager) {
        QVERIFY(!manager->setActiveTarget(QStringLiteral("no target"), false));
        QCOMPARE(env->errors().size(), 1);
    } else {
        // Reading entry 0 still works through the held store.
        QVERIFY(!settings->setting(0).isReadOnly());
    }

    // Once every holder is released, the same switch goes through.
    heldApp.reset();
    creator.reset();
    manager.reset();
    settings.reset();
    localContent()->trigger();
    QCOMPARE(modeChanged.count(), 1);
    QVERIFY(before.isNull());
    // Back to online.
    VxNbkEnv::setOperatingMode(false, true);
}

int main(int argc, char** argv)
{
    // The folder is removed when main returns, after the tests have ended.
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary folder");
    TstVxNbkEnvSettings tests(root.path());
    tests.build();
    return vxtest::execInBridgeApplication(&tests, tests.responseFile(), argc, argv);
}

#include "tst_vxnbkenvsettings.moc"
