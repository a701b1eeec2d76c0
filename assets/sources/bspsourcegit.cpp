#include "assets/sources/bspsourcegit.h"

#include "assets/assetrequest.h"
#include "manifests/manifestitem.h"
#include "manifests/urltexts.h"
#include "projects/changes/projectchangemgr.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

BspSourceGit::BspSourceGit(QueryAPIErrorList* errors, std::shared_ptr<ManifestItem> bspItem, const QString& bspName)
    : mItem(std::move(bspItem))
    , mBspName(bspName)
{
    // The change manager reports this source's failures.
    Q_UNUSED(errors)
}

bool BspSourceGit::acquire(std::shared_ptr<ProjectChangeMgr> projectChangeMgr)
{
    const AssetLocationKind kind = mItem->defaultLocation() == 1 ? LocationShared : LocationLocal;
    const std::shared_ptr<const AssetRequest> request = AssetRequest::fromManifestItem(mItem, kind, true);
    // Each refusal is in the error list; the project then fails without its BSP.
    const bool added = mBspName.isEmpty() ? projectChangeMgr->addAsset(request, false)
                                          : projectChangeMgr->addBspAsset(request, mBspName, false);
    if (!added || !projectChangeMgr->setActiveTarget(request->bspName(), false))
        return false;
    return projectChangeMgr->refreshDependencies(true);
}

QString BspSourceGit::displayText()
{
    const QString uri = mItem ? displayUrl(mItem->uri()) : QString();
    return mBspName.isEmpty() ? uri : QStringLiteral("%1 (%2)").arg(uri, mBspName);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
