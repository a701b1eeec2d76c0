/*
 * Checks that the main window's settings object is one user-scope INI file under the test-mode
 * generic data folder, named by its own organization and application names, and that other
 * user-scope INI settings then land in that same folder. initTestCase must run first, so test mode
 * and the application name are set before settings() is first called.
 */
#include "app_framework/windows/vxmainwindow.h"

#include <QtTest>

#include <QSettings>

using namespace nimbar::config_toolkit;

class TstMainWindowSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void oneIniFilePerApplication();
    void otherUserSettingsShareTheFolder();
};

void TstMainWindowSettings::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Characters that file names cannot hold are left out of the file name.
    QCoreApplication::setApplicationName(QStringLiteral("Policy:Tool?"));
}

void TstMainWindowSettings::oneIniFilePerApplication()
{
    QSettings* settings = VxMainWindow::settings();
    QVERIFY(settings);
    // A second call returns the same object, so all callers share one instance.
    QCOMPARE(VxMainWindow::settings(), settings);
    QCOMPARE(settings->format(), QSettings::IniFormat);
    QCOMPARE(settings->scope(), QSettings::UserScope);
    QCOMPARE(settings->organizationName(), QStringLiteral("Tessaro_Technologies_AG"));
    QCOMPARE(settings->applicationName(), QStringLiteral("Nimbarra/PolicyTool"));

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The ".qttest" part shows test mode took effect, which keeps the test away from real user
    // settings.
    QVERIFY(folder.contains(QStringLiteral(".qttest")));
    const QString expected = folder + QStringLiteral("/Tessaro_Technologies_AG/Nimbarra/PolicyTool.ini");
    QCOMPARE(settings->fileName(), expected);

    settings->setValue(QStringLiteral("group/some-key"), 42);
    settings->sync();
    QCOMPARE(settings->status(), QSettings::NoError);
    // A separate reader on the same path shows the value reached the file and is not only held in
    // memory.
    QSettings reread(expected, QSettings::IniFormat);
    QCOMPARE(reread.value(QStringLiteral("group/some-key")).toInt(), 42);
}

void TstMainWindowSettings::otherUserSettingsShareTheFolder()
{
    // Called first so the plain QSettings below is made only after the window settings exist.
    VxMainWindow::settings();
    QSettings other(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Org"), QStringLiteral("App"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QCOMPARE(other.fileName(), folder + QStringLiteral("/Org/App.ini"));
}

QTEST_MAIN(TstMainWindowSettings)
#include "tst_mainwindowsettings.moc"
