#pragma once

#include "environment/applications/appstructure.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/nbkcanceltoken.h"
#include "shared_widgets/environment/sharedenvptr.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class IApplicationCreator;
class ManifestItem;
} // namespace nbkqueryapi

namespace shared_toolkit {

// One application creator of the environment for the environment's tools:
// forwards the creations and structure loads, relays progress filtered by the
// logging level (git commands from level 3 up) and emits the environment's
// errors under the application's name. Once the environment is gone, every
// operation returns false and nothing is emitted.
class AppCreatorWrapper : public QObject
{
    Q_OBJECT

public:
    // Null when the holder is empty or the environment reported an ERROR or
    // FATAL error while making the creator; its errors are appended to
    // `errors` without duplicates.
    static std::shared_ptr<AppCreatorWrapper> create(SharedEnvPtr env, LoggingLevels level,
                                                     nbkqueryapi::QueryAPIErrorList& errors, bool synchronous,
                                                     nbkqueryapi::NbkCancelToken::ptr_t cancelToken);
    ~AppCreatorWrapper() override;

    using ManifestItemPtr = std::shared_ptr<nbkqueryapi::ManifestItem>;
    bool createApplication(const QDir& templateDir, const QDir& bspDir, const QDir& targetDir, const QString& appName,
                           const QString& bspName);
    bool createApplication(const ManifestItemPtr& templateItem, const QDir& bspDir, const QDir& targetDir,
                           const QString& appName, const QString& bspName);
    bool createApplication(const QDir& templateDir, const ManifestItemPtr& bspItem, const QDir& targetDir,
                           const QString& appName, const QString& bspName);
    bool createApplication(const ManifestItemPtr& templateItem, const ManifestItemPtr& bspItem, const QDir& targetDir,
                           const QString& appName, const QString& bspName);
    bool loadAppStructure(const QDir& appDir, const std::optional<QString>& appName = std::nullopt);

public slots:
    void slot_applicationCreated(bool success);
    void slot_appStructureReady(bool success, tessaro::nbk::nbkqueryapi::AppStructure appStructure);

signals:
    void applicationCreated(bool success);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    void startStep(QString step);
    void finishStep(QString step, bool success);
    void verboseOutput(QString step);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void appStructureReady(bool success, tessaro::nbk::nbkqueryapi::AppStructure appStructure);
    void errorsOccurred(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors, std::optional<QString> userAppName);

protected:
    AppCreatorWrapper(std::shared_ptr<nbkqueryapi::IApplicationCreator> creator, SharedEnvPtr env, LoggingLevels level);

private:
    bool hasEnvironment() const;
    // Runs one forwarded creation: false without environment, else the
    // creator's result, followed by the errors under `appName`.
    template <typename Call> bool forwardCreation(const QString& appName, Call call);
    // Emits the environment's errors, when there are any, under `name`.
    void emitEnvironmentErrors(const std::optional<QString>& name);

    std::shared_ptr<nbkqueryapi::IApplicationCreator> m_creator;
    SharedEnvPtr m_env;
    LoggingLevels m_loggingLevel;
    std::optional<QString> m_userAppName;
    std::optional<QString> m_structureAppName;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
