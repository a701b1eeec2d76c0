#include "configurator_core/log/vxlog.h"
#include "policy_app/keltrove/keltrovecommands.h"
#include "policy_app/keltrove/keltrovecontroller.h"
#include "policy_app/tests/fakekeltrovecontroller.h"
#include "policy_app/tests/fakekeltroveprogram.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>

#include <functional>
#include <unistd.h>

using nimbar::config_toolkit::VxLog;
using nimbar::config_toolkit::VxLogListener;
using nimbar::config_toolkit::VxVersion;
using nimbar::security::KeltroveCommands;
using nimbar::security::KeltroveController;
using nimbar::security::VxCertificateFields;
using nimbar::security::VxDeviceInfo;
using nimbar::security::VxProbeInfo;
using nimbar::security::vxguiproperties_enums::VxCertificateEncoding;

using Request = std::function<bool(KeltroveController&)>;
Q_DECLARE_METATYPE(Request)
using CommandLine = std::function<KeltroveCommands::Line()>;
Q_DECLARE_METATYPE(CommandLine)
using FakeRequest = std::function<bool(vxtest::FakeKeltroveController&)>;
Q_DECLARE_METATYPE(FakeRequest)

namespace {

const QString kFake = vxtest::FakeKeltroveProgram::path();
constexpr int kCommandTimeoutMs = 20000;

} // namespace

// The Keltrove driver against the fake tool: the command lines it builds,
// how each kind of ending is reported, and that the tool's process group
// goes with it.
class TstKeltroveController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void argumentLists_data();
    void argumentLists();
    void commandLines_data();
    void commandLines();
    void runThenEndsOnce_data();
    void runThenEndsOnce();
    void versionCheck_data();
    void versionCheck();
    void versionIsKeptWithoutVersionLine();
    void endings_data();
    void endings();
    void busyRefusalLeavesTheRunningCommandAlone();
    void partialLastLines();
    void standardErrorNoise_data();
    void standardErrorNoise();
    void garbageOutput();
    void manyLinesArriveInOrder();
    void optionLikeValuesAreRefused_data();
    void optionLikeValuesAreRefused();
    void commandStartedFromFinished();
    void deviceListCache();
    void destructionKillsTheProcessGroup();
    void helperLeftInTheGroupEndsWithTheCommand();

private:
    // Runs the request and waits for its one finished signal.
    bool run(KeltroveController& controller, const Request& request);
    QList<QJsonObject> records() const { return m_fake->records(); }
    QStringList loggedLines() const;
    QByteArray logged() const { return m_logged; }
    QString path(const QString& relative) const { return m_dir->filePath(relative); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<vxtest::FakeKeltroveProgram> m_fake;
    // A driver that logs to the process log, made for each test.
    std::unique_ptr<KeltroveController> m_controller;
    QByteArray m_logged;
    VxLogListener m_listener;
};

void TstKeltroveController::initTestCase()
{
    QVERIFY(QFileInfo(kFake).isExecutable());
    m_listener = [this](const char* data, int length) { m_logged.append(data, length); };
}

void TstKeltroveController::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_fake = std::make_unique<vxtest::FakeKeltroveProgram>(path(QStringLiteral("record.jsonl")));
    m_logged.clear();
    VxLog::instance().addListener(&m_listener);
    m_controller = std::make_unique<KeltroveController>();
    m_controller->setLogger(&VxLog::instance());
}

void TstKeltroveController::cleanup()
{
    m_controller.reset();
    VxLog::instance().removeListener(&m_listener);
    m_fake.reset();
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

bool TstKeltroveController::run(KeltroveController& controller, const Request& request)
{
    QSignalSpy finished(&controller, &KeltroveController::finished);
    if (!request(controller))
        return false;
    if (finished.isEmpty() && !finished.wait(kCommandTimeoutMs))
        return false;
    // Exactly one finished per accepted request, and the driver is idle again.
    QTest::qWait(20);
    return finished.size() == 1 && !controller.isRunning();
}

QStringList TstKeltroveController::loggedLines() const
{
    return QString::fromUtf8(m_logged).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TstKeltroveController::argumentLists_data()
{
    QTest::addColumn<CommandLine>("command");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder"); // empty: the current folder
    QTest::addColumn<bool>("echo");

    const QString policy = QStringLiteral("/work/my project/policy/policy one.json");
    VxCertificateFields fields;
    fields.subject = QStringLiteral("Device 1");
    fields.country = QStringLiteral("DE");
    fields.state = QStringLiteral("BY");
    fields.issuer = QStringLiteral("Issuer");
    fields.privateKey = QStringLiteral("keys/private key.pem");
    fields.encoding = VxCertificateEncoding::DER;

    QTest::newRow("version") << CommandLine([] { return KeltroveCommands::version(); })
                             << QStringList {"--logfile-off", "version"} << "" << true;
    QTest::newRow("deviceList") << CommandLine([] { return KeltroveCommands::deviceList(); })
                                << QStringList {"--no-interactive-mode", "--logfile-off", "device-list", "--extended"}
                                << "" << false;
    QTest::newRow("probeList") << CommandLine([] { return KeltroveCommands::probeList(); })
                               << QStringList {"--no-interactive-mode", "--logfile-off", "probe-list"} << "" << false;
    QTest::newRow("createPolicyFiles")
        << CommandLine([] { return KeltroveCommands::createPolicyFiles("ORLIN64-A1", "/work/new project"); })
        << QStringList {"--no-interactive-mode", "--target", "ORLIN64-A1", "init"} << "/work/new project" << true;
    QTest::newRow("createKeys all") << CommandLine([policy] {
        return KeltroveCommands::createKeys("ORLIN64-A1", policy, -1);
    }) << QStringList {"--no-interactive-mode", "--target", "ORLIN64-A1", "--policy", policy, "create-keys",
                       "--overwrite"}
                                    << "/work/my project" << true;
    QTest::newRow("createKeys 0") << CommandLine([policy] {
        return KeltroveCommands::createKeys("ORLIN64-A1", policy, 0);
    }) << QStringList {"--no-interactive-mode", "--target",    "ORLIN64-A1", "--policy", policy,
                       "create-keys",           "--overwrite", "--kid",      "0"}
                                  << "/work/my project" << true;
    QTest::newRow("createCertificate")
        << CommandLine(
               [fields] { return KeltroveCommands::createCertificate("ORLIN64-A1", "probe-7", fields, "cert.der"); })
        << QStringList {"--no-interactive-mode",
                        "--target",
                        "ORLIN64-A1",
                        "create-certificate",
                        "--probe-id",
                        "probe-7",
                        "--name",
                        "cert.der",
                        "--encoding",
                        "DER",
                        "--subject-name",
                        "Device 1",
                        "--country",
                        "DE",
                        "--state",
                        "BY",
                        "--organization",
                        "",
                        "--issuer-name",
                        "Issuer",
                        "--private-key",
                        "keys/private key.pem"}
        << "" << true;
    QTest::newRow("entranceExam") << CommandLine([] { return KeltroveCommands::entranceExam("T", "p1"); })
                                  << QStringList {"--no-interactive-mode", "--target", "T", "entrance-exam",
                                                  "--probe-id", "p1"}
                                  << "" << true;
    QTest::newRow("eraseUserFlash") << CommandLine([] { return KeltroveCommands::eraseUserFlash("T", "p1"); })
                                    << QStringList {"--no-interactive-mode", "--target", "T", "entrance-exam",
                                                    "--probe-id", "p1", "--erase-flash"}
                                    << "" << true;
    QTest::newRow("provisionDevice") << CommandLine([policy] {
        return KeltroveCommands::provisionDevice("T", "p1", policy);
    }) << QStringList {"--no-interactive-mode", "--target",   "T", "--policy", policy,
                       "provision-device",      "--probe-id", "p1"}
                                     << "/work/my project" << true;
    QTest::newRow("provisionDevice, policy at the root")
        << CommandLine([] { return KeltroveCommands::provisionDevice("T", "p1", "/policy.json"); })
        << QStringList {"--no-interactive-mode", "--target",         "T",          "--policy",
                        "/policy.json",          "provision-device", "--probe-id", "p1"}
        << "/" << true;
    QTest::newRow("provisionDevice, policy one below the root")
        << CommandLine([] { return KeltroveCommands::provisionDevice("T", "p1", "/policy/policy.json"); })
        << QStringList {"--no-interactive-mode", "--target",         "T",          "--policy",
                        "/policy/policy.json",   "provision-device", "--probe-id", "p1"}
        << "/" << true;
    QTest::newRow("reprovisionDevice") << CommandLine([policy] {
        return KeltroveCommands::reprovisionDevice("T", "p1", policy);
    }) << QStringList {"--no-interactive-mode", "--target",   "T", "--policy", policy,
                       "re-provision-device",   "--probe-id", "p1"}
                                       << "/work/my project" << true;
    QTest::newRow("deviceInfo") << CommandLine([] { return KeltroveCommands::deviceInfo("T", "p1"); })
                                << QStringList {"--no-interactive-mode", "--target", "T", "device-info", "--probe-id",
                                                "p1"}
                                << "" << true;
    QTest::newRow("readPublicKey") << CommandLine([] {
        return KeltroveCommands::readPublicKey("T", "p1", 3, "/work/key files/oem key.pem");
    }) << QStringList {"--no-interactive-mode",
                       "--target",
                       "T",
                       "read-public-key",
                       "--probe-id",
                       "p1",
                       "--key-id",
                       "3",
                       "--key-format",
                       "pem",
                       "--out-file",
                       "/work/key files/oem key.pem"}
                                   << "/work/key files" << true;
}

// The command lines alone, without starting anything; commandLines runs the
// same through the fake tool.
void TstKeltroveController::argumentLists()
{
    QFETCH(CommandLine, command);
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(bool, echo);

    const KeltroveCommands::Line line = command();
    QCOMPARE(line.arguments, arguments);
    QCOMPARE(line.workingDirectory, folder);
    QCOMPARE(line.echo, echo);
}

void TstKeltroveController::commandLines_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder"); // relative to the test folder; absolute when it starts with '/'
    QTest::addColumn<bool>("echo");

    const QString policy = QStringLiteral("%1/my project/policy/policy one.json");
    const QString out = QStringLiteral("%1/key files/oem key.pem");
    VxCertificateFields fields;
    fields.subject = QStringLiteral("Device 1");
    fields.country = QStringLiteral("DE");
    fields.state = QStringLiteral("BY");
    fields.issuer = QStringLiteral("Issuer");
    fields.privateKey = QStringLiteral("keys/private key.pem");
    fields.encoding = VxCertificateEncoding::DER;

    // The folders are made in the test; %1 becomes the test folder.
    QTest::newRow("version") << Request([](KeltroveController& c) { return c.version(); })
                             << QStringList {"--logfile-off", "version"} << "" << true;
    QTest::newRow("deviceList") << Request([](KeltroveController& c) { return c.deviceList(); })
                                << QStringList {"--no-interactive-mode", "--logfile-off", "device-list", "--extended"}
                                << "" << false;
    QTest::newRow("probeList") << Request([](KeltroveController& c) { return c.probeList(); })
                               << QStringList {"--no-interactive-mode", "--logfile-off", "probe-list"} << "" << false;
    QTest::newRow("createPolicyFiles") << Request([](KeltroveController& c) {
        return c.createPolicyFiles("ORLIN64-A1", QDir::current().filePath("new project"));
    }) << QStringList {"--no-interactive-mode", "--target", "ORLIN64-A1", "init"}
                                       << "new project" << true;
    QTest::newRow("createKeys all") << Request([policy](KeltroveController& c) {
        return c.createKeys("ORLIN64-A1", policy.arg(QDir::currentPath()), -1);
    }) << QStringList {"--no-interactive-mode", "--target",   "ORLIN64-A1", "--policy", policy,
                       "create-keys",           "--overwrite"}
                                    << "my project" << true;
    QTest::newRow("createKeys 0") << Request([policy](KeltroveController& c) {
        return c.createKeys("ORLIN64-A1", policy.arg(QDir::currentPath()), 0);
    }) << QStringList {"--no-interactive-mode", "--target",    "ORLIN64-A1", "--policy", policy,
                       "create-keys",           "--overwrite", "--kid",      "0"}
                                  << "my project" << true;
    QTest::newRow("createCertificate") << Request(
        [fields](KeltroveController& c) { return c.createCertificate("ORLIN64-A1", "probe-7", fields, "cert.der"); })
                                       << QStringList {"--no-interactive-mode",
                                                       "--target",
                                                       "ORLIN64-A1",
                                                       "create-certificate",
                                                       "--probe-id",
                                                       "probe-7",
                                                       "--name",
                                                       "cert.der",
                                                       "--encoding",
                                                       "DER",
                                                       "--subject-name",
                                                       "Device 1",
                                                       "--country",
                                                       "DE",
                                                       "--state",
                                                       "BY",
                                                       "--organization",
                                                       "",
                                                       "--issuer-name",
                                                       "Issuer",
                                                       "--private-key",
                                                       "keys/private key.pem"}
                                       << "" << true;
    QTest::newRow("entranceExam") << Request([](KeltroveController& c) {
        return c.entranceExam("T", "p1");
    }) << QStringList {"--no-interactive-mode", "--target", "T", "entrance-exam", "--probe-id", "p1"}
                                  << "" << true;
    QTest::newRow("eraseUserFlash") << Request([](KeltroveController& c) {
        return c.eraseUserFlash("T", "p1");
    }) << QStringList {"--no-interactive-mode", "--target", "T", "entrance-exam", "--probe-id", "p1", "--erase-flash"}
                                    << "" << true;
    QTest::newRow("provisionDevice") << Request([policy](KeltroveController& c) {
        return c.provisionDevice("T", "p1", policy.arg(QDir::currentPath()));
    }) << QStringList {"--no-interactive-mode", "--target",   "T", "--policy", policy,
                       "provision-device",      "--probe-id", "p1"}
                                     << "my project" << true;
    QTest::newRow("provisionDevice, policy at the root")
        << Request([](KeltroveController& c) { return c.provisionDevice("T", "p1", "/policy.json"); })
        << QStringList {"--no-interactive-mode", "--target",         "T",          "--policy",
                        "/policy.json",          "provision-device", "--probe-id", "p1"}
        << "/" << true;
    QTest::newRow("reprovisionDevice") << Request([policy](KeltroveController& c) {
        return c.reprovisionDevice("T", "p1", policy.arg(QDir::currentPath()));
    }) << QStringList {"--no-interactive-mode", "--target",   "T", "--policy", policy,
                       "re-provision-device",   "--probe-id", "p1"}
                                       << "my project" << true;
    QTest::newRow("deviceInfo") << Request([](KeltroveController& c) {
        return c.deviceInfo("T", "p1");
    }) << QStringList {"--no-interactive-mode", "--target", "T", "device-info", "--probe-id", "p1"}
                                << "" << true;
    QTest::newRow("readPublicKey") << Request(
        [out](KeltroveController& c) { return c.readPublicKey("T", "p1", 3, out.arg(QDir::currentPath())); })
                                   << QStringList {"--no-interactive-mode",
                                                   "--target",
                                                   "T",
                                                   "read-public-key",
                                                   "--probe-id",
                                                   "p1",
                                                   "--key-id",
                                                   "3",
                                                   "--key-format",
                                                   "pem",
                                                   "--out-file",
                                                   out}
                                   << "key files" << true;
}

void TstKeltroveController::commandLines()
{
    QFETCH(Request, request);
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(bool, echo);

    for (const char* sub : {"new project", "my project/policy", "key files"})
        QVERIFY(QDir::current().mkpath(QString::fromUtf8(sub)));
    for (QString& argument : arguments) {
        if (argument.contains(QLatin1String("%1")))
            argument = argument.arg(QDir::currentPath());
    }
    const QString expectedFolder = folder.startsWith(QLatin1Char('/')) ? folder : QDir::current().filePath(folder);

    KeltroveController& controller = *m_controller;
    QVERIFY(run(controller, request));

    const QList<QJsonObject> runs = records();
    QCOMPARE(runs.size(), 1);
    QStringList argv;
    for (const QJsonValue& value : runs.first().value("argv").toArray())
        argv << value.toString();
    QCOMPARE(argv.value(0), kFake);
    QCOMPARE(argv.mid(1), arguments);
    QCOMPARE(QDir(runs.first().value("cwd").toString()).canonicalPath(), QDir(expectedFolder).canonicalPath());

    // The echo is the command line joined by blanks, nothing quoted.
    const QString echoLine = (QStringList(kFake) + arguments).join(' ');
    QCOMPARE(loggedLines().contains(echoLine), echo);
}

void TstKeltroveController::runThenEndsOnce_data()
{
    QTest::addColumn<FakeRequest>("request");
    QTest::addColumn<bool>("accepted");
    // Ends the test makes the driver report after the request, in order.
    QTest::addColumn<QList<bool>>("ends");
    // Whether `then` starts another command the first time it runs.
    QTest::addColumn<bool>("startsAnother");
    QTest::addColumn<QList<bool>>("thenRuns");

    const FakeRequest version([](vxtest::FakeKeltroveController& c) { return c.version(); });
    QTest::newRow("refused") << FakeRequest([](vxtest::FakeKeltroveController& c) {
        c.busy = true;
        return c.version();
    }) << false << QList<bool> {true} << false << QList<bool> {};
    QTest::newRow("accepted and failed") << version << true << QList<bool> {false, true} << false
                                         << QList<bool> {false};
    QTest::newRow("accepted and succeeded") << version << true << QList<bool> {true, true} << false
                                            << QList<bool> {true};
    QTest::newRow("finished before the request returned")
        << FakeRequest([](vxtest::FakeKeltroveController& c) { return c.deviceList(); }) << true
        << QList<bool> {true} << false << QList<bool> {true};
    QTest::newRow("a command started from inside then")
        << version << true << QList<bool> {true, false} << true << QList<bool> {true};
}

void TstKeltroveController::runThenEndsOnce()
{
    QFETCH(FakeRequest, request);
    QFETCH(bool, accepted);
    QFETCH(QList<bool>, ends);
    QFETCH(bool, startsAnother);
    QFETCH(QList<bool>, thenRuns);

    vxtest::FakeKeltroveController driver;
    QObject context;
    QList<bool> runs;
    const bool answer = nimbar::security::runThen(
        &driver, &context, [&] { return request(driver); },
        [&](bool successful) {
            runs << successful;
            if (startsAnother && runs.size() == 1)
                QVERIFY(driver.version());
        });
    QCOMPARE(answer, accepted);
    for (bool end : ends)
        driver.finish(end);
    QCOMPARE(runs, thenRuns);
    QCOMPARE(driver.requests.size(), startsAnother ? 2 : 1);
}

void TstKeltroveController::versionCheck_data()
{
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<VxVersion>("version");
    QTest::addColumn<bool>("tooOld");

    QTest::newRow("2.4.1") << QByteArray("2.4.1") << VxVersion(2, 4, 1) << true;
    QTest::newRow("3") << QByteArray("3") << VxVersion(3, 0) << false;
    QTest::newRow("3.0.0.15") << QByteArray("3.0.0.15") << VxVersion(3, 0, 0, 15) << false;
    QTest::newRow("3.1.0") << QByteArray("3.1.0") << VxVersion(3, 1, 0) << false;
}

void TstKeltroveController::versionCheck()
{
    QFETCH(QByteArray, printed);
    QFETCH(VxVersion, version);
    QFETCH(bool, tooOld);

    qputenv("FAKE_KELTROVE_VERSION", printed);
    KeltroveController& controller = *m_controller;
    QSignalSpy finished(&controller, &KeltroveController::finished);
    QVERIFY(run(controller, [](KeltroveController& c) { return c.version(); }));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(controller.toolVersion(), version);
    QVERIFY(loggedLines().contains("Keltrove: " + QString::fromLatin1(printed)));
    const QString message = QStringLiteral("Found keltrove version %1 but version 3.0.0 or newer is required.\n"
                                           "A more recent version of keltrove is available for download at ")
                                .arg(version.toString(true));
    QCOMPARE(QString::fromUtf8(logged()).contains(message), tooOld);
}

void TstKeltroveController::versionIsKeptWithoutVersionLine()
{
    KeltroveController& controller = *m_controller;
    qputenv("FAKE_KELTROVE_VERSION", "2.4.1");
    QVERIFY(run(controller, [](KeltroveController& c) { return c.version(); }));
    m_logged.clear();
    qputenv("FAKE_KELTROVE_VERSION", "none");
    QVERIFY(run(controller, [](KeltroveController& c) { return c.version(); }));
    QCOMPARE(controller.toolVersion(), VxVersion(2, 4, 1));
    QVERIFY(logged().contains("Found keltrove version 2.4.1"));
}

void TstKeltroveController::endings_data()
{
    // Switches are FAKE_KELTROVE_ ones, or KELTROVE; a name alone is unset.
    QTest::addColumn<QByteArrayList>("switches");
    QTest::addColumn<Request>("request");
    QTest::addColumn<bool>("successful");
    QTest::addColumn<bool>("startFailed");
    // The device list reported, by size; -1: none.
    QTest::addColumn<int>("devices");
    // %1 is the program. The log starts with `start`; it holds each of
    // `loggedTexts`, and exactly `lineCount` lines unless that is -1.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("loggedTexts");
    QTest::addColumn<QString>("absent");
    QTest::addColumn<int>("lineCount");

    const Request deviceList([](KeltroveController& c) { return c.deviceList(); });
    // The finish handler runs after a failed run too: the list comes.
    QTest::newRow("non-zero exit") << QByteArrayList {"FAKE_KELTROVE_EXIT_DEVICE_LIST=3"} << deviceList << false
                                   << false << 3 << "" << QStringList {"%1 failed (3)\n"} << "" << -1;
    // The output before the crash is all there.
    QTest::newRow("crash") << QByteArrayList {"FAKE_KELTROVE_CRASH=1"}
                           << Request([](KeltroveController& c) { return c.entranceExam("T", "p1"); }) << false
                           << false << -1 << ""
                           << QStringList {"%1: Process crashed\n", " : C : INFO : entrance-exam on T done"}
                           << " failed (" << -1;
    // A command that never ran has no results.
    const QString failed = QStringLiteral("\nFailed to run keltrove. Please ensure that keltrove is installed.\n");
    QTest::newRow("failed start, nonexistent path")
        << QByteArrayList {"KELTROVE=/nonexistent/keltrove"} << deviceList << false << true << -1 << "%1: "
        << QStringList {failed + "Path configured by environment variable KELTROVE=/nonexistent/keltrove\n"} << ""
        << 3;
    // Empty counts as unset for the lookup ("keltrove" from the search
    // path, not there), but the hint names the variable.
    QTest::newRow("failed start, set empty")
        << QByteArrayList {"KELTROVE="} << deviceList << false << true << -1 << "%1: "
        << QStringList {failed + "Path configured by environment variable KELTROVE=\n"} << "" << 3;
    QTest::newRow("failed start, unset")
        << QByteArrayList {"KELTROVE"} << deviceList << false << true << -1 << "%1: "
        << QStringList {failed + "Use File > Settings to configure the location of keltrove.\n"} << "" << 3;
}

void TstKeltroveController::endings()
{
    QFETCH(QByteArrayList, switches);
    QFETCH(Request, request);
    QFETCH(bool, successful);
    QFETCH(bool, startFailed);
    QFETCH(int, devices);
    QFETCH(QString, start);
    QFETCH(QStringList, loggedTexts);
    QFETCH(QString, absent);
    QFETCH(int, lineCount);

    for (const QByteArray& entry : switches) {
        const int equals = entry.indexOf('=');
        if (equals < 0)
            qunsetenv(entry.constData());
        else
            qputenv(entry.left(equals).constData(), entry.mid(equals + 1));
    }
    KeltroveController& controller = *m_controller;
    QSignalSpy finished(&controller, &KeltroveController::finished);
    QSignalSpy deviceLists(&controller, &KeltroveController::deviceListChanged);
    QVERIFY(run(controller, request));
    QCOMPARE(finished.first().first().toBool(), successful);
    QCOMPARE(controller.lastStartFailed(), startFailed);

    const QString variable = qEnvironmentVariable("KELTROVE");
    const QString program = variable.isEmpty() ? QStringLiteral("keltrove") : variable;
    QCOMPARE(controller.toolPath(), program);
    const QString text = QString::fromUtf8(logged());
    QVERIFY2(text.startsWith(start.arg(program)), qPrintable(text));
    for (const QString& each : loggedTexts)
        QVERIFY2(text.contains(each.contains(QLatin1String("%1")) ? each.arg(program) : each), qPrintable(text));
    if (!absent.isEmpty())
        QVERIFY(!text.contains(absent));
    if (lineCount >= 0)
        QCOMPARE(loggedLines().size(), lineCount);
    QCOMPARE(deviceLists.size(), devices < 0 ? 0 : 1);
    if (devices >= 0)
        QCOMPARE(deviceLists.first().first().value<QList<VxDeviceInfo>>().size(), devices);
    if (!startFailed)
        return;
    QVERIFY(records().isEmpty());

    // The next command that starts clears the flag.
    qputenv("KELTROVE", kFake.toLocal8Bit());
    controller.setToolPath(QString());
    QVERIFY(run(controller, [](KeltroveController& c) { return c.version(); }));
    QVERIFY(!controller.lastStartFailed());
}

void TstKeltroveController::busyRefusalLeavesTheRunningCommandAlone()
{
    qputenv("FAKE_KELTROVE_DELAY_MS", "600");
    qputenv("FAKE_KELTROVE_STDERR_NOISE", "1");
    KeltroveController& controller = *m_controller;
    QSignalSpy finished(&controller, &KeltroveController::finished);
    QSignalSpy probes(&controller, &KeltroveController::probeListChanged);
    QSignalSpy running(&controller, &KeltroveController::runningChanged);

    QVERIFY(controller.probeList());
    QVERIFY(controller.isRunning());
    QVERIFY(!controller.version());
    QVERIFY(!controller.deviceList());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(logged().count("Unable to run keltrove because an instance is already running\n"), 2);

    QVERIFY(finished.wait(kCommandTimeoutMs));
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    // Still the probe list's parser and its silenced standard error.
    QCOMPARE(probes.size(), 1);
    const auto list = probes.first().first().value<QList<VxProbeInfo>>();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().id, QStringLiteral("0123456789ABCDEF"));
    QVERIFY(!logged().contains("noise line"));
    QCOMPARE(records().size(), 1);
    QVERIFY(!controller.isRunning());
    QVERIFY(running.size() >= 2);
}

void TstKeltroveController::partialLastLines()
{
    qputenv("FAKE_KELTROVE_NO_FINAL_NEWLINE", "1");
    const QString probesFile = path("probes.txt");
    QFile file(probesFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("First Probe 111\nSecond Probe 222\n");
    file.close();
    qputenv("FAKE_KELTROVE_PROBES", probesFile.toLocal8Bit());

    KeltroveController& controller = *m_controller;
    QSignalSpy probes(&controller, &KeltroveController::probeListChanged);
    QVERIFY(run(controller, [](KeltroveController& c) { return c.probeList(); }));
    const auto list = probes.first().first().value<QList<VxProbeInfo>>();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.last().id, QStringLiteral("222"));

    // The version line without its line feed still counts.
    QVERIFY(run(controller, [](KeltroveController& c) { return c.version(); }));
    QCOMPARE(controller.toolVersion(), VxVersion(3, 1, 0));
    QVERIFY(logged().endsWith("Keltrove: 3.1.0\n"));

    // A failing command's last error line reaches the log, with a line feed.
    m_logged.clear();
    qputenv("FAKE_KELTROVE_EXIT", "4");
    QVERIFY(run(controller, [](KeltroveController& c) { return c.deviceInfo("T", "p1"); }));
    QVERIFY(logged().contains(" : C : ERROR : device-info failed with exit code 4\n"));
}

void TstKeltroveController::standardErrorNoise_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("noiseLines");

    // Two stdout lines (the start line and the result), two noise lines after each.
    QTest::newRow("logged for device-info")
        << Request([](KeltroveController& c) { return c.deviceInfo("T", "p"); }) << 4;
    QTest::newRow("not logged for probe-list") << Request([](KeltroveController& c) { return c.probeList(); }) << 0;
}

void TstKeltroveController::standardErrorNoise()
{
    QFETCH(Request, request);
    QFETCH(int, noiseLines);

    qputenv("FAKE_KELTROVE_STDERR_NOISE", "2");
    KeltroveController& controller = *m_controller;
    QVERIFY(run(controller, request));
    QCOMPARE(logged().count("noise line "), noiseLines);
}

void TstKeltroveController::garbageOutput()
{
    qputenv("FAKE_KELTROVE_GARBAGE", "1");
    KeltroveController& controller = *m_controller;
    QSignalSpy finished(&controller, &KeltroveController::finished);
    QVERIFY(run(controller, [](KeltroveController& c) { return c.deviceInfo("T", "p"); }));
    QCOMPARE(finished.first().first().toBool(), true);
    // The bytes reach the log unchanged.
    QVERIFY(logged().contains(QByteArray("\x01\x02\xff\xfe binary\n", 12)));
    QVERIFY(logged().contains(QByteArray("a NUL \0 inside\n", 15)));
    QVERIFY(logged().contains("a lone CR\r in the middle\n"));
    QVERIFY(logged().contains(QByteArray(1024 * 1024, 'x') + '\n'));

    // The parsers take the same bytes without harm.
    QSignalSpy probes(&controller, &KeltroveController::probeListChanged);
    QVERIFY(run(controller, [](KeltroveController& c) { return c.probeList(); }));
    QCOMPARE(probes.size(), 1);
    QVERIFY(run(controller, [](KeltroveController& c) { return c.version(); }));
    QVERIFY(run(controller, [](KeltroveController& c) { return c.deviceList(); }));
}

void TstKeltroveController::manyLinesArriveInOrder()
{
    const int lines = 5000;
    qputenv("FAKE_KELTROVE_LINES", QByteArray::number(lines));
    KeltroveController& controller = *m_controller;
    QVERIFY(run(controller, [](KeltroveController& c) { return c.deviceInfo("T", "p"); }));
    int next = 0;
    for (const QString& line : loggedLines()) {
        const int at = line.indexOf(QLatin1String("extra line "));
        if (at < 0)
            continue;
        QCOMPARE(line.mid(at + 11).toInt(), next);
        ++next;
    }
    QCOMPARE(next, lines);
}

void TstKeltroveController::optionLikeValuesAreRefused_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("message");

    QTest::newRow("target") << Request([](KeltroveController& c) { return c.entranceExam("-x", "p1"); })
                            << "Refusing to run keltrove: \"-x\" is not a valid target.\n";
    QTest::newRow("probe id") << Request([](KeltroveController& c) { return c.deviceInfo("T", "--help"); })
                              << "Refusing to run keltrove: \"--help\" is not a valid probe id.\n";
    QTest::newRow("init target") << Request([](KeltroveController& c) {
        return c.createPolicyFiles("-t", QDir::currentPath());
    }) << "Refusing to run keltrove: \"-t\" is not a valid target.\n";
}

void TstKeltroveController::optionLikeValuesAreRefused()
{
    QFETCH(Request, request);
    QFETCH(QString, message);

    KeltroveController& controller = *m_controller;
    QSignalSpy finished(&controller, &KeltroveController::finished);
    QSignalSpy running(&controller, &KeltroveController::runningChanged);
    // Accepted and answered at once, like a failed start.
    QVERIFY(request(controller));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(QString::fromUtf8(logged()), message);
    QCOMPARE(running.size(), 0);
    QTest::qWait(50);
    QVERIFY(records().isEmpty());
    QVERIFY(!controller.isRunning());
}

void TstKeltroveController::commandStartedFromFinished()
{
    KeltroveController& controller = *m_controller;
    QSignalSpy probes(&controller, &KeltroveController::probeListChanged);
    bool accepted = false;
    QMetaObject::Connection once = connect(&controller, &KeltroveController::finished, this, [&](bool ok) {
        QObject::disconnect(once);
        if (ok)
            accepted = controller.probeList();
    });
    QVERIFY(controller.version());
    QVERIFY(probes.wait(kCommandTimeoutMs));
    QVERIFY(accepted);
    QCOMPARE(probes.first().first().value<QList<VxProbeInfo>>().size(), 1);
    QCOMPARE(records().size(), 2);
    QTRY_VERIFY(!controller.isRunning());
}

void TstKeltroveController::deviceListCache()
{
    KeltroveController& controller = *m_controller;
    QVERIFY(run(controller, [](KeltroveController& c) { return c.deviceList(); }));
    QCOMPARE(records().size(), 1);

    // From the cache: nothing runs, finished comes first.
    QStringList order;
    connect(&controller, &KeltroveController::finished, this, [&order] { order << "finished"; });
    connect(&controller, &KeltroveController::deviceListChanged, this,
            [&order](const QList<VxDeviceInfo>& rows) { order << QStringLiteral("devices %1").arg(rows.size()); });
    QVERIFY(controller.deviceList());
    QCOMPARE(order, QStringList({"finished", "devices 3"}));
    QCOMPARE(records().size(), 1);

    // Any tool path, even the same one, empties the cache.
    controller.setToolPath(controller.toolPath());
    order.clear();
    QVERIFY(run(controller, [](KeltroveController& c) { return c.deviceList(); }));
    QCOMPARE(order, QStringList({"devices 3", "finished"}));
    QCOMPARE(records().size(), 2);
}

void TstKeltroveController::destructionKillsTheProcessGroup()
{
    qputenv("FAKE_KELTROVE_HANG", "1");
    qputenv("FAKE_KELTROVE_CHILD", "1");
    QVERIFY(m_controller->entranceExam("T", "p1"));
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), 1, 10000);
    const QJsonObject run = records().first();
    const qint64 fake = static_cast<qint64>(run.value("pid").toDouble());
    const qint64 child = static_cast<qint64>(run.value("child").toDouble());
    QVERIFY(fake > 1 && child > 1);
    QVERIFY(vxtest::processAlive(child));
    QCOMPARE(::getpgid(static_cast<pid_t>(child)), static_cast<pid_t>(fake));

    m_controller.reset();
    QVERIFY(!vxtest::processAlive(fake));
    // The group's other member is gone too (at most a zombie waiting for init).
    QTRY_VERIFY_WITH_TIMEOUT(!vxtest::processAlive(child), kCommandTimeoutMs);
}

void TstKeltroveController::helperLeftInTheGroupEndsWithTheCommand()
{
    // As "( sleep 601 & )" in the tool: the tool exits, its helper stays in
    // its group, and would otherwise keep running after the window closed.
    qputenv("FAKE_KELTROVE_CHILD", "1");
    KeltroveController& controller = *m_controller;
    QVERIFY(run(controller, [](KeltroveController& c) { return c.entranceExam("T", "p1"); }));
    QCOMPARE(records().size(), 1);
    const qint64 child = vxtest::FakeKeltroveProgram::processId(records().first(), QStringLiteral("child"));
    QVERIFY(child > 1);
    QTRY_VERIFY_WITH_TIMEOUT(!vxtest::processAlive(child), kCommandTimeoutMs);
}

QTEST_GUILESS_MAIN(TstKeltroveController)

#include "tst_keltrovecontroller.moc"
