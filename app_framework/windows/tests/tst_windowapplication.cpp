#include "app_framework/bridge/vxnbkenv.h"
#include "app_framework/vxapplication.h"
#include "app_framework/windows/tests/demo/demofixture.h"
#include "environment/installation/inimbarraenv.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QFileOpenEvent>
#include <QStatusBar>
#include <QtTest>

using namespace demo;
using tessaro::nbk::nbkqueryapi::FixtureInstallation;
using tessaro::nbk::nbkqueryapi::LoadFlags;

// Runs in a VxApplication whose environment is a fixture installation with a
// tool for this very program, as a configurator runs in the real one.
class TstWindowApplication : public QObject
{
    Q_OBJECT

public:
    explicit TstWindowApplication(const QString& root)
        : m_fixture(root + QStringLiteral("/install"))
        , m_root(root)
    { }

    QString responseFile() const { return m_root + QStringLiteral("/env.rsp"); }

    void buildInstallation() const
    {
        m_fixture.buildStandard();
        m_fixture.writeFile(responseFile(),
                            QStringLiteral("TEST_TOOLS_DIR=%1\nTEST_CVN_USER_DIR=%2\nTEST_CVN_ALL_DIR=%3\n")
                                .arg(m_fixture.toolsDir(), m_fixture.userRegistryDir(), m_fixture.allUsersRegistryDir())
                                .toLocal8Bit());
    }

private slots:
    void initTestCase();
    void openRequestShowsTheBridgesPackageText();

private:
    FixtureInstallation m_fixture;
    QString m_root;
};

void TstWindowApplication::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(qobject_cast<VxApplication*>(qApp));
    QVERIFY(VxNbkEnv::environment());
    // A tool whose program has this program's name, as the manager asks for
    // the running program; the tools are read on the first lookup only.
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    m_fixture.addTool(m_fixture.toolsDir() + QStringLiteral("/self"),
                      FixtureInstallation::toolJson(
                          QStringLiteral("self"), QStringLiteral("self"), QStringLiteral("1.0.0"),
                          {FixtureInstallation::programJson(exeName, exeName, QStringLiteral("bin/self"))}));
}

void TstWindowApplication::openRequestShowsTheBridgesPackageText()
{
    WindowFixture f;
    VxCommandLineParser parser(QStringLiteral("Demo"), false, QDir(f.dir.path()));
    QVERIFY(parser.parse({"demo"}));
    f.window->initialize(qApp, parser, true);
    // The record of this program comes from the tools, whose synchronous load
    // must wait until the window has been painted.
    QVERIFY(!VxNbkEnv::environment()->isDataLoaded(LoadFlags::TOOLS));

    VxLastSavedWithInfo older = currentRecord();
    QCOMPARE(older.toolsPackage(), QStringLiteral("Nimbarra 3.1.0"));
    older
        = VxLastSavedWithInfo(older.toolsPackage(), older.application(), VxVersion(1, 1, 0, -1), older.formatVersion());
    const QString path = writeDocument(f.path(QStringLiteral("doc.tcfg")), {}, &older);

    // The system asks to open the file before the command line is looked at.
    QFileOpenEvent request(path);
    QCoreApplication::sendEvent(qApp, &request);
    QCOMPARE(f.manager().absoluteFilePath(), path);
    QTRY_COMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("Ready"));
    QCOMPARE(f.window->startsWithoutFile, 0);

    QCOMPARE(int(f.window->notices().size()), 1);
    const VxNotice& notice = f.window->notices().front();
    QCOMPARE(notice.type(), infoNoticeType());
    const QString application = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    QVERIFY2(notice.message().endsWith(
                 QStringLiteral("Last saved with: '%1 1.1.0' from 'Nimbarra 3.1.0'. Current: '%1 1.2.0' from "
                                "'Nimbarra 3.1.0'.")
                     .arg(application)),
             qPrintable(notice.message()));
}

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary folder");
    // The installation exists before the application object, whose bridge
    // creates the environment from the command line at once.
    TstWindowApplication tests(root.path());
    tests.buildInstallation();

    QByteArray program(argv[0]);
    QByteArray response = "@" + tests.responseFile().toLocal8Bit();
    int appArgc = 2;
    char* appArgv[] = {program.data(), response.data(), nullptr};
    VxApplication app(appArgc, appArgv);
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_windowapplication.moc"
