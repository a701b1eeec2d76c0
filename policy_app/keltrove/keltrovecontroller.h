#pragma once

#include "configurator_core/values/vxversion.h"
#include "policy_app/keltrove/ikeltrovecontroller.h"
#include "policy_app/keltrove/keltrovecommands.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>

namespace nimbar {
namespace security {

// The program to start when no tool path is set: the KELTROVE environment
// variable, else the tool the development environment knows, else
// "keltrove" from the search path.
QString keltroveProgramPath();

// Runs Keltrove, one command at a time, on the GUI thread. Standard output
// goes line by line to the running command's parser or to the log, standard
// error to the log. The tool runs in a process group of its own, and every
// kill ends the whole group, so no child of the tool keeps a probe open.
//
// A Keltrove line's path: readLines (here) hands log lines in a row to VxLog
// as one text; VxLog calls the log pane's listener, which posts it to the pane
// (policy_app/window/vxlogtextedit.cpp); the pane queues it and moves a
// coloured slice of about sliceMs in per turn. Command lines: keltrovecommands.h.
class KeltroveController : public IKeltroveController
{
    Q_OBJECT

public:
    explicit KeltroveController(QObject* parent = nullptr);
    // Kills a command still running and waits for it at most 30 seconds.
    ~KeltroveController() override;

    void setLogger(config_toolkit::IVxLog* logger) override;
    bool isRunning() const override;
    void setToolPath(const QString& path) override;
    bool lastStartFailed() const override;

    QString toolPath() const { return m_toolPath; }
    config_toolkit::VxVersion toolVersion() const { return m_toolVersion; }
    void setEchoCommands(bool echo) { m_echoCommands = echo; }

    // About this many output bytes are handled per call; the rest follow on
    // later turns of the event loop, so a flood of output cannot stall it.
    // It is more than a pipe holds, so what waits in between stays bounded.
    // Measured with bench_keltrove_log (Release): 100,000 lines reach the
    // pane in 0.97x the time of one plain insert, the longest stall 62 ms.
    static constexpr qint64 bytesPerTurn = 1024 * 1024;
    // A line longer than this is handed on in pieces of this size, so an
    // endless line is not kept whole before it reaches the log.
    static constexpr qint64 longestPiece = 64 * 1024;

public slots:
    bool version() override;
    bool deviceList() override;
    bool probeList() override;
    bool createPolicyFiles(QString device, QString dir) override;
    bool createKeys(QString device, QString policyFile, int keyId) override;
    bool createCertificate(QString device, QString probe, nimbar::security::VxCertificateFields fields,
                           QString outputFile) override;
    bool entranceExam(QString device, QString probe) override;
    bool eraseUserFlash(QString device, QString probe) override;
    bool provisionDevice(QString device, QString probe, QString policyFile) override;
    bool reprovisionDevice(QString device, QString probe, QString policyFile) override;
    bool deviceInfo(QString device, QString probe) override;
    bool readPublicKey(QString device, QString probe, int keyId, QString outputFile) override;

private slots:
    void processExited(int exitCode, QProcess::ExitStatus exitStatus);
    void processStdoutReady();
    void processStderrReady();
    void processError(QProcess::ProcessError error);
    void processStateChanged(QProcess::ProcessState state);

private:
    using LineHandler = std::function<void(const QByteArray& line)>;
    using FinishHandler = std::function<void()>;

    bool runTool(const KeltroveCommands::Line& command);
    bool refuseIfRunning();
    // A target or probe id that Keltrove would read as an option: logs why,
    // ends the request with finished(false) and answers true.
    bool refuseOptionLike(const QString& value, const QString& what);
    bool refuseOptionLikeValues(const QString& device, const QString& probe);
    void resetCommandState();

    void readOutput();
    // Handles complete lines (and pieces of long ones) of one channel while
    // the budget lasts; true when some are left.
    bool readLines(QProcess::ProcessChannel channel, qint64& budget);
    // The next line, or piece of a long line, of the current read channel;
    // empty when none is complete yet.
    QByteArray nextPiece(QProcess::ProcessChannel channel);
    // Whether a line goes to the log rather than to the running command's parser.
    bool isLogLine(QProcess::ProcessChannel channel) const;
    void handleLine(QProcess::ProcessChannel channel, const QByteArray& line);
    void scheduleReadOutput();
    void completeExit();
    void endCommand(bool successful, bool runFinishHandler);
    void killCommand();
    // Kills what is left of the last command's process group.
    void endCommandGroup();
    void retireProcess();
    void logText(const QString& text);
    void checkMinimumVersion();

    QString m_toolPath;
    std::unique_ptr<QProcess> m_process;
    config_toolkit::IVxLog* m_logger = nullptr;
    QList<VxDeviceInfo> m_devices;
    QList<VxProbeInfo> m_probes;
    config_toolkit::VxVersion m_toolVersion;
    bool m_suppressStderr = false;
    bool m_echoCommands = true;
    LineHandler m_lineHandler;
    FinishHandler m_finishHandler;

    // The process has stopped, but its output and its end are still being handled.
    bool m_ending = false;
    bool m_exitPending = false;
    int m_exitCode = 0;
    QProcess::ExitStatus m_exitStatus = QProcess::NormalExit;
    bool m_readScheduled = false;
    // Counts started processes, so a queued read of an old one is dropped.
    quint64 m_generation = 0;
    bool m_startFailed = false;
    // The group of the last started tool, until its remains were killed.
    qint64 m_groupId = 0;
    // Per channel: the start of a character that a piece cut in two.
    QByteArray m_carry[2];
};

} // namespace security
} // namespace nimbar
