// Dependency refresh and the BSP folder operations of the change manager.

#include "projects/changes/projectchangemgr.h"

#include "assets/assetrequest.h"
#include "assets/dependencyresolver.h"
#include "assets/latestlockmgr.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/foldertrees.h"
#include "environment/installation/nametexts.h"
#include "environment/platform/rawentries.h"
#include "manifests/bspinstance.h"
#include "projects/changes/makefilenames.h"

#include <QFile>
#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Each BSP folder under the project's BSP folder is named with this prefix before the BSP's name,
// and every lookup, rename, import and move below builds folder names from it.
const QString kTargetPrefix = QStringLiteral("TARGET_");

// An empty requested name falls back to the source folder's own name; either one then goes through
// removeTargetPrefix.
QString customBspName(const QString& folderName, const QString& name)
{
    return removeTargetPrefix(name.isEmpty() ? folderName : name);
}

// Whether one of two clean absolute paths is the other or lies below it.
bool nestedPaths(const QString& one, const QString& other)
{
    // A '/' is appended to the root unless it already ends in one, so "/a/bc" is not taken as
    // lying below "/a/b", while a root of "/" holds every absolute path.
    const auto below = [](const QString& path, const QString& root) {
        return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
    };
    // The check runs both ways, so it makes no difference which folder is the source and which is
    // the target.
    return one == other || below(one, other) || below(other, one);
}

// Whether a copy of `source` into `target` would read what it writes: one
// folder is the other or holds it. By the cleaned absolute paths, and by
// canonical ones so that no link hides it; the target is often still to be
// made, so its canonical path is built from its deepest existing folder.
bool foldersOverlap(const QDir& source, const QDir& target)
{
    // This first verdict comes from the path text alone, so it also catches a target that does not
    // exist yet.
    if (nestedPaths(QDir::cleanPath(source.absolutePath()), QDir::cleanPath(target.absolutePath())))
        return true;
    // QDir::canonicalPath is empty for a folder that does not exist; an empty canonical path on
    // either side skips this second check and leaves the verdict to the text check above.
    const QString canonicalSource = source.canonicalPath();
    const QString canonicalTarget = canonicalOfDeepestPart(target.absolutePath());
    return !canonicalSource.isEmpty() && !canonicalTarget.isEmpty() && nestedPaths(canonicalSource, canonicalTarget);
}

QString overlapRefusal(const QDir& source, const QDir& target)
{
    return QStringLiteral("The source folder for the custom BSP (%1) cannot be imported into %2: it is that folder, "
                          "lies inside it or holds it.")
        .arg(source.absolutePath(), target.absolutePath());
}

// Builds the comma-joined list of display names used in the verbose messages; an empty list gives
// an empty string.
QString displayNames(const ProjectChangeMgr::RequestList& requests)
{
    QStringList names;
    for (const auto& request : requests)
        names << request->displayName();
    return names.join(QStringLiteral(", "));
}

} // namespace

// Rebuilds the project's indirect assets from its direct ones. All current indirect assets are
// removed and the resolver's result is added back, each latest-locked. The history file must be
// read first, because every resolve call depends on it.
bool ProjectChangeMgr::refreshDependencies(bool latestLock)
{
    if (!mProject)
        return false;
    // Fails before any step is started, so no start message is left without its matching finish
    // message.
    if (!mLatestLockMgr->read()) {
        reportError(QueryAPIError::SeverityError,
                    QStringLiteral("cannot read latest locking file '%1'").arg(mLatestLockMgr->historyFilePath()));
        return false;
    }
    emitStartStep(mStepLevel, tr("Starting to refresh dependencies for project '%1'.").arg(projectName()));

    RequestList direct;
    bool hasBspAsset = false;
    // Only assets of the active target count. With latestLock, each one is replaced in the project
    // by its latest-locked form before resolving.
    for (const auto& request : directAssets()) {
        if (!belongsToActiveTarget(*request))
            continue;
        if (latestLock) {
            const std::shared_ptr<const AssetRequest> resolved = mLatestLockMgr->resolve(request);
            direct.append(resolved);
            addAsset(resolved, false);
        } else {
            direct.append(request);
        }
        // The BSP test uses the request as given, not its resolved form.
        hasBspAsset = hasBspAsset || request->isBsp();
    }

    RequestList required;
    QDir bspFolder;
    // A project without a BSP among its direct assets takes the ".nbkx" references stored in the
    // active BSP folder as required assets.
    if (!hasBspAsset && activeBspDirectory(bspFolder)) {
        RequestList references;
        AssetRequest::loadIndirectReferences(bspFolder, references, mErrors);
        // A reference whose name matches a direct asset is dropped, so the direct request wins.
        // For example, direct "lib" plus a reference "lib" leaves a single "lib".
        QSet<QString> directNames;
        for (const auto& request : direct)
            directNames.insert(request->name());
        for (const auto& request : references) {
            if (!directNames.contains(request->name()))
                required.append(request);
        }
    }

    DependencyResolver resolver(manifestDb(), QString());
    const IndirectSet indirect = resolver.resolve(direct, required);
    // Resolver warnings are passed on as warnings only; they never make the refresh fail.
    for (const QString& warning : resolver.warnings())
        reportError(QueryAPIError::SeverityWarning, warning);

    for (const auto& request : indirectAssets()) {
        // The step depth is raised for each nested removal or addition and restored right after
        // it.
        ++mStepDepth;
        removeAsset(request, false);
        --mStepDepth;
    }
    const RequestList found = indirect.assets();
    for (const auto& request : found) {
        ++mStepDepth;
        // Found assets are latest-locked even when latestLock is false; that flag only affects the
        // direct assets.
        addAsset(mLatestLockMgr->resolve(request), false);
        --mStepDepth;
    }
    emitVerbose(mStepLevel + 1, tr("Found direct dependencies '%1'.").arg(displayNames(direct)));
    emitVerbose(mStepLevel + 1, tr("Found new indirect dependencies '%1'.").arg(displayNames(found)));
    emitFinishStep(mStepLevel, tr("Refreshed all dependencies for project '%1'.").arg(projectName()), true);
    return true;
}

// Looks in a fixed order and stops at the first hit: the in-project folder "TARGET_<target>", then
// a known BSP with that name, then pending custom imports. On false, `out` is left unchanged.
bool ProjectChangeMgr::activeBspDirectory(QDir& out) const
{
    if (!mProject)
        return false;
    const QString target = activeTarget();
    const QString inProject = mProject->bspsDir().absoluteFilePath(kTargetPrefix + target);
    if (QFileInfo(inProject).isDir()) {
        out = QDir(inProject);
        return true;
    }
    if (const std::shared_ptr<BspInstance> bsp = findBspByName(target)) {
        out = bsp->directory();
        return true;
    }
    bool found = false;
    // There is no break, so when several pending imports share the target's name, the last one
    // whose source still exists wins.
    for (const CustomBspImport& import : mCustomImports) {
        if (import.second == target && import.first.exists()) {
            out = import.first;
            found = true;
        }
    }
    return found;
}

std::shared_ptr<BspInstance> ProjectChangeMgr::findBspByName(const QString& name) const
{
    // A linear search; null entries are skipped, and the first BSP with a matching name is
    // returned.
    for (const auto& bsp : mBspMap) {
        if (bsp && bsp->name() == name)
            return bsp;
    }
    return nullptr;
}

// Only queues the removal. The folder is backed up and deleted in applyBspFolderChanges, and
// dropping the map entry keeps that method's rename pass from touching it.
void ProjectChangeMgr::removeBsp(const QDir& folder)
{
    if (!mProject)
        return;
    // The path is cleaned so that spellings such as "a/./b" and "a/b" match the same map key and
    // queue entry.
    const QDir cleaned(QDir::cleanPath(folder.absolutePath()));
    const QString path = cleaned.path();
    if (!cleaned.exists()) {
        reportError(QueryAPIError::SeverityError,
                    QStringLiteral("%1: Cannot remove BSP: directory does not exist").arg(path));
        return;
    }
    // Only a BSP folder the project knows is deleted by the commit, never an
    // arbitrary folder a caller names.
    bool known = mBspMap.contains(path);
    for (const auto& bsp : mProject->bsps())
        known = known || QDir::cleanPath(bsp->directory().absolutePath()) == path;
    if (!known || !insideApplication(path)) {
        reportError(QueryAPIError::SeverityError, QStringLiteral("%1: BSP not found in project").arg(path));
        return;
    }
    // Queuing the same folder twice adds nothing more.
    if (mBspRemovals.contains(cleaned))
        return;
    mBspRemovals.append(cleaned);
    mBspMap.remove(path);
}

// Only records the new name, as a renamed clone in the map. The folder itself is moved by
// applyBspFolderChanges. The order of checks decides which error the caller sees first.
bool ProjectChangeMgr::renameBsp(const std::shared_ptr<BspInstance>& bsp, const QString& newName)
{
    if (!mProject || !bsp)
        return false;
    const QDir folder = bsp->directory();
    const QString path = folder.absolutePath();
    const QString folderName = kTargetPrefix + newName;
    if (mBspRemovals.contains(QDir(QDir::cleanPath(path)))) {
        reportError(QueryAPIError::SeverityError, QStringLiteral("%1: Cannot rename removed BSP").arg(path));
        return false;
    }
    if (!mBspMap.contains(path)) {
        reportError(QueryAPIError::SeverityError, QStringLiteral("%1: BSP not found in project").arg(path));
        return false;
    }
    if (!isInAppBsp(*bsp)) {
        reportError(QueryAPIError::SeverityError, QStringLiteral("%1: Only in-app BSPs can be renamed").arg(path));
        return false;
    }
    if (refuseBspName(newName))
        return false;
    // The folder already carries the requested name, for example when a BSP renamed to "b" is
    // renamed back to its folder's name "a". The entry is reset, and no collision check is needed.
    if (folder.dirName() == folderName) {
        mBspMap.insert(path, bsp->cloneWithName(newName));
        return true;
    }
    // The recorded name already matches, so nothing changes.
    if (bsp->name() == newName)
        return true;
    const QFileInfo beside(QFileInfo(path).dir().absoluteFilePath(folderName));
    // exists() follows links, so the isSymLink test catches a dangling link that would still block
    // the later folder rename.
    if (beside.exists() || beside.isSymLink() || findBspByName(newName)) {
        reportError(QueryAPIError::SeverityError,
                    QStringLiteral("%1: Cannot rename BSP because the name '%2' is already in use").arg(path, newName));
        return false;
    }
    mBspMap.insert(path, bsp->cloneWithName(newName));
    return true;
}

bool ProjectChangeMgr::importCustomBsp(const QDir& source, QString& name)
{
    if (!mProject)
        return false;
    if (!source.exists()) {
        reportError(QueryAPIError::SeverityError,
                    QStringLiteral("The source folder for the custom BSP doesn't exist. Looking for : %1")
                        .arg(source.absolutePath()));
        return false;
    }
    // `name` is written back to the caller before the checks below, so it keeps the resolved value
    // even when the import is refused.
    name = customBspName(source.dirName(), name);
    if (!source.dirName().startsWith(kTargetPrefix)) {
        reportError(QueryAPIError::SeverityError,
                    QStringLiteral("The source folder for the custom BSP (%1) is named incorrectly. It must start "
                                   "with TARGET_. ")
                        .arg(source.absolutePath()));
        return false;
    }
    if (refuseBspName(name))
        return false;
    // The commit backs up and overwrites the destination from the source:
    // were they the same folder, or one inside the other, it would delete
    // the files it is about to copy.
    const QDir destination(mProject->bspsDir().absoluteFilePath(kTargetPrefix + name));
    if (foldersOverlap(source, destination)) {
        reportError(QueryAPIError::SeverityError, overlapRefusal(source, destination));
        return false;
    }
    // Only queued here; importCustomBspFolders does the copy at commit time, and the same pair may
    // be queued more than once.
    mCustomImports.append(CustomBspImport(source, name));
    return true;
}

void ProjectChangeMgr::cancelCustomBspImport(const QDir& source, const QString& name)
{
    // indexOf finds only the first matching pair, so a pair queued twice stays queued once.
    const int index = mCustomImports.indexOf(CustomBspImport(source, name));
    if (index >= 0)
        mCustomImports.remove(index);
}

void ProjectChangeMgr::cancelCustomBspImportsOf(const QDir& source)
{
    // Drops every pending import from this source, whatever name it was given.
    mCustomImports.erase(std::remove_if(mCustomImports.begin(), mCustomImports.end(),
                                        [&source](const CustomBspImport& import) { return import.first == source; }),
                         mCustomImports.end());
}

QString ProjectChangeMgr::applicationPath() const
{
    return mApplicationPath;
}

bool ProjectChangeMgr::insideApplication(const QString& path) const
{
    // With no application path set, every path is refused, so nothing can be removed or written.
    return !mApplicationPath.isEmpty() && resolvesInside(path, mApplicationPath);
}

void ProjectChangeMgr::reportLeftOutLinks(const QString& source, const QString& target, const QStringList& links)
{
    // Warns only when some links were actually left out.
    if (!links.isEmpty())
        reportError(QueryAPIError::SeverityWarning, leftOutLinksWarning(source, target, links));
}

// Returns false only when there is something to lose and no backup was made. A missing or empty
// folder passes even without a zip. `backupInfo` takes the zip path as %1.
bool ProjectChangeMgr::backUpFolder(const QDir& folder, const QString& backupInfo)
{
    // Listed by bytes: an entry whose name Qt cannot read is no part of a
    // QDir listing, yet it keeps the folder from being empty.
    const bool empty
        = isEmptyFolder(QFile::encodeName(folder.absolutePath()), QDir::AllEntries | QDir::Hidden | QDir::System);
    const QString zip = backupFolderToZip(folder);
    if (!zip.isEmpty()) {
        reportError(QueryAPIError::SeverityInfo, backupInfo.arg(zip));
    } else if (folder.exists() && !empty) {
        // Nothing of the user's goes without a copy to come back to.
        reportError(QueryAPIError::SeverityError,
                    QStringLiteral("Cannot back up %1; it was not removed.").arg(folder.absolutePath()));
        return false;
    }
    return true;
}

bool ProjectChangeMgr::removeBackedUpFolder(const QDir& folder, const QString& backupInfo, const QString& failure)
{
    // Checks run in order: containment, backup, then deletion. A folder outside the application is
    // neither backed up nor touched.
    const QString path = folder.absolutePath();
    if (!insideApplication(path)) {
        reportError(QueryAPIError::SeverityError, failure);
        return false;
    }
    if (!backUpFolder(folder, backupInfo))
        return false;
    // Checked after the backup, and counting a dangling link, so that a "deleted" change is noted
    // only when something was really there.
    const bool existed = folder.exists() || QFileInfo(path).isSymLink();
    if (!removeTreeNoFollow(path)) {
        reportError(QueryAPIError::SeverityError, failure);
        return false;
    }
    if (existed)
        noteChange(QStringLiteral("deleted"), path);
    return true;
}

// Runs the queued imports at commit time. The queue is copied and cleared first, so a failed
// import is dropped and not retried by a later call. Each import is checked again before anything
// is written.
bool ProjectChangeMgr::importCustomBspFolders()
{
    if (!mProject)
        return false;
    bool result = true;
    const QVector<CustomBspImport> imports = mCustomImports;
    mCustomImports.clear();
    for (const CustomBspImport& import : imports) {
        // The name is resolved again from the source folder and the requested name, exactly as
        // importCustomBsp did.
        const QString name = customBspName(import.first.dirName(), import.second);
        const QDir target(mProject->bspsDir().absoluteFilePath(kTargetPrefix + name));
        const QString failure
            = QStringLiteral("Failed to copy files from %1 to %2").arg(import.first.path(), target.path());
        if (!isPlainName(name) || !insideApplication(target.absolutePath())) {
            reportError(QueryAPIError::SeverityError, failure);
            result = false;
            continue;
        }
        // Asked again: a folder or link may have changed since the request.
        if (foldersOverlap(import.first, target)) {
            reportError(QueryAPIError::SeverityError, overlapRefusal(import.first, target));
            result = false;
            continue;
        }
        // An existing BSP of that name is overwritten: it is backed up first,
        // as a removed BSP is.
        if (target.exists()
            && !backUpFolder(target, QStringLiteral("A backup of a removed BSP has been created at %1"))) {
            result = false;
            continue;
        }
        const bool existed = target.exists();
        QStringList leftOut;
        QStringList refused;
        QStringList unreadable;
        // Links in the source are followed. Links left out of the copy only cause a warning, but
        // refused links or unreadable names make the copy fail.
        if (copyDirectory(import.first, target, true, TreeLinks::Follow, &leftOut, &refused, &unreadable)) {
            noteChange(existed ? QStringLiteral("rewrote") : QStringLiteral("created"), target.absolutePath());
            reportLeftOutLinks(import.first.absolutePath(), target.absolutePath(), leftOut);
            // Template files are copied only while no earlier import in this call has failed, and
            // only for data version 2 projects.
            if (result && mProject->dataVersion() == 2)
                result = copyTemplateFiles(kTargetPrefix + name, target.absolutePath());
        } else {
            noteChange(QStringLiteral("created"), target.absolutePath());
            if (!refused.isEmpty())
                reportError(QueryAPIError::SeverityError,
                            refusedLinksError(import.first.absolutePath(), target.absolutePath(), refused));
            if (!unreadable.isEmpty())
                reportError(QueryAPIError::SeverityError,
                            unreadableNamesError(import.first.absolutePath(), target.absolutePath(), unreadable));
            reportError(QueryAPIError::SeverityError, failure);
            result = false;
        }
    }
    return result;
}

// Applies the queued removals first, then the renames. A removal that fails stays queued for the
// next call, and each failure makes the result false without stopping the other folders.
bool ProjectChangeMgr::applyBspFolderChanges()
{
    if (!mProject)
        return false;
    bool result = true;
    QVector<QDir> remaining;
    for (const QDir& folder : qAsConst(mBspRemovals)) {
        if (!removeBackedUpFolder(folder, QStringLiteral("A backup of a removed BSP has been created at %1"),
                                  QStringLiteral("Unable to open remove the folder %1.").arg(folder.absolutePath()))) {
            remaining.append(folder);
            result = false;
        }
    }
    mBspRemovals = remaining;

    const QList<std::shared_ptr<BspInstance>> bsps = mBspMap.values();
    for (const auto& bsp : bsps) {
        const QString name = bsp->name();
        const QString from = bsp->directory().absolutePath();
        // The folder's current name without its prefix; a BSP whose recorded name still equals it
        // has no rename pending.
        const QString current = removeTargetPrefix(QFileInfo(from).fileName());
        if (!isInAppBsp(*bsp) || name == current)
            continue;
        const QString target = mProject->bspsDir().absoluteFilePath(kTargetPrefix + name);
        const bool sourceExists = QFileInfo(from).exists();
        // A missing source next to an existing target is taken as a move already done, so
        // repeating a commit does not report an error.
        if (!sourceExists && QFileInfo(target).exists())
            continue; // moved by an earlier commit
        if (!isPlainName(name) || !insideApplication(from) || !insideApplication(target)) {
            reportError(QueryAPIError::SeverityError,
                        QStringLiteral("%1: Failed to rename BSP to %2: %3")
                            .arg(from, kTargetPrefix + name, QStringLiteral("outside the application")));
            result = false;
            continue;
        }
        QFile folder(from);
        if (!folder.rename(target)) {
            reportError(QueryAPIError::SeverityError, QStringLiteral("%1: Failed to rename BSP to %2: %3")
                                                          .arg(from, kTargetPrefix + name, folder.errorString()));
            result = false;
            continue;
        }
        noteChange(QStringLiteral("renamed"), from + QStringLiteral(" -> ") + target);
        // When the renamed folder was the active target, the active target follows it to the new
        // name.
        if (current == activeTarget())
            setActiveTarget(name, false);
    }
    return result;
}

// Copies "templates/<folderName>" into `destination`. For a combined project, the templates folder
// is taken from the project folder; otherwise it comes from that folder's parent. A missing
// template folder is not an error.
bool ProjectChangeMgr::copyTemplateFiles(const QString& folderName, const QString& destination)
{
    if (!mProject)
        return false;
    QDir base = mProject->projectDir();
    if (!mProject->isCombinedProject())
        base = QDir(QFileInfo(base.absolutePath()).absolutePath());
    const QDir templates(base.absoluteFilePath(QStringLiteral("templates")));
    const QDir source(templates.absoluteFilePath(folderName));
    if (source.exists()) {
        QStringList leftOut;
        QStringList refused;
        QStringList unreadable;
        if (copyDirectory(source, QDir(destination), true, TreeLinks::Follow, &leftOut, &refused, &unreadable)) {
            noteChange(QStringLiteral("rewrote"), destination);
            reportLeftOutLinks(source.absolutePath(), destination, leftOut);
            emitVerbose(0, tr("Copying template files from %1 to %2").arg(source.path(), destination));
            return true;
        }
        if (!refused.isEmpty())
            reportError(QueryAPIError::SeverityError, refusedLinksError(source.absolutePath(), destination, refused));
        if (!unreadable.isEmpty())
            reportError(QueryAPIError::SeverityError,
                        unreadableNamesError(source.absolutePath(), destination, unreadable));
        reportError(QueryAPIError::SeverityError,
                    QStringLiteral("Failed to copy files from %1 to %2").arg(source.path(), destination));
        return false;
    }
    // Warns only when a templates folder exists and holds something, just not this BSP's folder;
    // the method still returns true.
    if (!templates.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        && templates.exists()) {
        reportError(QueryAPIError::SeverityWarning,
                    QStringLiteral("'%1' contains template configuration files for some BSPs but not for '%2'. "
                                   "Therefore, manual configuration of the chosen BSP is likely required for the "
                                   "application to function as intended.")
                        .arg(base.absolutePath(), folderName));
    }
    return true;
}

// Moves each fetched local BSP from the libs folder to "TARGET_<name>" in the BSP folder, then
// finalizes the clone there. Data version 1 projects keep fetched BSPs where they are. Once one
// failure has occurred, the results that follow stay false.
bool ProjectChangeMgr::moveFetchedBsps()
{
    if (!mProject)
        return false;
    if (mProject->dataVersion() == 1)
        return true;
    bool result = true;
    for (const auto& request : qAsConst(mLocalBspAssets)) {
        const QString name = request->name();
        const QString bspName = request->bspName();
        // An absent or empty name entry falls back to the name built from the request.
        QString newName = mBspNames[name];
        if (newName.isEmpty())
            newName = bspNameFor(*request);
        const QDir source(mProject->libsDir().absoluteFilePath(name));
        const QDir target(mProject->bspsDir().absoluteFilePath(kTargetPrefix + newName));
        if (source.exists()) {
            if (!isPlainName(newName) || !insideApplication(source.absolutePath())
                || !insideApplication(target.absolutePath())) {
                reportError(QueryAPIError::SeverityError, QStringLiteral("Failed to copy files from %1 to %2")
                                                              .arg(source.path(), target.path()));
                result = false;
                continue;
            }
            // The copy is finished in its new place, so that a failed copy
            // leaves the fetched repository as it was: the next commit
            // fetches into it again and retries the move.
            bool finished = result;
            // An existing target is not copied over or finalized again; the source is still
            // removed below.
            if (!target.exists()) {
                // A downloaded tree is copied as it is: a link stays a link
                // and never brings in what it names.
                QStringList unreadable;
                if (copyDirectory(source, target, false, TreeLinks::AsLinks, nullptr, nullptr, &unreadable)) {
                    noteChange(QStringLiteral("created"), target.absolutePath());
                    const std::shared_ptr<BspInstance> bsp = BspInstance::fromDirectory(mErrors, target);
                    // The clone is finalized in its new place, under the new name. This renames
                    // the makefile, removes ".git" and writes the dependency references.
                    finished = bsp && bsp->finalizeClone(request, manifestDb(), mLatestLockMgr, newName) && result;
                } else {
                    if (!unreadable.isEmpty())
                        reportError(QueryAPIError::SeverityError,
                                    unreadableNamesError(source.absolutePath(), target.absolutePath(), unreadable));
                    reportError(QueryAPIError::SeverityError, QStringLiteral("Failed to copy files from %1 to %2")
                                                                  .arg(source.path(), target.path()));
                    // A partly written target is removed without following links, so the next
                    // commit starts from a clean target.
                    if (target.exists() || QFileInfo(target.absolutePath()).isSymLink()) {
                        removeTreeNoFollow(target.absolutePath());
                        noteChange(QStringLiteral("deleted"), target.absolutePath());
                    }
                    // The fetched copy and its reference stay for the next commit.
                    result = false;
                    continue;
                }
            }
            if (removeTreeNoFollow(source.absolutePath()))
                noteChange(QStringLiteral("deleted"), source.absolutePath());
            // Templates are looked up by the asset's name, not by the new folder name.
            const bool templates = copyTemplateFiles(name, target.absolutePath());
            if (bspName == activeTarget())
                result = templates && setActiveTarget(newName, false) ? finished : false;
            else
                result = templates ? finished : false;
        }
        // Reached only when the move completed or there was no fetched copy to move. A failed copy
        // skips this step with `continue`, so the asset's files are kept.
        if (request->locationKind() == LocationLocal)
            removeAssetFiles(request);
    }
    return result;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
