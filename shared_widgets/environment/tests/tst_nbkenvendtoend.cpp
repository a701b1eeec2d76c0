// The shared environment singleton as a tool uses it, on a real environment:
// applications answered by make, a library committed with git from a local
// bare repository, the reported errors printed to a status console, and the
// reloads that must wait until the tool has let go of its wrappers.

#include "assets/assetrequest.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/environmentfactory.h"
#include "environment/installation/isettings.h"
#include "shared_widgets/console/consolereports.h"
#include "shared_widgets/console/statusconsolebase.h"
#include "shared_widgets/environment/envwrapper.h"
#include "shared_widgets/environment/nbkenv.h"
#include "shared_widgets/environment/projectchangemgrwrapper.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/projectfixture.h"
#include "testsupport/toolkit/recordingconsole.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;
using namespace tessaro::nbk::shared_toolkit;

namespace {

// The outcome of a reload: "" or the text it threw.
QString tryReload()
{
    try {
        NbkEnv::instance().reload();
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

class tst_NbkEnvEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void toolSession();

private:
    // Starts a load of the application and its asset references and waits for it.
    bool loadApplication(const QString& folder, QStringList& order);

    QTemporaryDir m_base;
    std::unique_ptr<ProjectFixture> m_fixture;
};

void tst_NbkEnvEndToEnd::initTestCase()
{
    QVERIFY(m_base.isValid());
    m_fixture = std::make_unique<ProjectFixture>(m_base.path());
    m_fixture->build();
    // The fixture's tools folder, its manifests and tools loaded, direct mode.
    EnvWrapper::setEnvironmentFactory([this] { return m_fixture->createEnv().release(); }, destroyNimbarraEnv);
}

void tst_NbkEnvEndToEnd::cleanupTestCase()
{
    EnvWrapper::resetEnvironmentFactory();
}

bool tst_NbkEnvEndToEnd::loadApplication(const QString& folder, QStringList& order)
{
    NbkEnv& env = NbkEnv::instance();
    QSignalSpy ready(&env, &NbkEnv::envDataReady);
    order.clear();
    const auto errors = connect(&env, &NbkEnv::errorsOccurred, this, [&order] { order << QStringLiteral("errors"); });
    const auto done = connect(&env, &NbkEnv::envDataReady, this, [&order] { order << QStringLiteral("ready"); });
    const bool started = env.env()->loadData(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS, folder);
    const bool finished = started && (!ready.isEmpty() || ready.wait(120000));
    disconnect(errors);
    disconnect(done);
    return finished;
}

void tst_NbkEnvEndToEnd::toolSession()
{
    NbkEnv& env = NbkEnv::instance();
    vxtest::RecordingConsole console;
    connect(&env, &NbkEnv::errorsOccurred, this,
            [&console](const QueryAPIErrorList& errors) { printErrors(&console, errors); });
    env.setEnvironmentOptions(false, 3);
    env.reload();
    QVERIFY2(env.env(), qPrintable(typedErrorTexts(env.newErrors()).join('\n')));
    env.setReporting(true);

    const QString app = m_base.path() + QStringLiteral("/apps/blinky");
    m_fixture->writeApplication(app, 2);
    QStringList order;
    QVERIFY2(loadApplication(app, order), qPrintable(typedErrorTexts(env.newErrors()).join('\n')));
    // Errors, when there are any, are announced ahead of the completion.
    QCOMPARE(order.last(), QStringLiteral("ready"));
    QCOMPARE(order.count(QStringLiteral("ready")), 1);
    std::shared_ptr<const ProjectInfo> project = env.env()->env()->appInfo()->projects().first();

    // One wrapper per project object.
    std::shared_ptr<ProjectChangeMgrWrapper> changes = env.projectChangeMgr(project);
    QVERIFY(changes);
    QCOMPARE(env.projectChangeMgr(project), changes);

    QSignalSpy gitLines(&env, &NbkEnv::pcmStartingGitCommand);
    QSignalSpy committed(&env, &NbkEnv::pcmCommitDone);
    const auto library = AssetRequest::fromReferenceParts(
        m_fixture->repoUrl(QStringLiteral("C")), QStringLiteral("release-v1.0.0"), QStringLiteral("$$LOCAL$$/C"), true);
    QVERIFY(changes->addAsset(library, true));
    QVERIFY2(changes->commit(true, nullptr), qPrintable(typedErrorTexts(env.newErrors()).join('\n')));
    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.first().first().toBool(), true);
    QVERIFY(gitLines.count() > 0);
    QVERIFY(QFileInfo::exists(app + QStringLiteral("/libs/C")));

    // A refused request and a warning of the tool's own, printed as they are reported.
    env.clearNewErrors();
    console.clearCalls();
    QVERIFY(!changes->addBspAsset(library, QStringLiteral("KIT$X"), false));
    env.reportError(QueryAPIError(QueryAPIError::SeverityWarning, QStringLiteral("The board list is out of date.")));
    QCOMPARE(typedErrorTexts(env.newErrors(QStringLiteral("blinky"))),
             (QStringList {"WARNING:The board list is out of date.",
                           "ERROR:'KIT$X' cannot be used as a name in a makefile."}));
    QCOMPARE(console.lines(),
             (QStringList {"ERROR:'KIT$X' cannot be used as a name in a makefile.", "",
                           "WARNING:The board list is out of date.", ""}));
    console.clearCalls();
    printErrorSummary(&console, 0);
    QCOMPARE(console.lines(), QStringList {"1 error(s), 1 warning(s)"});

    // While the tool holds the change wrapper, the environment stays.
    const EnvWrapper* current = env.env().get();
    QCOMPARE(tryReload(), QStringLiteral("pcmw.use_count() > 1"));
    QCOMPARE(env.env().get(), current);

    // A load of applications and references while it is held: reported, never thrown.
    env.clearNewErrors();
    QVERIFY(loadApplication(app, order));
    QCOMPARE(order, (QStringList {"errors", "ready"}));
    QCOMPARE(
        typedErrorTexts(env.newErrors()),
        QStringList {"ERROR:A project change manager is still in use while the environment reloads its applications."});
    // The cache was emptied all the same.
    QVERIFY(env.projectChangeMgr(project) != changes);

    // Let go, switch to local content: the next environment keeps it, silently.
    changes.reset();
    project.reset();
    env.env()->setOperatingMode(true, false);
    const QVariant setting = env.env()->env()->settings()->value(OperatingModeSetting);
    QSignalSpy modeChanges(&env, &NbkEnv::operatingModeChanged);
    QCOMPARE(tryReload(), QString());
    QVERIFY(env.env());
    QVERIFY(env.env().get() != current);
    QVERIFY(env.env()->isLocalContent());
    QCOMPARE(modeChanges.count(), 0);
    QCOMPARE(env.env()->env()->settings()->value(OperatingModeSetting), setting);
}

QTEST_GUILESS_MAIN(tst_NbkEnvEndToEnd)
#include "tst_nbkenvendtoend.moc"
