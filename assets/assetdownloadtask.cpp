/*
 * Wraps a private AssetMgr around a single request: the constructor builds the manager with empty
 * project, local and shared folders, queues the request and relays the manager's signals, so
 * callers connect only to the task; start() then runs the fetch. The manager's allAssetsComplete
 * becomes complete, carrying the task pointer so one handler can serve several tasks.
 */
#include "assets/assetdownloadtask.h"

#include "assets/assetmgr.h"
#include "assets/assetrequest.h"
#include "environment/installation/contentfolders.h"
#include "manifests/manifestitem.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

AssetDownloadTask::AssetDownloadTask(Logger* logger, QueryAPIErrorList* errors, std::shared_ptr<ManifestDb> db,
                                     bool toGlobalFolder, const QString& targetPath,
                                     std::shared_ptr<GitJobMgr> gitJobMgr, std::shared_ptr<ManifestItem> item,
                                     int operatingMode, const QDir& localContentDir, const QDir& globalDir)
    : QObject(nullptr)
    , mLogger(logger)
    , mErrors(errors)
    , mGitJobMgr(std::move(gitJobMgr))
    , mItem(std::move(item))
{
    // The three empty folder strings give the manager no project folders to resolve against.
    mAssetMgr = std::make_shared<AssetMgr>(mLogger, mErrors, std::move(db), mGitJobMgr, QString(), QString(), QString(),
                                           localContentDir.path(), offlineContentDir(), globalDir.absolutePath());
    mAssetMgr->setOperatingMode(operatingMode);
    // Connected before the request is queued and fetched, so a completion raised inside start()
    // still reaches callers.
    connect(mAssetMgr.get(), &AssetMgr::allAssetsComplete, this,
            [this](bool success) { emit complete(this, success); });
    // When toGlobalFolder is set, targetPath is not used.
    mRequest = toGlobalFolder ? AssetRequest::fromManifestItem(mItem, LocationGlobal, false)
                              : AssetRequest::fromManifestItemAt(mItem, targetPath);
    // A fresh manager holds no other request, so this one is always taken.
    mAssetMgr->requestAsset(mRequest, true);
    connect(mAssetMgr.get(), &AssetMgr::startingGitCommand, this, &AssetDownloadTask::startingGitCommand);
    connect(mAssetMgr.get(), &AssetMgr::finishedGitCommand, this, &AssetDownloadTask::finishedGitCommand);
    connect(mAssetMgr.get(), &AssetMgr::standardOutReady, this, &AssetDownloadTask::standardOutReady);
    connect(mAssetMgr.get(), &AssetMgr::standardErrorReady, this, &AssetDownloadTask::standardErrorReady);
}

AssetDownloadTask::~AssetDownloadTask() = default;

void AssetDownloadTask::start()
{
    mAssetMgr->fetchAssets();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
