#pragma once

#include "app_framework/bridge/supportlibraryinfo.h"
#include "app_framework/utilities/vxpathutilsdata.h"
#include "configurator_core/values/vxresult.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/loadflags.h"
#include "environment/installation/operatingmode.h"
#include "environment/versions/version.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class AppInfo;
class GlobalContentMgr;
class INimbarraEnv;
class IToolDb;
class ManifestDb;
class Program;
class ProjectInfo;
} // namespace nbkqueryapi
namespace shared_toolkit {
class SettingsMenuManager;
enum ProxyMode : int;
} // namespace shared_toolkit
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
    // returns false. While objects made from the environment (its
    // application and projects, its content managers) are held outside it,
    // they point into it: it is kept, a WARNING says why, and this returns
    // false. True when the environment was replaced at once.
    bool createEnvironment();

    // The bridge held by the application object (VxApplication or
    // VxCoreApplication); null for any other application object.
    static VxNbkEnv* instance();
    static tessaro::nbk::nbkqueryapi::INimbarraEnv* environment();
    static tessaro::nbk::nbkqueryapi::QueryAPIErrorList environmentErrors();
    // Clears the bridge's own errors and the environment's; while a load runs
    // it clears nothing, as those are that load's errors.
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

    // ---- Application context: the document a configurator works on and,
    // when the caller knows it, the application folder.
    static void setDocumentPath(const QString& path);
    static void clearDocumentPath();
    static void setApplicationDirectory(const QString& path);
    static const QString& applicationDirectory();

    // ---- Application and project
    // The application of the context, loaded (synchronously, input blocked)
    // when the document changed; null when none is loaded.
    std::shared_ptr<const tessaro::nbk::nbkqueryapi::AppInfo> appInfo();
    // The project whose folder is the application folder text, else the one
    // whose folder holds the document (letter case ignored), else the first.
    static std::shared_ptr<const tessaro::nbk::nbkqueryapi::ProjectInfo>
    currentProject(const std::shared_ptr<const tessaro::nbk::nbkqueryapi::AppInfo>& app, const QString& documentPath,
                   const QString& applicationDirectory);
    static VxResult<QStringList> components();
    // The MPNs of the BSP that holds the path, else those of the current document.
    static QStringList mpnList(const QString& path);
    static QStringList currentMpnList();

    // ---- Device support and content
    static VxResult<SupportLibraryInfo> supportLibraryInfo(const QDir& folder);
    // The marker files of the current project's support libraries for a
    // document at `path`; the document context is left as it was.
    static VxPathUtilsData deviceSupportPathUtils(const QString& path);
    // The device database folder: the latest, or the version whose global
    // location `location` ends with.
    static VxResult<QDir> deviceDb(const QString& location);
    // Downloads the asset version unless it is on disk (then its
    // downloadComplete comes at once); a download of it that already runs is
    // joined, and its one downloadComplete is awaited when `wait` is set.
    static void requestGlobalAsset(const QString& id, const QString& commit, bool wait, bool force);
    static void downloadGlobalAsset(const QString& id, const QString& commit, const QString& target, bool wait);

    // ---- Programs
    // Runs the tool program of that short name and waits for it; its output
    // is relayed as streamStdout and streamStderr, its end as runnerFinished.
    // Success means the program ran.
    static VxError runProgram(const QString& programId, const QStringList& arguments);

    // ---- Settings menu
    using ProxyCallback = std::function<bool(tessaro::nbk::shared_toolkit::ProxyMode, const QString&)>;
    using ModeCallback = std::function<bool(tessaro::nbk::nbkqueryapi::OperatingMode)>;
    // Adds "&Local Content" and "&Proxy Settings..." to the menu; a second
    // call replaces the first manager. `statusWidget` is not used.
    static void addSettingsMenu(QMenu* menu, QWidget* statusWidget, const ProxyCallback& proxyCallback,
                                const ModeCallback& modeCallback);
    // Brings the Local Content entry in step with the environment.
    void updateSettingsMenu();
    // Stores the mode (when `persist`) and recreates the environment in it.
    static void setOperatingMode(bool localContent, bool persist);
    // Recreates the environment after a proxy change and announces it.
    static void reloadEnvironment();
    // The ambrel program named by the tool database.
    static std::optional<QString> findAmbrelProgram();
    static tessaro::nbk::nbkqueryapi::QueryAPIErrorList loadProxySettings();
    tessaro::nbk::shared_toolkit::SettingsMenuManager* settingsMenuManager() const
    {
        return m_settingsMenuManager.get();
    }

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
    enum class Recreation { Replaced, Deferred, Refused };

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

    enum class OwnLoad { None, Tools, Application, Data };
    // Marks the scope of one of the bridge's own synchronous loads, which
    // lasts until the call that asked for it returns.
    class OwnLoadScope
    {
    public:
        OwnLoadScope(VxNbkEnv* bridge, OwnLoad load)
            : m_bridge(bridge)
            , m_outer(bridge->m_ownLoad)
        {
            bridge->m_ownLoad = load;
        }
        ~OwnLoadScope() { m_bridge->m_ownLoad = m_outer; }
        OwnLoadScope(const OwnLoadScope&) = delete;
        OwnLoadScope& operator=(const OwnLoadScope&) = delete;

    private:
        VxNbkEnv* m_bridge;
        OwnLoad m_outer;
    };
    // The one guard that every entry which would clear the errors or start a
    // load asks: true while a load runs on the environment, synchronous or
    // not, whoever asked for it, after the debug trace that fits what it
    // loads. The caller then answers what is loaded, clears nothing and
    // starts nothing: the environment would refuse a second load with an
    // internal error, and the running load's errors would be lost.
    bool duringLoad(const char* traceWhileTools, const char* traceWhileApplication,
                    const char* traceWhileData) const;
    // Asks the environment for a load; the guard holds from here to its
    // dataReady or dataLoadError.
    bool startLoad(tessaro::nbk::nbkqueryapi::LoadFlags flags, const QDir* applicationDir = nullptr);

    void destroyEnvironment();
    // logQueryErrors for the errors this environment has not logged yet. A
    // failed load is retried at every lookup and relayed through
    // dataLoadError as well: without this, a start without an installation
    // would log the same lines once per lookup and twice for each.
    void logNewQueryErrors(const tessaro::nbk::nbkqueryapi::QueryAPIErrorList& errors);
    Recreation recreateEnvironment();
    // Runs `then` once the environment is new: at once or after a deferred
    // recreation; a refusal drops it.
    Recreation recreateEnvironmentThen(const std::function<void()>& then);
    // True, with a WARNING naming `what`, while objects made from the
    // environment are held outside it.
    bool refuseWhileHeld(const QString& what) const;
    void finishOperatingModeSwitch(tessaro::nbk::nbkqueryapi::OperatingMode mode);
    // Loads the manifest data synchronously, input blocked, unless it is loaded.
    void ensureManifestData(bool logErrors);
    // Relays the manager's output, steps and completions, each connection once.
    void connectContentSignals(tessaro::nbk::nbkqueryapi::GlobalContentMgr* manager);
    bool environmentBusy() const { return m_environmentFrames > 0 || m_runningLoad != RunningLoad::None; }
    // Recreates a deferred environment from the event loop once nothing holds it.
    void scheduleDeferredRecreation();
    void recreateDeferredEnvironment();

    int m_argc;
    char** m_argv;
    tessaro::nbk::nbkqueryapi::INimbarraEnv* m_env = nullptr;
    tessaro::nbk::nbkqueryapi::QueryAPIErrorList m_errors;
    // Severity and text of every error logged since the environment was made.
    QSet<QString> m_loggedErrors;
    // What the bridge's own synchronous load is loading while it runs: the
    // tools for toolDatabase, the application for appInfo, the data a
    // synchronous loadData asked for. Held until that call returns, so that
    // the caller still finds its load's errors when the load has ended.
    OwnLoad m_ownLoad = OwnLoad::None;
    int m_environmentFrames = 0;
    // A load runs from its start to its dataReady or dataLoadError: Asked
    // from the bridge's request, SeenInStep from the first step of a load
    // that a client asked the environment for directly. A code generator run
    // emits such a level-0 step too, and no end signal of a load: a load only
    // seen in a step ends with that step.
    enum class RunningLoad { None, Asked, SeenInStep };
    RunningLoad m_runningLoad = RunningLoad::None;
    bool m_recreatePending = false;
    bool m_recreateScheduled = false;
    std::vector<std::function<void()>> m_afterRecreation;

    QString m_documentPath;
    bool m_documentPathChanged = false;
    QString m_applicationDirectory;
    std::unique_ptr<tessaro::nbk::shared_toolkit::SettingsMenuManager> m_settingsMenuManager;
};

} // namespace config_toolkit
} // namespace nimbar
