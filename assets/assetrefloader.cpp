/*
 * Gathers the git references of a project's assets. Each asset request is resolved to its folder;
 * a folder that is missing, or that does not open as a repository, is skipped. Otherwise the
 * repository's references are stored under the asset's name. `loadReferencesFinished` is queued
 * rather than emitted, so it arrives only after `loadReferences` has returned.
 */
#include "assets/assetrefloader.h"

#include "assets/assetrequest.h"
#include "assets/git/gitjobmgr.h"
#include "assets/git/gitoperations.h"

#include <QFileInfo>
#include <QTimer>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

AssetRefLoader::AssetRefLoader(std::shared_ptr<GitJobMgr> gitJobMgr, ProjectInfo* project, QueryAPIErrorList* errors,
                               QObject* parent)
    : QObject(parent)
    , mGitJobMgr(std::move(gitJobMgr))
    , mProject(project)
    , mErrors(errors)
{ }

AssetRefLoader::~AssetRefLoader() = default;

void AssetRefLoader::loadReferences()
{
    // Results of an earlier call are dropped, and a null project gives an empty result.
    mReferences.clear();
    const QVector<std::shared_ptr<AssetRequest>> requests
        = mProject ? mProject->assetRequests() : QVector<std::shared_ptr<AssetRequest>>();
    for (const std::shared_ptr<AssetRequest>& request : requests) {
        const QString folder = request->resolvedPath(mProject->projectDir(), mProject->libsDir(), mProject->sharedDir(),
                                                     mProject->globalDir());
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        // Each repository is closed before the next one opens.
        const std::unique_ptr<GitRepository> repository = mGitJobMgr->gitOperations()->open(QDir(folder), mErrors);
        if (!repository)
            continue;
        mReferences.insert(request->name(), repository->references());
    }
    // A zero timer defers the signal to the event loop, so a handler connected just after
    // `loadReferences` is called still receives it.
    QTimer::singleShot(0, this, &AssetRefLoader::loadReferencesFinished);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
