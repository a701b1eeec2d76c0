#pragma once

#include "environment/installation/loadflags.h"
#include "environment/installation/nbkcanceltoken.h"
#include "projects/creator/iapplicationcreator.h"

#include <QStringList>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AppEnvironment;
class AppSource;
class BspSource;
class GitJobMgr;
class INimbarraEnv;
class Logger;
class ProjectChangeMgr;
class QueryAPIErrorList;

// Makes one application at a time: the template goes into the new folder,
// the environment loads it, and each project loses the template's BSPs,
// takes the chosen one and commits (which fetches its libraries). One
// applicationCreated ends every creation; its outcome is the error list's
// (any ERROR in it, also one from before, fails the creation).
//
// Nothing outside the new application folder is deleted, and a failed
// creation says where it left its part-made application.
class ApplicationCreator : public IApplicationCreator
{
    Q_OBJECT

public:
    enum CreationState : int32_t { Creating = 0, LastSucceeded = 1, Idle = 2 };

    // `logger`, `errors` and `env` are not owned; a null token makes one.
    ApplicationCreator(Logger* logger, QueryAPIErrorList* errors, INimbarraEnv* env,
                       std::shared_ptr<GitJobMgr> gitJobMgr, bool synchronous, NbkCancelToken::ptr_t cancelToken,
                       int verbosity, const QDir& lcsDir);
    ~ApplicationCreator() override;

    bool createApplication(QDir templateFolder, QDir bspFolder, QDir targetDir, QString appName,
                           QString bspName) override;
    bool createApplication(std::shared_ptr<ManifestItem> templateItem, QDir bspFolder, QDir targetDir,
                           QString appName, QString bspName) override;
    bool createApplication(QDir templateFolder, std::shared_ptr<ManifestItem> bspItem, QDir targetDir,
                           QString appName, QString bspName) override;
    bool createApplication(std::shared_ptr<ManifestItem> templateItem, std::shared_ptr<ManifestItem> bspItem,
                           QDir targetDir, QString appName, QString bspName) override;
    bool loadAppStructure(QDir appDir) override;

    int32_t state() const { return mState; }
    // Kept while this creator lives, so that the environment whose logger
    // and errors it reports into knows it is still in use.
    void holdEnvironment(std::shared_ptr<const void> token) { mEnvironmentHold = std::move(token); }

private slots:
    void appAcquired(bool success);
    void appLoaded(tessaro::nbk::nbkqueryapi::LoadFlags f);
    void appLoadError(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors);
    void commitDone(QString project, bool success);
    void appEnvDone();
    void appEnvError();

private:
    // False, with nothing started, while a creation runs, for an unusable
    // name or for a folder of that name that is not empty.
    bool checkStart(const QDir& targetDir, const QString& appName);
    std::shared_ptr<AppSource> makeTemplateSource(const QDir& folder);
    std::shared_ptr<AppSource> makeTemplateSource(const std::shared_ptr<ManifestItem>& item);
    // Takes the two sources and starts; false when there is no template source.
    bool create(std::shared_ptr<AppSource> appSource, std::shared_ptr<BspSource> bspSource, const QDir& targetDir,
                const QString& appName);
    bool startCreation(const QDir& targetDir, const QString& appName);
    void acquisitionFailed();
    void processNextProject();
    // Removes the libs folder's sub-folders when it lies inside the application.
    bool cleanLibs(const QDir& libs);
    void finishCreation();
    void logStartStep(int level, const QString& text);
    void logFinishStep(int level, const QString& text, bool success);
    void reportError(const QString& text);

    QString mAppName;
    std::shared_ptr<AppSource> mAppSource;
    std::shared_ptr<BspSource> mBspSource;
    QueryAPIErrorList* mErrors;
    Logger* mLogger;
    QDir mAppDir;
    QStringList mPendingProjects;
    std::shared_ptr<ProjectChangeMgr> mProjectChangeMgr;
    INimbarraEnv* mEnv;
    std::shared_ptr<GitJobMgr> mGitJobMgr;
    bool mSynchronous;
    NbkCancelToken::ptr_t mCancelToken;
    std::shared_ptr<AppEnvironment> mAppEnvironment;
    int mVerbosity;
    QDir mLcsDir;
    int32_t mState = Idle;
    QMetaObject::Connection mDataReadyConnection;
    QMetaObject::Connection mDataErrorConnection;
    // Set once the new folder may hold something, for the failure's message.
    bool mAppDirTouched = false;
    std::shared_ptr<const void> mEnvironmentHold;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
