#pragma once

#include "configurator_core/values/vxresult.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/loadflags.h"
#include "environment/installation/operatingmode.h"
#include "environment/versions/version.h"

#include <QDir>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class INimbarraEnv;
class IToolDb;
class ManifestDb;
class Program;
} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

namespace nimbar {
namespace config_toolkit {

// The configurator's single owner of the development environment. It relays
// the environment's callbacks as Qt signals and gives the rest of the
// configurator static, null-safe lookups: every static operation starts from
// instance() and fails softly when there is no bridge or no environment.
// Packs and tools are loaded synchronously on the first lookup that needs
// them, with user input blocked and a wait cursor shown.
class VxNbkEnv : public QObject
{
    Q_OBJECT

public:
    // Keeps argc and argv so that the environment can be created again.
    VxNbkEnv(int argc, char** argv);
    ~VxNbkEnv() override;

    // Replaces the environment with a new one made from the kept command line.
    // While a load of the environment runs, or its code is on the call stack
    // (a slot on one of the relayed signals asks for the new environment),
    // deleting it would free it under that code: the replacement then waits
    // until the load has ended and the call stack has unwound, and this
    // returns false. True when the environment was replaced at once.
    bool createEnvironment();

    // The bridge held by the application object (VxApplication or
    // VxCoreApplication); null for any other application object.
    static VxNbkEnv* instance();
    static tessaro::nbk::nbkqueryapi::INimbarraEnv* environment();
    static tessaro::nbk::nbkqueryapi::QueryAPIErrorList environmentErrors();
    // Clears the bridge's own errors and the environment's.
    static void clearErrors();
    static bool loadData(tessaro::nbk::nbkqueryapi::LoadFlags flags);
    // Loads packs and tools on demand; null when they cannot be had.
    static std::shared_ptr<const tessaro::nbk::nbkqueryapi::IToolDb> toolDatabase();
    // Writes every error to the "LOCAL" category at the level its severity maps to.
    static void logQueryErrors(const tessaro::nbk::nbkqueryapi::QueryAPIErrorList& errors);
    static std::shared_ptr<const tessaro::nbk::nbkqueryapi::ManifestDb> manifestDb();
    // All parts -1 without an environment.
    static tessaro::nbk::nbkqueryapi::Version toolsVersion();
    // "<origin name> <major.minor[.patch]>" of the tool that owns the program
    // with this short name; empty when there is none.
    static QString toolsPackageText(const QString& programId);
    // The program's exe, relative to its tool's directory.
    static VxResult<QString> programExecutable(const QString& programId);
    static VxResult<QDir> toolDirectory(const QString& toolName);
    static VxResult<QDir> programToolDirectory(const QString& programId);

signals:
    void dataReady(tessaro::nbk::nbkqueryapi::LoadFlags flags, tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors);
    void dataLoadError(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void downloadComplete(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors, QString asset, QString commit,
                          QString dir, bool success);
    void runnerFinished(bool success);
    void operatingModeChanged(tessaro::nbk::nbkqueryapi::OperatingMode newMode);
    void proxyServerChanged();

private slots:
    void emitDataReady(tessaro::nbk::nbkqueryapi::LoadFlags flags);
    void emitDataLoadError(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors);
    void emitStreamStdout(QString msg);
    void emitStreamStderr(QString msg);
    void emitStartStep(int level, QString step);
    void emitLevelZeroStartStep(QString step);
    void emitFinishStep(int level, QString step, bool success);
    void emitLevelZeroFinishStep(QString step, bool success);
    void emitVerboseOutput(int level, QString step);
    void emitDownloadComplete(QString asset, QString commit, QString dir, bool success);
    void emitRunnerFinished(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program> program, bool success);
    void emitProgramStreamStdout(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program> program, QString text);
    void emitProgramStreamStderr(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program> program, QString text);
    void emitOperatingModeChanged();
    void emitProxyServerChanged();

private:
    // Marks a stretch of the call stack in which the environment's own code
    // runs below the bridge: a load the bridge started, or a signal of the
    // environment the bridge relays.
    class EnvironmentFrame
    {
    public:
        explicit EnvironmentFrame(VxNbkEnv* bridge);
        ~EnvironmentFrame();
        EnvironmentFrame(const EnvironmentFrame&) = delete;
        EnvironmentFrame& operator=(const EnvironmentFrame&) = delete;

    private:
        VxNbkEnv* m_bridge;
    };

    void destroyEnvironment();
    // logQueryErrors for the errors this environment has not logged yet. A
    // failed load is retried at every lookup and relayed through
    // dataLoadError as well: without this, a start without an installation
    // would log the same lines once per lookup and twice for each.
    void logNewQueryErrors(const tessaro::nbk::nbkqueryapi::QueryAPIErrorList& errors);
    bool environmentBusy() const { return m_environmentFrames > 0 || m_loadRunning; }
    // Recreates a deferred environment from the event loop once nothing holds it.
    void scheduleDeferredRecreation();
    void recreateDeferredEnvironment();

    int m_argc;
    char** m_argv;
    tessaro::nbk::nbkqueryapi::INimbarraEnv* m_env = nullptr;
    tessaro::nbk::nbkqueryapi::QueryAPIErrorList m_errors;
    // Severity and text of every error logged since the environment was made.
    QSet<QString> m_loggedErrors;
    // Set while toolDatabase runs its synchronous load. A lookup reached from
    // inside that load (through its nested event loop or a step signal) must
    // neither clear the running load's errors nor ask for the load again.
    bool m_loadingTools = false;
    int m_environmentFrames = 0;
    // From a load's first step to its dataReady or dataLoadError.
    bool m_loadRunning = false;
    bool m_recreatePending = false;
    bool m_recreateScheduled = false;
};

} // namespace config_toolkit
} // namespace nimbar
