/*
 * Turns "latest" version references of project requests into concrete release commits and
 * remembers each choice as a pin in a history file. create builds the manager and reads the file
 * at once, so every pin in the file seeds both mLocks (the working pins) and mFileLocks (what was
 * on disk). resolve asks lockedCommit for the commit to use and swaps in the matching manifest
 * item. write then saves mLocks, falling back to the file's pin for names no longer among the
 * given assets.
 */
#include "assets/latestlockmgr.h"

#include "assets/assetrequest.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "environment/platform/regularfile.h"
#include "environment/versions/versionref.h"
#include "manifests/manifestdb.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// A history of pins is a few lines per asset; anything larger is not one.
constexpr qint64 kMaxHistoryBytes = 4 * 1024 * 1024;

} // namespace

std::shared_ptr<LatestLockMgr> LatestLockMgr::create(const QDir& folder, std::shared_ptr<ManifestDb> db,
                                                     QueryAPIErrorList* errors)
{
    // The constructor is private, so make_shared cannot reach it and the pointer is built from
    // new.
    std::shared_ptr<LatestLockMgr> manager(new LatestLockMgr(folder, std::move(db), errors));
    manager->read();
    return manager;
}

LatestLockMgr::LatestLockMgr(const QDir& folder, std::shared_ptr<ManifestDb> db, QueryAPIErrorList* errors)
    : mDir(folder)
    , mManifestDb(std::move(db))
    , mErrors(errors)
{ }

LatestLockMgr::~LatestLockMgr() = default;

void LatestLockMgr::report(int severity, const QString& text)
{
    if (mErrors)
        mErrors->append(QueryAPIError(severity, text), false);
}

QString LatestLockMgr::historyFilePath() const
{
    return mDir.absoluteFilePath(QStringLiteral("locking_commit.log"));
}

bool LatestLockMgr::read()
{
    const QString path = historyFilePath();
    const QFileInfo info(path);
    // A missing file is not an error, because there are simply no pins yet. A dangling symlink
    // does not count as missing: it goes on to the open below and is reported there.
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile file(path);
    // A file over the size limit is reported exactly like one that cannot be opened, and nothing
    // from it is used.
    if (!openRegularFileForReading(file, QIODevice::ReadOnly | QIODevice::Text) || file.size() > kMaxHistoryBytes) {
        report(QueryAPIError::SeverityError,
               QStringLiteral("The latest-locking history file exists (%1) but we're unable to open it.").arg(path));
        return false;
    }
    QTextStream stream(&file);
    const QMap<QString, QString> pins = parseHistory(stream);
    // Pins from the file overwrite existing pins of the same name in both maps. mFileLocks keeps
    // the on-disk value for write().
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it) {
        mLocks.insert(it.key(), it.value());
        mFileLocks.insert(it.key(), it.value());
    }
    return true;
}

QMap<QString, QString> LatestLockMgr::parseHistory(QTextStream& stream)
{
    QMap<QString, QString> pins;
    for (QString line = stream.readLine(); !line.isNull(); line = stream.readLine()) {
        // A line must hold exactly one space: "name commit" is kept, while a bare name or a line
        // with three fields is dropped. For a repeated name, the last line wins because insert
        // replaces.
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 2 && !parts.at(0).isEmpty() && !parts.at(1).isEmpty())
            pins.insert(parts.at(0), parts.at(1));
    }
    return pins;
}

QString LatestLockMgr::latestReleaseCommit(const AssetRequest& request) const
{
    const VersionRef wanted = VersionRef::fromText(request.commit());
    // Only latest references are rewritten. Any other commit text, or having no database, returns
    // the request's own commit.
    if (!wanted.isLatest() || !mManifestDb)
        return request.commit();
    const std::shared_ptr<ManifestGroup> group = mManifestDb->groupByRepoName(request.name());
    if (!group)
        return request.commit();
    QString result = request.commit();
    qint64 bestMinor = -1;
    qint64 bestPatch = -1;
    for (const ManifestItemPtr& item : group->items()) {
        const VersionRef ref = VersionRef::fromText(item->commit());
        // A candidate must be a release with the wanted major that is not marked notForLocking.
        // For a wanted major 2 and items 2.3.1, 2.10.0 and 3.0.0, the result is 2.10.0: minor 10
        // beats 3, and 3.0.0 is skipped.
        if (!ref.isRelease() || item->notForLocking() || ref.version.major != wanted.version.major)
            continue;
        if (ref.version.minor > bestMinor || (ref.version.minor == bestMinor && ref.version.patch > bestPatch)) {
            result = item->commit();
            bestMinor = ref.version.minor;
            bestPatch = ref.version.patch;
        }
    }
    return result;
}

QString LatestLockMgr::lockedCommit(const AssetRequest& request)
{
    const QString name = request.name();
    QString result = request.commit();
    const VersionRef ref = VersionRef::fromText(request.commit());
    // Names the database does not know are left unchanged and never pinned.
    if (!mManifestDb || !mManifestDb->groupByRepoName(name))
        return result;
    // A release reached through a non-direct request becomes the pin for its name, so a later
    // latest request of the same major reuses it. Direct requests never set pins.
    if (ref.isRelease() && !request.isDirect())
        mLocks.insert(name, request.commit());
    if (ref.isLatest()) {
        const auto pinned = mLocks.constFind(name);
        // A pin is reused only when its major matches. A pin of 1.4.0 does not answer a latest
        // reference of major 2, which then goes to latestReleaseCommit.
        if (pinned != mLocks.constEnd() && VersionRef::fromText(pinned.value()).version.major == ref.version.major)
            result = pinned.value();
        else
            result = latestReleaseCommit(request);
        if (VersionRef::fromText(result).isRelease() && !request.isDirect())
            mLocks.insert(name, result);
    }
    return result;
}

std::shared_ptr<const AssetRequest> LatestLockMgr::resolve(const std::shared_ptr<const AssetRequest>& request)
{
    const QString commit = lockedCommit(*request);
    // An unchanged commit returns the same pointer, so callers can tell that nothing was swapped.
    if (commit == request->commit())
        return request;
    const std::shared_ptr<ManifestGroup> group = mManifestDb ? mManifestDb->groupByRepoName(request->name()) : nullptr;
    if (!group)
        return request;
    if (const ManifestItemPtr item = group->itemByCommit(commit))
        return AssetRequest::fromManifestItem(item, AssetLocationKind(request->locationKind()), request->isDirect());
    const QString latest = latestReleaseCommit(*request);
    report(QueryAPIError::SeverityWarning,
           QStringLiteral("Trying to latest-lock to %1 but this version doesn't exist in the database. This problem "
                          "can occur if the locking_commit.log is out of date. Locking to  %2.")
               .arg(commit, latest));
    // Pins the highest release for later calls, while this call still returns the original
    // request.
    mLocks.insert(request->name(), latest);
    return request;
}

void LatestLockMgr::forget(const QString& name)
{
    mLocks.remove(name);
}

bool LatestLockMgr::write(const QVector<std::shared_ptr<const AssetRequest>>& assets)
{
    // With no pins at all, any existing file is left untouched.
    if (mLocks.isEmpty())
        return true;
    QString text;
    for (auto it = mLocks.constBegin(); it != mLocks.constEnd(); ++it) {
        QString commit = it.value();
        // Names missing from `assets` keep the file's pin rather than this session's. A name that
        // has no pin on disk gets an empty commit and is left out of the text.
        const bool kept
            = std::any_of(assets.begin(), assets.end(),
                          [&](const std::shared_ptr<const AssetRequest>& asset) { return asset->name() == it.key(); });
        if (!kept)
            commit = mFileLocks.value(it.key());
        if (!commit.isEmpty())
            text += it.key() + QLatin1Char(' ') + commit + QLatin1Char('\n');
    }
    const QString path = historyFilePath();
    QString reason;
    // The text is encoded with the locale codec and written in text mode.
    if (!writeFileAtomically(path, QTextCodec::codecForLocale()->fromUnicode(text), &reason, QIODevice::Text)) {
        report(QueryAPIError::SeverityError,
               QStringLiteral("Unable to open the latest-locking history file (%1).").arg(path));
        return false;
    }
    return true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
