#pragma once

#include "environment/applications/appstructure.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/loadflags.h"
#include "environment/installation/nbkcanceltoken.h"
#include "shared_widgets/environment/errorreportoptions.h"
#include "shared_widgets/environment/sharedenvptr.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class ProjectInfo;
} // namespace nbkqueryapi

namespace shared_toolkit {

class AppCreatorWrapper;
class EnvWrapper;
class ProjectChangeMgrWrapper;

// The process-wide access point of a tool to its environment: owns the one
// EnvWrapper, makes application-creator wrappers, keeps one change wrapper
// per project object, re-emits every wrapper signal (prefixes env, ac, pcm)
// and collects reported errors as new, seen (unnamed and per application or
// project name) and persistent lists. GUI thread only.
//
// Stands apart from the configurator framework's own environment object; a
// process uses one of the two.
class NbkEnv : public QObject
{
    Q_OBJECT

public:
    static NbkEnv& instance();

    // Kept for the next reload and the wrappers made afterwards.
    void setEnvironmentOptions(bool disableCancellation, LoggingLevels level);
    LoggingLevels loggingLevel() const { return m_loggingLevel; }
    // Replaces the environment; the local-content mode carries over. Throws
    // std::runtime_error ("pcmw.use_count() > 1", "env.use_count() > 1",
    // "acw.use_count() > 0") while anything made from the old one is held.
    void reload();
    std::shared_ptr<EnvWrapper> env() const { return m_envWrapper; }
    std::shared_ptr<AppCreatorWrapper> createAppCreator(bool synchronous,
                                                        nbkqueryapi::NbkCancelToken::ptr_t cancelToken);
    // The cached wrapper of that project object, made on first request.
    std::shared_ptr<ProjectChangeMgrWrapper> projectChangeMgr(std::shared_ptr<const nbkqueryapi::ProjectInfo> project);

    // ---- Error reporting (DEBUG errors are kept only at logging level INT_MAX)
    void reportErrors(const nbkqueryapi::QueryAPIErrorList& errors,
                      const ErrorReportOptions& options = defaultReportOptions(), bool allowDuplicates = false);
    void reportErrors(const nbkqueryapi::QueryAPIErrorList& errors, const QString& name,
                      const ErrorReportOptions& options = defaultReportOptions(), bool allowDuplicates = false);
    void reportError(const nbkqueryapi::QueryAPIError& error,
                     const ErrorReportOptions& options = defaultReportOptions(), bool allowDuplicates = false);
    void reportError(const nbkqueryapi::QueryAPIError& error, const QString& name,
                     const ErrorReportOptions& options = defaultReportOptions(), bool allowDuplicates = false);
    // Kept across reloads; also added to the seen and new unnamed lists.
    void reportPersistentError(const nbkqueryapi::QueryAPIError& error,
                               const ErrorReportOptions& options = defaultReportOptions());

    // ---- Error queries and maintenance
    // The unnamed new errors, then those of `name`, or of every name (in
    // name order) when `name` is absent or empty.
    nbkqueryapi::QueryAPIErrorList newErrors(const std::optional<QString>& name = std::nullopt) const;
    const nbkqueryapi::QueryAPIErrorList& seenErrors() const { return m_seenErrorList; }
    const nbkqueryapi::QueryAPIErrorList& seenErrors(const QString& name) const;
    const nbkqueryapi::QueryAPIErrorList& persistentErrors() const { return m_persistentErrorList; }
    // ERROR and FATAL, respectively WARNING, entries of all new lists.
    int newErrorCount() const;
    int newWarningCount() const;
    void markErrorsSeen();
    void clearNewErrors();
    // Seen and new lists; the persistent list stays.
    void clearAllErrors();

    const ErrorReportOptions& reportOptions() const { return m_reportOptions; }
    void setReportOptions(const ErrorReportOptions& options) { m_reportOptions = options; }
    bool isReporting() const { return m_reportOptions.report; }
    void setReporting(bool report) { m_reportOptions.report = report; }
    void setReportEnvironmentErrors(bool report) { m_reportEnvironmentErrors = report; }
    static const ErrorReportOptions& defaultReportOptions();

    // ---- Load-flag tests
    static bool hasAppInfoAndAssetRefs(nbkqueryapi::LoadFlags f);
    static bool hasManifestData(nbkqueryapi::LoadFlags f);
    static bool hasToolsWithoutManifestData(nbkqueryapi::LoadFlags f);

signals:
    void operatingModeChanged(bool localContent, bool modeSwitchable);
    void envDataReady(tessaro::nbk::nbkqueryapi::LoadFlags f);
    void envDataLoadError(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors);
    void envStreamStdout(QString msg);
    void envStreamStderr(QString msg);
    void envStartStep(QString step);
    void envFinishStep(QString step, bool success);
    void envVerboseOutput(QString step);
    void acApplicationCreated(bool success);
    void acStreamStdout(QString msg);
    void acStreamStderr(QString msg);
    void acStartStep(QString step);
    void acFinishStep(QString step, bool success);
    void acVerboseOutput(QString step);
    void acStartingGitCommand(QString text);
    void acFinishedGitCommand(QString text, bool success);
    void acAppStructureReady(bool success, tessaro::nbk::nbkqueryapi::AppStructure appStructure);
    void pcmCommitDone(bool success);
    void pcmStandardOutReady(QString text);
    void pcmStandardErrorReady(QString text);
    void pcmStartStep(QString step);
    void pcmFinishStep(QString step, bool success);
    void pcmVerboseOutput(QString step);
    void pcmStartingGitCommand(QString text);
    void pcmFinishedGitCommand(QString text, bool success);
    void pcmAssetComplete(QString asset);
    void errorsOccurred(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors, std::optional<QString> appOrProjectName);

private:
    NbkEnv();
    ~NbkEnv() override;

    void connectEnvWrapper(EnvWrapper* wrapper);
    void connectAppCreator(AppCreatorWrapper* wrapper);
    void connectProjectChangeMgr(ProjectChangeMgrWrapper* wrapper);
    void relayDataReady(nbkqueryapi::LoadFlags f);
    bool projectChangeMgrsShared() const;
    void checkProjectChangeMgrsNotShared() const;
    void checkEnvNotShared() const;
    void checkAppCreatorsReleased() const;
    nbkqueryapi::QueryAPIErrorList keptErrors(const nbkqueryapi::QueryAPIErrorList& errors) const;
    static void emitErrorsOccurred(const nbkqueryapi::QueryAPIErrorList& list, const std::optional<QString>& name,
                                   const ErrorReportOptions& options);

    bool m_disableCancellation = false;
    LoggingLevels m_loggingLevel;
    ErrorReportOptions m_reportOptions;
    bool m_reportEnvironmentErrors = true;
    std::shared_ptr<EnvWrapper> m_envWrapper;
    std::vector<std::weak_ptr<AppCreatorWrapper>> m_appCreators;
    std::map<std::shared_ptr<const nbkqueryapi::ProjectInfo>, std::shared_ptr<ProjectChangeMgrWrapper>>
        m_projectChangeMgrs;
    nbkqueryapi::QueryAPIErrorList m_newErrorList;
    std::map<QString, nbkqueryapi::QueryAPIErrorList> m_newNamedErrorLists;
    nbkqueryapi::QueryAPIErrorList m_seenErrorList;
    std::map<QString, nbkqueryapi::QueryAPIErrorList> m_seenNamedErrorLists;
    nbkqueryapi::QueryAPIErrorList m_persistentErrorList;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
