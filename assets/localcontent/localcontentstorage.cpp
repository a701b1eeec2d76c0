/*
 * Runs the per-user local content store: bare git mirrors under "git", manifests describing them,
 * a watch-list file and a lock file under one root folder. load fills a fresh ManifestDbMaker
 * through a ManifestLoader, and only a successful load becomes the database that the group and
 * version methods then edit. downloadRepos queues one fetch or clone per repository through the
 * shared GitJobMgr and tracks them in mPending and mRunning. It scans each finished mirror's
 * submodules to queue more repositories and emits updateComplete once none run. Deletions go to a
 * LocalContentWorker on its own thread and end in workerDone.
 */
#include "assets/localcontent/localcontentstorage.h"

#include "assets/git/gitclonejob.h"
#include "assets/git/gitfetchjob.h"
#include "assets/git/gitjobmgr.h"
#include "assets/git/gitoperations.h"
#include "assets/localcontent/localcontentworker.h"
#include "assets/localcontent/watchlist.h"
#include "assets/localrepopath.h"
#include "environment/errors_and_log/logger.h"
#include "environment/installation/atomicfile.h"
#include "environment/installation/foldertrees.h"
#include "environment/platform/regularfile.h"
#include "environment/versions/versionref.h"
#include "manifests/manifestdblocmgr.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestloader.h"
#include "manifests/manifestwriter.h"
#include "manifests/urltexts.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtDebug>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

const QString kManifestsFolder = QStringLiteral("manifests-v2.X");

// The function-local static runs its initializer only once, even with concurrent callers. The
// types must be registered because the worker connections are queued across threads and copy their
// arguments.
void registerMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<ILocalContentStorage::url_list_t>("url_list_t");
        qRegisterMetaType<NbkCancelToken::ptr_t>("NbkCancelToken::ptr_t");
        qRegisterMetaType<QueryAPIErrorList>("QueryAPIErrorList");
        return true;
    }();
    Q_UNUSED(registered)
}

// Equal version references give equal keys: texts of text-only references,
// numbers (an absent part counting as 0) of releases and latest references.
QString versionKey(const QString& commit)
{
    const VersionRef ref = VersionRef::fromText(commit);
    if (ref.isTextOnly())
        return QLatin1Char('t') + ref.text;
    const Version& v = ref.version;
    return QStringLiteral("%1%2.%3.%4.%5")
        .arg(ref.isLatest() ? QLatin1Char('l') : QLatin1Char('r'))
        .arg(qMax<qint64>(0, v.major))
        .arg(qMax<qint64>(0, v.minor))
        .arg(qMax<qint64>(0, v.patch))
        .arg(qMax<qint64>(0, v.build));
}

enum class ReadResult { Read, Unreadable, TooLarge };

// The whole of a regular file of at most kMaxWatchListBytes; the reason when not.
ReadResult readBounded(const QString& path, QByteArray& bytes, QString& reason)
{
    QFile file(path);
    if (!openRegularFileForReading(file)) {
        reason = file.errorString();
        return ReadResult::Unreadable;
    }
    // Reading one byte past the limit tells an oversized file apart from one exactly at the limit,
    // without reading a huge file whole.
    bytes = file.read(kMaxWatchListBytes + 1);
    if (bytes.size() > kMaxWatchListBytes) {
        bytes.clear();
        reason = QStringLiteral("file is larger than %1 bytes").arg(kMaxWatchListBytes);
        return ReadResult::TooLarge;
    }
    return ReadResult::Read;
}

} // namespace

LocalContentStorage::LocalContentStorage(Logger* logger, QueryAPIErrorList* errors, const Version& toolsVersion,
                                         const QDir& rootDir, DownloadManager* downloadMgr,
                                         std::shared_ptr<GitJobMgr> gitJobMgr)
    : mLogger(logger)
    , mErrors(errors)
    , mToolsVersion(toolsVersion)
    , mRootDir(rootDir)
    , mDownloadMgr(downloadMgr)
    , mGitJobMgr(std::move(gitJobMgr))
    , mLockFile(rootDir.absoluteFilePath(QStringLiteral("lcslock")))
{
    // mkpath also creates missing parents. The worker and the lock file both live under this root.
    if (!mRootDir.exists())
        QDir().mkpath(mRootDir.absolutePath());
    registerMetaTypes();

    // The worker has no parent so that it can be moved to the thread. It is deleted through
    // deleteLater once the thread finishes.
    mWorker = new LocalContentWorker(mRootDir);
    mWorker->moveToThread(&mWorkerThread);
    connect(&mWorkerThread, &QThread::finished, mWorker, &QObject::deleteLater);
    // Because the worker lives on another thread, these connections are queued. Its slots run in
    // the worker thread, and its results return through workerDone in this object's thread.
    connect(this, &LocalContentStorage::startDeleteRepos, mWorker, &LocalContentWorker::deleteRepos);
    connect(this, &LocalContentStorage::startDeleteAllRepos, mWorker, &LocalContentWorker::deleteAllRepos);
    connect(mWorker, &LocalContentWorker::complete, this, &LocalContentStorage::workerDone);

    connect(mGitJobMgr.get(), &GitJobMgr::startStep, this, &ILocalContentStorage::startStep);
    connect(mGitJobMgr.get(), &GitJobMgr::finishStep, this, &ILocalContentStorage::finishStep);
    connect(mGitJobMgr.get(), &GitJobMgr::verboseOutput, this, &ILocalContentStorage::verboseOutput);

    // The worker thread runs its own event loop, which delivers the queued delete requests.
    mWorkerThread.start(QThread::InheritPriority);
}

LocalContentStorage::~LocalContentStorage()
{
    // Ending the thread first lets the worker's deleteLater run before this object goes. The
    // loader is disconnected before deletion so that none of its signals reach a store that is
    // being torn down.
    mWorkerThread.quit();
    mWorkerThread.wait();
    if (mLoader) {
        mLoader->disconnect(this);
        delete mLoader;
        mLoader = nullptr;
    }
}

QString LocalContentStorage::gitDir() const
{
    return mRootDir.absoluteFilePath(QStringLiteral("git"));
}

QString LocalContentStorage::watchListPath() const
{
    return mRootDir.absoluteFilePath(QStringLiteral("watchlist.json"));
}

void LocalContentStorage::addError(int severity, const QString& text)
{
    if (mErrors)
        mErrors->append(QueryAPIError(severity, text), false);
}

bool LocalContentStorage::isReady()
{
    // A running load (mLoader set) or a missing database refuses the operation. The warning goes
    // to the log only, not to the error list.
    if (mLoader) {
        logMessage(mLogger, QueryAPIError::SeverityWarning, 0,
                   QStringLiteral("LocalContentStorage: operation cannot be executed during load process"));
        return false;
    }
    if (!mDb) {
        logMessage(mLogger, QueryAPIError::SeverityWarning, 0,
                   QStringLiteral("LocalContentStorage: manifest not loaded"));
        return false;
    }
    return true;
}

// ---- Loading and the store's database

void LocalContentStorage::load(NbkCancelToken::ptr_t cancelToken)
{
    if (mLoader) {
        logMessage(mLogger, QueryAPIError::SeverityWarning, 0,
                   QStringLiteral("LocalContentStorage: operation cannot be executed during load process"));
        return;
    }
    // The old database is dropped at the start, so isLoaded is false for the whole load and stays
    // false if the load fails.
    mDb.reset();
    mLoadingDb = std::make_shared<ManifestDbMaker>(mToolsVersion);
    const ManifestDbLocMgr locations(2, mRootDir);
    const QString superManifest = locations.localContentSuperManifestUrl().toLocalFile();
    if (QFileInfo::exists(superManifest)) {
        mLoader = new ManifestLoader(mLogger, mDownloadMgr, mErrors, nullptr, mLoadingDb, 2, mRootDir, nullptr);
        connect(mLoader, &ManifestLoader::manifestLoadComplete, this, &LocalContentStorage::manifestLoadComplete);
        connect(mLoader, &ManifestLoader::startStep, this, &ILocalContentStorage::startStep);
        connect(mLoader, &ManifestLoader::finishStep, this, &ILocalContentStorage::finishStep);
        connect(mLoader, &ManifestLoader::verboseOutput, this, &ILocalContentStorage::verboseOutput);
        // If the loader refuses to start, completion is reported right away, so each load call
        // ends in exactly one loadComplete.
        if (!mLoader->loadLocalContent(std::move(cancelToken)))
            manifestLoadComplete(false);
        return;
    }
    // A store with no super manifest is a valid empty store: the load succeeds with the fresh,
    // empty database.
    const QString text = QStringLiteral("Local content manifest not present: %1").arg(superManifest);
    logMessage(mLogger, QueryAPIError::SeverityInfo, 0, text);
    emit verboseOutput(0, text);
    manifestLoadComplete(true);
}

void LocalContentStorage::manifestLoadComplete(bool success)
{
    if (success) {
        // Only success promotes the loaded database. On failure mDb stays null from load().
        mDb = mLoadingDb;
        mLoadingDb.reset();
    }
    // The load is over before anyone hears of it: a listener that goes on
    // with the next operation must not be told that a load is running.
    if (mLoader) {
        mLoader->disconnect(this);
        // deleteLater rather than delete, because this slot normally runs inside the loader's own
        // signal and the sender must outlive that emission.
        mLoader->deleteLater();
        mLoader = nullptr;
    }
    emit loadComplete(success);
}

bool LocalContentStorage::isLoaded()
{
    return mDb != nullptr;
}

std::shared_ptr<ManifestDb> LocalContentStorage::manifestDb()
{
    // isReady is called only for its warning. The database is returned anyway, and is null when
    // not loaded.
    isReady();
    return mDb;
}

bool LocalContentStorage::writeManifests()
{
    if (!isReady())
        return false;
    const QString folder = mRootDir.absoluteFilePath(kManifestsFolder);
    QDir().mkpath(folder);
    QueryAPIErrorList written;
    // Errors are gathered in a local list first, so success depends only on this write's errors
    // and not on older entries in mErrors.
    ManifestWriter().write(mDb, mCapabilities, QDir(folder), &written);
    if (mErrors)
        mErrors->appendList(written, false);
    return written.errorCount() == 0;
}

std::map<QString, QStringList> LocalContentStorage::newVersions(std::shared_ptr<ManifestDb> db)
{
    std::map<QString, QStringList> result;
    if (!isReady() || !db)
        return result;
    // For each incoming group, the keys of stored versions go into a set, and incoming items are
    // compared by key, so equal references spelled differently count once. With 1.0 stored and
    // 1.0, 1.2, 1.1, 1.2 incoming, the result is 1.1 then 1.2.
    for (const std::shared_ptr<const ManifestGroup>& group : db->allGroups()) {
        QSet<QString> stored;
        if (const std::shared_ptr<ManifestGroup> local = mDb->findGroup(group->id())) {
            for (const ManifestItemPtr& item : local->itemStorage())
                stored.insert(versionKey(item->commit()));
        }
        // Hashing keeps this linear in the items; only what is missing is sorted.
        QSet<QString> seen;
        QVector<VersionRef> missing;
        for (const ManifestItemPtr& item : group->itemStorage()) {
            const QString key = versionKey(item->commit());
            if (stored.contains(key) || seen.contains(key))
                continue;
            seen.insert(key);
            missing.append(VersionRef::fromText(item->commit()));
        }
        if (missing.isEmpty())
            continue;
        std::stable_sort(missing.begin(), missing.end(),
                         [](const VersionRef& a, const VersionRef& b) { return a.compare(b) < 0; });
        QStringList commits;
        for (const VersionRef& ref : qAsConst(missing))
            commits.append(ref.text);
        result.emplace(group->id(), commits);
    }
    return result;
}

bool LocalContentStorage::addGroup(std::shared_ptr<ManifestGroup> group, std::shared_ptr<ManifestDb> source)
{
    // On a merge error the dependency entries are left untouched and the merge errors are passed
    // on.
    if (!isReady() || !group)
        return false;
    // A copy: merges into the store's database must not change the source's group.
    const QueryAPIErrorList merged = mDb->addGroup(group->clone());
    if (merged.errorCount() > 0) {
        if (mErrors)
            mErrors->appendList(merged, false);
        return false;
    }
    for (const ManifestItemPtr& item : group->itemStorage()) {
        const ItemKey key(group->id(), item->commit());
        // Each item's old dependency entries are dropped first, so the source's entries replace
        // them instead of adding to them. With no source, the item ends up with none.
        mDb->removeDependencies(key);
        if (source) {
            for (const ItemKey& dependee : source->dependees(key))
                mDb->addDependency(key, dependee);
        }
    }
    return true;
}

QVector<CapabilityDef>& LocalContentStorage::addCapabilities(QVector<CapabilityDef> definitions)
{
    mCapabilities += definitions;
    return mCapabilities;
}

bool LocalContentStorage::removeGroup(QString id)
{
    if (!isReady())
        return false;
    const std::shared_ptr<ManifestGroup> group = mDb->findGroup(id);
    if (!group)
        return false;
    // This removes every group sharing the repository name, but dependency entries are cleared
    // only for the items of the group found by `id`.
    mDb->removeGroupsByRepoName(group->repoName());
    for (const ManifestItemPtr& item : group->itemStorage())
        mDb->removeDependencies(ItemKey(id, item->commit()));
    return true;
}

// ---- Downloading

void LocalContentStorage::refuse(const QString& operation, const QString& reason)
{
    addError(QueryAPIError::SeverityError,
             QStringLiteral("Internal error: cannot start %1 because %2").arg(operation, reason));
}

void LocalContentStorage::downloadRepos(url_list_t urls, std::shared_ptr<ManifestDb> db,
                                        NbkCancelToken::ptr_t cancelToken)
{
    const QString operation = QStringLiteral("downloadRepos");
    // Each refusal still emits updateComplete with every URL failed, so a caller waiting for the
    // signal always gets an answer.
    if (!isReady()) {
        refuse(operation, QStringLiteral("LCS data is not loaded"));
        emit updateComplete(false, {}, urls);
        return;
    }
    if (!mRunning.isEmpty()) {
        refuse(operation, QStringLiteral("an operation is already in progress"));
        emit updateComplete(false, {}, urls);
        return;
    }
    // The tables start fresh for each run. mRunToken keeps the token for submodule scans started
    // later from job completions.
    mSucceeded.clear();
    mFailed.clear();
    mRunning.clear();
    mPending.clear();
    mRunToken = cancelToken;
    for (const QUrl& url : qAsConst(urls)) {
        QSet<QString> commits;
        // A URL unknown to `db`, or a null `db`, only draws a warning and is not counted as
        // failed. A group with no items is skipped too.
        if (const std::shared_ptr<ManifestGroup> group = db ? db->findGroupByUri(url) : nullptr) {
            for (const ManifestItemPtr& item : group->itemStorage())
                commits.insert(item->commit());
        } else {
            addError(QueryAPIError::SeverityWarning,
                     QStringLiteral("Cannot add %1 to local content because it was not found in the manifest")
                         .arg(displayUrl(url)));
        }
        if (!commits.isEmpty())
            queueRepository(url, commits, cancelToken);
    }
    // If nothing was queued, updateComplete fires at once, and success then depends only on URLs
    // that queueRepository rejected.
    finishRunIfDone();
}

void LocalContentStorage::finishRunIfDone()
{
    // Fires when the last running job of the run ends. Success means no URL failed.
    if (mRunning.isEmpty())
        emit updateComplete(mFailed.isEmpty(), mSucceeded, mFailed);
}

void LocalContentStorage::queueRepository(const QUrl& url, const QSet<QString>& commits,
                                          const NbkCancelToken::ptr_t& token)
{
    // Repositories are keyed by their local path, so URLs that map to one path share one job. A
    // URL giving an empty key is skipped without a message.
    const QString key = localRepoPath(url);
    if (key.isEmpty())
        return;
    auto pending = mPending.find(key);
    if (pending != mPending.end()) {
        // A repository already queued only gains commits. If its job has already finished, the new
        // commits are scanned for submodules now, because no later completion would scan them.
        pending->wantedCommits += commits;
        if (pending->done)
            scanSubmodules(key, token);
        return;
    }
    const QString git = gitDir();
    const QString mirror = git + QLatin1Char('/') + key;
    // A mirror or digest folder that is a link would take git elsewhere.
    if (!resolvesInside(mirror, git)) {
        mFailed.append(url);
        addError(
            QueryAPIError::SeverityError,
            QStringLiteral("Failed to update local content repository for %1: %2")
                .arg(displayUrl(url), QStringLiteral("the mirror '%1' does not lie inside '%2'").arg(mirror, git)));
        return;
    }
    PendingRepo repo;
    repo.url = url;
    repo.wantedCommits = commits;
    mPending.insert(key, repo);
    mRunning.insert(key);
    // An existing mirror is fetched with forced tags and all heads. Otherwise a bare clone goes
    // into key + ".tmp" and is renamed when it succeeds, so a half-made clone never sits under the
    // final name.
    if (QFileInfo(mirror).isDir()) {
        auto* job = new GitFetchJob(QDir(mirror),
                                    {QStringLiteral("--tags"), QStringLiteral("--force"), QStringLiteral("origin"),
                                     QStringLiteral("refs/heads/*:refs/heads/*")},
                                    0, token);
        addGitJob(job, key, false);
        return;
    }
    // A killed run may have left its half-made clone; git refuses to clone
    // into it, so every later run of this repository would fail.
    removeTreeNoFollow(mirror + QStringLiteral(".tmp"));
    auto* job = new GitCloneJob(QDir(git), url.toString(QUrl::FullyEncoded), key + QStringLiteral(".tmp"), 0, token);
    job->setBare(true);
    addGitJob(job, key, true);
}

void LocalContentStorage::addGitJob(GitJob* job, const QString& key, bool clone)
{
    // Queued, and through the git queue as context: the store may be gone
    // when git ends, and then the clone it no longer wants must not stay.
    const QPointer<LocalContentStorage> self(this);
    const QPointer<GitJob> source(job);
    // Computed now because the store may no longer exist when the job ends.
    const QString temporary = gitDir() + QLatin1Char('/') + key + QStringLiteral(".tmp");
    // With the GitJobMgr as context, the lambda still runs after the store is destroyed, and the
    // QPointer shows whether the store is gone. The queued connection defers it to a later turn of
    // the event loop.
    connect(
        job, &GitJob::jobComplete, mGitJobMgr.get(),
        [self, source, key, clone, temporary](bool success) {
            if (!self) {
                if (clone)
                    removeTreeNoFollow(temporary);
                return;
            }
            // The job may already be deleted when the queued call runs; its output is then empty.
            const QString output = source ? source->output() : QString();
            if (clone)
                self->cloneDone(output, key, success);
            else
                self->repositoryDone(output, key, success);
        },
        Qt::QueuedConnection);
    mGitJobMgr->addJob(job);
}

void LocalContentStorage::cloneDone(const QString& output, const QString& key, bool success)
{
    if (!mPending.contains(key)) {
        qWarning("LocalContentStorage: internal error: asset not queued: %s", qPrintable(key));
        return;
    }
    const QString target = gitDir() + QLatin1Char('/') + key;
    const QString temporary = target + QStringLiteral(".tmp");
    if (success) {
        // moveWithRetry is given 10. Each error it reports is appended with the true flag, logged
        // and sent as verbose output.
        const bool moved = moveWithRetry(temporary, target, 10, [this](const QueryAPIError& error) {
            if (mErrors)
                mErrors->append(error, true);
            const QString text = error.messageLines().join(QLatin1Char('\n'));
            logMessage(mLogger, error.type(), 0, text);
            emit verboseOutput(0, text);
        });
        // A failed rename removes the clone and turns the result into a failure.
        if (!moved) {
            removeTreeNoFollow(temporary);
            success = false;
        }
    } else {
        removeTreeNoFollow(temporary);
    }
    repositoryDone(output, key, success);
}

void LocalContentStorage::repositoryDone(const QString& output, const QString& key, bool success)
{
    // The key leaves mRunning before the check below. scanSubmodules may add new running keys
    // first, which keeps the run open.
    mRunning.remove(key);
    auto pending = mPending.find(key);
    if (pending == mPending.end()) {
        qWarning("LocalContentStorage: internal error: asset not queued: %s", qPrintable(key));
    } else if (success) {
        mSucceeded.append(pending->url);
        pending->done = true;
        // The run's token is used because the job completion does not carry its token back.
        scanSubmodules(key, mRunToken);
    } else {
        const QUrl url = pending->url;
        mFailed.append(url);
        addError(QueryAPIError::SeverityError,
                 QStringLiteral("Failed to update local content repository for %1: %2")
                     .arg(displayUrl(url), withoutPassword(output, url)));
    }
    finishRunIfDone();
}

void LocalContentStorage::scanSubmodules(const QString& key, const NbkCancelToken::ptr_t& token)
{
    auto pending = mPending.find(key);
    if (pending == mPending.end())
        return;
    const QString mirror = gitDir() + QLatin1Char('/') + key;
    // If the mirror cannot be opened, scannedCommits stays as before, so a later queue of the same
    // key retries those commits.
    const std::unique_ptr<GitRepository> repository = mGitJobMgr->gitOperations()->open(QDir(mirror), mErrors);
    if (!repository)
        return;
    // Only commits not yet scanned are read. Sorting gives a fixed order to the repositories
    // queued from them.
    QStringList fresh = (pending->wantedCommits - pending->scannedCommits).values();
    pending->scannedCommits = pending->wantedCommits;
    std::sort(fresh.begin(), fresh.end());
    const QString mirrorPath = QDir(mirror).absolutePath();
    for (const QString& commit : qAsConst(fresh)) {
        for (const SubmoduleInfo& submodule : repository->readGitmodules(commit, mErrors)) {
            const QUrl url(submodule.url, QUrl::TolerantMode);
            logMessage(mLogger, QueryAPIError::SeverityDebug, 1,
                       QStringLiteral("%1 (%2) contains submodule %3 (%4)")
                           .arg(mirrorPath, commit, displayUrl(url), submodule.id));
            QSet<QString> commits;
            // A submodule with no recorded commit is still queued with an empty commit set, so its
            // repository is mirrored all the same.
            if (!submodule.id.isEmpty())
                commits.insert(submodule.id);
            // The scan may add to the pending table: nothing of it is held here.
            queueRepository(url, commits, token);
        }
    }
}

// ---- Removing

void LocalContentStorage::deleteRefused(const QString& operation, const QString& reason, const url_list_t& urls)
{
    refuse(operation, reason);
    emit updateComplete(false, {}, urls);
}

void LocalContentStorage::deleteRepos(url_list_t urls, NbkCancelToken::ptr_t cancelToken)
{
    const QString operation = QStringLiteral("deleteRepos");
    if (!isReady())
        return deleteRefused(operation, QStringLiteral("LCS data is not loaded"), urls);
    // Only a delete already in progress blocks this; a running download does not.
    if (mDeleteBusy)
        return deleteRefused(operation, QStringLiteral("an operation is already in progress"), urls);
    mDeleteBusy = true;
    // The request is queued to the worker thread, and the answer comes back through workerDone.
    emit startDeleteRepos(urls, cancelToken);
}

void LocalContentStorage::deleteAllRepos(NbkCancelToken::ptr_t cancelToken)
{
    const QString operation = QStringLiteral("deleteAllRepos");
    if (!isReady())
        return deleteRefused(operation, QStringLiteral("LCS data is not loaded"), {});
    if (mDeleteBusy)
        return deleteRefused(operation, QStringLiteral("an operation is already in progress"), {});
    mDeleteBusy = true;
    emit startDeleteAllRepos(cancelToken);
}

void LocalContentStorage::workerDone(QueryAPIErrorList errList, QVector<QUrl> successfulUrls, QVector<QUrl> failedUrls)
{
    // The busy flag is cleared before emitting, so a listener can start the next delete at once.
    mDeleteBusy = false;
    if (mErrors)
        mErrors->appendList(errList, false);
    emit updateComplete(errList.errorCount() == 0, successfulUrls, failedUrls);
}

// ---- Watch list and lock

QStringList LocalContentStorage::watchList()
{
    const QString path = watchListPath();
    const QFileInfo info(path);
    // A missing file clears the cache. A dangling link counts as present and goes on to the read.
    if (!info.exists() && !info.isSymLink()) {
        mWatchList.clear();
        mWatchListTime = QDateTime();
        return QStringList();
    }
    // The cached list is reused while the file is not newer than the time it was last read.
    if (mWatchListTime.isValid() && mWatchListTime >= info.lastModified())
        return mWatchList;
    QByteArray bytes;
    QString reason;
    const ReadResult read = readBounded(path, bytes, reason);
    if (read == ReadResult::Unreadable) {
        addError(QueryAPIError::SeverityError, QStringLiteral("%1: %2").arg(path, reason));
        // An unreadable file leaves both the cache and its time as they were, so the next call
        // tries again.
        return mWatchList;
    }
    mWatchList.clear();
    // The time is recorded even for an oversized file, so it yields an empty list and is not
    // reread until it changes.
    mWatchListTime = info.lastModified();
    if (read == ReadResult::TooLarge)
        addError(QueryAPIError::SeverityError, QStringLiteral("%1: %2").arg(path, reason));
    else
        mWatchList = parseWatchList(bytes, path, mErrors);
    return mWatchList;
}

bool LocalContentStorage::setWatchList(QStringList urls)
{
    if (!mRootDir.exists())
        QDir().mkpath(mRootDir.absolutePath());
    const QString path = watchListPath();
    QByteArray old;
    QString reason;
    // An old file that cannot be read counts as empty: the write replaces it.
    const ReadResult read = QFileInfo::exists(path) ? readBounded(path, old, reason) : ReadResult::Unreadable;
    if (read == ReadResult::TooLarge)
        addError(QueryAPIError::SeverityWarning, QStringLiteral("%1: %2").arg(path, reason));
    const QByteArray bytes = watchListFileBytes(old, read == ReadResult::Read, urls, path, mErrors);
    if (!writeFileAtomically(path, bytes, &reason)) {
        addError(QueryAPIError::SeverityError,
                 reason.contains(QLatin1String("watchlist.json")) ? reason
                                                                  : QStringLiteral("%1: %2").arg(path, reason));
        return false;
    }
    // The cache takes the written list, and the file time is read after the write, so the next
    // watchList call does not reread the file.
    mWatchList = urls;
    mWatchListTime = QFileInfo(path).lastModified();
    return true;
}

bool LocalContentStorage::lock()
{
    // Waits up to 3000 ms. On failure, the message adds the holder's PID when the lock file's
    // information can be read.
    if (mLockFile.tryLock(3000))
        return true;
    QString message = QStringLiteral("Unable to obtain the Local Content Storage lock.")
        + QStringLiteral(" The lock file is '%1'.").arg(mRootDir.absoluteFilePath(QStringLiteral("lcslock")));
    qint64 pid = 0;
    QString host;
    QString application;
    if (mLockFile.getLockInfo(&pid, &host, &application))
        message += QStringLiteral(" The PID is %1.").arg(pid);
    addError(QueryAPIError::SeverityError, message);
    return false;
}

void LocalContentStorage::unlock()
{
    mLockFile.unlock();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
