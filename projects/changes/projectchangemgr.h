#pragma once

#include "environment/installation/nbkcanceltoken.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>
#include <utility>

class QEventLoop;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AppEnvironment;
class AssetMgr;
class AssetRequest;
class BspInstance;
class GitJobMgr;
class INimbarraEnv;
class IToolDb;
class LatestLockMgr;
class Logger;
class ManifestDb;
class ProjectInfo;
class QueryAPIErrorList;

// The editor of one project's assets and BSPs. Requests (add, update,
// remove, retarget, BSP renames, removals and imports) only change the
// pending lists; `commit` writes them all to disk: reference files, the
// fetched assets, BSP folders, the makefile's TARGET line, the locking file,
// exported content, "nbk.mk", "app.mk" and the ".nbkqueryapi" cache.
//
// The project keeps its manager (ProjectInfo::projectChangeMgr) and tells it
// when it goes; a manager without project does nothing and fails commits.
// Nothing a commit did is undone when it fails: one INFO entry then lists
// every path it created, rewrote, renamed, moved or deleted, in order.
//
// The implementation is split by concern: requests and queries here,
// dependency refresh and BSP folders (bspfolderchanges.cpp), the files the
// commit writes (projectfiles.cpp) and the commit's stages (projectcommit.cpp).
//
// A handler connected directly to a signal a commit emits (`finishStep`,
// `startingGitCommand`, `assetComplete`, ...) must not destroy this manager,
// its project or the environment that owns them: the commit, its asset
// manager and jobs go on after the signal. Use deleteLater() or a queued
// connection.
class ProjectChangeMgr : public QObject
{
    Q_OBJECT

public:
    enum CommitState : int32_t { CommitIdle = 0, Committing = 1, CommitSucceeded = 2, CommitFailed = 3 };
    enum AssetFilter : int32_t { DirectAssets = 0, IndirectAssets = 1, AllAssets = 2 };

    using RequestList = QVector<std::shared_ptr<const AssetRequest>>;
    // A BSP as it will be after the pending renames.
    using BspChange = std::shared_ptr<BspInstance>;
    // A custom BSP folder to copy into the project and the name it takes there.
    using CustomBspImport = std::pair<QDir, QString>;

    // `project` is not owned: it tells the manager when it goes (projectDestroyed).
    ProjectChangeMgr(Logger* logger, QueryAPIErrorList* errors, ProjectInfo* project,
                     std::shared_ptr<GitJobMgr> gitJobMgr, int32_t verbosity, int32_t loadFlags, const QDir& toolsDir,
                     const QDir& lcsDir);
    ~ProjectChangeMgr() override;

    // ---- Requests
    bool addAsset(const std::shared_ptr<const AssetRequest>& request, bool refresh);
    bool addBspAsset(const std::shared_ptr<const AssetRequest>& request, const QString& name, bool refresh);
    bool updateAsset(const std::shared_ptr<const AssetRequest>& request, bool refresh);
    bool removeAsset(const std::shared_ptr<const AssetRequest>& request, bool refresh);
    bool setActiveTarget(const QString& target, bool refresh);
    void cancelAllChanges();
    bool refreshDependencies(bool latestLock);
    // Only a BSP folder of the project can be removed.
    void removeBsp(const QDir& folder);
    bool renameBsp(const std::shared_ptr<BspInstance>& bsp, const QString& newName);
    bool importCustomBsp(const QDir& source, QString& name);
    void cancelCustomBspImport(const QDir& source, const QString& name);
    void cancelCustomBspImportsOf(const QDir& source);

    // With `wait` false: true when the commit started. With `wait` true:
    // returns when it ended, true when it succeeded. A null token makes one.
    bool commit(bool wait, NbkCancelToken::ptr_t token);

    // ---- Queries and settings
    QString activeTarget() const;
    RequestList effectiveAssets(AssetFilter filter) const;
    RequestList directAssets() const { return effectiveAssets(DirectAssets); }
    RequestList indirectAssets() const { return effectiveAssets(IndirectAssets); }
    QVector<CustomBspImport> customBspImports() const { return mCustomImports; }
    QVector<BspChange> pendingBspChanges() const { return QVector<BspChange>::fromList(mBspMap.values()); }
    QStringList changeSummary() const;
    // False during a commit; otherwise what the listeners of checkOkToFlush leave.
    bool okToFlush();
    void resetFromProject();
    void setBaseStepLevel(int level);
    void setOperatingMode(int mode);
    bool checkDistinctChanges() const;
    int32_t commitState() const { return mCommitState; }
    const RequestList& addedAssets() const { return mAdded; }
    const RequestList& updatedAssets() const { return mUpdated; }
    const RequestList& removedAssets() const { return mRemoved; }
    const QVector<QDir>& bspRemovals() const { return mBspRemovals; }
    // The project, null once it is gone.
    ProjectInfo* project() const { return mProject; }
    // Called by the project when it goes.
    void projectDestroyed();
    // Kept while this manager lives, so that the environment whose logger
    // and errors it reports into knows it is still in use.
    void holdEnvironment(std::shared_ptr<const void> token) { mEnvironmentHold = std::move(token); }

    std::shared_ptr<const AssetRequest> currentAsset(const QString& name) const;
    bool belongsToActiveTarget(const AssetRequest& request) const;
    QString bspNameFor(const AssetRequest& request) const;
    QString activeTargetDisplayName(const QString& target) const;
    bool isInAppBsp(const BspInstance& bsp) const;
    bool activeBspDirectory(QDir& out) const;
    std::shared_ptr<BspInstance> findBspByName(const QString& name) const;

    // ---- Steps of the commit (public for their tests)
    bool applyBspFolderChanges();
    bool importCustomBspFolders();
    bool copyTemplateFiles(const QString& folderName, const QString& destination);
    bool moveFetchedBsps();
    // False when the file was not written (the reason is in the error list).
    bool writeAssetReference(const std::shared_ptr<const AssetRequest>& request);
    bool removeAssetFiles(const std::shared_ptr<const AssetRequest>& request);
    bool writeLatestLockingFile();
    bool updateMakefileTarget();
    bool writeNbkMk(const std::shared_ptr<const IToolDb>& toolDb);
    bool writeAppMk(const std::shared_ptr<const IToolDb>& toolDb);
    bool copyExportedContent();
    // The ".zip" made beside `folder`; empty when none was made.
    QString backupFolderToZip(const QDir& folder);
    // The caller has checked that the file stays inside the application.
    void writeChecksumFile(const QDir& folder);
    bool isExportedCopyUnchanged(const QDir& folder) const;

signals:
    void commitDone(bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void checkOkToFlush(bool& ret);
    void assetComplete(QString asset);
    void flushing();

private:
    // A waiting commit's own loop and outcome: a commit asked for and waited
    // for from a commitDone handler waits on a loop of its own, and each
    // waiting call returns its own commit's result.
    struct CommitWaiter
    {
        QEventLoop* loop;
        bool finished;
        bool success;
    };

    // What a commit did to one path, for the list a failed commit leaves.
    struct DiskChange
    {
        QString verb;
        QString path;
    };

    void queueChange(const std::shared_ptr<const AssetRequest>& request);
    void rebuildBspMap();
    void emitStartStep(int level, const QString& text);
    void emitFinishStep(int level, const QString& text, bool success);
    void emitVerbose(int level, const QString& text);
    void reportError(int severity, const QString& text);
    QString projectName() const;
    std::shared_ptr<ManifestDb> manifestDb() const;
    // The environment of `project`'s application; null once either is gone.
    static INimbarraEnv* environmentOf(const ProjectInfo* project);
    // Whether `name` may go into a makefile; a request with another fails.
    bool refuseMakefileName(const QString& name);
    // Whether `name` can name a BSP folder ("TARGET_<name>") and go into a
    // makefile; a refusal names it in an ERROR.
    bool refuseBspName(const QString& name);

    // BSP folder helpers
    // Zips a non-empty folder beside it (INFO `backupInfo`); false, with an ERROR, when that failed.
    bool backUpFolder(const QDir& folder, const QString& backupInfo);
    bool removeBackedUpFolder(const QDir& folder, const QString& backupInfo, const QString& failure);
    bool insideApplication(const QString& path) const;
    // A WARNING naming the links a copy into the project left out.
    void reportLeftOutLinks(const QString& source, const QString& target, const QStringList& links);
    QString applicationPath() const;

    // Files helpers
    void writeSearchPaths(QByteArray& text) const;
    void writeComponentsAndSvd(QByteArray& text);
    void writeEditorTargets(QByteArray& text, const IToolDb& toolDb) const;
    bool writeGeneratedMakefile(const QString& fileName, const QByteArray& text);
    // Makes the libs folder for the generated file `fileName`, which must stay inside the application.
    bool makeLibsDir(const QString& fileName);
    QString relativeForm(const QString& folder) const;
    void noteChange(const QString& verb, const QString& path);

    // Commit stages
    void startCommit(const NbkCancelToken::ptr_t& token);
    void onAllAssetsComplete(bool success);
    void continueAfterAssets();
    void forgetPromotedLatestLocks();
    void onAppEnvironmentDone(bool success);
    bool finalizeProjectData();
    void finishCommit(bool success);
    void requestFromCommit(const std::shared_ptr<const AssetRequest>& request, const NbkCancelToken::ptr_t& token);

    QueryAPIErrorList* mErrors;
    Logger* mLogger;
    ProjectInfo* mProject;
    QMap<QString, std::shared_ptr<BspInstance>> mBspMap;
    QString mPendingTarget;
    RequestList mAdded;
    RequestList mUpdated;
    RequestList mRemoved;
    QVector<CustomBspImport> mCustomImports;
    QMap<QString, QString> mBspNames;
    RequestList mCurrentAssets;
    std::shared_ptr<GitJobMgr> mGitJobMgr;
    std::shared_ptr<AssetMgr> mAssetMgr;
    std::shared_ptr<LatestLockMgr> mLatestLockMgr;
    QMetaObject::Connection mAssetsDoneConnection;
    QMetaObject::Connection mDataReadyConnection;
    QMetaObject::Connection mDataErrorConnection;
    int32_t mCommitState = CommitIdle;
    RequestList mLocalBspAssets;
    QVector<QDir> mBspRemovals;
    int32_t mVerbosity;
    AppEnvironment* mAppEnvironment = nullptr;
    int32_t mStepLevel = 0;
    int32_t mStepDepth = 0;
    // The call waiting for the running commit, null when none waits.
    CommitWaiter* mWaiter = nullptr;
    int32_t mLoadFlags;
    QDir mToolsDir;
    std::shared_ptr<ManifestDb> mManifestDb;
    QString mApplicationPath;
    QVector<DiskChange> mDiskChanges;
    // The folders the running commit fetches into, and the outermost
    // folders on the way to them that did not exist when it asked.
    QStringList mFetchTargets;
    QStringList mFetchParents;
    std::shared_ptr<const void> mEnvironmentHold;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
