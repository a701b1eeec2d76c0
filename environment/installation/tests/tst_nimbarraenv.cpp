/*
 * Tests the environment class directly, mostly without loading any data. It covers building from
 * command-line arguments and response files, the @TEST_* overrides and their warnings, and how the
 * tools folder is found and adopted. It also covers the accessors before loading, the operating
 * mode taken from the user's settings file, the manifest writer, and the checks for application
 * and BSP folders. makeEnv first registers the expected Qt warning for every override argument, so
 * a test either goes through it or registers those warnings itself. Each test works in a fresh
 * temporary folder from init, and cleanup undoes the process-wide state tests change, including
 * folders made under the real home folder.
 */
#include "assets/git/gitjobmgr.h"
#include "environment/installation/environmentfactory.h"
#include "environment/installation/isettings.h"
#include "environment/installation/nimbarraenv.h"
#include "environment/installation/wellknownfolders.h"
#include "manifests/imanifestwriter.h"
#include "manifests/manifestdbmaker.h"
#include "testsupport/environment/errortexts.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Returns an empty string when the file cannot be opened, so a missing log makes the later
// contains checks fail and print an empty log.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Creates the parent folders, then an empty file; QFile's WriteOnly truncates a file that already
// exists.
void touch(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Lays out the shell programs where the tools check looks for them, as <program>.exe in the
// shell's bin folder; by default make, git and bash. The ensureToolsDir rows leave some out to get
// the missing-program errors.
void makeToolsFolder(const QString& folder, const QStringList& programs = {"make", "git", "bash"})
{
    QVERIFY(QDir().mkpath(folder));
    for (const QString& program : programs)
        touch(folder + QStringLiteral("/nimbar-shell/bin/") + program + QStringLiteral(".exe"));
}

// Every applied test override also goes to the Qt log as a warning.
void expectOverrideWarnings(const QStringList& arguments)
{
    // Only the four directory overrides, plus the bypass set to exactly TRUE, match:
    // '@TEST_BYPASS_TOOLS_CHECKS=true' or '@NAME=1' registers nothing. A numeric
    // @TEST_GIT_JOB_MGR_FAIL_COUNT also warns, which is why testOverridesAreLoggedAtWarning builds
    // that environment directly.
    static const QRegularExpression applied(
        QStringLiteral("^@TEST_(TOOLS_DIR|APP_DIR|CVN_ALL_DIR|CVN_USER_DIR)=|^@TEST_BYPASS_TOOLS_CHECKS=TRUE$"));
    for (const QString& argument : arguments) {
        if (applied.match(argument).hasMatch())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TESTVAR OVERRIDE: ")));
    }
}

// Puts 'prog' first, as argv[0] would be, so the given arguments are parsed as the rest of the
// command line.
std::unique_ptr<NimbarraEnv> makeEnv(const QStringList& arguments)
{
    expectOverrideWarnings(arguments);
    return std::make_unique<NimbarraEnv>(QStringList {QStringLiteral("prog")} + arguments);
}

} // namespace

class TstNimbarraEnv : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void factory();
    void failingFactoryLogsFatal();
    void constructionThrowsWithEveryProblem();
    void commandLineVariables_data();
    void commandLineVariables();
    void testOverridesAreLoggedAtWarning();
    void bypassNeedsExactTrue_data();
    void bypassNeedsExactTrue();
    void resolveToolsDir_data();
    void resolveToolsDir();
    void ensureToolsDir_data();
    void ensureToolsDir();
    void accessorsBeforeLoading();
    void operatingModeFromSettings();
    void operatingModeIsKnownByName();
    void manifestWriterIsANewWriterEachCall();
    void folderKinds_data();
    void folderKinds();
    void docsDir();

private:
    // Created in every init and released in cleanup; every path a test builds lies under it, apart
    // from the home-folder ones.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString root() const { return m_dir->path(); }
};

void TstNimbarraEnv::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstNimbarraEnv::cleanup()
{
    // The process-wide state a test may have changed.
    qunsetenv("VX_TOOLS_PATHS");
    qunsetenv("NBK_QUERY_API_LOG_FILE");
    setAllUsersPackDirOverride(QString());
    setUserPackDirOverride(QString());
    // resolveToolsDir creates the common tools install and operatingModeFromSettings creates the
    // settings folder under the real home folder, so both are removed here.
    QDir(QDir::homePath() + QStringLiteral("/Nimbarra")).removeRecursively();
    QDir(QDir::homePath() + QStringLiteral("/.nimbarra")).removeRecursively();
    // Deletes the temporary folder before the next init creates another one.
    m_dir.reset();
}

void TstNimbarraEnv::factory()
{
    // A first argument of 1 gives no environment; the tests only ever create one with 0.
    QCOMPARE(createNimbarraEnv(1), nullptr);

    QByteArray prog("prog");
    QByteArray variable("@NAME=1");
    char* argv[] = {prog.data(), variable.data()};
    INimbarraEnv* env = createNimbarraEnv(0, 2, argv);
    QVERIFY(env != nullptr);
    // The argument '@NAME=1' appears in testVariables under NAME, without the '@'.
    QCOMPARE(static_cast<NimbarraEnv*>(env)->testVariables().value(QStringLiteral("NAME")), QStringLiteral("1"));
    destroyNimbarraEnv(env);
    // Passing null to the destroy function is accepted.
    destroyNimbarraEnv(nullptr);
}

void TstNimbarraEnv::failingFactoryLogsFatal()
{
    const QString logFile = root() + QStringLiteral("/env.log");
    // Sends the environment's log to a file in the temporary folder; cleanup unsets the variable.
    qputenv("NBK_QUERY_API_LOG_FILE", logFile.toLocal8Bit());
    QByteArray prog("prog");
    // '@missing.txt' has no '=', so it is taken as a response file name. The file does not exist,
    // so construction fails and the factory returns null after logging FATAL.
    QByteArray missing("@missing.txt");
    char* argv[] = {prog.data(), missing.data()};

    QCOMPARE(createNimbarraEnv(0, 2, argv), nullptr);

    const QString log = readAll(logFile);
    QVERIFY2(log.contains(QStringLiteral("FATAL")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Failed to create the INimbarraEnv object.")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("ERROR:cannot open response file 'missing.txt' for reading")),
             qPrintable(log));
}

void TstNimbarraEnv::constructionThrowsWithEveryProblem()
{
    // A bad line is kept with the failure of a later response file.
    const QString responses = root() + QStringLiteral("/args.rsp");
    QFile file(responses);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no equal sign\n");
    file.close();
    try {
        makeEnv({QLatin1Char('@') + responses, QStringLiteral("@missing.txt")});
        QFAIL("the construction did not throw");
    } catch (const std::runtime_error& e) {
        const QString expected
            = QStringLiteral("ERROR:invalid line in response file '%1', line 1 - no equal sign in line\n"
                             "ERROR:cannot open response file 'missing.txt' for reading")
                  .arg(responses);
        QCOMPARE(QString::fromUtf8(e.what()), expected);
    }
}

void TstNimbarraEnv::commandLineVariables_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("responseLines");
    QTest::addColumn<QStringList>("expected"); // name=value in key order

    QTest::newRow("plain") << QStringList {"@NAME=1"} << QStringList() << QStringList {"NAME=1"};
    QTest::newRow("value with equal sign") << QStringList {"@A=b=c"} << QStringList() << QStringList {"A=b=c"};
    QTest::newRow("nothing trimmed") << QStringList {"@ A = b "} << QStringList() << QStringList {" A = b "};
    // An argument without a leading '@' is not a variable.
    QTest::newRow("no @") << QStringList {"NAME=1"} << QStringList() << QStringList();
    // When a name repeats, the last value is kept.
    QTest::newRow("later wins") << QStringList {"@N=1", "@N=2"} << QStringList() << QStringList {"N=2"};
    // NBK_TOOLS_DIR is an ordinary variable and is kept, while the TEST_* overrides are consumed
    // and never kept.
    QTest::newRow("NBK_TOOLS_DIR kept") << QStringList {"@NBK_TOOLS_DIR=/x"} << QStringList()
                                        << QStringList {"NBK_TOOLS_DIR=/x"};
    QTest::newRow("test overrides not kept")
        << QStringList {"@TEST_TOOLS_DIR=/x", "@TEST_APP_DIR=/y", "@TEST_BYPASS_TOOLS_CHECKS=TRUE"} << QStringList()
        << QStringList();
    // Empty and blank lines are skipped, and 'bad line' has no '=' but does not stop construction.
    // The lower-case bypass is dropped like the other overrides, a value keeps its leading space,
    // and a trailing carriage return is removed.
    QTest::newRow("response file") << QStringList()
                                   << QStringList {"X=1",  "",     "   ", "bad line", "TEST_BYPASS_TOOLS_CHECKS=true",
                                                   "Y= 2", "Z=3\r"}
                                   << QStringList {"X=1", "Y= 2", "Z=3"};
}

void TstNimbarraEnv::commandLineVariables()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, responseLines);
    QFETCH(QStringList, expected);

    if (!responseLines.isEmpty()) {
        const QString path = root() + QStringLiteral("/vars.rsp");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Lines are joined with '\n' plus a final newline, so 'Z=3\r' gives a CRLF ending on that
        // one line only.
        file.write(responseLines.join(QLatin1Char('\n')).toUtf8() + '\n');
        file.close();
        // The response file comes last, after any direct arguments.
        arguments << QLatin1Char('@') + path;
    }
    const auto env = makeEnv(arguments);
    QStringList actual;
    // testVariables iterates in key order, which is the order the expected column lists.
    for (auto it = env->testVariables().constBegin(); it != env->testVariables().constEnd(); ++it)
        actual << it.key() + QLatin1Char('=') + it.value();
    QCOMPARE(actual, expected);
    // Problems of a readable command line are not kept in the environment's list.
    QVERIFY(env->errors().isEmpty());
}

void TstNimbarraEnv::testOverridesAreLoggedAtWarning()
{
    const QString logFile = root() + QStringLiteral("/env.log");
    qputenv("NBK_QUERY_API_LOG_FILE", logFile.toLocal8Bit());
    const QStringList overrides {
        QStringLiteral("TESTVAR OVERRIDE: Set git job fail count to 3"),
        QStringLiteral("TESTVAR OVERRIDE: Set the Corvane Tech Pack Directory (all users) to '/all'"),
        QStringLiteral("TESTVAR OVERRIDE: Set the Corvane Tech Pack Directory (current users) to '/user'"),
        QStringLiteral("TESTVAR OVERRIDE: Set test tools directory (mTestToolsDir) to '/tools'"),
        QStringLiteral("TESTVAR OVERRIDE: Set test application directory (mTestAppDir) to '/app'"),
        QStringLiteral("TESTVAR OVERRIDE: Bypassing the tools directory integrity check"),
    };
    // The exact texts are ignored here, not the pattern in expectOverrideWarnings, so each
    // override must produce exactly this wording.
    for (const QString& text : overrides)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(text));

    // Built directly: the exact warning texts are expected above.
    const auto env = std::make_unique<NimbarraEnv>(
        QStringList {"prog", "@TEST_GIT_JOB_MGR_FAIL_COUNT=3", "@TEST_CVN_ALL_DIR=/all", "@TEST_CVN_USER_DIR=/user",
                     "@TEST_TOOLS_DIR=/tools", "@TEST_APP_DIR=/app", "@TEST_BYPASS_TOOLS_CHECKS=TRUE"});

    QCOMPARE(env->gitJobMgr()->failAtRunningCount(), 3);
    QCOMPARE(allUsersPackDirOverride(), QStringLiteral("/all"));
    QCOMPARE(userPackDirOverride(), QStringLiteral("/user"));
    const QStringList lines = readAll(logFile).split(QLatin1Char('\n'));
    // The log file repeats each text on a line that starts with WARNING and ends with ' : ' plus
    // the text, whatever comes in between.
    for (const QString& text : overrides) {
        const bool warned = std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
            return line.startsWith(QLatin1String("WARNING")) && line.endsWith(QStringLiteral(" : ") + text);
        });
        QVERIFY2(warned, qPrintable(text));
    }

    // A fail count that is not a number changes nothing and warns nobody.
    const auto second = makeEnv({"@TEST_GIT_JOB_MGR_FAIL_COUNT=x"});
    QCOMPARE(second->gitJobMgr()->failAtRunningCount(), -1);
}

void TstNimbarraEnv::bypassNeedsExactTrue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("adopted");
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("true") << "true" << false;
    QTest::newRow("empty") << "" << false;
}

void TstNimbarraEnv::bypassNeedsExactTrue()
{
    QFETCH(QString, value);
    QFETCH(bool, adopted);
    // The folder has no shell programs: only a bypassed check adopts it.
    const QString tools = root() + QStringLiteral("/tools_2.9");
    QVERIFY(QDir().mkpath(tools));
    const auto env = makeEnv({"@TEST_TOOLS_DIR=" + tools, "@TEST_BYPASS_TOOLS_CHECKS=" + value});
    QCOMPARE(env->ensureToolsDir(), adopted);
    // A folder that is not adopted leaves the path empty; it never holds the rejected folder.
    QCOMPARE(env->toolsDirPath(), adopted ? tools : QString());
}

void TstNimbarraEnv::resolveToolsDir_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%R" stands for the temporary root
    QTest::addColumn<QString>("toolsPaths");
    QTest::addColumn<bool>("commonInstall");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("errors");

    // TEST_TOOLS_DIR wins over NBK_TOOLS_DIR, VX_TOOLS_PATHS and the common install. Trailing
    // separators of both kinds are stripped, so '%R/x/tools_2.9/\/' gives '%R/x/tools_2.9'.
    QTest::newRow("TEST_TOOLS_DIR, separators removed")
        << QStringList {"@TEST_TOOLS_DIR=%R/x/tools_2.9/\\/", "@NBK_TOOLS_DIR=%R/other"} << "%R/tools_3.1" << true
        << true << "%R/x/tools_2.9"
        << "TEST_TOOLS_DIR variable" << QStringList();
    // NBK_TOOLS_DIR is taken even though that folder is never created.
    QTest::newRow("NBK_TOOLS_DIR") << QStringList {"@NBK_TOOLS_DIR=%R/n/tools_1.0"} << "" << false << true
                                   << "%R/n/tools_1.0"
                                   << "NBK_TOOLS_DIR variable" << QStringList();
    // From the executable's folder the path is walked up to the nearest tools_x.y name:
    // '%R/tools_3.1/some-tool/bin' gives '%R/tools_3.1', ahead of the common install.
    QTest::newRow("executable path") << QStringList {"@TEST_APP_DIR=%R/tools_3.1/some-tool/bin"} << "" << true << true
                                     << "%R/tools_3.1"
                                     << "executable path" << QStringList();
    QTest::newRow("executable path, three parts")
        << QStringList {"@TEST_APP_DIR=%R/tools_3.1.2/bin"} << "" << false << true << "%R/tools_3.1.2"
        << "executable path" << QStringList();
    // The walk goes by name only, so a tools_4.0 folder that does not exist is still returned.
    QTest::newRow("executable path inside a missing tools folder")
        << QStringList {"@TEST_APP_DIR=%R/gone/tools_4.0/some-tool/bin"} << "" << true << true << "%R/gone/tools_4.0"
        << "executable path" << QStringList();
    // When both are set, the executable's folder wins, with a warning that names both folders.
    QTest::newRow("executable path beats VX_TOOLS_PATHS")
        << QStringList {"@TEST_APP_DIR=%R/tools_3.1/some-tool/bin"} << "%R/tools_2.9" << false << true << "%R/tools_3.1"
        << "executable path"
        << QStringList {"WARNING:The executable was a run from the tool directory '%R/tools_3.1' but the "
                        "VX_TOOLS_PATHS  variable is set to use '%R/tools_2.9'. Using the directory from the "
                        "executable path."};
    // VX_TOOLS_PATHS is split on spaces and its first existing entry is taken, ahead of the common
    // install.
    QTest::newRow("VX_TOOLS_PATHS, first existing")
        << QStringList() << "%R/missing %R/tools_2.9" << true << true << "%R/tools_2.9"
        << "VX_TOOLS_PATHS variable" << QStringList();
    QTest::newRow("VX_TOOLS_PATHS, none exists")
        << QStringList() << "%R/missing" << true << false << ""
        << ""
        << QStringList {"ERROR:The VX_TOOLS_PATHS variable was set but none of the directories on that path exist."};
    // With nothing else set, the tools_3.2 folder under the home folder is found as the common
    // install.
    QTest::newRow("common install") << QStringList() << "" << true << true << "%H/Nimbarra/tools_3.2"
                                    << "common install location" << QStringList();
    // A relative executable folder gives no tools folder, and the same error as having no source
    // at all.
    QTest::newRow("relative start, nothing found")
        << QStringList {"@TEST_APP_DIR=some/relative/bin"} << "" << false << false << ""
        << "" << QStringList {"ERROR:Unable to find a tools directory in any location."};
    QTest::newRow("nowhere") << QStringList() << "" << false << false << ""
                             << "" << QStringList {"ERROR:Unable to find a tools directory in any location."};
}

void TstNimbarraEnv::resolveToolsDir()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, toolsPaths);
    QFETCH(bool, commonInstall);
    QFETCH(bool, found);
    QFETCH(QString, folder);
    QFETCH(QString, source);
    QFETCH(QStringList, errors);

    const QString home = QDir::homePath();
    const auto expand
        = [&](QString text) { return text.replace(QStringLiteral("%R"), root()).replace(QStringLiteral("%H"), home); };
    for (QString& argument : arguments)
        argument = expand(argument);
    for (QString& error : errors)
        error = expand(error);
    // These folders exist in every row, so the rows differ only in arguments, VX_TOOLS_PATHS and
    // the common install.
    for (const char* name : {"tools_3.1/some-tool/bin", "tools_3.1.2/bin", "tools_2.9"})
        QVERIFY(QDir().mkpath(root() + QLatin1Char('/') + QLatin1String(name)));
    // Created under the real home folder; cleanup removes it.
    if (commonInstall)
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Nimbarra/tools_3.2")));
    if (!toolsPaths.isEmpty())
        qputenv("VX_TOOLS_PATHS", expand(toolsPaths).toLocal8Bit());

    const auto env = makeEnv(arguments);
    QString actualFolder;
    QString actualSource;
    // Fills the folder and the name of the source it came from; both stay empty when nothing is
    // found.
    QCOMPARE(env->resolveToolsDir(actualFolder, actualSource), found);
    QCOMPARE(actualFolder, expand(folder));
    QCOMPARE(actualSource, source);
    QCOMPARE(typedErrorTexts(env->errors()), errors);
}

void TstNimbarraEnv::ensureToolsDir_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("programs"); // shell programs present; "-" for no folder at all
    QTest::addColumn<bool>("adopted");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("errors"); // "%F" stands for the folder

    // The version comes from the x.y after 'tools_' and is padded to four parts, e.g. tools_2.9
    // gives 2.9.0.0. Adoption also logs a DEBUG line that names the source.
    QTest::newRow("two parts") << "tools_2.9" << QStringList {"make", "git", "bash"} << true << "2.9.0.0"
                               << QStringList {"DEBUG:Using the TEST_TOOLS_DIR variable for the tools directory: %F"};
    QTest::newRow("three parts") << "tools_2.9.3" << QStringList {"make", "git", "bash"} << true << "2.9.3.0"
                                 << QStringList {"DEBUG:Using the TEST_TOOLS_DIR variable for the tools directory: %F"};
    // The tools_x.y part may sit inside a longer folder name.
    QTest::newRow("version inside the name")
        << "my-tools_2.4-copy" << QStringList {"make", "git", "bash"} << true << "2.4.0.0"
        << QStringList {"DEBUG:Using the TEST_TOOLS_DIR variable for the tools directory: %F"};
    QTest::newRow("no version")
        << "tools" << QStringList {"make", "git", "bash"} << false << ""
        << QStringList {"ERROR:The tools directory was resolved to '%F'. This directory name doesn't follow the "
                        "tools_x.y naming convention."};
    // A version part this long is rejected with the same naming error as no version at all.
    QTest::newRow("version too large")
        << "tools_99999999999999999999.1" << QStringList {"make", "git", "bash"} << false << ""
        << QStringList {"ERROR:The tools directory was resolved to '%F'. This directory name doesn't follow the "
                        "tools_x.y naming convention."};
    QTest::newRow("missing folder") << "tools_3.0" << QStringList {"-"} << false << ""
                                    << QStringList {
                                           "ERROR:The tools directory was resolved to '%F' which does not exist"};
    // Each missing program gets its own error, git before bash; make being present raises none.
    QTest::newRow("missing git and bash")
        << "tools_3.0" << QStringList {"make"} << false << ""
        << QStringList {
               "ERROR:The tools directory was resolved to '%F' which does not contain 'nimbar-shell/bin/git'",
               "ERROR:The tools directory was resolved to '%F' which does not contain 'nimbar-shell/bin/bash'"};
}

void TstNimbarraEnv::ensureToolsDir()
{
    QFETCH(QString, name);
    QFETCH(QStringList, programs);
    QFETCH(bool, adopted);
    QFETCH(QString, version);
    QFETCH(QStringList, errors);

    const QString folder = root() + QLatin1Char('/') + name;
    // '-' leaves the folder uncreated, for the missing-folder row.
    if (programs != QStringList {"-"})
        makeToolsFolder(folder, programs);
    for (QString& error : errors)
        error.replace(QStringLiteral("%F"), folder);

    const auto env = makeEnv({"@TEST_TOOLS_DIR=" + folder});
    QCOMPARE(env->ensureToolsDir(), adopted);
    QCOMPARE(typedErrorTexts(env->errors()), errors);
    QCOMPARE(env->toolsDirPath(), adopted ? folder : QString());
    // Adoption also hands the folder to the git job manager; rejection leaves it empty there too.
    QCOMPARE(env->gitJobMgr()->toolsDir(), adopted ? folder : QString());
    QCOMPARE(env->toolsVersion().text(true), version);
    if (adopted) {
        // toolsDir() throws before adoption (see accessorsBeforeLoading) but returns the folder
        // once ensureToolsDir has adopted it.
        QCOMPARE(env->toolsDir(), folder);
        // Adopted once, kept: a second call neither resolves nor reports again.
        QVERIFY(env->ensureToolsDir());
        QCOMPARE(env->errors().size(), errors.size());
    }
}

void TstNimbarraEnv::accessorsBeforeLoading()
{
    const auto env = makeEnv({});
    // Returns the exception text, or a marker when the call does not throw, so each accessor's
    // message can be compared in one line.
    const auto throwsText = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("<no exception>");
    };
    // Each database accessor throws until its data has been requested from loadEnvironmentData.
    QCOMPARE(throwsText([&] { env->toolDb(); }),
             QStringLiteral("Retrieving the tools database, but it was not requested in the call to "
                            "loadEnvironmentData()"));
    QCOMPARE(throwsText([&] { env->packDb(); }),
             QStringLiteral("Retrieving the Nimbarra database, but it was not requested in the call to "
                            "loadEnvironmentData()"));
    QCOMPARE(throwsText([&] { env->manifestDb(); }),
             QStringLiteral("Retrieving the manifest database, but it was not requested in the call to "
                            "loadEnvironmentData()"));
    QCOMPARE(throwsText([&] { env->appInfo(); }),
             QStringLiteral("Retrieving the Application Information, but it was not requested in the call to "
                            "loadEnvironmentData()"));
    QCOMPARE(throwsText([&] { env->toolsDir(); }),
             QStringLiteral("the toolsDir() method is only valid after loading data"));
    // Unlike toolsDir(), toolsDirPath() does not throw before loading but returns an empty path.
    QVERIFY(env->toolsDirPath().isEmpty());
    // NONE counts as both loaded and requested on a fresh environment, while TOOLS counts as
    // neither.
    QVERIFY(env->isDataLoaded(LoadFlags::NONE));
    QVERIFY(env->isDataRequested(LoadFlags::NONE));
    QVERIFY(!env->isDataLoaded(LoadFlags::TOOLS));
    QVERIFY(env->settings() != nullptr);
    QCOMPARE(env->platformName(), QStringLiteral("windows"));
    QCOMPARE(env->timeout(), 600000);
    QVERIFY(!env->queryFlag());
    QVERIFY(env->queryText().isEmpty());
    QVERIFY(env->errors().isEmpty());

    // Cancel mode 1 turns process groups on in the git job manager, and mode 2 turns them off
    // again.
    env->setCancelMode(1);
    QVERIFY(env->gitJobMgr()->useProcessGroups());
    env->setCancelMode(2);
    QVERIFY(!env->gitJobMgr()->useProcessGroups());
    QCOMPARE(env->downloadManager().messageLevel(), 3);
}

void TstNimbarraEnv::operatingModeFromSettings()
{
    // Without a settings file the mode is Direct.
    QCOMPARE(makeEnv({})->operatingMode(), Direct);

    // The settings file sits under the real home folder, which cleanup removes; 'local' under
    // nbk.operating_mode gives Local.
    const QString settings = QDir::homePath() + QStringLiteral("/.nimbarra/settings.json");
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"nbk": {"operating_mode": "local"}})");
    file.close();
    const auto env = makeEnv({});
    QCOMPARE(env->operatingMode(), Local);
    // setOperatingMode replaces the mode the settings gave.
    env->setOperatingMode(Direct);
    QCOMPARE(env->operatingMode(), Direct);
}

void TstNimbarraEnv::operatingModeIsKnownByName()
{
    // Nothing in this test program names the type before the environment does.
    const auto env = makeEnv({});
    // The id found by name must equal the one from qMetaTypeId, so both refer to the same
    // registration.
    const int id = QMetaType::type("tessaro::nbk::nbkqueryapi::OperatingMode");
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(id, qMetaTypeId<OperatingMode>());
}

void TstNimbarraEnv::manifestWriterIsANewWriterEachCall()
{
    const auto env = makeEnv({});
    // Each call returns a separate writer that the caller owns.
    const std::unique_ptr<IManifestWriter> first = env->createManifestWriter();
    const std::unique_ptr<IManifestWriter> second = env->createManifestWriter();
    QVERIFY(first);
    QVERIFY(second);
    QVERIFY(first != second);
    QVERIFY(env->errors().isEmpty());

    // A working writer: an empty database gives the whole set.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QueryAPIErrorList errors;
    first->write(std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1"))), {}, QDir(folder.path()), &errors);
    QVERIFY(errors.isEmpty());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 6);
}

void TstNimbarraEnv::folderKinds_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("files"); // a trailing "/" makes a folder
    QTest::addColumn<bool>("application");
    QTest::addColumn<bool>("bsp");

    // A file named Makefile in any letter case marks an application folder; a folder with that
    // name does not.
    QTest::newRow("Makefile") << "app" << QStringList {"Makefile"} << true << false;
    QTest::newRow("MAKEFILE") << "app" << QStringList {"MAKEFILE"} << true << false;
    QTest::newRow("makefile folder") << "app" << QStringList {"makefile/"} << false << false;
    // A BSP folder is named TARGET_<name>, with the prefix in upper case, and holds bsp.mk or
    // <name>.mk: TARGET_KIT1 counts with KIT1.mk but not with KIT2.mk.
    QTest::newRow("bsp.mk") << "TARGET_KIT" << QStringList {"bsp.mk"} << false << true;
    QTest::newRow("named mk") << "TARGET_KIT1" << QStringList {"KIT1.mk"} << false << true;
    QTest::newRow("other mk") << "TARGET_KIT1" << QStringList {"KIT2.mk"} << false << false;
    QTest::newRow("lower-case prefix") << "target_KIT" << QStringList {"KIT.mk"} << false << false;
    // A folder that does not exist is neither kind.
    QTest::newRow("missing folder") << "TARGET_GONE" << QStringList {"-"} << false << false;
}

void TstNimbarraEnv::folderKinds()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    QFETCH(bool, application);
    QFETCH(bool, bsp);

    const QString path = root() + QLatin1Char('/') + folder;
    if (files != QStringList {"-"}) {
        QVERIFY(QDir().mkpath(path));
        for (const QString& file : files) {
            // A trailing slash creates a folder instead of a file.
            if (file.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(path + QLatin1Char('/') + file));
            else
                touch(path + QLatin1Char('/') + file);
        }
    }
    QCOMPARE(isApplicationDirectory(QDir(path)), application);
    QCOMPARE(isBspDirectory(QDir(path)), bsp);
}

void TstNimbarraEnv::docsDir()
{
    // The tools folder is passed as an argument but never adopted in this test.
    const QString tools = root() + QStringLiteral("/N/tools_3.1");
    makeToolsFolder(tools);
    const auto env = makeEnv({"@TEST_TOOLS_DIR=" + tools});
    // Empty while no docs folder exists.
    QVERIFY(env->docsDir().isEmpty());

    // docs_3.1 beside tools_3.1 is found once it exists, and the landing page is doc_landing.html
    // inside it.
    const QString docs = root() + QStringLiteral("/N/docs_3.1");
    touch(docs + QStringLiteral("/doc_landing.html"));
    QCOMPARE(env->docsDir(), docs);
    QCOMPARE(env->docLandingPage().absoluteFilePath(), docs + QStringLiteral("/doc_landing.html"));
    // Looking for documentation adopts nothing.
    QVERIFY(env->toolsDirPath().isEmpty());
}

QTEST_GUILESS_MAIN(TstNimbarraEnv)
#include "tst_nimbarraenv.moc"
