#pragma once

#include "assets/sources/appsource.h"

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetJob;
class AssetMgr;
class ManifestItem;
class QueryAPIErrorList;

// A template item of the manifests, cloned into the application folder by
// an asset manager; the clone keeps no repository.
class AppSourceGit : public AppSource
{
    Q_OBJECT

public:
    // `errors` is not owned.
    AppSourceGit(QueryAPIErrorList* errors, std::shared_ptr<ManifestItem> templateItem,
                 std::shared_ptr<AssetMgr> assetMgr);

    // Starts the clone; the outcome comes by appAcquired.
    bool acquire(QDir targetDir, NbkCancelToken::ptr_t cancelToken) override;
    QString displayText() override;

private:
    void onAssetComplete(bool success, AssetJob* job);

    std::shared_ptr<AssetMgr> mAssetMgr;
    std::shared_ptr<ManifestItem> mItem;
    QDir mTargetDir;
    QueryAPIErrorList* mErrors;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
