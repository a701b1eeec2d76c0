/*
 * Clones a template manifest item into a new application folder through a shared asset manager,
 * then deletes the clone's .git folder so the application keeps no repository. `acquire` stores
 * the target, queues one request and starts the fetch. The outcome arrives later through the
 * manager's signals, which the constructor forwards.
 */
#include "assets/sources/appsourcegit.h"

#include "assets/assetjob.h"
#include "assets/assetmgr.h"
#include "assets/assetrequest.h"
#include "assets/git/gitjobmgr.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/foldertrees.h"
#include "manifests/manifestitem.h"
#include "manifests/urltexts.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

AppSourceGit::AppSourceGit(QueryAPIErrorList* errors, std::shared_ptr<ManifestItem> templateItem,
                           std::shared_ptr<AssetMgr> assetMgr)
    : mAssetMgr(std::move(assetMgr))
    , mItem(std::move(templateItem))
    , mErrors(errors)
{
    // The manager's overall result becomes `appAcquired` unchanged. A failure to remove .git in
    // `onAssetComplete` is only logged and does not alter that result.
    connect(mAssetMgr.get(), &AssetMgr::allAssetsComplete, this, &AppSource::appAcquired);
    connect(mAssetMgr.get(), &AssetMgr::assetComplete, this, &AppSourceGit::onAssetComplete);
}

bool AppSourceGit::acquire(QDir targetDir, NbkCancelToken::ptr_t cancelToken)
{
    // Kept for `onAssetComplete`, which finds the .git folder under it once the clone is done.
    mTargetDir = targetDir;
    const std::shared_ptr<AssetRequest> request = AssetRequest::fromManifestItemAt(mItem, targetDir.absolutePath());
    mAssetMgr->requestAsset(request, 0, std::move(cancelToken));
    connect(mAssetMgr.get(), &AssetMgr::standardOutReady, this, &AppSource::streamStdout);
    connect(mAssetMgr.get(), &AssetMgr::standardErrorReady, this, &AppSource::streamStdout);
    mAssetMgr->fetchAssets();
    return true;
}

QString AppSourceGit::displayText()
{
    return mItem ? displayUrl(mItem->uri()) : QString();
}

void AppSourceGit::onAssetComplete(bool success, AssetJob* job)
{
    if (!mErrors)
        return;
    if (success) {
        const QString gitDir = mTargetDir.absolutePath() + QStringLiteral("/.git");
        if (!removeTreeNoFollow(gitDir)) {
            mErrors->append(QueryAPIError(QueryAPIError::SeverityError,
                                          QStringLiteral("could not remove directory '%1'").arg(gitDir)),
                            false);
        }
    } else if (job) {
        // The password of the URL stays out of the message, also where the
        // job's text quotes the URL.
        const QUrl url = job->request()->url();
        // The URL is removed in both its encoded and its decoded spelling, since the job's text
        // may quote either.
        const QString error
            = GitJobMgr::withoutPasswords(job->error(), {url.toString(QUrl::FullyEncoded), url.toString()});
        mErrors->append(QueryAPIError(QueryAPIError::SeverityError,
                                      QStringLiteral("error cloning git asset '%1'-%2").arg(displayUrl(url), error)),
                        false);
    }
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
