/*
 * Runs Keltrove commands through a QProcess, one at a time. Each public command refuses while
 * another runs, rejects a target or probe id that begins with '-', sets a line handler and a
 * finish handler, and passes its KeltroveCommands line to runTool. runTool replaces the previous
 * process, clears the per-command state and starts the tool in its own process group. Output is
 * read in budgeted slices, and handleLine routes it to the parser or to the log. After the exit,
 * buffered output is drained over later turns; then completeExit flushes the rest, and endCommand
 * clears state, runs the finish handler and emits finished().
 */
#include "policy_app/keltrove/keltrovecontroller.h"

#include "app_framework/bridge/vxnbkenv.h"
#include "configurator_core/log/ivxlog.h"
#include "environment/platform/processgroup.h"
#include "environment/programs/nbkrunnerprocess.h"
#include "policy_app/keltrove/keltrovecommands.h"
#include "policy_app/keltrove/keltroveoutput.h"
#include "policy_model/vxpolicylookup.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <mutex>
#include <utility>

namespace nimbar {
namespace security {

using config_toolkit::VxNbkEnv;
using config_toolkit::VxResult;
using config_toolkit::VxVersion;

namespace {

// The longest wait, in milliseconds, that the destructor allows a killed tool to end.
constexpr int kDestroyWaitMs = 30000;

const QString kEnvironmentVariable = QStringLiteral("KELTROVE");

void registerMetaTypes()
{
    static std::once_flag once;
    // call_once registers the types once per program, however many drivers are made; these types
    // travel through the signals and slots.
    std::call_once(once, [] {
        qRegisterMetaType<VxCertificateFields>("nimbar::security::VxCertificateFields");
        qRegisterMetaType<VxProbeInfo>("nimbar::security::VxProbeInfo");
        qRegisterMetaType<VxDeviceInfo>("nimbar::security::VxDeviceInfo");
    });
}

} // namespace

QString keltroveProgramPath()
{
    // A set KELTROVE wins even when no such file exists; a failed start then reports the
    // variable's value.
    const QString fromEnvironment = qEnvironmentVariable("KELTROVE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;

    const QString onSearchPath = QStringLiteral("keltrove");
    // A failure to find the python tool folder or the keltrove executable, or a folder or file
    // that does not exist, falls back to the bare name for a search-path lookup.
    const VxResult<QDir> toolDirectory = VxNbkEnv::toolDirectory(QStringLiteral("python"));
    if (!toolDirectory.isSuccess())
        return onSearchPath;
    const VxResult<QString> executable = VxNbkEnv::programExecutable(QStringLiteral("keltrove"));
    if (!executable.isSuccess() || !toolDirectory.value().exists())
        return onSearchPath;
    const QString path = QDir::cleanPath(toolDirectory.value().absolutePath() + QDir::separator() + executable.value());
    return QFile::exists(path) ? path : onSearchPath;
}

KeltroveController::KeltroveController(QObject* parent)
    : IKeltroveController(parent)
{
    registerMetaTypes();
}

KeltroveController::~KeltroveController()
{
    // Whatever the tool left running in its group goes with the driver, also
    // when the tool itself has ended.
    endCommandGroup();
    if (!m_process)
        return;
    // Disconnected first, so the kill below delivers no finished, error or state signal to this
    // driver's slots while it is being destroyed.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        killCommand();
        m_process->waitForFinished(kDestroyWaitMs);
    }
}

void KeltroveController::setLogger(config_toolkit::IVxLog* logger)
{
    m_logger = logger;
}

bool KeltroveController::isRunning() const
{
    // m_ending keeps the driver busy after the process has stopped, until its buffered output and
    // its end are handled, so no new command starts in between.
    return m_process && (m_process->state() != QProcess::NotRunning || m_ending);
}

void KeltroveController::setToolPath(const QString& path)
{
    m_toolPath = path;
    // The cached devices came from the old tool, so a new path empties the cache and the next
    // deviceList runs the tool again.
    m_devices.clear();
}

bool KeltroveController::lastStartFailed() const
{
    return m_startFailed;
}

bool KeltroveController::version()
{
    if (refuseIfRunning())
        return false;
    // Every stdout line is logged and also scanned; the last line that yields a version wins.
    m_lineHandler = [this](const QByteArray& line) {
        if (m_logger)
            m_logger->log(line);
        if (const std::optional<VxVersion> found = KeltroveOutput::versionFromLine(line))
            m_toolVersion = *found;
    };
    // The version is compared only at the end, once every line has been scanned.
    m_finishHandler = [this] { checkMinimumVersion(); };
    return runTool(KeltroveCommands::version());
}

bool KeltroveController::deviceList()
{
    if (refuseIfRunning())
        return false;
    if (!m_devices.isEmpty()) {
        // Served from the cache: nothing runs, so finished comes first.
        emit finished(true);
        emit deviceListChanged(m_devices);
        return true;
    }
    // The cache is filled only here, and only while it is empty, so one run's rows make up the
    // cache; header rows are skipped and other rows are logged.
    m_lineHandler = [this](const QByteArray& line) {
        const KeltroveOutput::DeviceRow row = KeltroveOutput::deviceRowFromLine(line);
        switch (row.kind) {
        case KeltroveOutput::DeviceRow::Kind::Device:
            m_devices.append(row.device);
            break;
        case KeltroveOutput::DeviceRow::Kind::Header:
            break;
        case KeltroveOutput::DeviceRow::Kind::Unrecognized:
            logText(tr("device-list: unrecognized format: \"%1\"\n").arg(row.text));
            break;
        }
    };
    m_finishHandler = [this] { emit deviceListChanged(m_devices); };
    return runTool(KeltroveCommands::deviceList());
}

bool KeltroveController::probeList()
{
    if (refuseIfRunning())
        return false;
    // probe-list's stderr is dropped instead of logged; resetCommandState in endCommand turns this
    // back off.
    m_suppressStderr = true;
    // Unlike devices, probes are not cached: each call lists them anew.
    m_probes.clear();
    m_lineHandler = [this](const QByteArray& line) {
        if (const std::optional<VxProbeInfo> probe = KeltroveOutput::probeFromLine(line))
            m_probes.append(*probe);
    };
    m_finishHandler = [this] { emit probeListChanged(m_probes); };
    return runTool(KeltroveCommands::probeList());
}

bool KeltroveController::createPolicyFiles(QString device, QString dir)
{
    if (refuseIfRunning())
        return false;
    // Answers true even though nothing ran: the request counts as accepted and has already ended
    // with finished(false).
    if (refuseOptionLike(device, tr("target")))
        return true;
    // Captures copies and no this; the handler runs before finished() is emitted.
    m_finishHandler = [device, dir] {
        // Whatever "init" left behind gets the target; failures are not reported.
        setPolicyFilesTarget(device, QDir(dir).filePath(QStringLiteral("policy")));
    };
    return runTool(KeltroveCommands::createPolicyFiles(device, dir));
}

bool KeltroveController::createKeys(QString device, QString policyFile, int keyId)
{
    if (refuseIfRunning())
        return false;
    if (refuseOptionLike(device, tr("target")))
        return true;
    // No handlers are set, so all of this command's output goes to the log.
    return runTool(KeltroveCommands::createKeys(device, policyFile, keyId));
}

bool KeltroveController::createCertificate(QString device, QString probe, VxCertificateFields fields,
                                           QString outputFile)
{
    if (refuseIfRunning())
        return false;
    if (refuseOptionLikeValues(device, probe))
        return true;
    return runTool(KeltroveCommands::createCertificate(device, probe, fields, outputFile));
}

bool KeltroveController::entranceExam(QString device, QString probe)
{
    if (refuseIfRunning())
        return false;
    if (refuseOptionLikeValues(device, probe))
        return true;
    return runTool(KeltroveCommands::entranceExam(device, probe));
}

bool KeltroveController::eraseUserFlash(QString device, QString probe)
{
    if (refuseIfRunning())
        return false;
    if (refuseOptionLikeValues(device, probe))
        return true;
    return runTool(KeltroveCommands::eraseUserFlash(device, probe));
}

bool KeltroveController::provisionDevice(QString device, QString probe, QString policyFile)
{
    if (refuseIfRunning())
        return false;
    if (refuseOptionLikeValues(device, probe))
        return true;
    return runTool(KeltroveCommands::provisionDevice(device, probe, policyFile));
}

bool KeltroveController::reprovisionDevice(QString device, QString probe, QString policyFile)
{
    if (refuseIfRunning())
        return false;
    if (refuseOptionLikeValues(device, probe))
        return true;
    return runTool(KeltroveCommands::reprovisionDevice(device, probe, policyFile));
}

bool KeltroveController::deviceInfo(QString device, QString probe)
{
    if (refuseIfRunning())
        return false;
    if (refuseOptionLikeValues(device, probe))
        return true;
    return runTool(KeltroveCommands::deviceInfo(device, probe));
}

bool KeltroveController::readPublicKey(QString device, QString probe, int keyId, QString outputFile)
{
    if (refuseIfRunning())
        return false;
    if (refuseOptionLikeValues(device, probe))
        return true;
    return runTool(KeltroveCommands::readPublicKey(device, probe, keyId, outputFile));
}

bool KeltroveController::runTool(const KeltroveCommands::Line& command)
{
    // Repeats the public commands' check, so runTool itself never replaces a running process.
    if (refuseIfRunning())
        return false;
    // An empty path is resolved on first use and then kept until setToolPath is called.
    if (m_toolPath.isEmpty())
        m_toolPath = keltroveProgramPath();

    // The previous process and anything left in its group are cleared before the new process
    // exists, and the per-command flags are reset so nothing of the last run carries over.
    retireProcess();
    endCommandGroup();
    auto process = std::make_unique<tessaro::nbk::nbkqueryapi::NbkRunnerProcess>();
    process->setNewProcessGroup(true);
    m_process = std::move(process);
    // Bumped for each start, so a read that was queued for the previous process does nothing.
    ++m_generation;
    m_ending = false;
    m_exitPending = false;
    m_readScheduled = false;
    m_startFailed = false;
    m_carry[0].clear();
    m_carry[1].clear();

    QProcess* started = m_process.get();
    // Standard input is the null device, so a tool that reads input gets end of file instead of
    // waiting.
    started->setStandardInputFile(QProcess::nullDevice());
    started->setWorkingDirectory(command.workingDirectory.isEmpty() ? QDir::currentPath()
                                                                    : command.workingDirectory);
    connect(started, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &KeltroveController::processExited);
    connect(started, &QProcess::readyReadStandardOutput, this, &KeltroveController::processStdoutReady);
    connect(started, &QProcess::readyReadStandardError, this, &KeltroveController::processStderrReady);
    connect(started, &QProcess::errorOccurred, this, &KeltroveController::processError);
    connect(started, &QProcess::stateChanged, this, &KeltroveController::processStateChanged);
    // Records the started tool's process id as the group that endCommandGroup later kills.
    connect(started, &QProcess::started, this, [this, started] { m_groupId = started->processId(); });

    // The line is echoed only when echoing is on for the driver, the command asks for it, and a
    // logger is set.
    if (m_echoCommands && command.echo && m_logger) {
        QStringList commandLine {m_toolPath};
        commandLine += command.arguments;
        logText(commandLine.join(QLatin1Char(' ')) + QLatin1Char('\n'));
    }
    // A failure to start arrives through errorOccurred, so this answers true even then;
    // lastStartFailed tells afterwards.
    started->start(m_toolPath, command.arguments, QIODevice::ReadWrite);
    return true;
}

bool KeltroveController::refuseIfRunning()
{
    if (!isRunning())
        return false;
    logText(tr("Unable to run keltrove because an instance is already running\n"));
    return true;
}

bool KeltroveController::refuseOptionLike(const QString& value, const QString& what)
{
    // Only a leading '-' counts, as in "-x" or "--help"; an empty value passes.
    if (!value.startsWith(QLatin1Char('-')))
        return false;
    logText(tr("Refusing to run keltrove: \"%1\" is not a valid %2.\n").arg(value, what));
    emit finished(false);
    return true;
}

bool KeltroveController::refuseOptionLikeValues(const QString& device, const QString& probe)
{
    // Short-circuits: a bad device stops before the probe is checked, so a request gives at most
    // one message and one finished(false).
    return refuseOptionLike(device, tr("target")) || refuseOptionLike(probe, tr("probe id"));
}

void KeltroveController::resetCommandState()
{
    // Clears what one command set, so the next command starts with no parser, no finish handler,
    // and stderr logged.
    m_finishHandler = nullptr;
    m_lineHandler = nullptr;
    m_suppressStderr = false;
}

void KeltroveController::processStdoutReady()
{
    readOutput();
}

void KeltroveController::processStderrReady()
{
    readOutput();
}

void KeltroveController::readOutput()
{
    if (!m_process)
        return;
    // One budget spans both channels, and stdout is read first; with 1.5 MiB of stdout waiting,
    // stdout uses up the 1 MiB and stderr reads nothing this turn.
    qint64 budget = bytesPerTurn;
    bool more = readLines(QProcess::StandardOutput, budget);
    more = readLines(QProcess::StandardError, budget) || more;
    // Leftover output is read on a later turn; a pending exit completes only once nothing whole is
    // left, so finished() follows the last line.
    if (more)
        scheduleReadOutput();
    else if (m_exitPending)
        completeExit();
}

bool KeltroveController::readLines(QProcess::ProcessChannel channel, qint64& budget)
{
    // readLine and read work on the current read channel, so the channel is set before each pass.
    m_process->setReadChannel(channel);
    // Log lines in a row go to the log as one text: a line at a time, a
    // fast tool would outrun the driver.
    QByteArray batch;
    bool more = false;
    for (;;) {
        if (budget <= 0) {
            // Once the budget is used, more is true only if a whole line or a full piece is
            // waiting; a shorter tail waits for more data or for completeExit.
            more = m_process->canReadLine() || m_process->bytesAvailable() >= longestPiece;
            break;
        }
        const QByteArray line = nextPiece(channel);
        // Empty means that neither a whole line nor a full piece is waiting.
        if (line.isEmpty())
            break;
        budget -= line.size();
        if (isLogLine(channel)) {
            batch += line;
            continue;
        }
        if (!batch.isEmpty())
            handleLine(channel, std::exchange(batch, QByteArray()));
        handleLine(channel, line);
    }
    // A run of log lines reaches the logger as one call.
    if (!batch.isEmpty())
        handleLine(channel, batch);
    return more;
}

QByteArray KeltroveController::nextPiece(QProcess::ProcessChannel channel)
{
    QByteArray piece;
    // readLine with a limit of longestPiece + 1 returns at most longestPiece bytes, since one byte
    // of the limit is kept for a terminating null.
    if (m_process->canReadLine())
        piece = m_process->readLine(longestPiece + 1);
    else if (m_process->bytesAvailable() >= longestPiece)
        piece = m_process->read(longestPiece);
    if (piece.isEmpty())
        return piece;
    // Index 1 holds stderr's carry and index 0 holds stdout's.
    QByteArray& carry = m_carry[channel == QProcess::StandardError ? 1 : 0];
    // Bytes held back from the previous piece go in front, so a character that was split is whole
    // again.
    if (!carry.isEmpty())
        piece.prepend(std::exchange(carry, QByteArray()));
    if (piece.endsWith('\n'))
        return piece;
    // A piece of a long line ends on a whole UTF-8 character: the log pane
    // decodes each text it gets on its own.
    int lead = piece.size() - 1;
    // Walks back over UTF-8 continuation bytes (10xxxxxx), at most three, to the byte that may
    // start the last character.
    while (lead > 0 && piece.size() - lead < 4 && (uchar(piece.at(lead)) & 0xC0) == 0x80)
        --lead;
    const uchar first = uchar(piece.at(lead));
    // The lead byte gives the character's length: 11110xxx means 4, 1110xxxx means 3, 110xxxxx
    // means 2, and anything else means 1.
    const int needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    // For a piece ending in E2 82, two of a three-byte character, lead stops at E2 and needed is 3
    // with only 2 present, so both bytes move to the carry. lead > 0 keeps a piece that is only
    // one partial character.
    if (lead > 0 && piece.size() - lead < needed) {
        carry = piece.mid(lead);
        piece.truncate(lead);
    }
    return piece;
}

bool KeltroveController::isLogLine(QProcess::ProcessChannel channel) const
{
    // Stdout is log output only when no parser is installed, and stderr whenever it is not
    // suppressed; without a logger, nothing is batched.
    if (channel == QProcess::StandardOutput)
        return !m_lineHandler && m_logger;
    return m_logger && !m_suppressStderr;
}

void KeltroveController::handleLine(QProcess::ProcessChannel channel, const QByteArray& line)
{
    // Without a logger, unparsed stdout and all stderr are dropped.
    if (channel == QProcess::StandardOutput) {
        if (m_lineHandler)
            m_lineHandler(line);
        else if (m_logger)
            m_logger->log(line);
    } else if (m_logger && !m_suppressStderr) {
        m_logger->log(line);
    }
}

void KeltroveController::scheduleReadOutput()
{
    // At most one read is queued at a time.
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    // The generation captured now makes a read queued for a since-replaced process do nothing.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        m_readScheduled = false;
        readOutput();
    });
}

void KeltroveController::processExited(int exitCode, QProcess::ExitStatus exitStatus)
{
    // A helper the tool left behind (a probe server, say) would keep the
    // probe busy after the command has ended.
    endCommandGroup();
    // Kept until the buffered output is handled; completeExit reads them.
    m_exitCode = exitCode;
    m_exitStatus = exitStatus;
    m_exitPending = true;
    // Whatever output is still buffered is handled first, a slice per turn.
    readOutput();
}

void KeltroveController::completeExit()
{
    // Cleared first, so the exit is completed only once.
    m_exitPending = false;
    // Output that ends without a line feed is still a line: the last error
    // message or the last probe must not be lost.
    for (QProcess::ProcessChannel channel : {QProcess::StandardOutput, QProcess::StandardError}) {
        m_process->setReadChannel(channel);
        // A character held back at the end is emitted with the rest, and a last line without '\n'
        // gets one, so the log and the parsers see it whole.
        QByteArray rest = std::exchange(m_carry[channel == QProcess::StandardError ? 1 : 0], QByteArray());
        rest += m_process->readAll();
        if (!rest.isEmpty())
            handleLine(channel, rest.append('\n'));
    }
    // After a crash Qt reports the signal as the exit code; the crash itself
    // was reported by processError.
    if (m_exitStatus == QProcess::NormalExit && m_exitCode != 0)
        logText(tr("%1 failed (%2)\n").arg(m_process->program()).arg(m_exitCode));
    // Success needs a normal exit with code 0, but the finish handler runs either way; a failing
    // device-list still emits deviceListChanged.
    endCommand(m_exitStatus == QProcess::NormalExit && m_exitCode == 0, true);
}

void KeltroveController::processError(QProcess::ProcessError error)
{
    if (!m_process)
        return;
    // Every error is logged with Qt's description before its kind is told apart.
    logText(QStringLiteral("%1: %2\n").arg(m_process->program(), m_process->errorString()));
    if (error == QProcess::FailedToStart) {
        m_startFailed = true;
        logText(tr("Failed to run keltrove. Please ensure that keltrove is installed.\n"));
        // Names the variable and its value when KELTROVE chose the path, since a set variable
        // overrides any configured tool path.
        if (qEnvironmentVariableIsSet("KELTROVE")) {
            logText(tr("Path configured by environment variable %1=%2\n")
                        .arg(kEnvironmentVariable, qEnvironmentVariable("KELTROVE")));
        } else {
            logText(tr("Use File > Settings to configure the location of keltrove.\n"));
        }
        // A command that never started has no results: its finish handler does not run.
        endCommand(false, false);
        return;
    }
    // A crashed process has already ended; its end follows through processExited.
    if (error != QProcess::Crashed && m_process->state() != QProcess::NotRunning)
        killCommand();
}

void KeltroveController::processStateChanged(QProcess::ProcessState state)
{
    if (state == QProcess::NotRunning) {
        // Busy until its output and end are handled; endCommand reports the change.
        m_ending = true;
        return;
    }
    emit runningChanged();
}

void KeltroveController::endCommand(bool successful, bool runFinishHandler)
{
    // The command's state is cleared before anyone hears of its end, so a
    // command started from a finished() receiver starts from a clean state.
    const FinishHandler handler = std::move(m_finishHandler);
    resetCommandState();
    m_ending = false;
    emit runningChanged();
    // The handler runs before finished(), so deviceListChanged from a run reaches receivers before
    // finished(true), the reverse of the cached path.
    if (runFinishHandler && handler)
        handler();
    emit finished(successful);
}

void KeltroveController::killCommand()
{
    // A process id of 0 means no running process is known; then only the QProcess itself is
    // killed.
    const qint64 group = m_process->processId();
    if (group > 0)
        tessaro::nbk::nbkqueryapi::killProcessGroup(group);
    m_process->kill();
}

void KeltroveController::endCommandGroup()
{
    // The system hands out no number that still names a group with members,
    // so a group found non-empty is still the tool's.
    if (m_groupId > 0)
        tessaro::nbk::nbkqueryapi::killProcessGroup(m_groupId);
    // Zeroed so that this path kills a group at most once.
    m_groupId = 0;
}

void KeltroveController::retireProcess()
{
    if (!m_process)
        return;
    // The old process may still be delivering its finished signal (a command
    // started from a finished() receiver), so it is deleted on a later turn;
    // as a child of the driver it goes with the driver at the latest.
    QProcess* old = m_process.release();
    // Disconnected so its late signals reach no slot of the driver; reparented so that deleteLater
    // or the driver's destruction frees it.
    old->disconnect(this);
    old->setParent(this);
    old->deleteLater();
}

void KeltroveController::logText(const QString& text)
{
    if (m_logger)
        m_logger->log(text);
}

void KeltroveController::checkMinimumVersion()
{
    // Stays silent without a logger, when no version line was seen (the value is still the
    // default), or when the version is new enough.
    if (!m_logger || m_toolVersion == VxVersion() || !KeltroveOutput::isOlderThanMinimum(m_toolVersion))
        return;
    logText(tr("Found keltrove version %1 but version %2 or newer is required.\nA more recent version of keltrove "
               "is available for download at %3\nPlease install the latest version for proper operation.\n")
                .arg(m_toolVersion.toString(true), KeltroveOutput::minimumVersion().toString(true),
                     tr("https://www.tessaro-technologies.example/keltrove")));
}

} // namespace security
} // namespace nimbar
