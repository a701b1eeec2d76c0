/*
 * Tests the program's start-up: the command-line parser, the application identity, the log file,
 * the box shown for an unhandled exception, and a run of the built program. The same binary serves
 * as its own child: when SENTREL_TEST_SCENARIO is set, main skips the test runner and runScenario
 * runs the real start-up instead. runChild links or copies this binary into a fresh folder, sets
 * the scenario and an isolated environment, and reads back the JSON the child wrote to
 * SENTREL_TEST_REPORT. The identity report comes from a start-up function that fires once the
 * child's event loop runs and then ends it with code 0. smoke starts the built program itself on a
 * copied policy, checks its log file, and kills it.
 */
#include "policy_app/startup/sentrelmain.h"
#include "policy_app/startup/vxsecuritycommandlineparser.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QtTest>
#include <QtWidgets>

#include <unistd.h>

using nimbar::security::VxSecurityCommandLineParser;

namespace {

// Path of the built program, baked in at build time; only smoke uses it.
const QString kSentrel = QStringLiteral(SENTREL_APP_PATH);
// One limit in milliseconds for child runs, process start and every polled wait.
constexpr int kTimeoutMs = 30000;

// In a child run (SENTREL_TEST_SCENARIO set), the real start-up runs and
// what it set up is written to SENTREL_TEST_REPORT as JSON.
void writeReport(const QJsonObject& report)
{
    // When the file cannot be opened, nothing is written and the parent finds no report.
    QFile file(qEnvironmentVariable("SENTREL_TEST_REPORT"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(report).toJson());
}

// Once the event loop runs: the identity, then an end.
void reportIdentityOnceRunning()
{
    // Q_COREAPP_STARTUP_FUNCTION fires in every process that builds an application object,
    // including the parent test run and the unhandled scenario, so only the identity scenario goes
    // further.
    if (qEnvironmentVariable("SENTREL_TEST_SCENARIO") != QLatin1String("identity"))
        return;
    // A zero-delay timer runs only once the event loop turns, which is after the start-up has set
    // the identity; exit(0) then ends that loop, and identity() expects that 0 as the child's exit
    // code.
    QTimer::singleShot(0, [] {
        const QIcon icon = QApplication::windowIcon();
        // Only the count of icon sizes is reported; identity() expects 6.
        writeReport({{"name", QCoreApplication::applicationName()},
                     {"unsafeName", qApp->property("unsafeApplicationName").toString()},
                     {"displayName", QGuiApplication::applicationDisplayName()},
                     {"version", QCoreApplication::applicationVersion()},
                     {"organization", QCoreApplication::organizationName()},
                     {"startingYear", qApp->property("startingYear").toString()},
                     {"locale", QLocale().name()},
                     {"iconSizes", icon.availableSizes().size()},
                     {"helpButtonOff", QCoreApplication::testAttribute(Qt::AA_DisableWindowContextHelpButton)}});
        QCoreApplication::exit(0);
    });
}
// Registers the hook to run right after the QCoreApplication (or subclass) is constructed, inside
// the start-up.
Q_COREAPP_STARTUP_FUNCTION(reportIdentityOnceRunning)

int runScenario(int argc, char** argv)
{
    // Intercepts the program's dialogs for the whole run; in the unhandled scenario the box is
    // pre-answered with Ok so the child does not wait on it.
    vxtest::ScriptedDialogs dialogs;
    if (qEnvironmentVariable("SENTREL_TEST_SCENARIO") == QLatin1String("unhandled"))
        dialogs.answer(QMessageBox::Ok);
    // The real start-up gets the child's own argc and argv, so it builds its own application
    // object.
    const int code = nimbar::security::runSentrel(argc, argv);
    if (qEnvironmentVariable("SENTREL_TEST_SCENARIO") == QLatin1String("unhandled")) {
        // The last intercepted box is the one reported; the parent expects exactly one.
        const vxtest::ScriptedDialogs::Request box = dialogs.last();
        writeReport({{"boxes", dialogs.requests().size()},
                     {"icon", static_cast<int>(box.icon)},
                     {"title", box.title},
                     {"text", box.text}});
    }
    dialogs.clear();
    return code;
}

} // namespace

// The program's start-up: the command line, the identity, the log file and
// an unhandled exception, partly in a copy of this test program run as a
// child, and the built program itself.
class TstSentrelStartup : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and every data row, so each row gets an empty
    // temporary folder.
    void init();

    void commandLine_data();
    void commandLine();
    void nonAsciiProgramName();
    void identity_data();
    void identity();
    void unhandledException();
    void smoke();

private:
    // This program, linked into a folder of its own (applicationDirPath is
    // where the start-up looks for props.json), run with the scenario.
    int runChild(const QString& scenario, const QByteArray& propsJson, QJsonObject* report, QString* output);

    // Replaced in each init; the previous folder is deleted with its QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstSentrelStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns the child's exit code, or -1 when it crashed or had to be killed after kTimeoutMs;
// report is left as it was when no report file exists.
int TstSentrelStartup::runChild(const QString& scenario, const QByteArray& propsJson, QJsonObject* report,
                                QString* output)
{
    // The child's folder is <temp>/bin, so props.json written beside it is where the start-up
    // looks.
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // The file name "sentrel-child" shows up in the log folder name and in the unhandled box's
    // title.
    const QString program = bin + QStringLiteral("/sentrel-child");
    // A hard link is tried first; when it fails (for example across file systems) the binary is
    // copied instead.
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(),
               QFile::encodeName(program).constData())
        != 0)
        QFile::copy(QCoreApplication::applicationFilePath(), program);
    // An empty propsJson writes no file, which the "without props.json" row needs.
    if (!propsJson.isEmpty()) {
        QFile props(bin + QStringLiteral("/props.json"));
        props.open(QIODevice::WriteOnly);
        props.write(propsJson);
    }
    // TMPDIR points here so the log folder lands at tmp/sentrel-child-<euid>, where identity()
    // looks for it.
    const QString tmp = m_dir->filePath(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SENTREL_TEST_SCENARIO"), scenario);
    environment.insert(QStringLiteral("SENTREL_TEST_REPORT"), m_dir->filePath(QStringLiteral("report.json")));
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    // HOME and XDG_DATA_HOME point into the temporary folder so the child reads and writes no user
    // files.
    environment.insert(QStringLiteral("HOME"), m_dir->path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
    // Removed from the inherited environment so the parent's value of it does not reach the child.
    environment.remove(QStringLiteral("KELTROVE"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(m_dir->path());
    // Merged channels put the child's stderr into output along with stdout.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, QStringList());
    // After a kill the exit status is CrashExit, which the return below turns into -1.
    if (!child.waitForFinished(kTimeoutMs))
        child.kill();
    *output = QString::fromLocal8Bit(child.readAll());
    // The report is read even after a failed run; a stale file cannot remain because m_dir is new
    // for each row.
    QFile file(m_dir->filePath(QStringLiteral("report.json")));
    if (file.open(QIODevice::ReadOnly))
        *report = QJsonDocument::fromJson(file.readAll()).object();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

void TstSentrelStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("positional");

    // A lone positional argument fills both path() and positionalArguments().
    QTest::newRow("target and folder") << QStringList {"-t", "dev", "."} << "dev"
                                       << "." << QStringList {"."};
    QTest::newRow("long option") << QStringList {"--target=ORLIN64-A1", "policy.json"} << "ORLIN64-A1"
                                 << "policy.json" << QStringList {"policy.json"};
    // No arguments leaves target and path empty.
    QTest::newRow("nothing") << QStringList() << ""
                             << "" << QStringList();
    // The environment library's arguments never reach the parser.
    QTest::newRow("@ arguments") << QStringList {"@TEST_TOOLS_DIR=/x", "-t", "dev", "@Y", "p"} << "dev"
                                 << "p" << QStringList {"p"};
}

void TstSentrelStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFETCH(QStringList, positional);

    VxSecurityCommandLineParser parser;
    // The list starts with a program name, which, as the "nothing" row shows, is not counted as a
    // positional argument.
    parser.process(QStringList(QStringLiteral("sentrel")) + arguments, false);
    QCOMPARE(parser.target(), target);
    QCOMPARE(parser.value(QStringLiteral("target")), target);
    QCOMPARE(parser.path(), path);
    QCOMPARE(parser.positionalArguments(), positional);
    // Every row expects the base directory to be the current working directory.
    QCOMPARE(parser.baseDir, QDir::current());
    const QString help = parser.helpText();
    // Help text formats differ in the order they list an option's names, so either order is
    // accepted.
    QVERIFY2(help.contains(QStringLiteral("-t, --target <device>")) || help.contains("--target, -t <device>"),
             qPrintable(help));
    QVERIFY(help.contains(QStringLiteral("Target device type.")));
    QVERIFY(help.contains(QStringLiteral("Policy directory or file name")));
    QVERIFY(help.contains(QStringLiteral("--version")));
}

void TstSentrelStartup::nonAsciiProgramName()
{
    const QString name = QStringLiteral("Sëntrel✓");
    // Version parts 1, 40, 0 with -1 as build give "1.40.0": the -1 build adds no fourth field.
    nimbar::security::setApplicationIdentity(name, 1, 40, 0, -1, QIcon(), QStringLiteral("2018"));
    // The plain name drops every non-ASCII character ("Sëntrel✓" gives "Sntrel"), while the
    // unsafeApplicationName property keeps the name as given.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Sntrel"));
    QCOMPARE(qApp->property("unsafeApplicationName").toString(), name);
    QCOMPARE(QGuiApplication::applicationDisplayName(), name + QStringLiteral(" 1.40"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.40.0"));
}

void TstSentrelStartup::identity_data()
{
    // An empty value means runChild writes no props.json.
    QTest::addColumn<QByteArray>("propsJson"); // empty: no file
    QTest::addColumn<QString>("version");

    QTest::newRow("without props.json") << QByteArray() << "1.40.0";
    QTest::newRow("props.json without a version") << QByteArray("{\"core\": {}}") << "1.40.0";
    QTest::newRow("build 123") << QByteArray("{\"core\": {\"version\": \"3.1.0.123\"}}") << "1.40.0.123";
}

void TstSentrelStartup::identity()
{
    QFETCH(QByteArray, propsJson);
    QFETCH(QString, version);

    QJsonObject report;
    QString output;
    // Exit code 0 is the one the identity hook's exit(0) gives.
    QCOMPARE(runChild(QStringLiteral("identity"), propsJson, &report, &output), 0);
    QCOMPARE(report.value("version").toString(), version);
    QCOMPARE(report.value("name").toString(), QStringLiteral("Sentrel"));
    QCOMPARE(report.value("unsafeName").toString(), QStringLiteral("Sentrel"));
    QCOMPARE(report.value("displayName").toString(), QStringLiteral("Sentrel 1.40"));
    QCOMPARE(report.value("organization").toString(), QStringLiteral("Tessaro_Technologies_AG"));
    QCOMPARE(report.value("startingYear").toString(), QStringLiteral("2018"));
    // The locale checked is the child's default QLocale.
    QCOMPARE(report.value("locale").toString(), QStringLiteral("en_US"));
    QCOMPARE(report.value("iconSizes").toInt(), 6);
    QVERIFY(report.value("helpButtonOff").toBool());

    // The log file: "<temp>/<exe>-<user id>/<exe>-<yyyyMMdd.HHmmss.zzz>-<pid>.log", private to the user.
    const QDir logFolder(m_dir->filePath(QStringLiteral("tmp/sentrel-child-%1").arg(::geteuid())));
    const QStringList logs = logFolder.entryList({QStringLiteral("*.log")}, QDir::Files);
    // Exactly one log: the child ran once in a fresh TMPDIR.
    QCOMPARE(logs.size(), 1);
    // Matches the file name pattern in the comment above, with "sentrel-child" as the program
    // name.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^sentrel-child-\d{8}\.\d{6}\.\d{3}-\d+\.log$)"))
                 .match(logs.first())
                 .hasMatch(),
             qPrintable(logs.first()));
    // Neither group nor others may read the log folder.
    QCOMPARE(QFileInfo(logFolder.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QFile log(logFolder.filePath(logs.first()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The log records its own full path and the command line.
    QVERIFY2(text.contains(QStringLiteral("Log file=") + logFolder.filePath(logs.first())), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Command line=")));
}

void TstSentrelStartup::unhandledException()
{
    // A version that does not parse; the text comes back as UTF-8.
    QJsonObject report;
    QString output;
    // The props.json version cannot be parsed; the child must exit with code 1 after showing its
    // box.
    QCOMPARE(runChild(QStringLiteral("unhandled"), "{\"core\": {\"version\": \"drei.é\"}}", &report, &output), 1);
    QCOMPARE(report.value("boxes").toInt(), 1);
    QCOMPARE(report.value("icon").toInt(), static_cast<int>(QMessageBox::Critical));
    // The identity was not set yet: the display name is still the program's file name.
    QCOMPARE(report.value("title").toString(), QStringLiteral("sentrel-child"));
    QCOMPARE(report.value("text").toString(), QStringLiteral("Unhandled exception: Invalid version number: drei.é"));
}

// Checks that the built program starts, opens a policy, locks it and logs the missing external
// tool.
void TstSentrelStartup::smoke()
{
    // The built program, without Keltrove, on a policy copied into a fresh folder.
    const QString policy = m_dir->filePath(QStringLiteral("project/policy/policy.json"));
    QDir().mkpath(QFileInfo(policy).absolutePath());
    // The policy sits in project/policy, one level below a project folder, as a copied fixture
    // file.
    QVERIFY(QFile::copy(QStringLiteral(SENTREL_POLICY_FIXTURE), policy));
    const QString tmp = m_dir->filePath(QStringLiteral("tmp"));
    QDir().mkpath(tmp);

    QProcess sentrel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KELTROVE"));
    // A bare system PATH means the external tool is not found, which the log lines checked below
    // expect.
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    // The offscreen platform lets the program show its window with no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.insert(QStringLiteral("HOME"), m_dir->path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
    // Config home is isolated too, so no stored settings from the user reach the run.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    // Killed at the end, so its leak check would only report what it still held.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    sentrel.setProcessEnvironment(environment);
    sentrel.setWorkingDirectory(m_dir->path());
    sentrel.setProcessChannelMode(QProcess::MergedChannels);
    sentrel.start(kSentrel, {policy});
    QVERIFY(sentrel.waitForStarted(kTimeoutMs));

    // The built program's file name is "sentrel", so its log folder is sentrel-<euid> under
    // TMPDIR.
    const QDir logFolder(tmp + QStringLiteral("/sentrel-%1").arg(::geteuid()));
    // Reads the first log found, or an empty string while no log exists or it cannot be opened, so
    // the polled checks below simply retry.
    const auto logText = [&logFolder] {
        const QStringList logs = logFolder.entryList({QStringLiteral("*.log")}, QDir::Files);
        if (logs.isEmpty())
            return QString();
        QFile log(logFolder.filePath(logs.first()));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("Use File > Settings to configure the location of "
                                                               "keltrove.\n")),
                             kTimeoutMs);
    // The ".lock" file beside the policy shows it has been opened.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(policy + QStringLiteral(".lock")), kTimeoutMs);
    // Still running here means the start-up did not end or crash before the kill.
    QVERIFY(sentrel.state() == QProcess::Running);
    sentrel.kill();
    sentrel.waitForFinished(kTimeoutMs);

    const QString text = logText();
    // Each expected line is reported with the whole log when it is missing.
    for (const QString& expected :
         {QStringLiteral("Log file=%1").arg(logFolder.path()),
          QStringLiteral("Command line=%1 %2").arg(kSentrel, policy),
          QStringLiteral("Log file: %1").arg(logFolder.path()), QStringLiteral("keltrove --logfile-off version\n"),
          QStringLiteral("Failed to run keltrove. Please ensure that keltrove is installed.\n")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n--- not in ---\n") + text));
    // No installation in the fresh home: Keltrove's lookup and the open's
    // "last saved with" text each retried the tools' load, logged once.
    QCOMPARE(text.count(QStringLiteral("Unable to find a tools directory in any location.")), 1);
}

// A child run skips creating the QApplication here because runSentrel is handed the process
// arguments and sets up the application itself.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("SENTREL_TEST_SCENARIO"))
        return runScenario(argc, argv);
    QApplication app(argc, argv);
    TstSentrelStartup tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_sentrelstartup.moc"
