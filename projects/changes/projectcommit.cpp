// The commit: its first stage (BSP folders, reference files, asset
// requests), the fetch, the second stage (BSP moves, TARGET line, locking
// file, rescan, exported content), make, and the last stage (generated
// makefiles and the project's cache).

#include "projects/changes/projectchangemgr.h"

#include "assets/assetmgr.h"
#include "assets/assetrefloader.h"
#include "assets/assetrequest.h"
#include "assets/latestlockmgr.h"
#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/packs_and_tools/itooldb.h"
#include "manifests/manifestitem.h"
#include "projects/relativepaths.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <stdexcept>
#include <utility>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Reported by commit and finishCommit when mProject is null, and thrown by finalizeProjectData
// when the project has no environment; the tests match this exact text.
const char* const kProjectGone = "The project of this change manager no longer exists.";

// Make's bound when the project has no environment any more (never in practice).
constexpr int64_t kDefaultMakeTimeoutMs = 600000;

// Finds the shared pointer that the owning AppInfo holds for a raw project pointer by comparing
// addresses among its projects. Null when the pointer is null, the owner has expired, or the owner
// no longer lists the project. fillProjectInfo needs the shared form.
std::shared_ptr<ProjectInfo> sharedProject(ProjectInfo* project)
{
    const std::shared_ptr<AppInfo> owner = project ? project->owner().lock() : nullptr;
    if (!owner)
        return nullptr;
    for (const auto& candidate : owner->mutableProjects()) {
        if (candidate.get() == project)
            return candidate;
    }
    return nullptr;
}

} // namespace

// Refuses a second commit while one runs, and fails at once when the project is gone. With wait
// false it returns true as soon as the first stage has been started. With wait true it runs a
// local event loop until finishCommit marks the waiter, and returns finished && success.
bool ProjectChangeMgr::commit(bool wait, NbkCancelToken::ptr_t token)
{
    if (mCommitState == Committing)
        return false;
    if (!mProject) {
        reportError(QueryAPIError::SeverityError, QString::fromLatin1(kProjectGone));
        return false;
    }
    // A null token is replaced, so every later stage can pass a real token on to the asset
    // manager.
    if (!token)
        token = std::make_shared<NbkCancelToken>();
    // These records belong to this commit only. finishCommit lists mDiskChanges when the commit
    // fails.
    mDiskChanges.clear();
    mFetchTargets.clear();
    mFetchParents.clear();
    const QString cache = mProject->projectDir().absoluteFilePath(QStringLiteral(".nbkqueryapi"));
    // The old cache is gone before any stage runs; finalizeProjectData writes a new one. The
    // deletion is noted so that a failed commit reports it.
    if (QFileInfo::exists(cache) && QFile::remove(cache))
        noteChange(QStringLiteral("deleted"), cache);
    // Set before startCommit, so a commit call made from a handler during this one returns false.
    mCommitState = Committing;
    if (!wait) {
        startCommit(token);
        return true;
    }
    QEventLoop loop;
    CommitWaiter waiter {&loop, false, false};
    mWaiter = &waiter;
    // The loop may end before the commit does: a quit or exit of the
    // application ends every running loop, and a destroyed manager ends its
    // waiter's. The waiter lives in this frame only, so it is forgotten
    // whatever ended the wait; the commit goes on without a caller.
    const QPointer<ProjectChangeMgr> self(this);
    startCommit(token);
    // finishCommit may already have run inside startCommit. A quit sent before exec would not end
    // the loop, so exec is skipped in that case.
    if (!waiter.finished)
        loop.exec();
    // The manager may have been destroyed while the loop ran. A nested commit may also have put
    // its own waiter in mWaiter, so it is cleared only when it still points here.
    if (self && mWaiter == &waiter)
        mWaiter = nullptr;
    return waiter.finished && waiter.success;
}

// Records the cleaned target path once, and the outermost ancestor folder that does not yet exist,
// so onAllAssetsComplete can note what the fetch created. Then it queues the request with the
// asset manager.
void ProjectChangeMgr::requestFromCommit(const std::shared_ptr<const AssetRequest>& request,
                                         const NbkCancelToken::ptr_t& token)
{
    const QString target = QDir::cleanPath(mProject->assetPath(*request));
    if (!mFetchTargets.contains(target))
        mFetchTargets.append(target);
    // Example: for target /app/shared/B/v1 where only /app exists, the loop steps up through
    // /app/shared/B and /app/shared and stops at /app, so outermost is /app/shared. The size check
    // stops the walk at the root "/".
    QString outermost;
    for (QString folder = QFileInfo(target).absolutePath(); !QFileInfo::exists(folder) && folder.size() > 1;
         folder = QFileInfo(folder).absolutePath())
        outermost = folder;
    if (!outermost.isEmpty() && !mFetchParents.contains(outermost))
        mFetchParents.append(outermost);
    mAssetMgr->requestAsset(request->clone(), mVerbosity, token);
}

// First stage. It makes the BSP folder changes, requests every direct and indirect asset, removes
// the files of removed assets, and writes the references of added and updated assets, then imports
// custom BSP folders. The fetch starts only when all of these succeeded.
void ProjectChangeMgr::startCommit(const NbkCancelToken::ptr_t& token)
{
    // Queued, so onAllAssetsComplete runs from the event loop and not inside fetchAssets. The
    // connection is kept so that each end path can drop it.
    mAssetsDoneConnection = connect(mAssetMgr.get(), &AssetMgr::allAssetsComplete, this,
                                    &ProjectChangeMgr::onAllAssetsComplete, Qt::QueuedConnection);
    emitStartStep(mStepLevel, tr("Starting to commit changes to the filesystem and project '%1'.").arg(projectName()));
    // ok is combined as "step && ok", so every later step still runs after a failure.
    bool ok = applyBspFolderChanges();

    RequestList assets = directAssets();
    assets += indirectAssets();
    for (const auto& request : qAsConst(assets)) {
        requestFromCommit(request, token);
        if (request->isBsp() && request->locationKind() == LocationLocal)
            mLocalBspAssets.append(request);
    }
    // Iterates a copy, so changes the called methods make to mRemoved do not disturb the loop.
    for (const auto& request : RequestList(mRemoved))
        ok = removeAssetFiles(request) && ok;
    // An asset whose reference file is not written would be fetched and then
    // forgotten: the commit stops before any git work and keeps the request.
    for (const auto& request : RequestList(mAdded)) {
        ok = writeAssetReference(request) && ok;
        requestFromCommit(request, token);
    }
    for (const auto& update : RequestList(mUpdated)) {
        // When the asset on disk is indirect, its files are removed before the new reference is
        // written. A direct current asset keeps its files.
        const std::shared_ptr<const AssetRequest> current = currentAsset(update->name());
        if (current && !current->isDirect())
            ok = removeAssetFiles(current) && ok;
        ok = writeAssetReference(update) && ok;
        requestFromCommit(update, token);
    }
    const bool imported = importCustomBspFolders();
    if (ok && imported)
        mAssetMgr->fetchAssets();
    else
        QTimer::singleShot(0, this, [this] {
            disconnect(mAssetsDoneConnection);
            finishCommit(false);
        });
}

void ProjectChangeMgr::onAllAssetsComplete(bool success)
{
    // One completion per commit. The created folders and fetched targets that now exist are noted
    // whatever the outcome.
    disconnect(mAssetsDoneConnection);
    for (const QString& folder : qAsConst(mFetchParents)) {
        if (QFileInfo::exists(folder))
            noteChange(QStringLiteral("created"), folder);
    }
    for (const QString& target : qAsConst(mFetchTargets)) {
        if (QFileInfo::exists(target))
            noteChange(QStringLiteral("fetched"), target);
    }
    if (success && mProject)
        continueAfterAssets();
    else
        finishCommit(false);
}

// Second stage. All five steps run before any result is checked, and the pending target is applied
// to the project even when a step failed. On success, make runs through an AppEnvironment whose
// answer arrives in onAppEnvironmentDone.
void ProjectChangeMgr::continueAfterAssets()
{
    const bool moved = moveFetchedBsps();
    const bool retargeted = updateMakefileTarget();
    forgetPromotedLatestLocks();
    const bool locked = writeLatestLockingFile();
    const bool rescanned = mProject->rescan(mErrors);
    const bool exported = copyExportedContent();
    if (!mPendingTarget.isEmpty())
        mProject->setTarget(mPendingTarget);
    if (!moved || !retargeted || !locked || !rescanned || !exported) {
        finishCommit(false);
        return;
    }
    // Written without a tool database before make runs; finalizeProjectData writes it again with
    // the tool targets.
    writeNbkMk(nullptr);
    INimbarraEnv* env = environmentOf(mProject);
    // Make is bounded as every application query of the environment is.
    const int64_t timeoutMs = env ? env->timeout() : kDefaultMakeTimeoutMs;
    mAppEnvironment = new AppEnvironment(mLogger, mErrors, timeoutMs, false, nullptr, mToolsDir);
    // Queued: a cached answer arrives inside load, which must not see its
    // object deleted under it.
    mDataReadyConnection = connect(
        mAppEnvironment, &AppEnvironment::dataReady, this, [this] { onAppEnvironmentDone(true); },
        Qt::QueuedConnection);
    mDataErrorConnection = connect(
        mAppEnvironment, &AppEnvironment::errorOccurred, this, [this] { onAppEnvironmentDone(false); },
        Qt::QueuedConnection);
    // A refused load finishes at once; finishCommit drops the two connections made above.
    if (!mAppEnvironment->load(mProject->projectDir(), QMap<QString, QString>()))
        finishCommit(false);
}

// For each asset that is direct after the changes but indirect on disk, drops its latest-lock
// entry by manifest item id. Assets without a manifest item are skipped.
void ProjectChangeMgr::forgetPromotedLatestLocks()
{
    for (const auto& request : directAssets()) {
        const std::shared_ptr<const AssetRequest> current = currentAsset(request->name());
        if (!current || current->isDirect())
            continue;
        if (const std::shared_ptr<ManifestItem> item = current->manifestItem(manifestDb()))
            mLatestLockMgr->forget(item->id());
    }
}

void ProjectChangeMgr::onAppEnvironmentDone(bool success)
{
    // Only one of the two signals fires, so both connections are dropped here.
    disconnect(mDataReadyConnection);
    disconnect(mDataErrorConnection);
    if (!success || !mProject || !mAppEnvironment) {
        finishCommit(false);
        return;
    }
    const std::shared_ptr<ProjectInfo> project = sharedProject(mProject);
    if (!project || !mAppEnvironment->fillProjectInfo(project)) {
        finishCommit(false);
        return;
    }
    // With the 64 bit of mLoadFlags set, repository references are loaded first, and the commit
    // ends in the loader's queued handler.
    if (mLoadFlags & 64) {
        auto* loader = new AssetRefLoader(mGitJobMgr, mProject, mErrors, this);
        connect(
            loader, &AssetRefLoader::loadReferencesFinished, this,
            [this, loader] {
                // The project may have gone while the loader ran; finishCommit then reports it.
                if (mProject)
                    mProject->setRepositories(loader->references());
                loader->deleteLater();
                finishCommit(mProject && finalizeProjectData());
            },
            Qt::QueuedConnection);
        loader->loadReferences();
        return;
    }
    finishCommit(finalizeProjectData());
}

// Final stage. It resets the manager from the rescanned project, writes both makefiles with the
// tool database, clears the pending changes, and stores and writes the project's data set. The
// pending lists are cleared even when a makefile write failed.
bool ProjectChangeMgr::finalizeProjectData()
{
    resetFromProject();
    std::shared_ptr<const IToolDb> toolDb;
    try {
        INimbarraEnv* env = environmentOf(mProject);
        if (!env)
            throw std::runtime_error(kProjectGone);
        toolDb = env->toolDb();
    } catch (const std::exception& error) {
        // The makefiles would lose their tool targets; the commit fails and
        // the next one writes them.
        reportError(QueryAPIError::SeverityError, QString::fromUtf8(error.what()));
        return false;
    }
    bool result = writeNbkMk(toolDb);
    result = writeAppMk(toolDb) && result;
    mAdded.clear();
    mUpdated.clear();
    mRemoved.clear();
    // An empty data set is used when no AppEnvironment is held.
    const AppProjectDataSet set = mAppEnvironment ? mAppEnvironment->projectSets().value(mProject->name())
                                                  : AppProjectDataSet();
    mProject->setDataSet(set);
    const QString cache = mProject->projectDir().absoluteFilePath(QStringLiteral(".nbkqueryapi"));
    // A refused path fails the commit without writing. A failed writeToFile leaves the result as
    // it was and notes nothing.
    if (!writableInApplication(cache, mApplicationPath, mErrors))
        result = false;
    else if (set.writeToFile(cache))
        noteChange(QStringLiteral("created"), cache);
    return result;
}

// Every end of a commit passes through here. It frees the AppEnvironment later, since this may run
// inside its signal, and lists the noted disk changes on failure. It then records the state, marks
// the waiter and emits commitDone before ending the wait.
void ProjectChangeMgr::finishCommit(bool success)
{
    disconnect(mDataReadyConnection);
    disconnect(mDataErrorConnection);
    if (mAppEnvironment)
        mAppEnvironment->deleteLater();
    mAppEnvironment = nullptr;
    if (!mProject) {
        reportError(QueryAPIError::SeverityError, QString::fromLatin1(kProjectGone));
        success = false;
    }
    if (!success) {
        // Nothing is undone; the user learns what to look at.
        QStringList lines {tr("The failed commit left these changes in the project '%1':").arg(projectName())};
        for (const DiskChange& change : qAsConst(mDiskChanges))
            lines << change.verb + QLatin1Char(' ') + change.path;
        reportError(QueryAPIError::SeverityInfo, lines.join(QLatin1Char('\n')));
    }
    emitFinishStep(mStepLevel,
                   success ? tr("Successfully committed changes to the project '%1'.").arg(projectName())
                           : tr("Failed to commit changes to the project '%1'.").arg(projectName()),
                   success);
    mCommitState = success ? CommitSucceeded : CommitFailed;
    // Taken before commitDone: a handler may start the next commit and wait for it.
    CommitWaiter* const waiter = std::exchange(mWaiter, nullptr);
    if (waiter) {
        waiter->finished = true;
        waiter->success = success;
    }
    emit commitDone(success);
    // The loop ends only after commitDone's handlers have run.
    if (waiter)
        waiter->loop->quit();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
