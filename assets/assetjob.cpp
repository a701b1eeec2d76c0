#include "assets/assetjob.h"

#include "assets/assetchecks.h"
#include "assets/assetrequest.h"
#include "assets/git/gitcheckoutjob.h"
#include "assets/git/gitclonejob.h"
#include "assets/git/gitfetchjob.h"
#include "assets/git/gitjobmgr.h"
#include "assets/git/gitoperations.h"
#include "assets/git/gitrunlocks.h"
#include "assets/git/gitsubmoduleupdatejob.h"
#include "assets/localrepopath.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/logmessage.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/foldertrees.h"
#include "environment/installation/nametexts.h"
#include "environment/platform/rawentries.h"
#include "manifests/urltexts.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

const QString kRemote = QStringLiteral("arvelle");
const QString kOfflineRemote = QStringLiteral("arvelle-offline");

// Hidden entries count: a folder holding only ".git" is an asset, not an
// empty folder; nor is one holding only a name that no QDir listing shows.
bool isEmptyTarget(const QString& path)
{
    return isEmptyFolder(QFile::encodeName(path), QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Each error's message lines joined by line feeds; the errors joined the same
// way, or each followed by a line feed (the checkout and submodule steps).
QString joinedLines(const QueryAPIErrorList& errors, bool lineAfterEach)
{
    QStringList texts;
    for (const QueryAPIError& error : errors)
        texts << error.messageLines().join(QLatin1Char('\n'));
    return lineAfterEach ? texts.join(QLatin1Char('\n')) + QLatin1Char('\n') : texts.join(QLatin1Char('\n'));
}

bool isLocalSource(const QUrl& url)
{
    return url.isLocalFile() || url.scheme().isEmpty();
}

// The URL as git takes it: a path without scheme stays a path.
QString sourceText(const QUrl& url)
{
    return url.scheme().isEmpty() ? url.toString() : url.toString(QUrl::FullyEncoded);
}

// How many files a message names before it only counts them.
constexpr int kFilesNamed = 20;

// Why git must not run in the submodule folder `path`: it is a link, or it
// resolves (through a link on its way) to a place outside `repository`;
// empty when it lies inside.
QString leadingOutText(const QString& path, const QString& repository)
{
    if (!QFileInfo(path).isSymLink() && resolvesInside(path, repository))
        return QString();
    return QStringLiteral("the submodule folder '%1' is a symbolic link or does not lie inside the repository '%2'")
        .arg(path, repository);
}

} // namespace

AssetJob::AssetJob(const QString& projectDir, const QString& localDir, const QString& sharedDir,
                   const QString& localContentDir, const QString& offlineDir, const QString& globalDir,
                   std::shared_ptr<const AssetRequest> request, int32_t operatingMode, int32_t verbosity,
                   NbkCancelToken::ptr_t cancelToken, Logger* logger)
    : mRequest(std::move(request))
    , mOperatingMode(operatingMode)
    , mProjectDir(projectDir)
    , mLocalDir(localDir)
    , mSharedDir(sharedDir)
    , mLocalContentDir(localContentDir)
    , mOfflineDir(offlineDir)
    , mGlobalDir(globalDir)
    , mVerbosity(verbosity)
    , mCancelToken(cancelToken ? std::move(cancelToken) : std::make_shared<NbkCancelToken>())
    , mLogger(logger)
{ }

AssetJob::~AssetJob() = default;

QString AssetJob::resolvedPath() const
{
    return mRequest->resolvedPath(QDir(mProjectDir), QDir(mLocalDir), QDir(mSharedDir), QDir(mGlobalDir));
}

QString AssetJob::assetParentDir() const
{
    return mRequest->parentDirectory(QDir(mProjectDir), QDir(mLocalDir), QDir(mSharedDir), QDir(mGlobalDir));
}

QString AssetJob::assetDirName() const
{
    return mRequest->directoryName(QDir(mProjectDir), QDir(mLocalDir), QDir(mSharedDir), QDir(mGlobalDir));
}

QString AssetJob::targetPath() const
{
    return assetParentDir() + QLatin1Char('/') + assetDirName();
}

QString AssetJob::partialPath() const
{
    return assetParentDir() + QStringLiteral("/.") + assetDirName() + QStringLiteral(".partial");
}

QString AssetJob::workPath() const
{
    return mPartial ? partialPath() : targetPath();
}

bool AssetJob::allowsLocalSources() const
{
    return mOperatingMode == 0 || mOperatingMode == 2 || isLocalSource(mRequest->url());
}

void AssetJob::logStartStep(int level, const QString& text)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit startStep(level, text);
}

void AssetJob::logFinishStep(int level, const QString& text, bool success)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit finishStep(level, text, success);
}

void AssetJob::logVerboseOutput(int level, const QString& text)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit verboseOutput(level, text);
}

QString AssetJob::unsafePart() const
{
    const QString asset = mRequest->displayName();
    const QString urlText = mRequest->url().toString();
    if (looksLikeOption(urlText))
        return unsafeAssetText(asset, UnsafeUrl, displayUrl(mRequest->url()));
    const QString commit = mRequest->commit();
    if (looksLikeOption(commit) || !isSafeCommitPath(commit))
        return unsafeAssetText(asset, UnsafeCommit, commit);
    const QString name = mRequest->name();
    if (!name.isEmpty() && (looksLikeOption(name) || !isPlainName(name)))
        return unsafeAssetText(asset, UnsafeName, name);
    const QString folder = assetDirName();
    const QString root = mRequest->rootPath(QDir(mProjectDir), QDir(mLocalDir), QDir(mSharedDir), QDir(mGlobalDir));
    const bool rooted = mRequest->locationKind() != LocationAbsolute;
    if (!isPlainName(folder) || looksLikeOption(folder) || (rooted && !resolvesInside(resolvedPath(), root)))
        return unsafeAssetText(asset, UnsafeLocation, mRequest->path());
    return QString();
}

bool AssetJob::checkTargetPath()
{
    const QString target = QFileInfo(targetPath()).absoluteFilePath();
    const QFileInfo info(target);
    QString failure;
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isDir()) {
        failure = QStringLiteral("the asset target path '%1' exists and is not a directory").arg(target);
    } else if (isEmptyTarget(target)) {
        if (removeTreeNoFollow(target))
            return true;
        failure = QStringLiteral("the asset target path '%1' exists, is an empty directory, but cannot be removed")
                      .arg(target);
    } else if (!QFileInfo::exists(target + QStringLiteral("/.git"))) {
        failure
            = QStringLiteral("the asset target path '%1' exists, is a directory, but is not a git repo").arg(target);
    } else {
        return true;
    }
    mState = AssetJobFailed;
    mError = failure;
    emit complete(false);
    return false;
}

bool AssetJob::checkCanceled()
{
    if (mState == AssetJobFailed || mState == AssetJobSucceeded)
        return false;
    if (!mCancelToken->isCanceled())
        return false;
    finishFailed(QStringLiteral("Failed to load '%1': Operation canceled").arg(displayUrl(mRequest->url())));
    return true;
}

QString AssetJob::localContentPath()
{
    const QUrl url = mRequest->url();
    if (url.isLocalFile())
        return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toLocalFile();
    const QString mirror = localRepoPath(url);
    if (mirror.isEmpty()) {
        logVerboseOutput(mStepLevel + 1,
                         QStringLiteral("Unable to convert '%1' to local content path (asset: %2)")
                             .arg(displayUrl(url), mRequest->displayName()));
        return QString();
    }
    return mLocalContentDir + QStringLiteral("/git/") + mirror;
}

QString AssetJob::offlineContentPath() const
{
    // Named from the URL without its password, which has no place in a folder name.
    QString repository = mRequest->url().toString(QUrl::RemovePassword);
    for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
        repository.replace(c, QLatin1Char('_'));
    return mOfflineDir + QStringLiteral("/git/") + repository + QLatin1Char('/') + mRequest->name();
}

QString AssetJob::contentDir()
{
    QString path;
    QString root;
    if (mOperatingMode == 0) {
        path = offlineContentPath();
        root = mOfflineDir;
    } else {
        path = localContentPath();
        root = mRequest->url().isLocalFile() ? QString() : mLocalContentDir;
    }
    // A copy named from outside text must lie in its store.
    if (path.isEmpty() || (!root.isEmpty() && !resolvesInside(path, root)))
        return QString();
    return QFileInfo(path).isDir() ? path : QString();
}

void AssetJob::start(const std::shared_ptr<GitJobMgr>& gitJobMgr)
{
    const QString unsafe = unsafePart();
    if (!unsafe.isEmpty()) {
        mState = AssetJobFailed;
        mError = unsafe;
        emit complete(false);
        return;
    }
    if (!checkTargetPath() || checkCanceled())
        return;
    logStartStep(mStepLevel, QStringLiteral("Direct Git Job started for asset '%1'.").arg(mRequest->displayName()));
    mState = AssetJobRunning;
    if (mOperatingMode != 0 && mOperatingMode != 2) {
        fetch(gitJobMgr);
        return;
    }
    QString failure;
    const QString content = contentDir();
    const QString urlShown = displayUrl(mRequest->url());
    if (!content.isEmpty()) {
        QueryAPIErrorList scratch;
        if (const auto repository = gitJobMgr->gitOperations()->open(QDir(content), &scratch)) {
            if (repository->revParse(mRequest->commit()).isEmpty()) {
                failure = QStringLiteral("Revision '%2' of '%1' not found in offline content directory.")
                              .arg(mRequest->displayName(), mRequest->commit());
            }
        }
    } else if (mOperatingMode == 2) {
        logVerboseOutput(mStepLevel,
                         QStringLiteral("Offline content directory not found for '%1' (%2), using original URI")
                             .arg(mRequest->displayName(), urlShown));
        mOperatingMode = 1;
    } else {
        failure = QStringLiteral("Offline content directory not found for '%1' (%2)")
                      .arg(mRequest->displayName(), urlShown);
    }
    if (!failure.isEmpty()) {
        mState = AssetJobFailed;
        mError = failure;
        emit complete(false);
        return;
    }
    fetch(gitJobMgr);
}

void AssetJob::fetch(const std::shared_ptr<GitJobMgr>& manager)
{
    const QString target = targetPath();
    mState = AssetJobRunning;
    if (!QFileInfo::exists(target) || isEmptyTarget(target)) {
        mPartial = true;
        // What a killed run left behind goes before the new clone.
        removeTreeNoFollow(partialPath());
        const QString source = mOperatingMode == 1 ? sourceText(mRequest->url()) : contentDir();
        auto* job = new GitCloneJob(QDir(assetParentDir()), source, QFileInfo(partialPath()).fileName(), mVerbosity,
                                    mCancelToken);
        job->setNoCheckout(true);
        job->setAllowFileProtocol(allowsLocalSources());
        connectGitJob(job, manager);
        mStep = AssetStepClone;
        logStartStep(mStepLevel + 1, QStringLiteral("Checkout asset '%1'").arg(mRequest->displayName()));
        manager->addJob(job);
        return;
    }
    if (!removeStaleLocks(manager))
        return;
    const bool fromCopy = mOperatingMode == 0 || mOperatingMode == 2;
    // Git looks for a repository in the folders above one it cannot read
    // (a broken ".git", a truncated HEAD): the project's own repository, for
    // example, would then be fetched into and force-checked-out. Only a
    // folder that opens as a repository by itself goes on.
    QueryAPIErrorList errors;
    const auto repository = manager->gitOperations()->open(QDir(target), &errors);
    if (!repository) {
        fail(joinedLines(errors, false));
        return;
    }
    if (fromCopy) {
        QueryAPIErrorList scratch;
        const QString content = contentDir();
        if (repository->hasRemote(kOfflineRemote))
            repository->setRemoteUrl(kOfflineRemote, content, &scratch);
        else
            repository->addRemote(kOfflineRemote, content, &scratch);
    }
    auto* job
        = new GitFetchJob(QDir(target),
                          {QStringLiteral("--tags"), QStringLiteral("--force"), fromCopy ? kOfflineRemote : kRemote,
                           QStringLiteral("--update-head-ok"), QStringLiteral("refs/heads/*:refs/heads/*")},
                          mVerbosity, mCancelToken);
    job->setAllowFileProtocol(allowsLocalSources());
    connectGitJob(job, manager);
    mStep = AssetStepFetch;
    logStartStep(mStepLevel + 1, QStringLiteral("Fetching asset '%1'").arg(mRequest->displayName()));
    manager->addJob(job);
}

bool AssetJob::removeStaleLocks(const std::shared_ptr<GitJobMgr>& manager)
{
    // Git removes its lock files when it ends, unless it is killed: a lock
    // would then refuse every later update of the asset and its submodules.
    // Only the leftovers of this program's own dead runs go; a lock that
    // another git may hold (the user's, a second instance's) stays, and the
    // update does not go on beside that git.
    const QString target = targetPath();
    if (manager->hasRunningJobIn(target))
        return true;
    const GitRunLocks::Recovery recovery = GitRunLocks::recover(target);
    for (const QString& lock : recovery.removed) {
        logVerboseOutput(
            mStepLevel + 1,
            QStringLiteral("Removed the lock file '%1' that an interrupted git command left behind").arg(lock));
    }
    if (recovery.refused.isEmpty())
        return true;
    QStringList lines;
    for (const QString& lock : recovery.refused.mid(0, kFilesNamed)) {
        lines << QStringLiteral("the git lock file '%1' is held or was left by another process; it may be removed "
                                "when no git works in '%2'")
                     .arg(lock, target);
    }
    if (recovery.refused.size() > kFilesNamed)
        lines << QStringLiteral("and %1 more lock files").arg(recovery.refused.size() - kFilesNamed);
    fail(lines.join(QLatin1Char('\n')));
    return false;
}

void AssetJob::connectGitJob(GitJob* job, const std::shared_ptr<GitJobMgr>& manager)
{
    // This job as the context: its owner may delete it while git still runs.
    const std::weak_ptr<GitJobMgr> weak = manager;
    connect(job, &GitJob::jobComplete, this, [this, weak, job](bool success) { gitJobComplete(weak, job, success); });
    connect(job, &GitJob::standardOutReady, this, &AssetJob::standardOutReady);
    connect(job, &GitJob::standardErrorReady, this, &AssetJob::standardErrorReady);
    connect(job, &GitJob::startingGitCommand, this, &AssetJob::startingGitCommand);
    connect(job, &GitJob::finishedGitCommand, this, &AssetJob::finishedGitCommand);
}

void AssetJob::gitJobComplete(const std::weak_ptr<GitJobMgr>& weakManager, GitJob* job, bool success)
{
    const std::shared_ptr<GitJobMgr> manager = weakManager.lock();
    if (!manager) {
        qWarning("gitJobComplete: GitJobMgr not available");
        return;
    }
    if (!success) {
        fail(job->output());
        return;
    }
    if (checkCanceled()) {
        logFinishStep(mStepLevel,
                      QStringLiteral("Direct Git job was canceled for asset '%1'").arg(mRequest->displayName()), false);
        return;
    }
    switch (mStep) {
    case AssetStepClone: {
        QueryAPIErrorList errors;
        if (const auto repository = manager->gitOperations()->open(QDir(workPath()), &errors)) {
            const QUrl url = mRequest->url();
            repository->setRemoteUrl(
                kRemote, url.scheme() == QLatin1String("file") ? url.toLocalFile() : sourceText(url), &errors);
            const QString content = contentDir();
            if (!content.isEmpty())
                repository->addRemote(kOfflineRemote, content, &errors);
        }
        if (errors.errorCount() > 0) {
            fail(joinedLines(errors, false));
            return;
        }
        checkout(manager);
        return;
    }
    case AssetStepFetch:
        checkout(manager);
        return;
    case AssetStepCheckout:
        mPendingDirs.append(QDir(workPath()));
        updateSubmodules(manager);
        return;
    case AssetStepSubmoduleUpdate:
        updateSubmodules(manager);
        return;
    default:
        return;
    }
}

void AssetJob::checkout(const std::shared_ptr<GitJobMgr>& manager)
{
    mStep = AssetStepCheckout;
    QueryAPIErrorList errors;
    bool atCommit = false;
    QStringList lost;
    QStringList overwritten;
    if (const auto repository = manager->gitOperations()->open(QDir(workPath()), &errors)) {
        const QString head = repository->revParse(repository->head().second);
        const QString wanted = repository->revParse(mRequest->commit());
        // The checkout is forced, and the user may have edited an existing
        // asset: one already at its commit is left as it is, and one whose
        // edits, or whose new files in the way, the checkout would discard is
        // not moved.
        atCommit = !mPartial && !head.isEmpty() && wanted == head;
        if (!atCommit && !mPartial) {
            lost = repository->changesLostByCheckout(mRequest->commit(), &errors);
            overwritten = repository->untrackedLostByCheckout(mRequest->commit(), &errors);
        }
        // A submodule the new commit drops or moves must not keep its old
        // registration; the update after the checkout registers them anew.
        if (!atCommit && lost.isEmpty() && overwritten.isEmpty() && (wanted != head || head.isEmpty())) {
            for (const SubmoduleInfo& submodule : repository->submodules())
                repository->deinitSubmodule(submodule.name, &errors);
        }
    }
    if (errors.errorCount() > 0) {
        fail(joinedLines(errors, true));
        return;
    }
    if (!lost.isEmpty() || !overwritten.isEmpty()) {
        // Both kinds at once, so that one look shows the user all to move aside.
        QStringList texts;
        if (!lost.isEmpty()) {
            texts << QStringLiteral("the asset '%1' in '%2' has changes to tracked files that checking out '%3' "
                                    "would discard: %4")
                         .arg(mRequest->displayName(), targetPath(), mRequest->commit(), namedList(lost, kFilesNamed));
        }
        if (!overwritten.isEmpty()) {
            texts << QStringLiteral("the asset '%1' in '%2' has untracked files that checking out '%3' would "
                                    "overwrite: %4")
                         .arg(mRequest->displayName(), targetPath(), mRequest->commit(),
                              namedList(overwritten, kFilesNamed));
        }
        fail(texts.join(QLatin1Char('\n')));
        return;
    }
    if (atCommit) {
        logVerboseOutput(mStepLevel + 1,
                         QStringLiteral("Asset '%1' is already at '%2'; its files are left as they are")
                             .arg(mRequest->displayName(), mRequest->commit()));
        mPendingDirs.append(QDir(workPath()));
        updateSubmodules(manager);
        return;
    }
    auto* job = new GitCheckoutJob(QDir(workPath()), mRequest->commit(), {QStringLiteral("--force")}, mVerbosity,
                                   mCancelToken);
    connectGitJob(job, manager);
    manager->addJob(job);
}

void AssetJob::updateSubmodules(const std::shared_ptr<GitJobMgr>& manager)
{
    while (!mPendingDirs.isEmpty()) {
        const QDir folder = mPendingDirs.takeFirst();
        // A folder was queued when its path still led inside; a later update
        // may have checked out a link on its way (a submodule's own commit
        // can hold one). Git runs in it, and the URL rewrite below writes
        // into its configuration, so it is checked again now.
        const QString asset = QDir(workPath()).absolutePath();
        if (folder.absolutePath() != asset) {
            const QString leadsOutOfAsset = leadingOutText(folder.absolutePath(), asset);
            if (!leadsOutOfAsset.isEmpty()) {
                fail(leadsOutOfAsset);
                return;
            }
        }
        if (!QFileInfo::exists(folder.filePath(QStringLiteral(".gitmodules"))))
            continue;
        QueryAPIErrorList errors;
        bool hasSubmodules = false;
        QString leadsOut;
        if (const auto repository = manager->gitOperations()->open(folder, &errors)) {
            const QVector<SubmoduleInfo> submodules = repository->submodules();
            // Git runs in every submodule folder: one that is a link, or that
            // leads out of the repository, would take it into whatever lies
            // there. None of them is entered then.
            for (const SubmoduleInfo& submodule : submodules) {
                leadsOut = leadingOutText(folder.filePath(submodule.path), folder.absolutePath());
                if (!leadsOut.isEmpty())
                    break;
            }
            for (int i = 0; leadsOut.isEmpty() && i < submodules.size(); ++i) {
                const SubmoduleInfo& submodule = submodules.at(i);
                hasSubmodules = true;
                mPendingDirs.append(QDir(folder.filePath(submodule.path)));
                if (mOperatingMode == 2) {
                    const QUrl url(submodule.url);
                    const QString mirror = url.isValid() ? localRepoPath(url) : QString();
                    if (!mirror.isEmpty())
                        repository->setSubmoduleUrl(submodule.name, mLocalContentDir + QStringLiteral("/git/") + mirror,
                                                    &errors);
                }
            }
        }
        if (!leadsOut.isEmpty()) {
            fail(leadsOut);
            return;
        }
        if (errors.errorCount() > 0) {
            fail(joinedLines(errors, true));
            return;
        }
        if (hasSubmodules) {
            auto* job = new GitSubmoduleUpdateJob(folder, mVerbosity, mCancelToken, allowsLocalSources());
            connectGitJob(job, manager);
            mStep = AssetStepSubmoduleUpdate;
            manager->addJob(job);
            return;
        }
    }
    succeed();
}

void AssetJob::succeed()
{
    if (mPartial) {
        QueryAPIErrorList errors;
        const bool moved = moveWithRetry(partialPath(), targetPath(), 3,
                                         [&errors](const QueryAPIError& error) { errors.append(error, false); });
        if (!moved) {
            fail(joinedLines(errors, false));
            return;
        }
        mPartial = false;
    }
    logFinishStep(mStepLevel,
                  QStringLiteral("Direct Git job successfully fetched the asset '%1'").arg(mRequest->displayName()),
                  true);
    mState = AssetJobSucceeded;
    emit complete(true);
}

void AssetJob::fail(const QString& text)
{
    logFinishStep(mStepLevel, QStringLiteral("Direct Git job failed to fetch asset '%1'").arg(mRequest->displayName()),
                  false);
    finishFailed(text);
}

void AssetJob::finishFailed(const QString& text)
{
    if (mPartial) {
        removeTreeNoFollow(partialPath());
        mPartial = false;
    }
    mState = AssetJobFailed;
    mError = text;
    emit complete(false);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
