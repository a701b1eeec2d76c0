#pragma once

#include "environment/installation/nbkcanceltoken.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetRequest;
class GitJob;
class GitJobMgr;
class Logger;

// States of an asset job; failed and succeeded are final.
enum AssetJobState : int32_t { AssetJobCreated = 0, AssetJobRunning = 1, AssetJobFailed = 2, AssetJobSucceeded = 3 };

// The git job an asset job waits for.
enum AssetGitStep : int32_t {
    AssetStepNone = 0,
    AssetStepClone = 1,
    AssetStepCheckout = 2,
    AssetStepSubmoduleUpdate = 3,
    AssetStepFetch = 4
};

// Brings one asset to its requested commit in its folder: from the network
// (mode 1), a local content store mirror (mode 2) or an offline copy (mode
// 0); a clone or a fetch, then a forced checkout, then every submodule,
// breadth first. Git runs through the shared `GitJobMgr`, one job at a time.
//
// An existing asset keeps the user's edits: at its commit already it is not
// checked out again, and when the checkout would discard edits to tracked
// files, or overwrite untracked files that are not ignored, the job fails
// naming them; submodules are updated without force.
//
// A new asset is cloned, checked out and given its submodules in a hidden
// sibling folder ".<folder name>.partial", moved into place only when all of
// it succeeded: a failed, canceled or killed fetch leaves no broken asset.
// Texts from the request that would act as git options or lead out of the
// asset's root fail the job before any git command runs.
//
// A handler connected directly to a signal of the job (`finishStep`,
// `startingGitCommand`, `complete`, ...) must not destroy the job, nor what
// owns it (its asset manager, the project change manager, the environment):
// the code that emitted the signal goes on in the job afterwards. Use
// deleteLater() or a queued connection instead.
class AssetJob : public QObject
{
    Q_OBJECT

public:
    AssetJob(const QString& projectDir, const QString& localDir, const QString& sharedDir,
             const QString& localContentDir, const QString& offlineDir, const QString& globalDir,
             std::shared_ptr<const AssetRequest> request, int32_t operatingMode, int32_t verbosity,
             NbkCancelToken::ptr_t cancelToken, Logger* logger);
    ~AssetJob() override;

    void start(const std::shared_ptr<GitJobMgr>& gitJobMgr);

    void setStepLevel(int32_t level) { mStepLevel = level; }
    int32_t stepLevel() const { return mStepLevel; }
    int32_t state() const { return mState; }
    int32_t step() const { return mStep; }
    QString error() const { return mError; }
    int32_t operatingMode() const { return mOperatingMode; }
    const std::shared_ptr<const AssetRequest>& request() const { return mRequest; }

    QString targetPath() const;
    QString assetParentDir() const;
    QString assetDirName() const;
    // The folder of the content copy in modes 0 and 2 when it exists, else empty.
    QString contentDir();
    // The hidden folder a new asset is made in.
    QString partialPath() const;

    void logStartStep(int level, const QString& text);
    void logFinishStep(int level, const QString& text, bool success);
    void logVerboseOutput(int level, const QString& text);

signals:
    void complete(bool success);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);

private:
    QString unsafePart() const;
    bool checkTargetPath();
    bool checkCanceled();
    QString localContentPath();
    QString offlineContentPath() const;
    void fetch(const std::shared_ptr<GitJobMgr>& manager);
    // False when a lock that is not this program's leftover failed the job.
    bool removeStaleLocks(const std::shared_ptr<GitJobMgr>& manager);
    void connectGitJob(GitJob* job, const std::shared_ptr<GitJobMgr>& manager);
    void gitJobComplete(const std::weak_ptr<GitJobMgr>& manager, GitJob* job, bool success);
    void checkout(const std::shared_ptr<GitJobMgr>& manager);
    void updateSubmodules(const std::shared_ptr<GitJobMgr>& manager);
    void succeed();
    void fail(const QString& text);
    // Ends the job as failed: a partial clone goes, then `complete` (false).
    void finishFailed(const QString& text);
    // The folder the git steps work in: the partial folder of a new asset, else the target.
    QString workPath() const;
    QString resolvedPath() const;
    // Git may read local paths: the asset comes from one, a store mirror or an offline copy.
    bool allowsLocalSources() const;

    int32_t mStepLevel = 0;
    int32_t mState = AssetJobCreated;
    int32_t mStep = AssetStepNone;
    QString mError;
    std::shared_ptr<const AssetRequest> mRequest;
    int32_t mOperatingMode;
    QString mProjectDir;
    QString mLocalDir;
    QString mSharedDir;
    QString mLocalContentDir;
    QString mOfflineDir;
    QString mGlobalDir;
    int32_t mVerbosity;
    NbkCancelToken::ptr_t mCancelToken;
    Logger* mLogger;
    QList<QDir> mPendingDirs;
    // A new asset: the git steps work in `partialPath()` until it is moved into place.
    bool mPartial = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
