#include "assets/sources/bspsourcefolder.h"

#include "environment/installation/nametexts.h"
#include "projects/changes/projectchangemgr.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

BspSourceFolder::BspSourceFolder(QueryAPIErrorList* errors, const QDir& folder, const QString& bspName)
    : mDir(folder)
    , mBspName(bspName)
{
    // The change manager reports this source's failures.
    Q_UNUSED(errors)
}

bool BspSourceFolder::acquire(std::shared_ptr<ProjectChangeMgr> projectChangeMgr)
{
    const QString name = mBspName.isEmpty() ? removeTargetPrefix(mDir.dirName()) : mBspName;
    QString settled = name;
    // Each refusal is in the error list; the project then fails without its BSP.
    if (!projectChangeMgr->importCustomBsp(mDir, settled) || !projectChangeMgr->setActiveTarget(name, false))
        return false;
    return projectChangeMgr->refreshDependencies(true);
}

QString BspSourceFolder::displayText()
{
    const QString path = mDir.absolutePath();
    return mBspName.isEmpty() ? path : QStringLiteral("%1 (%2)").arg(path, mBspName);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
