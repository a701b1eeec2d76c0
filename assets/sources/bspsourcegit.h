#pragma once

#include "assets/sources/bspsource.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class ManifestItem;
class QueryAPIErrorList;

// A BSP item of the manifests, added as a direct asset of the project.
class BspSourceGit : public BspSource
{
    Q_OBJECT

public:
    // `bspName` may be empty: the manager's name for the BSP is taken.
    BspSourceGit(QueryAPIErrorList* errors, std::shared_ptr<ManifestItem> bspItem, const QString& bspName);

    bool acquire(std::shared_ptr<ProjectChangeMgr> projectChangeMgr) override;
    QString displayText() override;

private:
    std::shared_ptr<ManifestItem> mItem;
    QString mBspName;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
