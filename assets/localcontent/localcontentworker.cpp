/*
 * Removes mirrored repositories on the store's worker thread. Each run clears `mErrors`, removes
 * what it is asked to, then emits `complete` with the collected errors and the URLs removed and
 * not removed. `deleteRepos` maps asset URLs to mirror paths. `deleteAllRepos` takes every folder
 * under the git folder and then sweeps leftover ".tmp" folders. Cancellation is checked only after
 * an item is handled, so the item in progress is always finished.
 */
#include "assets/localcontent/localcontentworker.h"

#include "assets/localrepopath.h"
#include "environment/installation/foldertrees.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>

// Declares Qt's function for the text of an error number; it turns the `errno` left by
// `std::rename` into the message.
Q_CORE_EXPORT QString qt_error_string(int errorCode);

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The URL as messages show it: encoded, without its password.
QString shownUrl(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded | QUrl::RemovePassword);
}

} // namespace

LocalContentWorker::LocalContentWorker(const QDir& rootDir)
    : mRootDir(rootDir)
{ }

LocalContentWorker::~LocalContentWorker() = default;

QString LocalContentWorker::gitDir() const
{
    return mRootDir.absoluteFilePath(QStringLiteral("git"));
}

void LocalContentWorker::addError(const QString& text)
{
    mErrors.append(QueryAPIError(QueryAPIError::SeverityError, text), false);
}

bool LocalContentWorker::stopsHere(const NbkCancelToken::ptr_t& cancelToken)
{
    // A null token counts as never canceled.
    if (!cancelToken || !cancelToken->isCanceled())
        return false;
    addError(QStringLiteral("Operation canceled"));
    return true;
}

bool LocalContentWorker::safeRemove(const QString& path)
{
    const QFileInfo info(path);
    // A link to a folder is not followed here; it falls through and is removed as a file.
    if (!info.isSymLink() && info.isDir()) {
        QString moved;
        {
            // The inner scope lets `QTemporaryDir` delete its folder again, so only a free name
            // next to the original remains as the rename target.
            QTemporaryDir name(info.absolutePath() + QStringLiteral("/XXXXXX.tmp"));
            if (name.isValid())
                moved = name.path();
        }
        // Renaming first takes the mirror off its path at once, so a partly removed tree is left
        // only under a ".tmp" name that `removeTempDirs` can sweep later.
        if (moved.isEmpty()
            || std::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()) != 0) {
            const QString reason = moved.isEmpty() ? QStringLiteral("no temporary name") : qt_error_string(errno);
            addError(QStringLiteral("Failed to remove %1: failed to move %1 to %2: %3").arg(path, moved, reason));
            return false;
        }
        // The moved tree may hold links to anywhere: each goes as a link.
        if (!removeTreeNoFollow(moved)) {
            addError(QStringLiteral("Failed to remove %1").arg(moved));
            return false;
        }
        return true;
    }
    // A missing path counts as removed; a dangling link still reaches `QFile::remove`.
    if (!info.isSymLink() && !info.exists())
        return true;
    QFile file(path);
    if (!file.remove()) {
        addError(QStringLiteral("Failed to remove %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool LocalContentWorker::removeTempDirs(const QDir& dir, int depth)
{
    // With depth 2 from the git folder, ".tmp" folders are removed at the digest level and one
    // level below, as in "<digest>/<n>.git.tmp".
    if (depth <= 0)
        return true;
    bool result = true;
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        if (folder.fileName().endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
            result = safeRemove(folder.absoluteFilePath()) && result;
        else
            result = removeTempDirs(QDir(folder.absoluteFilePath()), depth - 1) && result;
    }
    return result;
}

void LocalContentWorker::deleteRepos(ILocalContentStorage::url_list_t assets, NbkCancelToken::ptr_t cancelToken)
{
    mErrors.clear();
    const QString git = gitDir();
    QVector<QUrl> removed;
    QVector<QUrl> notRemoved;
    for (const QUrl& url : qAsConst(assets)) {
        const QString key = localRepoPath(url);
        // An asset URL that yields no key is reported but not added to either list.
        if (key.isEmpty()) {
            addError(QStringLiteral("Invalid asset URL: %1").arg(shownUrl(url)));
        } else {
            const QString mirror = git + QLatin1Char('/') + key;
            // The digest folder must be the store's own: through a link the
            // removal would take a folder elsewhere.
            if (!resolvesInside(QFileInfo(mirror).path(), git)) {
                addError(QStringLiteral("Failed to remove %1: it does not lie inside %2").arg(mirror, git));
                notRemoved.append(url);
            } else if (safeRemove(mirror)) {
                removed.append(url);
            } else {
                notRemoved.append(url);
            }
        }
        if (stopsHere(cancelToken))
            break;
    }
    emit complete(mErrors, removed, notRemoved);
}

void LocalContentWorker::deleteAllRepos(NbkCancelToken::ptr_t cancelToken)
{
    mErrors.clear();
    const QDir git(gitDir());
    QVector<QUrl> removed;
    QVector<QUrl> notRemoved;
    const QFileInfoList folders = git.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        // These are file URLs of the digest folders, not the asset URLs.
        const QUrl url = QUrl::fromLocalFile(folder.absoluteFilePath());
        if (safeRemove(folder.absoluteFilePath()))
            removed.append(url);
        else
            notRemoved.append(url);
        if (stopsHere(cancelToken))
            break;
    }
    // Runs even after a cancel; its failures reach the emitted errors only.
    removeTempDirs(git, 2);
    emit complete(mErrors, removed, notRemoved);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
