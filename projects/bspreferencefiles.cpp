#include "projects/bspreferencefiles.h"

#include "assets/assetrequest.h"
#include "assets/latestlockmgr.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/foldertrees.h"
#include "manifests/bspinstance.h"
#include "projects/bspjson.h"
#include "projects/relativepaths.h"

#include <QFile>
#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

bool writeAssetReferenceFiles(const QVector<std::shared_ptr<const AssetRequest>>& requests, const QDir& folder,
                              const std::shared_ptr<LatestLockMgr>& lockMgr, const std::shared_ptr<ManifestDb>& db,
                              QueryAPIErrorList* errors, const QString& root)
{
    QueryAPIErrorList ownList;
    QueryAPIErrorList* list = errors ? errors : &ownList;
    const QString inside = root.isEmpty() ? folder.absolutePath() : root;
    const int before = list->errorCount();
    for (const auto& request : requests) {
        const std::shared_ptr<const AssetRequest> resolved = lockMgr ? lockMgr->resolve(request) : request;
        // A fetched BSP keeps its links: the atomic writer would replace the
        // file one names, wherever it lies. Names that are no plain file name
        // are refused by the writer itself.
        const QString fileName = resolved->name() + QStringLiteral(".nbkx");
        const QString path = folder.absoluteFilePath(fileName);
        if (isPlainName(fileName) && !staysInside(path, inside)) {
            list->append(
                QueryAPIError(QueryAPIError::SeverityError, QStringLiteral("File %1 is not in the BSP.").arg(path)),
                false);
            return false;
        }
        resolved->writeReferenceFile(db, folder, true, list);
        if (list->errorCount() > before)
            return false;
    }
    return true;
}

bool BspInstance::finalizeClone(const std::shared_ptr<const AssetRequest>& request,
                                const std::shared_ptr<ManifestDb>& db, std::shared_ptr<LatestLockMgr> lockMgr,
                                const QString& newName)
{
    const auto report = [this](const QString& text) {
        if (m_errors)
            m_errors->append(QueryAPIError(QueryAPIError::SeverityError, text), false);
        return false;
    };
    const QDir folder = directory();

    const QString gitDir = folder.absoluteFilePath(QStringLiteral(".git"));
    // Read-only objects and links inside go too; nothing a link names does.
    if (!removeTreeNoFollow(gitDir)) {
        return report(QStringLiteral("An internal error occurred while attempting to clone the BSP. One of the steps "
                                     "that we do when cloning a BSP is to download a temporary copy of the BSP from "
                                     "the remote git server and then remove the .git folder in that temporary "
                                     "folder. We were unable to remove the .git folder from the downloaded BSP. The "
                                     "BSP .git folder is '%1'.")
                          .arg(gitDir));
    }

    const QString name = newName.isEmpty() ? folder.dirName().mid(7) : newName;
    const QString oldMakefile = folder.absoluteFilePath(request->bspName() + QStringLiteral(".mk"));
    const QString newMakefile = folder.absoluteFilePath(name + QStringLiteral(".mk"));
    // A clone kept under its own name has nothing to rename (and a rename
    // onto itself fails).
    if (oldMakefile != newMakefile && QFileInfo::exists(oldMakefile)) {
        if (!isPlainName(request->bspName()) || !isPlainName(name) || !QFile::rename(oldMakefile, newMakefile))
            return report(QStringLiteral("cannot rename BSP makefile from '%1' to '%2'").arg(oldMakefile, newMakefile));
    }

    QString depsName = QStringLiteral("deps");
    if (m_bspJson && !m_bspJson->depsDir(depsName))
        return false;
    const QString depsPath = cleanPathBelow(folder, depsName);
    // Made and entered only inside the BSP: a "deps", or a folder above it,
    // that is a link to elsewhere is refused before anything is made.
    if (!resolvesInside(depsPath, folder.absolutePath()))
        return report(QStringLiteral("The BSP did not contain a '%1' directory.").arg(depsName));
    if (!QFileInfo::exists(depsPath) && !QFileInfo(depsPath).isSymLink())
        QDir().mkpath(depsPath);
    if (!QFileInfo(depsPath).isDir())
        return report(QStringLiteral("The BSP did not contain a '%1' directory.").arg(depsName));
    const QDir depsDir(depsPath);

    const QVector<std::shared_ptr<const AssetRequest>> dependencies = request->dependencies(db);
    if (!lockMgr)
        lockMgr = LatestLockMgr::create(depsDir, db, m_errors);
    return writeAssetReferenceFiles(dependencies, depsDir, lockMgr, db, m_errors, folder.absolutePath());
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
