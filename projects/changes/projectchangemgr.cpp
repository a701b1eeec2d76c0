// Construction, the requests and the queries of a project's change manager.

#include "projects/changes/projectchangemgr.h"

#include "assets/assetjob.h"
#include "assets/assetmgr.h"
#include "assets/assetrequest.h"
#include "assets/latestlockmgr.h"
#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/contentfolders.h"
#include "environment/installation/foldertrees.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/installation/nametexts.h"
#include "manifests/bspinstance.h"
#include "manifests/manifestdb.h"
#include "projects/changes/makefilenames.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>
#include <utility>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Puts `request` in `list` in place of an element of its name, else at the end.
void putInto(ProjectChangeMgr::RequestList& list, const std::shared_ptr<const AssetRequest>& request)
{
    // queueChange strips the name from all three lists before calling this, so at most one element
    // can match there.
    for (auto& element : list) {
        if (element->name() == request->name()) {
            element = request;
            return;
        }
    }
    list.append(request);
}

void removeNamed(ProjectChangeMgr::RequestList& list, const QString& name)
{
    // Erase-remove drops every element of that name, not just the first, so duplicates left by
    // other callers go too.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&name](const std::shared_ptr<const AssetRequest>& element) {
                                  return element->name() == name;
                              }),
               list.end());
}

bool containsName(const ProjectChangeMgr::RequestList& list, const QString& name)
{
    return std::any_of(list.begin(), list.end(), [&name](const std::shared_ptr<const AssetRequest>& element) {
        return element->name() == name;
    });
}

} // namespace

INimbarraEnv* ProjectChangeMgr::environmentOf(const ProjectInfo* project)
{
    // The owning application is held weakly; once it is gone, or without a project, there is no
    // environment and no database.
    if (!project)
        return nullptr;
    const std::shared_ptr<AppInfo> owner = project->owner().lock();
    return owner ? owner->environment() : nullptr;
}

ProjectChangeMgr::ProjectChangeMgr(Logger* logger, QueryAPIErrorList* errors, ProjectInfo* project,
                                   std::shared_ptr<GitJobMgr> gitJobMgr, int32_t verbosity, int32_t loadFlags,
                                   const QDir& toolsDir, const QDir& lcsDir)
    : mErrors(errors)
    , mLogger(logger)
    , mProject(project)
    , mGitJobMgr(std::move(gitJobMgr))
    , mVerbosity(verbosity)
    , mLoadFlags(loadFlags)
    , mToolsDir(toolsDir)
{
    if (INimbarraEnv* env = environmentOf(project)) {
        // If the environment throws, mManifestDb stays null and is handed as such to the lock and
        // asset managers below.
        try {
            // The asset classes take the database as it is; none of them changes it.
            mManifestDb = std::const_pointer_cast<ManifestDb>(env->manifestDb());
        } catch (const std::exception&) {
            // The factory refuses a manager without database; a manager made
            // directly then resolves no dependencies.
        }
    }
    const std::shared_ptr<AppInfo> owner = project ? project->owner().lock() : nullptr;
    // The application's own folder is used only when it is set and exists; otherwise the project
    // folder, and with no project an empty path.
    mApplicationPath = QDir::cleanPath(owner && !owner->appDir().path().isEmpty() && owner->appDir().exists()
                                           ? owner->appDir().absolutePath()
                                           : (project ? project->projectDir().absolutePath() : QString()));
    const QDir depsDir = project ? project->depsDir() : QDir();
    // Built after mManifestDb is settled, since it receives the database pointer as it stands
    // here.
    mLatestLockMgr = LatestLockMgr::create(depsDir, mManifestDb, mErrors);
    mAssetMgr = std::make_shared<AssetMgr>(
        mLogger, mErrors, mManifestDb, mGitJobMgr, project ? project->projectDir().absolutePath() : QString(),
        project ? project->libsDir().absolutePath() : QString(), project ? project->sharedDir().absolutePath() : QString(),
        lcsDir.absolutePath(), QDir(offlineContentDir()).absolutePath(),
        project ? project->globalDir().absolutePath() : QString());
    // Fills mBspMap from the project's BSPs so renames and display names can be looked up by
    // folder path.
    rebuildBspMap();
    // The asset manager's output and progress signals are passed on unchanged, so listeners of
    // this manager see them without knowing the asset manager.
    connect(mAssetMgr.get(), &AssetMgr::standardOutReady, this, &ProjectChangeMgr::standardOutReady);
    connect(mAssetMgr.get(), &AssetMgr::standardErrorReady, this, &ProjectChangeMgr::standardErrorReady);
    connect(mAssetMgr.get(), &AssetMgr::startingGitCommand, this, &ProjectChangeMgr::startingGitCommand);
    connect(mAssetMgr.get(), &AssetMgr::finishedGitCommand, this, &ProjectChangeMgr::finishedGitCommand);
    connect(mAssetMgr.get(), &AssetMgr::startStep, this, &ProjectChangeMgr::startStep);
    connect(mAssetMgr.get(), &AssetMgr::finishStep, this, &ProjectChangeMgr::finishStep);
    connect(mAssetMgr.get(), &AssetMgr::verboseOutput, this, &ProjectChangeMgr::verboseOutput);
    connect(mAssetMgr.get(), &AssetMgr::assetComplete, this, [this](bool, AssetJob* job) {
        // Only jobs carrying a request are reported; the listener gets the request's name, not the
        // job or its result.
        if (job && job->request())
            emit assetComplete(job->request()->name());
    });
    // Must follow the creation of mAssetMgr, which setBaseStepLevel dereferences to set its own
    // level three deeper.
    setBaseStepLevel(0);
}

ProjectChangeMgr::~ProjectChangeMgr()
{
    // A call still waiting for a commit returns (failed) instead of waiting
    // for ever; it touches nothing of this manager afterwards.
    if (CommitWaiter* const waiter = std::exchange(mWaiter, nullptr))
        waiter->loop->quit();
    // The application environment is owned here as a raw pointer and deleted with the manager.
    delete mAppEnvironment;
}

void ProjectChangeMgr::projectDestroyed()
{
    // From here on every request and query guarded by mProject returns false or empty.
    mProject = nullptr;
}

std::shared_ptr<ManifestDb> ProjectChangeMgr::manifestDb() const
{
    return mManifestDb;
}

QString ProjectChangeMgr::projectName() const
{
    return mProject ? mProject->appName() : QString();
}

void ProjectChangeMgr::reportError(int severity, const QString& text)
{
    if (mErrors)
        mErrors->append(QueryAPIError(severity, text), false);
}

bool ProjectChangeMgr::refuseMakefileName(const QString& name)
{
    // Returns true when the name is refused, so callers read it as "stop".
    if (isMakefileName(name))
        return false;
    reportError(QueryAPIError::SeverityError, makefileNameError(name));
    return true;
}

bool ProjectChangeMgr::refuseBspName(const QString& name)
{
    // A name failing isPlainName gets the BSP-folder error; one passing it still has to pass the
    // makefile check, which reports its own error.
    if (isPlainName(name))
        return refuseMakefileName(name);
    reportError(QueryAPIError::SeverityError,
                QStringLiteral("'%1' cannot be used as the name of a BSP folder.").arg(name));
    return true;
}

// ---- Requests

void ProjectChangeMgr::queueChange(const std::shared_ptr<const AssetRequest>& request)
{
    const QString name = request->name();
    // Looked up in mCurrentAssets, which the removals below do not touch, so the comparison is
    // always with the project's saved state.
    const std::shared_ptr<const AssetRequest> current = currentAsset(name);
    removeNamed(mAdded, name);
    removeNamed(mUpdated, name);
    removeNamed(mRemoved, name);
    if (!current) {
        putInto(mAdded, request);
        return;
    }
    const bool commitDiffers = current->commit() != request->commit();
    const bool directDiffers = current->isDirect() != request->isDirect();
    const bool sharedToLocal
        = current->locationKind() == LocationShared && request->locationKind() == LocationLocal;
    const bool localToShared
        = current->locationKind() == LocationLocal && request->locationKind() == LocationShared;
    // A request equal to the current asset lands in no list, which cancels any pending change of
    // that name. Example: current local, request shared at the same commit goes into mUpdated, and
    // the current one into mRemoved.
    if (commitDiffers || directDiffers || sharedToLocal || localToShared)
        putInto(mUpdated, request);
    // The old reference file (and a local copy) must go in the commit.
    if (directDiffers || localToShared)
        putInto(mRemoved, current);
}

bool ProjectChangeMgr::addAsset(const std::shared_ptr<const AssetRequest>& request, bool refresh)
{
    if (!mProject || !request || refuseMakefileName(request->name()))
        return false;
    emitVerbose(mStepLevel, tr("Requested to add the asset '%1'.").arg(request->displayName()));
    // An existing BSP name for this request is kept; only a new BSP request gets the derived name.
    if (request->isBsp() && !mBspNames.contains(request->name()))
        mBspNames.insert(request->name(), bspNameFor(*request));
    queueChange(request);
    return refresh ? refreshDependencies(false) : true;
}

bool ProjectChangeMgr::addBspAsset(const std::shared_ptr<const AssetRequest>& request, const QString& name,
                                   bool refresh)
{
    if (!mProject || !request || refuseMakefileName(request->name()))
        return false;
    // With data version 2 the caller's name is used; otherwise bspNameFor returns the request's
    // own BSP name and `name` only appears in the message.
    const QString bspName = mProject->dataVersion() == 2 ? name : bspNameFor(*request);
    if (refuseBspName(bspName))
        return false;
    emitVerbose(mStepLevel, tr("Requested to add the BSP asset '%1'.").arg(name));
    // Overwrites any earlier BSP name of this request.
    mBspNames.insert(request->name(), bspName);
    queueChange(request);
    return refresh ? refreshDependencies(false) : true;
}

bool ProjectChangeMgr::updateAsset(const std::shared_ptr<const AssetRequest>& request, bool refresh)
{
    if (!mProject || !request || refuseMakefileName(request->name()))
        return false;
    emitVerbose(mStepLevel, tr("Requested to update the asset '%1'.").arg(request->displayName()));
    queueChange(request);
    return refresh ? refreshDependencies(false) : true;
}

bool ProjectChangeMgr::removeAsset(const std::shared_ptr<const AssetRequest>& request, bool refresh)
{
    // No makefile check here: removing needs no new name in the makefile.
    if (!mProject || !request)
        return false;
    emitVerbose(mStepLevel, tr("Requested to remove the asset '%1'.").arg(request->displayName()));
    const QString name = request->name();
    removeNamed(mAdded, name);
    removeNamed(mUpdated, name);
    removeNamed(mRemoved, name);
    // An asset that was only pending (in mAdded) is simply dropped; only one the project already
    // has is queued for removal.
    if (currentAsset(name))
        putInto(mRemoved, request);
    return refresh ? refreshDependencies(false) : true;
}

bool ProjectChangeMgr::setActiveTarget(const QString& target, bool refresh)
{
    if (!mProject || refuseMakefileName(target))
        return false;
    emitVerbose(mStepLevel, tr("Requested to change the active target to '%1'.").arg(activeTargetDisplayName(target)));
    // Asking for the target already pending succeeds without a refresh, even when `refresh` is
    // true.
    if (target == mPendingTarget)
        return true;
    mPendingTarget = target;
    return refresh ? refreshDependencies(false) : true;
}

void ProjectChangeMgr::cancelAllChanges()
{
    if (!mProject)
        return;
    emitVerbose(mStepLevel, tr("Canceled all pending changes in the project '%1'.").arg(projectName()));
    mPendingTarget.clear();
    mAdded.clear();
    mUpdated.clear();
    mRemoved.clear();
    mCustomImports.clear();
    mBspNames.clear();
    mBspRemovals.clear();
    // mCurrentAssets is left as is; rebuilding the map discards pending BSP renames held in its
    // instances.
    rebuildBspMap();
}

// ---- Queries

QString ProjectChangeMgr::activeTarget() const
{
    if (!mPendingTarget.isEmpty())
        return mPendingTarget;
    return mProject ? mProject->target() : QString();
}

ProjectChangeMgr::RequestList ProjectChangeMgr::effectiveAssets(AssetFilter filter) const
{
    const auto passes = [filter](const std::shared_ptr<const AssetRequest>& request) {
        // AllAssets passes everything; DirectAssets passes direct requests and IndirectAssets the
        // indirect ones.
        return filter == AllAssets || (filter == DirectAssets) == request->isDirect();
    };
    RequestList result;
    // Current assets come first, minus those pending removal or update; the pending versions of
    // updated ones follow after the added ones.
    for (const auto& request : mCurrentAssets) {
        if (!containsName(mRemoved, request->name()) && !containsName(mUpdated, request->name()) && passes(request))
            result.append(request);
    }
    for (const auto& request : mAdded) {
        if (passes(request))
            result.append(request);
    }
    for (const auto& request : mUpdated) {
        if (passes(request))
            result.append(request);
    }
    return result;
}

std::shared_ptr<const AssetRequest> ProjectChangeMgr::currentAsset(const QString& name) const
{
    // Searched from the end, so with duplicate names the last entry wins.
    for (auto it = mCurrentAssets.crbegin(); it != mCurrentAssets.crend(); ++it) {
        if ((*it)->name() == name)
            return *it;
    }
    return nullptr;
}

bool ProjectChangeMgr::belongsToActiveTarget(const AssetRequest& request) const
{
    // Requests that are not BSPs belong to every target.
    return !request.isBsp() || request.bspName() == activeTarget();
}

QString ProjectChangeMgr::bspNameFor(const AssetRequest& request) const
{
    const QString name = request.bspName();
    // Example: bspName "board" becomes "APP_board" in a data-version 2 project, and stays "board"
    // otherwise.
    return mProject && mProject->dataVersion() == 2 ? QStringLiteral("APP_") + name : name;
}

QString ProjectChangeMgr::activeTargetDisplayName(const QString& target) const
{
    const QString name = removeTargetPrefix(target);
    if (!mProject)
        return name;
    // The key is built like rebuildBspMap's keys (absolute folder path), here
    // "<bspsDir>/TARGET_<name>"; with no such BSP the plain name is shown.
    const QString key = QDir(mProject->bspsDir().absoluteFilePath(QStringLiteral("TARGET_") + name)).absolutePath();
    const std::shared_ptr<BspInstance> bsp = mBspMap.value(key);
    return bsp ? bsp->name() : name;
}

bool ProjectChangeMgr::isInAppBsp(const BspInstance& bsp) const
{
    if (!mProject)
        return false;
    // True only when the BSP folder sits directly in the project's BSP folder; both sides are
    // cleaned so separators and dots do not break the match.
    const QString parent = QFileInfo(bsp.directory().absolutePath()).absolutePath();
    return QDir::cleanPath(parent) == QDir::cleanPath(mProject->bspsDir().absolutePath());
}

void ProjectChangeMgr::rebuildBspMap()
{
    mBspMap.clear();
    if (!mProject)
        return;
    // Keyed by absolute folder path, one entry per folder; a later BSP of the same folder replaces
    // an earlier one.
    for (const auto& bsp : mProject->bsps())
        mBspMap.insert(bsp->directory().absolutePath(), bsp);
}

void ProjectChangeMgr::resetFromProject()
{
    if (!mProject)
        return;
    mCurrentAssets.clear();
    // Pending lists are not cleared, so queued changes now compare against the refreshed state.
    for (const auto& request : mProject->assetRequests())
        mCurrentAssets.append(request);
    rebuildBspMap();
}

bool ProjectChangeMgr::okToFlush()
{
    // The commit's later stages read the project; it must not go under them.
    if (mCommitState == Committing)
        return false;
    bool ret = true;
    // Starts true; any listener may set it to false to veto.
    emit checkOkToFlush(ret);
    return ret;
}

void ProjectChangeMgr::setBaseStepLevel(int level)
{
    mStepLevel = level;
    mAssetMgr->setBaseStepLevel(level + 3);
}

void ProjectChangeMgr::setOperatingMode(int mode)
{
    mAssetMgr->setOperatingMode(mode);
}

QStringList ProjectChangeMgr::changeSummary() const
{
    QStringList lines;
    if (!mProject)
        return lines;
    // A pending target equal to the saved one adds no line.
    if (!mPendingTarget.isEmpty() && mPendingTarget != mProject->target()) {
        const QString key = QStringLiteral("TARGET_") + mPendingTarget;
        // The display name comes from a mBspNames entry under "TARGET_<target>" when there is one,
        // else from the pending target itself.
        lines << tr("Active BSP changed to %1")
                     .arg(activeTargetDisplayName(mBspNames.contains(key) ? mBspNames.value(key) : mPendingTarget));
    }
    for (const auto& request : mAdded) {
        if (mBspNames.contains(request->name()))
            lines << tr("%1 added (%2)").arg(request->versionText(), mBspNames.value(request->name()));
        else
            lines << tr("%1 added").arg(request->versionText());
    }
    for (const auto& request : mRemoved)
        lines << tr("%1 removed").arg(request->versionText());
    for (const auto& update : mUpdated) {
        QString line = tr("%1 updated").arg(update->name());
        const std::shared_ptr<const AssetRequest> current = currentAsset(update->name());
        if (current) {
            QStringList details;
            // Only the differences are listed; an update differing in nothing shows just "<name>
            // updated".
            if (current->commit() != update->commit())
                details << tr("changed commit from %1 to %2").arg(current->commit(), update->commit());
            if (current->locationKind() != update->locationKind()) {
                details << tr("changed location from '%1' to '%2'")
                               .arg(current->locationKindName(), update->locationKindName());
            }
            if (current->isDirect() && !update->isDirect())
                details << tr("changed to an indirect dependency");
            else if (!current->isDirect() && update->isDirect())
                details << tr("changed to a direct dependency");
            if (!details.isEmpty())
                line += tr(": ") + details.join(tr(", "));
        }
        lines << line;
    }
    for (const auto& import : mCustomImports)
        lines << tr("Importing custom BSP folder %1 into TARGET_%2").arg(import.first.absolutePath(), import.second);
    // A project BSP whose folder is not yet "TARGET_<name>" shows as a pending rename.
    for (const auto& bsp : mBspMap) {
        const QString folderName = bsp->directory().dirName();
        if (isInAppBsp(*bsp) && folderName != QStringLiteral("TARGET_") + bsp->name()) {
            lines << tr("Renaming BSP %1 to %2")
                         .arg(bsp->directory().absolutePath(), QStringLiteral("TARGET_") + bsp->name());
        }
    }
    for (const QDir& folder : mBspRemovals)
        lines << tr("Removing existing BSP folder %1.").arg(folder.absolutePath());
    return lines;
}

bool ProjectChangeMgr::checkDistinctChanges() const
{
    const auto key = [](const AssetRequest& request) {
        // Example: URL, commit and location name are concatenated into one key, so requests
        // differing in any of them count as distinct.
        return request.url().toString() + request.commit() + request.locationKindName();
    };
    QSet<QString> keys;
    // Duplicates among the added requests are not counted, since inserting into the set merges
    // them.
    for (const auto& request : mAdded)
        keys.insert(key(*request));
    bool distinct = true;
    for (const RequestList* list : {&mUpdated, &mRemoved}) {
        for (const auto& request : *list) {
            const QString text = key(*request);
            // An updated or removed request matching an added one, or one seen before it, makes
            // the result false; the loop still runs to the end.
            if (keys.contains(text))
                distinct = false;
            else
                keys.insert(text);
        }
    }
    return distinct;
}

// ---- Step emitters

void ProjectChangeMgr::emitStartStep(int level, const QString& text)
{
    // The log and the signal both get the level shifted by mStepDepth, so nested steps are
    // indented alike in both.
    logMessage(mLogger, QueryAPIError::SeverityDebug, level + mStepDepth, text);
    emit startStep(level + mStepDepth, text);
}

void ProjectChangeMgr::emitFinishStep(int level, const QString& text, bool success)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level + mStepDepth, text);
    emit finishStep(level + mStepDepth, text, success);
}

void ProjectChangeMgr::emitVerbose(int level, const QString& text)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level + mStepDepth, text);
    emit verboseOutput(level + mStepDepth, text);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
