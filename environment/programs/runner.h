#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class QEventLoop;
class QTextDecoder;
class QTimer;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class NbkRunnerProcess;

// Runs one child process at a time: detached, attached while the caller goes
// on, or attached while the caller waits in a nested event loop. Every ending
// of an attached run, a failure to start included, is reported by exactly one
// `finished` signal, with a ready-made text in errorMessage().
class Runner : public QObject
{
    Q_OBJECT

public:
    explicit Runner(QObject* parent = nullptr);
    ~Runner() override;

    // streamOutput: emit each chunk instead of collecting it.
    // mergedChannels: the child's standard error goes into its standard output.
    void setOutputMode(bool streamOutput, bool mergedChannels);
    // true: the child reads our standard input; otherwise the null device.
    void setForwardStdin(bool forward);
    // Environment and working directory belong to the process object, which
    // each completed run deletes: set them again before every run.
    void setProcessEnvironment(const QProcessEnvironment& environment);
    void setWorkingDirectory(const QString& directory);

    // The outcome arrives through `finished` and the accessors below; the
    // output of an earlier run is dropped when the next one starts. With
    // wait true the call returns once the run has ended; otherwise once the
    // child has started, has failed to start, or 30 s have passed.
    void run(const QString& program, const QStringList& arguments, bool wait);

    // A cancellable child gets a process group of its own, which
    // sendQuitSignal() addresses. Set before run.
    void setCancellable(bool cancellable) { m_cancellable = cancellable; }
    // The next run starts the child detached: no signal and no output follow.
    void setDetached(bool detached) { m_detached = detached; }

    // Bounds for attached runs; 0 means none. A bounded child gets a process
    // group of its own: when the run takes longer than `milliseconds`, or the
    // child writes more than `bytes` on one channel, the whole group is killed
    // and the run ends with finished(false) and an errorMessage() naming the
    // limit. Output beyond the limit is dropped unread.
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }
    void setOutputLimit(qint64 bytes) { m_outputLimitBytes = bytes; }
    // Whether the last run was ended by one of the two limits.
    bool limitExceeded() const { return !m_limitText.isEmpty(); }
    // Whether the last run was stopped from here: by a limit, or by a quit
    // request that reached its child.
    bool stopRequested() const { return limitExceeded() || m_quitSent; }
    // The process group of the running child when it has one of its own
    // (a cancellable or bounded run, see setCancellable), else 0; known from
    // the moment run() has started the child.
    qint64 processGroupId() const;

    int exitCode() const { return m_exitCode; }
    // The last run ended by a signal or crash rather than with an exit code.
    bool crashed() const { return m_crashed; }
    // Whether the last attached run ended by the child's own exit, so that
    // exitCode() is its exit status: false for a failed start, a crash, a
    // kill by one of the limits (a signal's number is no exit status).
    bool exitedNormally() const { return m_exitedNormally; }
    bool succeeded() const { return m_succeeded; }
    QString errorMessage() const { return m_errorMessage; }
    QString standardOutput() const { return m_standardOutput; }
    QStringList standardOutputLines() const { return m_standardOutputLines; }
    QString standardError() const { return m_standardError; }
    QStringList standardErrorLines() const { return m_standardErrorLines; }
    int elapsedMs() const { return m_elapsedMs; }
    bool running() const { return m_running; }
    bool started() const { return m_started; }
    QString workingDirectory() const { return m_workingDirectory; }

public slots:
    // Asks a running cancellable child, and the processes it started, to quit
    // (console break); whatever is left of its group after a short grace
    // period is killed. Does nothing for any other child.
    void sendQuitSignal();

signals:
    void finished(bool success);
    // Just before a running child is interrupted or killed from here (a
    // quit request, a limit), while its processes still live.
    void stopping();
    void standardOutReady(const QString& text);
    void standardErrorReady(const QString& text);

private:
    NbkRunnerProcess* ensureProcess();
    void onStarted();
    void onProcessError(QProcess::ProcessError error);
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void readStandardOutput();
    void readStandardError();
    void flushDecoders();
    void deliverOutput(const QString& text, bool errorChannel);
    void stopQuitGroup();
    void endChildGroup();
    void exceedLimit(const QString& text);
    void stopLimitTimer();
    bool withinOutputLimit(qint64& channelBytes, qint64 more);
    QString commandLine() const;
    QString processDirectory() const;

    int m_exitCode = 0;
    bool m_streamOutput = false;
    bool m_mergedChannels = false;
    bool m_forwardStdin = false;
    bool m_cancellable = false;
    bool m_running = false;
    bool m_succeeded = false;
    bool m_started = false;
    bool m_detached = false;
    bool m_crashed = false;
    bool m_exitedNormally = false;
    bool m_quitSent = false;
    NbkRunnerProcess* m_process = nullptr;
    QString m_workingDirectory;
    QString m_errorMessage;
    QString m_standardOutput;
    QString m_standardError;
    QStringList m_standardOutputLines;
    QStringList m_standardErrorLines;
    qint64 m_startTime = 0;
    int m_elapsedMs = 0;
    QEventLoop* m_eventLoop = nullptr;

    // One stateful decoder per channel and run, so that a character split
    // across two reads is decoded whole.
    std::unique_ptr<QTextDecoder> m_outputDecoder;
    std::unique_ptr<QTextDecoder> m_errorDecoder;
    // Counts runs; process notifications still queued from an earlier run
    // are dropped by comparing against it.
    quint64 m_runId = 0;
    // The group a quit request went to, until the grace period ends.
    qint64 m_quitGroupId = 0;
    // The process group of the current or last child, while it may still
    // have members: what the child started in it ends when its command ends
    // or when this object goes, whichever comes first.
    qint64 m_childGroupId = 0;
    QTimer* m_quitTimer = nullptr;

    int m_timeLimitMs = 0;
    qint64 m_outputLimitBytes = 0;
    qint64 m_outputBytes = 0;
    qint64 m_errorBytes = 0;
    QString m_limitText;
    QTimer* m_limitTimer = nullptr;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
