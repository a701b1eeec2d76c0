#include "environment/programs/runner.h"

#include "environment/platform/processgroup.h"
#include "environment/programs/nbkrunnerprocess.h"

#include <QEventLoop>
#include <QTextCodec>
#include <QTextDecoder>
#include <QTimer>

#include <chrono>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// How long a cancelled group may take to end on its own before the rest of
// it is killed. Short, because a cancel is a user's request to stop now.
constexpr int kQuitGraceMs = 500;
constexpr int kStartWaitMs = 30000;
constexpr int kDestructorWaitMs = 3000;

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QStringList splitLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() == 1 && lines.first().isEmpty())
        lines.clear();
    return lines;
}

std::unique_ptr<QTextDecoder> makeUtf8Decoder()
{
    return std::unique_ptr<QTextDecoder>(QTextCodec::codecForMib(106)->makeDecoder());
}

} // namespace

Runner::Runner(QObject* parent)
    : QObject(parent)
    , m_eventLoop(new QEventLoop(this))
    , m_quitTimer(new QTimer(this))
{
    m_quitTimer->setSingleShot(true);
    m_quitTimer->setInterval(kQuitGraceMs);
    connect(m_quitTimer, &QTimer::timeout, this, &Runner::stopQuitGroup);
}

Runner::~Runner()
{
    // A child with a group of its own may have started processes of its own
    // (make, git and compilers do): they end with it, as on a cancel, also
    // when the child itself has already ended. A group that has already
    // emptied is left alone, as its number may be free again.
    endChildGroup();
    if (m_running && m_process) {
        m_process->kill();
        m_process->waitForFinished(kDestructorWaitMs);
    }
    // A cancel still in its grace period is completed, so nothing of the
    // group outlives us.
    if (m_quitTimer->isActive()) {
        m_quitTimer->stop();
        stopQuitGroup();
    }
    delete m_process;
    m_process = nullptr;
}

void Runner::setOutputMode(bool streamOutput, bool mergedChannels)
{
    m_streamOutput = streamOutput;
    m_mergedChannels = mergedChannels;
}

void Runner::setForwardStdin(bool forward)
{
    m_forwardStdin = forward;
}

void Runner::setProcessEnvironment(const QProcessEnvironment& environment)
{
    ensureProcess()->setProcessEnvironment(environment);
}

void Runner::setWorkingDirectory(const QString& directory)
{
    m_workingDirectory = directory;
    ensureProcess()->setWorkingDirectory(directory);
}

NbkRunnerProcess* Runner::ensureProcess()
{
    if (!m_process)
        m_process = new NbkRunnerProcess(this);
    return m_process;
}

void Runner::run(const QString& program, const QStringList& arguments, bool wait)
{
    m_startTime = monotonicNs();
    m_errorMessage.clear();
    // Each run's output is its own: a caller that runs the same object again
    // (make for each project of an application) must not read an earlier one.
    m_standardOutput.clear();
    m_standardError.clear();
    m_standardOutputLines.clear();
    m_standardErrorLines.clear();
    m_crashed = false;
    m_quitSent = false;
    m_outputDecoder = makeUtf8Decoder();
    m_errorDecoder = makeUtf8Decoder();

    m_limitText.clear();
    m_outputBytes = 0;
    m_errorBytes = 0;
    stopLimitTimer();
    const bool bounded = m_timeLimitMs > 0 || m_outputLimitBytes > 0;

    NbkRunnerProcess* process = ensureProcess();
    // A bounded child is ended with everything it started, as on a cancel.
    process->setNewProcessGroup((m_cancellable || bounded) && !m_detached);
    endChildGroup();
    m_running = true;
    m_started = false;
    m_exitedNormally = false;

    // A process kept from a failed start still has the previous run's
    // connections; each notification must reach its handler once.
    disconnect(process, nullptr, this, nullptr);
    const quint64 runId = ++m_runId;
    const auto current = [this, runId] { return runId == m_runId && m_process; };

    connect(
        process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
        [this, current](int exitCode, QProcess::ExitStatus exitStatus) {
            if (current())
                onProcessFinished(exitCode, exitStatus);
        },
        Qt::QueuedConnection);
    connect(
        process, &QProcess::errorOccurred, this,
        [this, current](QProcess::ProcessError error) {
            if (current())
                onProcessError(error);
        },
        Qt::QueuedConnection);
    connect(
        process, &QProcess::started, this,
        [this, current] {
            if (current())
                onStarted();
        },
        Qt::QueuedConnection);
    // At once, not queued: the group must be known even when this object
    // goes before the queued notifications arrive.
    connect(process, &QProcess::started, this, [this, current, process] {
        if (current() && process->newProcessGroup())
            m_childGroupId = process->processId();
    });

    if (m_forwardStdin) {
        process->setStandardInputFile(QString());
        process->setInputChannelMode(QProcess::ForwardedInputChannel);
    } else {
        process->setInputChannelMode(QProcess::ManagedInputChannel);
        process->setStandardInputFile(QProcess::nullDevice());
    }

    const auto readOutput = [this, current] {
        if (current())
            readStandardOutput();
    };
    if (m_mergedChannels) {
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setReadChannel(QProcess::StandardOutput);
        connect(process, &QIODevice::readyRead, this, readOutput, Qt::QueuedConnection);
    } else {
        connect(
            process, &QProcess::readyReadStandardError, this,
            [this, current] {
                if (current())
                    readStandardError();
            },
            Qt::QueuedConnection);
        process->setProcessChannelMode(QProcess::SeparateChannels);
    }
    connect(process, &QProcess::readyReadStandardOutput, this, readOutput, Qt::QueuedConnection);

    process->setProgram(program);
    process->setArguments(arguments);

    if (m_detached) {
        if (!process->startDetached())
            m_errorMessage
                = tr("command '%1', directory '%2' - failed to start").arg(commandLine(), processDirectory());
        return;
    }

    process->start(QIODevice::ReadWrite);
    if (m_timeLimitMs > 0) {
        // Made on first need: most runners have no time limit.
        if (!m_limitTimer) {
            m_limitTimer = new QTimer(this);
            m_limitTimer->setSingleShot(true);
            connect(m_limitTimer, &QTimer::timeout, this,
                    [this] { exceedLimit(tr("the time limit of %1 ms was exceeded").arg(m_timeLimitMs)); });
        }
        m_limitTimer->start(m_timeLimitMs);
    }
    if (wait) {
        if (m_running)
            m_eventLoop->exec();
    } else if (!process->waitForStarted(kStartWaitMs)) {
        m_errorMessage = tr("command '%1', directory '%2' - failed to start").arg(commandLine(), processDirectory());
    }
}

void Runner::onStarted()
{
    m_started = true;
}

void Runner::onProcessError(QProcess::ProcessError error)
{
    if (error == QProcess::FailedToStart)
        stopLimitTimer();
    m_running = false;
    m_succeeded = false;
    m_eventLoop->quit();

    switch (error) {
    case QProcess::FailedToStart:
        m_errorMessage = tr("the command '%1', directory '%2' - child program failed to start")
                             .arg(commandLine(), processDirectory());
        emit finished(false);
        return;
    case QProcess::Crashed:
        m_errorMessage = tr("child program crashed");
        break;
    case QProcess::Timedout:
        m_errorMessage = tr("child program timed out");
        break;
    case QProcess::ReadError:
        m_errorMessage = tr("child program read error from stdout/stderr");
        break;
    case QProcess::WriteError:
        m_errorMessage = tr("child program write to stdin error");
        break;
    case QProcess::UnknownError:
        m_errorMessage = tr("child program unknown error");
        break;
    }
}

void Runner::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    m_succeeded = false;
    m_exitCode = exitCode;
    m_crashed = exitStatus == QProcess::CrashExit;
    m_exitedNormally = exitStatus == QProcess::NormalExit && m_limitText.isEmpty();
    m_eventLoop->quit();
    stopLimitTimer();

    if (!m_limitText.isEmpty()) {
        m_errorMessage = tr("command '%1', directory '%2' - %3").arg(commandLine(), processDirectory(), m_limitText);
    } else if (exitStatus == QProcess::CrashExit) {
        m_errorMessage = tr("command '%1', directory '%2' - process crashed").arg(commandLine(), processDirectory());
    } else if (exitCode != 0) {
        m_errorMessage = tr("command '%1'\n  directory '%2'\n  child process exited with error code %3")
                             .arg(commandLine(), processDirectory(), QString::number(exitCode));
    } else if (m_errorMessage.isEmpty()) {
        m_succeeded = true;
    } else {
        m_errorMessage = tr("command '%1', directory '%2' - %3").arg(commandLine(), processDirectory(), m_errorMessage);
    }

    // A cancelled group whose last process has ended needs no kill after the
    // grace period: by then its number may name another program's group.
    if (m_quitTimer->isActive() && !processGroupExists(m_quitGroupId)) {
        m_quitTimer->stop();
        m_quitGroupId = 0;
    }

    // What the child left running in its group ends with its command.
    endChildGroup();

    readStandardError();
    readStandardOutput();
    flushDecoders();
    m_standardErrorLines = splitLines(m_standardError);
    m_standardOutputLines = splitLines(m_standardOutput);

    delete m_process;
    m_process = nullptr;
    m_running = false;
    m_elapsedMs = static_cast<int>((monotonicNs() - m_startTime) / 1000000);
    emit finished(m_succeeded);
}

void Runner::readStandardOutput()
{
    if (!m_process || !m_outputDecoder)
        return;
    const QByteArray bytes = m_process->readAllStandardOutput();
    if (!bytes.isEmpty() && withinOutputLimit(m_outputBytes, bytes.size()))
        deliverOutput(m_outputDecoder->toUnicode(bytes), false);
}

void Runner::readStandardError()
{
    if (!m_process || !m_errorDecoder)
        return;
    const QByteArray bytes = m_process->readAllStandardError();
    if (!bytes.isEmpty() && withinOutputLimit(m_errorBytes, bytes.size()))
        deliverOutput(m_errorDecoder->toUnicode(bytes), true);
}

// A sequence cut off by the child's end is shown as one replacement
// character rather than dropped.
void Runner::flushDecoders()
{
    if (m_errorDecoder && m_errorDecoder->needsMoreData())
        deliverOutput(QString(QChar::ReplacementCharacter), true);
    if (m_outputDecoder && m_outputDecoder->needsMoreData())
        deliverOutput(QString(QChar::ReplacementCharacter), false);
    m_errorDecoder.reset();
    m_outputDecoder.reset();
}

void Runner::deliverOutput(const QString& text, bool errorChannel)
{
    if (m_streamOutput) {
        if (text.isEmpty())
            return;
        if (errorChannel)
            emit standardErrorReady(text);
        else
            emit standardOutReady(text);
    } else {
        (errorChannel ? m_standardError : m_standardOutput).append(text);
    }
}

void Runner::sendQuitSignal()
{
    if (!m_running || !m_process || m_process->state() != QProcess::Running || !m_process->newProcessGroup())
        return;
    const qint64 groupId = m_process->processId();
    emit stopping();
    if (m_quitTimer->isActive() && m_quitGroupId != groupId)
        stopQuitGroup();
    // The grace period starts even when the break could not be delivered
    // (Windows has no console to send it through in a GUI process): the
    // stop stays bounded either way.
    sendConsoleBreak(groupId);
    m_quitSent = true;
    m_quitGroupId = groupId;
    m_quitTimer->start();
}

qint64 Runner::processGroupId() const
{
    if (m_childGroupId > 0)
        return m_childGroupId;
    // Before the queued start notification has set it.
    if (!m_process || !m_process->newProcessGroup() || m_process->state() == QProcess::NotRunning)
        return 0;
    return m_process->processId();
}

void Runner::endChildGroup()
{
    // Linux does not hand out a number while a group of that number still
    // has members, so a group found non-empty is still the child's.
    if (m_childGroupId > 0)
        killProcessGroup(m_childGroupId);
    m_childGroupId = 0;
}

void Runner::stopLimitTimer()
{
    if (m_limitTimer)
        m_limitTimer->stop();
}

bool Runner::withinOutputLimit(qint64& channelBytes, qint64 more)
{
    if (m_outputLimitBytes <= 0)
        return true;
    if (!m_limitText.isEmpty())
        return false;
    channelBytes += more;
    if (channelBytes <= m_outputLimitBytes)
        return true;
    const QString text = tr("the output limit of %1 bytes was exceeded").arg(m_outputLimitBytes);
    // Read after the child ended: nothing is left to stop, but the output
    // is cut short all the same.
    if (m_process && m_process->state() == QProcess::NotRunning)
        m_limitText = text;
    else
        exceedLimit(text);
    return false;
}

void Runner::exceedLimit(const QString& text)
{
    // A child that has already ended kept within the limits, even when its
    // end is still on its way to us.
    if (!m_limitText.isEmpty() || !m_running || !m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_limitText = text;
    stopLimitTimer();
    emit stopping();
    if (m_process->newProcessGroup())
        killProcessGroup(m_process->processId());
    m_process->kill();
}

void Runner::stopQuitGroup()
{
    if (m_process && m_process->state() != QProcess::NotRunning && m_process->processId() == m_quitGroupId)
        m_process->kill();
    killProcessGroup(m_quitGroupId);
    m_quitGroupId = 0;
}

QString Runner::commandLine() const
{
    if (!m_process)
        return QString();
    return (QStringList(m_process->program()) + m_process->arguments()).join(QLatin1Char(' '));
}

QString Runner::processDirectory() const
{
    return m_process ? m_process->workingDirectory() : QString();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
