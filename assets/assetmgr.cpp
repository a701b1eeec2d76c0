/*
 * Resolves and runs the asset requests of one project folder. `requestAsset` turns an "nbk:"
 * manifest ID into the group's repository URL, drops a request whose URL and commit are listed
 * already, and makes an `AssetJob` whose signals are forwarded through this manager. `fetchAssets`
 * starts every job still in the created state; each `complete` reaches `assetJobComplete`, which
 * unlists the job, reports it and calls `finishIfDone`. `allAssetsComplete` is emitted once the
 * list is empty. `mJobs` is the state all of these share, and a job stays listed only from its
 * request until its completion.
 */
#include "assets/assetmgr.h"

#include "assets/assetjob.h"
#include "assets/assetrequest.h"
#include "assets/git/gitjobmgr.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/logmessage.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/manifestdb.h"
#include "manifests/urltexts.h"

#include <QtDebug>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// `mDirs` keeps the six folders in this order, and `requestAsset` hands them to each job by index
// 0 to 5.
AssetMgr::AssetMgr(Logger* logger, QueryAPIErrorList* errors, std::shared_ptr<ManifestDb> manifestDb,
                   std::shared_ptr<GitJobMgr> gitJobMgr, const QString& projectDir, const QString& localDir,
                   const QString& sharedDir, const QString& localContentDir, const QString& offlineDir,
                   const QString& globalDir)
    : mLogger(logger)
    , mErrors(errors)
    , mDirs {projectDir, localDir, sharedDir, localContentDir, offlineDir, globalDir}
    , mGitJobMgr(std::move(gitJobMgr))
    , mManifestDb(std::move(manifestDb))
{
    // The git job manager's step reports go out through this manager's own signals, so a listener
    // connects to the manager alone.
    connect(mGitJobMgr.get(), &GitJobMgr::startStep, this, &AssetMgr::startStep);
    connect(mGitJobMgr.get(), &GitJobMgr::finishStep, this, &AssetMgr::finishStep);
    connect(mGitJobMgr.get(), &GitJobMgr::verboseOutput, this, &AssetMgr::verboseOutput);
}

AssetMgr::~AssetMgr()
{
    // Jobs that ended are already unlisted and deleted later, so only jobs still listed are
    // deleted here.
    qDeleteAll(mJobs);
    mJobs.clear();
}

void AssetMgr::setBaseStepLevel(int level)
{
    mStepLevel = level;
    // The job level is set per job in `requestAsset` (+2) and asset results are logged at +1. Base
    // level 1, for example, puts results at 2, jobs at 3 and git at 4.
    mGitJobMgr->setStepLevel(level + 3);
}

bool AssetMgr::requestAsset(const std::shared_ptr<AssetRequest>& request, bool quiet)
{
    return requestAsset(request, quiet ? 0 : 2, nullptr);
}

// The request is copied by pointer only; `original` is never changed, and a resolved ID yields a
// new request.
bool AssetMgr::requestAsset(const std::shared_ptr<AssetRequest>& original, int verbosity, NbkCancelToken::ptr_t token)
{
    std::shared_ptr<AssetRequest> request = original;
    if (request->url().toString().startsWith(QLatin1String("nbk:"))) {
        QString id = request->url().fragment().mid(4);
        if (id.startsWith(QLatin1String("//")))
            id = id.mid(2);
        std::shared_ptr<ManifestGroup> group = mManifestDb ? mManifestDb->group(id) : nullptr;
        // The ID is first looked up as written, then in upper case.
        if (!group && mManifestDb)
            group = mManifestDb->group(id.toUpper());
        if (group) {
            request = AssetRequest::withUrlAndCommit(request, group->uri().toString(), request->commit());
        } else if (mErrors) {
            mErrors->append(QueryAPIError(QueryAPIError::SeverityError,
                                          QStringLiteral("count not fetch asset '%1', an asset with this ID does not "
                                                         "exist in the manifest")
                                              .arg(displayUrl(request->url().adjusted(QUrl::RemoveFragment)))),
                            false);
        }
    }
    // Only listed jobs are compared, so the same URL and commit can be requested again once its
    // earlier job has completed.
    for (const AssetJob* job : qAsConst(mJobs)) {
        if (job->request()->url() == request->url() && job->request()->commit() == request->commit())
            return false;
    }
    const bool localFile = request->url().isLocalFile();
    if (localFile || (mManifestDb && mManifestDb->groupByUri(request->url())))
        logVerboseOutput(mStepLevel, QStringLiteral("Requested asset '%1'.").arg(request->displayName()));
    else
        logVerboseOutput(mStepLevel,
                         QStringLiteral("Requested asset '%1' (not in manifest).").arg(displayUrl(request->url())));

    // A local file URL always runs in mode 1, whatever mode the manager is set to.
    auto* job = new AssetJob(mDirs.at(0), mDirs.at(1), mDirs.at(2), mDirs.at(3), mDirs.at(4), mDirs.at(5), request,
                             localFile ? 1 : mOperatingMode, verbosity, std::move(token), mLogger);
    // The job is captured so the handler knows which job completed; this lambda is the only path
    // to `assetJobComplete`.
    connect(job, &AssetJob::complete, this, [this, job](bool success) { assetJobComplete(job, success); });
    mJobs.append(job);
    connect(job, &AssetJob::startStep, this, &AssetMgr::startStep);
    connect(job, &AssetJob::finishStep, this, &AssetMgr::finishStep);
    connect(job, &AssetJob::verboseOutput, this, &AssetMgr::verboseOutput);
    connect(job, &AssetJob::standardOutReady, this, &AssetMgr::standardOutReady);
    connect(job, &AssetJob::standardErrorReady, this, &AssetMgr::standardErrorReady);
    connect(job, &AssetJob::startingGitCommand, this, &AssetMgr::startingGitCommand);
    connect(job, &AssetJob::finishedGitCommand, this, &AssetMgr::finishedGitCommand);
    // Nothing starts the job here; it waits for `fetchAssets`, including when it is requested
    // while a fetch is already running.
    job->setStepLevel(mStepLevel + 2);
    return true;
}

void AssetMgr::fetchAssets()
{
    mFetching = true;
    mAllSucceeded = true;
    logStartStep(mStepLevel,
                 QStringLiteral("Starting to fetch assets for the project directory '%1'.").arg(mDirs.at(0)));
    // With no jobs, `allAssetsComplete` is emitted at once, with true.
    if (mJobs.isEmpty()) {
        finishIfDone(true);
        return;
    }
    // A job can complete inside `start`, and `assetJobComplete` then changes `mJobs`, so the loop
    // walks a copy. Only jobs still in the created state start, so a second call does not restart
    // running ones.
    const QVector<AssetJob*> snapshot = mJobs;
    for (AssetJob* job : snapshot) {
        // A job that ended during an earlier start may already be gone.
        if (mJobs.contains(job) && job->state() == AssetJobCreated)
            job->start(mGitJobMgr);
    }
}

void AssetMgr::assetJobComplete(AssetJob* job, bool success)
{
    if (!job) {
        qWarning("assetJobComplete: AssetJob unavailable");
        finishIfDone(success);
        return;
    }
    // `deleteLater` keeps the job alive until control returns to the event loop, so its request
    // and error below can still be read and it can still be passed to `assetComplete`.
    mJobs.removeAll(job);
    job->deleteLater();
    const auto& request = job->request();
    if (success) {
        logFinishStep(mStepLevel + 1, QStringLiteral("Successfully fetched asset '%1'.").arg(request->displayName()),
                      true);
        emit assetComplete(true, job);
    } else {
        const QString text = QStringLiteral("there was an error retreiving the asset '%1' commit '%2' - %3")
                                 .arg(displayUrl(request->url()), request->commit(), job->error());
        if (mErrors)
            mErrors->append(QueryAPIError(QueryAPIError::SeverityError, text), false);
        logMessage(mLogger, QueryAPIError::SeverityError, 0, text);
        logFinishStep(mStepLevel + 1, QStringLiteral("Failed to fetched asset '%1'.").arg(request->displayName()),
                      false);
        // `mAllSucceeded` turns false on any one failure, and nothing but `fetchAssets` sets it
        // back to true.
        mAllSucceeded = false;
        emit assetComplete(false, job);
    }
    // `success` is only this job's result and goes to the final step's report. The signal
    // `allAssetsComplete` carries `mAllSucceeded`, which covers all the jobs.
    finishIfDone(success);
}

void AssetMgr::finishIfDone(bool success)
{
    if (!mJobs.isEmpty())
        return;
    logFinishStep(mStepLevel, QStringLiteral("Fetched all assets for the project directory '%1'.").arg(mDirs.at(0)),
                  success);
    mFetching = false;
    emit allAssetsComplete(mAllSucceeded);
}

// The three helpers below write each message to the log at debug severity and also emit it for
// listeners.
void AssetMgr::logStartStep(int level, const QString& text)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit startStep(level, text);
}

void AssetMgr::logFinishStep(int level, const QString& text, bool success)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit finishStep(level, text, success);
}

void AssetMgr::logVerboseOutput(int level, const QString& text)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit verboseOutput(level, text);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
