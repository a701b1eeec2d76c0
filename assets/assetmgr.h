#pragma once

#include "environment/installation/nbkcanceltoken.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetJob;
class AssetRequest;
class GitJobMgr;
class Logger;
class ManifestDb;
class QueryAPIErrorList;

// Fetches the assets of one project folder: one `AssetJob` per requested
// asset, all started together by `fetchAssets`, one `allAssetsComplete` when
// the last of them has ended. The git job manager limits the git processes.
//
//     AssetMgr manager(logger, &errors, db, gitJobMgr, project, libs, shared, lcs, offline, global);
//     manager.requestAsset(request, 0, token);
//     connect(&manager, &AssetMgr::allAssetsComplete, ...);
//     manager.fetchAssets();
//
// A handler connected directly to a signal of the manager (`finishStep`,
// `startingGitCommand`, `assetComplete`, ...) must not destroy the manager,
// nor what owns it (the project change manager, the download task, the
// application creator, the environment): the manager and the job that
// emitted it go on afterwards. Use deleteLater() or a queued connection.
class AssetMgr : public QObject
{
    Q_OBJECT

public:
    AssetMgr(Logger* logger, QueryAPIErrorList* errors, std::shared_ptr<ManifestDb> manifestDb,
             std::shared_ptr<GitJobMgr> gitJobMgr, const QString& projectDir, const QString& localDir,
             const QString& sharedDir, const QString& localContentDir, const QString& offlineDir,
             const QString& globalDir);
    // Jobs still listed are deleted at once; their git jobs run on and report to nobody.
    ~AssetMgr() override;

    void setOperatingMode(int mode) { mOperatingMode = mode; }
    int operatingMode() const { return mOperatingMode; }
    // The manager's steps at `level`, each asset's result at + 1, the jobs at + 2, git at + 3.
    void setBaseStepLevel(int level);
    bool isFetching() const { return mFetching; }

    // False, and nothing made, when an asset of that URL and commit is listed already.
    bool requestAsset(const std::shared_ptr<AssetRequest>& request, int verbosity, NbkCancelToken::ptr_t token);
    // Verbosity 0 when quiet, else 2; no cancel token.
    bool requestAsset(const std::shared_ptr<AssetRequest>& request, bool quiet);
    void fetchAssets();

    const QVector<AssetJob*>& jobs() const { return mJobs; }

signals:
    void allAssetsComplete(bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void assetComplete(bool success, AssetJob* job);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);

private:
    void assetJobComplete(AssetJob* job, bool success);
    void finishIfDone(bool success);
    void logStartStep(int level, const QString& text);
    void logFinishStep(int level, const QString& text, bool success);
    void logVerboseOutput(int level, const QString& text);

    int mOperatingMode = 1;
    bool mFetching = false;
    bool mAllSucceeded = false;
    Logger* mLogger;
    QueryAPIErrorList* mErrors;
    QStringList mDirs;
    std::shared_ptr<GitJobMgr> mGitJobMgr;
    QVector<AssetJob*> mJobs;
    std::shared_ptr<ManifestDb> mManifestDb;
    int mStepLevel = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
