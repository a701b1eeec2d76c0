#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/nbkcanceltoken.h"
#include "shared_widgets/environment/sharedenvptr.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <utility>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class AssetRequest;
class BspInstance;
class ProjectChangeMgr;
class ProjectInfo;
} // namespace nbkqueryapi

namespace shared_toolkit {

// The change manager of one project for the environment's tools: forwards
// requests, queries and the commit, relays progress filtered by the logging
// level (git commands from level 3 up) and emits the environment's errors
// after each call under the project's folder name. Once the environment is
// gone, operations return false, queries return empty values and nothing is
// emitted.
class ProjectChangeMgrWrapper : public QObject
{
    Q_OBJECT

public:
    using AssetRequestPtr = std::shared_ptr<const nbkqueryapi::AssetRequest>;
    using BspChange = std::shared_ptr<nbkqueryapi::BspInstance>;
    using CustomBspImport = std::pair<QDir, QString>;

    // Null when the project or the holder is empty or the environment
    // reported an ERROR or FATAL error while making the manager; its errors
    // are appended to `errors` without duplicates.
    static std::shared_ptr<ProjectChangeMgrWrapper> create(std::shared_ptr<const nbkqueryapi::ProjectInfo> project,
                                                           SharedEnvPtr env, LoggingLevels level,
                                                           nbkqueryapi::QueryAPIErrorList& errors);
    ~ProjectChangeMgrWrapper() override;

    QString projectName() const { return m_projectName; }

    bool addAsset(const AssetRequestPtr& request, bool refreshDependencies);
    bool addBspAsset(const AssetRequestPtr& request, const QString& bspName, bool refreshDependencies);
    bool updateAsset(const AssetRequestPtr& request, bool refreshDependencies);
    bool removeAsset(const AssetRequestPtr& request, bool refreshDependencies);
    bool setActiveTarget(const QString& target, bool refreshDependencies);
    bool refreshDependencies();
    void removeBsp(const QDir& bspDir);
    bool renameBsp(const BspChange& bsp, const QString& newName);
    bool importCustomBsp(const QDir& sourceDir, const QString& bspName);
    void cancelCustomBspImport(const QDir& sourceDir, const QString& bspName);
    QVector<BspChange> pendingBspChanges();
    QStringList changeSummary();
    QString activeTarget();
    QVector<AssetRequestPtr> directAssets();
    QVector<AssetRequestPtr> indirectAssets();
    QVector<CustomBspImport> customBspImports();

    // Emits no errorsOccurred itself: they come with commitDone.
    bool commit(bool wait, nbkqueryapi::NbkCancelToken::ptr_t cancelToken);

signals:
    void commitDone(bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startStep(QString step);
    void finishStep(QString step, bool success);
    void verboseOutput(QString step);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void assetComplete(QString asset);
    void errorsOccurred(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors, QString projectName);

protected:
    ProjectChangeMgrWrapper(std::shared_ptr<nbkqueryapi::ProjectChangeMgr> manager, const QString& projectName,
                            SharedEnvPtr env, LoggingLevels level);

private:
    bool hasEnvironment() const;
    // Clears the environment's errors, runs `call` on the manager and emits
    // what the environment then holds; `fallback` without environment.
    template <typename Result, typename Call> Result forward(Result fallback, Call call);
    void emitEnvironmentErrors();

    std::shared_ptr<nbkqueryapi::ProjectChangeMgr> m_manager;
    QString m_projectName;
    SharedEnvPtr m_env;
    LoggingLevels m_loggingLevel;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
