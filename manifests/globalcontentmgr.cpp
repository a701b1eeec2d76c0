/*
 * Tracks which global asset versions are on disk and runs downloads of more. setGlobalDirectory
 * scans the folder once and records each wanted version found there through addAvailable, and each
 * later successful global download is recorded the same way. request looks the item up in the
 * manifest database, refuses a second download of the same global version while one is running,
 * then starts an AssetDownloadTask. The task's signals are relayed, and on completion the manager
 * emits downloadComplete, removes the task from the running list, and the task deletes itself
 * later.
 */
#include "manifests/globalcontentmgr.h"

#include "assets/assetchecks.h"
#include "assets/assetdownloadtask.h"
#include "assets/assetrequest.h"
#include "manifests/assetversions.h"
#include "manifests/manifestdb.h"

#include <QEventLoop>
#include <QHash>

#include <functional>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

QString assetKey(const QString& name, const QString& commit)
{
    // The newline keeps keys apart that plain concatenation would merge: name "ab" with commit "c"
    // gives "ab\nc", while name "a" with commit "bc" gives "a\nbc".
    return name + QLatin1Char('\n') + commit;
}

// Walks the folders below `folder` whose paths relative to the root lead to
// a wanted one: names only, no link followed, each folder listed once.
void walkWanted(const QString& folder, const QString& relative, const QSet<QString>& leadsOn,
                const std::function<void(const QString&)>& visit)
{
    // NoSymLinks keeps linked folders out of both the visits and the descent; visits come in the
    // file system's order.
    const QStringList names
        = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& name : names) {
        const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        visit(path);
        // The walk only descends into prefixes of wanted paths. For the wanted path "p/repo/abc",
        // leadsOn holds "p" and "p/repo": every child of the root is visited, but only "p" and
        // then "p/repo" are entered, and "abc" is visited but not entered.
        if (leadsOn.contains(path))
            walkWanted(folder + QLatin1Char('/') + name, path, leadsOn, visit);
    }
}

} // namespace

GlobalContentMgr::GlobalContentMgr(Logger* logger, std::shared_ptr<ManifestDb> manifestDb,
                                   std::shared_ptr<GitJobMgr> gitJobMgr, const QDir& lcsDir)
    : QObject(nullptr)
    , mLogger(logger)
    , mLcsDir(lcsDir)
    , mGitJobMgr(std::move(gitJobMgr))
    , mManifestDb(std::move(manifestDb))
{
    // Registers the pointer type under the fully qualified name used in the slot's signature, so
    // it can pass through queued connections; the static makes the registration happen once.
    static const int taskType = qRegisterMetaType<AssetDownloadTask*>("tessaro::nbk::nbkqueryapi::AssetDownloadTask*");
    Q_UNUSED(taskType)
}

GlobalContentMgr::~GlobalContentMgr()
{
    // The list is copied and cleared, and each task is disconnected from this manager before it is
    // deleted, so no completion slot runs on the manager while it is being destroyed.
    const std::list<AssetDownloadTask*> running = mRunningTasks;
    mRunningTasks.clear();
    for (AssetDownloadTask* task : running) {
        task->disconnect(this);
        delete task;
    }
}

bool GlobalContentMgr::setGlobalDirectory(const QDir& folder)
{
    mGlobalDir = folder;
    // The folder is stored even when it cannot be created.
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath()))
        return false;
    if (!mManifestDb)
        return true;
    // Where each compatible manifest version would live, relative to the
    // folder; the first group of a repository and its newest item of a
    // commit take a place. Then one walk over the folders that lead to such
    // places: linear in the folders and the items.
    QHash<QString, std::shared_ptr<AssetRequest>> wanted;
    QSet<QString> leadsOn;
    for (const std::shared_ptr<ManifestGroup>& group : mManifestDb->groups()) {
        for (const ManifestItemPtr& item : group->items()) {
            const std::shared_ptr<AssetRequest> request = AssetRequest::fromManifestItem(item, LocationGlobal, false);
            // A place outside the folder is never there: the walk does not leave it.
            if (!staysBelowItsRoot(request->path()))
                continue;
            const QString path = QDir::cleanPath(request->path());
            // The first item to claim a cleaned path keeps it; later items resolving to the same
            // path are skipped.
            if (path.isEmpty() || wanted.contains(path))
                continue;
            wanted.insert(path, request);
            // Records every prefix that ends before a slash. For "p/repo/abc", slash 1 adds "p",
            // slash 6 adds "p/repo", and then indexOf returns -1. A path that starts with a slash
            // adds no prefix.
            for (int slash = path.indexOf(QLatin1Char('/')); slash > 0;
                 slash = path.indexOf(QLatin1Char('/'), slash + 1))
                leadsOn.insert(path.left(slash));
        }
    }
    // The walk yields relative paths in the same form as the cleaned keys; each wanted folder
    // found is registered once in each call.
    walkWanted(mGlobalDir.absolutePath(), QString(), leadsOn, [&](const QString& path) {
        const auto found = wanted.constFind(path);
        if (found != wanted.constEnd())
            addAvailable(found.value());
    });
    return true;
}

void GlobalContentMgr::addAvailable(const std::shared_ptr<AssetRequest>& request)
{
    mAvailableAssets.push_back(request);
    mAvailableKeys.insert(assetKey(request->name(), request->commit()));
}

bool GlobalContentMgr::hasAsset(const QString& name, const QString& commit) const
{
    return mAvailableKeys.contains(assetKey(name, commit));
}

QString GlobalContentMgr::folderOf(const AssetRequest& request) const
{
    return request.resolvedPath(QDir(), QDir(), QDir(), mGlobalDir);
}

QDir GlobalContentMgr::assetDirectory(const QString& name, const QString& version) const
{
    for (const std::shared_ptr<AssetRequest>& request : mAvailableAssets) {
        if (request->name() == name && request->commit() == version)
            return QDir(folderOf(*request));
    }
    // Not on disk: the folder where the database item with that repository name and commit would
    // resolve, if its path stays below the root.
    if (mManifestDb) {
        if (const std::shared_ptr<ManifestGroup> group = mManifestDb->groupByRepoName(name)) {
            if (const ManifestItemPtr item = group->itemByCommit(version)) {
                const auto request = AssetRequest::fromManifestItem(item, LocationGlobal, false);
                if (staysBelowItsRoot(request->path()))
                    return QDir(folderOf(*request));
            }
        }
    }
    return assetVersionDirectory(mGlobalDir, name, version);
}

void GlobalContentMgr::requestAsset(QueryAPIErrorList* errors, const QString& id, const QString& commit,
                                    const QString& targetPath, bool wait)
{
    request(errors, id, commit, targetPath, wait);
}

void GlobalContentMgr::requestAssetToDefault(QueryAPIErrorList* errors, const QString& id, const QString& commit,
                                             bool wait)
{
    request(errors, id, commit, QString(), wait);
}

void GlobalContentMgr::refuse(QueryAPIErrorList* errors, const QString& text, const QString& id, const QString& commit,
                              const QString& targetPath)
{
    // A refusal still ends in downloadComplete with success false, so every request reports
    // exactly once.
    errors->append(QueryAPIError(QueryAPIError::SeverityError, text), false);
    emit downloadComplete(*errors, id, commit, targetPath, false);
}

void GlobalContentMgr::request(QueryAPIErrorList* errors, const QString& id, const QString& commit,
                               const QString& targetPath, bool wait)
{
    // A caller without an error list gets the manager's own list, so the task and downloadComplete
    // always have a list to write to.
    if (!errors)
        errors = &mUnclaimedErrors;
    const std::shared_ptr<ManifestGroup> group = mManifestDb ? mManifestDb->group(id) : nullptr;
    if (!group) {
        refuse(errors, QStringLiteral("Cannot find the asset '%1' in the manifest database").arg(id), id, commit,
               targetPath);
        return;
    }
    const ManifestItemPtr item = group->itemByCommit(commit);
    if (!item) {
        refuse(errors, QStringLiteral("Cannot find the commit '%1' in the asset '%2'").arg(commit, id), id, commit,
               targetPath);
        return;
    }
    // Only downloads into the global folder are checked for duplicates; a request with an explicit
    // target path is never refused as already requested.
    if (targetPath.isEmpty()) {
        for (const AssetDownloadTask* task : mRunningTasks) {
            if (task->item()->id() == id && task->item()->commit() == commit
                && task->request()->locationKind() == LocationGlobal) {
                refuse(errors, QStringLiteral("Global asset '%1' commit '%2' already requested").arg(id, commit), id,
                       commit, targetPath);
                return;
            }
        }
    }
    auto* task = new AssetDownloadTask(mLogger, errors, mManifestDb, targetPath.isEmpty(), targetPath, mGitJobMgr, item,
                                       mOperatingMode, mLcsDir, mGlobalDir);
    QEventLoop loop;
    connect(task, &AssetDownloadTask::startingGitCommand, this, &GlobalContentMgr::relayStartingGitCommand);
    connect(task, &AssetDownloadTask::finishedGitCommand, this, &GlobalContentMgr::relayFinishedGitCommand);
    connect(task, &AssetDownloadTask::standardErrorReady, this, &GlobalContentMgr::relayStandardErrorReady);
    connect(task, &AssetDownloadTask::standardOutReady, this, &GlobalContentMgr::relayStandardOutReady);
    connect(task, &AssetDownloadTask::complete, this, &GlobalContentMgr::assetDownloadCompleteFromTask);
    // Queued: a task that ends inside start() still ends the wait below.
    connect(task, &AssetDownloadTask::complete, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // On complete, the reporting slot runs first, then the queued quit ends the wait, and the task
    // is deleted once control returns to the event loop.
    connect(task, &AssetDownloadTask::complete, task, &QObject::deleteLater);
    // The task is listed before start(), so the duplicate check sees it and a completion inside
    // start() can remove it.
    mRunningTasks.push_back(task);
    task->start();
    // A nested loop: other events, including the completions of other requests, are handled before
    // this call returns.
    if (wait)
        loop.exec();
}

void GlobalContentMgr::assetDownloadCompleteFromTask(AssetDownloadTask* task, bool success)
{
    const std::shared_ptr<AssetRequest> request = task->request();
    // Only successful global downloads join the available list; a download to a target path is
    // reported but not recorded.
    if (success && request->locationKind() == LocationGlobal)
        addAvailable(request);
    emit downloadComplete(*task->errors(), task->item()->name(), task->item()->commit(), folderOf(*request), success);
    // std::list::remove erases every entry equal to the pointer, or none if the entry is already
    // gone.
    mRunningTasks.remove(task);
}

void GlobalContentMgr::relayStandardOutReady(QString text)
{
    emit standardOutReady(text);
}

void GlobalContentMgr::relayStandardErrorReady(QString text)
{
    emit standardErrorReady(text);
}

void GlobalContentMgr::relayStartingGitCommand(QString text)
{
    emit startingGitCommand(text);
}

void GlobalContentMgr::relayFinishedGitCommand(QString text, bool success)
{
    emit finishedGitCommand(text, success);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
