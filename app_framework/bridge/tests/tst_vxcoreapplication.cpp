/*
 * Checks that a console VxCoreApplication owns the bridge and that the bridge's static lookups
 * work with no GUI. main builds a fixture installation in a temporary folder before the
 * application exists, then starts the application with "@" variables that name the fixture's
 * folders. The environment the bridge creates at construction therefore points at the fixture.
 * Only after that does qExec run the slots, whose first lookup must start the tools load itself.
 */
#include "app_framework/bridge/vxnbkenv.h"
#include "app_framework/vxcoreapplication.h"
#include "environment/installation/inimbarraenv.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>

using namespace nimbar::config_toolkit;
using tessaro::nbk::nbkqueryapi::FixtureInstallation;
using tessaro::nbk::nbkqueryapi::LoadFlags;

// The bridge in a console application: found through VxCoreApplication and
// able to load and answer without any GUI (no cursor to set).
class TstVxCoreApplication : public QObject
{
    Q_OBJECT

public:
    // Only the root is recorded here; main calls buildStandard before the application object is
    // constructed.
    explicit TstVxCoreApplication(const QString& root)
        : m_fixture(root)
    { }

    const FixtureInstallation& fixture() const { return m_fixture; }

private slots:
    void bridgeIsTheApplicationsOwn();
    void lookupsLoadOnDemand();

private:
    FixtureInstallation m_fixture;
};

void TstVxCoreApplication::bridgeIsTheApplicationsOwn()
{
    // qobject_cast gives null unless the running application really is a VxCoreApplication, so a
    // plain QCoreApplication would fail here.
    auto* app = qobject_cast<VxCoreApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    QVERIFY(app->nbkEnv());
    // The static instance and the application's pointer must be one object, or lookups and signals
    // would go to different bridges.
    QCOMPARE(VxNbkEnv::instance(), app->nbkEnv());
    QVERIFY(VxNbkEnv::environment());
}

void TstVxCoreApplication::lookupsLoadOnDemand()
{
    // Precondition: nothing is loaded yet. This holds because no lookup has run before this slot,
    // so the next call must load on demand.
    QVERIFY(!VxNbkEnv::environment()->isDataLoaded(LoadFlags::TOOLS));

    const VxResult<QString> exe = VxNbkEnv::programExecutable(QStringLiteral("keltrove"));
    QVERIFY_VX(exe);
    QCOMPARE(exe.value(), QStringLiteral("Scripts/keltrove.exe"));
    // The expected folder is built from the fixture's own tools folder, e.g. toolsDir + "/python".
    QCOMPARE(VxNbkEnv::toolDirectory(QStringLiteral("python")).value().absolutePath(),
             m_fixture.toolsDir() + QStringLiteral("/python"));
    QCOMPARE(VxNbkEnv::toolsPackageText(QStringLiteral("keltrove")), QStringLiteral("Nimbarra 3.1.0"));
    QCOMPARE(VxNbkEnv::toolsVersion().text(true), QStringLiteral("3.1.0.0"));
}

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary folder");
    TstVxCoreApplication tests(root.path());
    const FixtureInstallation& fixture = tests.fixture();
    fixture.buildStandard();

    // The folders reach the environment as "@" variables on the command line.
    QList<QByteArray> arguments {argv[0], "@TEST_TOOLS_DIR=" + fixture.toolsDir().toLocal8Bit(),
                                 "@TEST_CVN_USER_DIR=" + fixture.userRegistryDir().toLocal8Bit(),
                                 "@TEST_CVN_ALL_DIR=" + fixture.allUsersRegistryDir().toLocal8Bit()};
    // The application keeps the char pointers it is given, so appArgv points into the byte arrays
    // in arguments, which outlive app.
    QVector<char*> appArgv;
    for (QByteArray& argument : arguments)
        appArgv.append(argument.data());
    // The count is taken before the terminating nullptr is appended, so argv[argc] is null as C
    // convention requires.
    int appArgc = appArgv.size();
    appArgv.append(nullptr);
    VxCoreApplication app(appArgc, appArgv.data());
    // qExec gets the real argc/argv, so test-runner options come from the real command line while
    // the application sees only the "@" variables.
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_vxcoreapplication.moc"
