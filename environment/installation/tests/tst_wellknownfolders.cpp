/*
 * Tests the folder helpers: where the all-users and per-user pack registries resolve under
 * different environment variables and overrides, that the home-based folders are only named, how
 * shellBinDir accepts a tools folder, and the fixed platform strings. Variables change only
 * through ScopedEnv, and overrides are reset after each row, so no row leaks settings into
 * another.
 */
#include "environment/installation/wellknownfolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Sets or (for a null value) unsets a variable for one scope.
class ScopedEnv
{
public:
    // The name is kept as a raw pointer, so it must outlive the object; the string literals used
    // below do.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        // A null array unsets; QByteArray("") is empty but not null and sets an empty value, which
        // the "empty variables" row relies on.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// Starts with a slash so it can be appended straight to the base folders in the expected paths.
const QString kSub = QStringLiteral("/Tessaro_Technologies_AG/Tessaro-Toolbox");

} // namespace

class tst_WellKnownFolders : public QObject
{
    Q_OBJECT

private slots:
    void registryDirs_data();
    void registryDirs();
    void userFoldersBelowHome();
    void shellBinDir();
    void platformConstants();
};

void tst_WellKnownFolders::registryDirs_data()
{
    QTest::addColumn<QByteArray>("allUsersProfile"); // null: unset
    QTest::addColumn<QByteArray>("localAppData");
    QTest::addColumn<QByteArray>("xdgDataHome");
    QTest::addColumn<QString>("allOverride");
    QTest::addColumn<QString>("userOverride");
    QTest::addColumn<QString>("expectedAll"); // "~" stands for HOME
    QTest::addColumn<QString>("expectedUser");

    QTest::newRow("variables") << QByteArray("C:/ProgramData") << QByteArray("C:/Users/u/AppData/Local") << QByteArray()
                               << QString() << QString() << "C:/ProgramData" + kSub
                               << "C:/Users/u/AppData/Local" + kSub;
    // With overrides given, the variables are ignored, even the odd "/l", and each registry is
    // exactly its override.
    QTest::newRow("overrides replace the whole folder")
        << QByteArray("C:/ProgramData") << QByteArray("/l") << QByteArray() << "/packs/all"
        << "/packs/user"
        << "/packs/all"
        << "/packs/user";
    QTest::newRow("empty variables fall back to the XDG folders")
        << QByteArray("") << QByteArray("") << QByteArray("/xdg/data") << QString() << QString() << "/usr/share" + kSub
        << "/xdg/data" + kSub;
    QTest::newRow("no XDG_DATA_HOME") << QByteArray() << QByteArray() << QByteArray() << QString() << QString()
                                      << "/usr/share" + kSub << "~/.local/share" + kSub;
    // A relative XDG_DATA_HOME is treated as unset, giving the same results as the row before.
    QTest::newRow("relative XDG_DATA_HOME ignored")
        << QByteArray() << QByteArray() << QByteArray("rel/data") << QString() << QString() << "/usr/share" + kSub
        << "~/.local/share" + kSub;
}

void tst_WellKnownFolders::registryDirs()
{
    QFETCH(QByteArray, allUsersProfile);
    QFETCH(QByteArray, localAppData);
    QFETCH(QByteArray, xdgDataHome);
    QFETCH(QString, allOverride);
    QFETCH(QString, userOverride);
    QFETCH(QString, expectedAll);
    QFETCH(QString, expectedUser);

    const ScopedEnv a("ALLUSERSPROFILE", allUsersProfile);
    const ScopedEnv l("LOCALAPPDATA", localAppData);
    const ScopedEnv x("XDG_DATA_HOME", xdgDataHome);
    setAllUsersPackDirOverride(allOverride);
    setUserPackDirOverride(userOverride);

    // Makes the expectation absolute below the current home, e.g. "~/.local/share" becomes
    // "/home/u/.local/share" for a home of "/home/u".
    expectedAll.replace(QLatin1Char('~'), QDir::homePath());
    expectedUser.replace(QLatin1Char('~'), QDir::homePath());
    QCOMPARE(allUsersPackRegistryDir().path(), expectedAll);
    QCOMPARE(userPackRegistryDir().path(), expectedUser);
    QCOMPARE(allUsersPackDirOverride(), allOverride);

    // The overrides live in process-wide state, so they are cleared here before later rows and
    // tests run.
    setAllUsersPackDirOverride(QString());
    setUserPackDirOverride(QString());
}

void tst_WellKnownFolders::userFoldersBelowHome()
{
    // Both folders are expected directly below QDir::homePath().
    QCOMPARE(userEnvironmentDir().path(), QDir::homePath() + QStringLiteral("/.nimbarra"));
    QCOMPARE(commonInstallDir().path(), QDir::homePath() + QStringLiteral("/Nimbarra"));
    QVERIFY(!userEnvironmentDir().exists()); // naming a folder never creates it
}

void tst_WellKnownFolders::shellBinDir()
{
    QTemporaryDir dir;
    const QString withShell = dir.filePath(QStringLiteral("tools_3.2"));
    QVERIFY(QDir().mkpath(withShell + QStringLiteral("/nimbar-shell/bin")));
    const QString withFile = dir.filePath(QStringLiteral("tools_3.1"));
    // Here nimbar-shell/bin becomes a plain file, which must not count as a bin folder.
    QVERIFY(QDir().mkpath(withFile + QStringLiteral("/nimbar-shell")));
    QFile file(withFile + QStringLiteral("/nimbar-shell/bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QCOMPARE(tessaro::nbk::nbkqueryapi::shellBinDir(withShell), withShell + QStringLiteral("/nimbar-shell/bin"));
    QCOMPARE(tessaro::nbk::nbkqueryapi::shellBinDir(withFile), QString());
    QCOMPARE(tessaro::nbk::nbkqueryapi::shellBinDir(dir.filePath(QStringLiteral("missing"))), QString());
    // Empty input yields an empty result without touching the file system.
    QCOMPARE(tessaro::nbk::nbkqueryapi::shellBinDir(QString()), QString());

    // A relative tools folder is answered with an absolute path.
    const QString previous = QDir::currentPath();
    // Moves into the temporary folder so the relative name resolves there; the old folder is
    // restored before comparing, because a failing QCOMPARE returns from the slot at once.
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString relative = tessaro::nbk::nbkqueryapi::shellBinDir(QStringLiteral("tools_3.2"));
    QDir::setCurrent(previous);
    QCOMPARE(relative, withShell + QStringLiteral("/nimbar-shell/bin"));
}

void tst_WellKnownFolders::platformConstants()
{
    // The implementation returns these strings unconditionally, so they are expected on every
    // host.
    QCOMPARE(executableSuffix(), QStringLiteral(".exe"));
    QCOMPARE(hostPlatformName(), QStringLiteral("windows"));
}

QTEST_GUILESS_MAIN(tst_WellKnownFolders)
#include "tst_wellknownfolders.moc"
