/*
 * Checks how keltroveProgramPath finds the Keltrove program when KELTROVE is unset, and that a
 * KeltroveController keeps the path it used for its first run. main builds a fixture installation
 * in a temporary folder and hands its folders to VxCoreApplication as "@NAME=value" arguments
 * before QTest runs. The test swaps the fixture's keltrove.exe for the fake tool, runs version,
 * then renames the program away and runs probe-list: the lookup falls back to the bare name, while
 * the controller keeps the old path and fails to start.
 */
#include "app_framework/vxcoreapplication.h"
#include "configurator_core/log/vxlog.h"
#include "policy_app/keltrove/keltrovecontroller.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QtTest>

using nimbar::config_toolkit::VxCoreApplication;
using nimbar::config_toolkit::VxLog;
using nimbar::security::KeltroveController;
using nimbar::security::keltroveProgramPath;
using tessaro::nbk::nbkqueryapi::FixtureInstallation;

// Without KELTROVE the driver finds the tool through the development
// environment: the "keltrove" program of the "python" tool.
class TstKeltroveProgramPath : public QObject
{
    Q_OBJECT

public:
    explicit TstKeltroveProgramPath(const FixtureInstallation& fixture)
        : m_fixture(fixture)
    { }

private slots:
    void foundThroughTheEnvironment();

private:
    // The fixture is owned by main and outlives this object.
    const FixtureInstallation& m_fixture;
};

void TstKeltroveProgramPath::foundThroughTheEnvironment()
{
    // Unsetting KELTROVE forces the lookup through the environment's tools folder.
    qunsetenv("KELTROVE");
    // The fixture's program file, replaced by the fake tool.
    const QString program = m_fixture.toolsDir() + QStringLiteral("/python/Scripts/keltrove.exe");
    QVERIFY(QFile::remove(program));
    QVERIFY(QFile::copy(QStringLiteral(SENTREL_FAKE_KELTROVE), program));
    QCOMPARE(keltroveProgramPath(), program);

    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.jsonl"));
    qputenv("FAKE_KELTROVE_RECORD", record.toLocal8Bit());
    KeltroveController controller;
    controller.setLogger(&VxLog::instance());
    QSignalSpy finished(&controller, &KeltroveController::finished);
    QVERIFY(controller.version());
    QVERIFY(finished.wait(20000));
    // A true first argument of finished marks the version run as successful.
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(controller.toolPath(), program);

    // Found once: the path stays when the program disappears.
    QVERIFY(QFile::rename(program, program + QStringLiteral(".gone")));
    // With the program gone the lookup returns the bare name.
    QCOMPARE(keltroveProgramPath(), QStringLiteral("keltrove"));
    // Waits until the version run has fully ended, so probeList starts a new run.
    QTRY_VERIFY(!controller.isRunning());
    QVERIFY(controller.probeList());
    QVERIFY(finished.wait(20000));
    QCOMPARE(controller.toolPath(), program);
    // The kept path no longer exists, so the start fails.
    QVERIFY(controller.lastStartFailed());
}

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary folder");
    FixtureInstallation fixture(root.path());
    fixture.buildStandard();
    TstKeltroveProgramPath tests(fixture);

    // The folders reach the environment as "@" variables on the command line.
    QList<QByteArray> arguments {argv[0], "@TEST_TOOLS_DIR=" + fixture.toolsDir().toLocal8Bit(),
                                 "@TEST_CVN_USER_DIR=" + fixture.userRegistryDir().toLocal8Bit(),
                                 "@TEST_CVN_ALL_DIR=" + fixture.allUsersRegistryDir().toLocal8Bit()};
    // appArgv points into the QByteArrays in arguments, which must stay alive as long as app.
    QVector<char*> appArgv;
    for (QByteArray& argument : arguments)
        appArgv.append(argument.data());
    // The count is taken before the terminating null pointer is appended.
    int appArgc = appArgv.size();
    appArgv.append(nullptr);
    VxCoreApplication app(appArgc, appArgv.data());
    // QTest gets the real command line, not the "@" arguments given to the application.
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_keltroveprogrampath.moc"
