/*
 * Computes the indirect asset set in two passes. A breadth-first walk from the direct and required
 * requests reads each request's dependency list from the manifest database and keeps one request
 * per repository URL: a direct request of the same name overrides, otherwise the newer commit
 * replaces the older, and each loser goes into a discarded list. Then members that no start still
 * reaches are pruned. Conflicts stay in mConflicts until the next resolve.
 */
#include "assets/dependencyresolver.h"

#include "assets/assetrequest.h"
#include "environment/versions/versionref.h"
#include "manifests/urltexts.h"

#include <QCoreApplication>
#include <QQueue>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Orders by parsed version, not by text: negative when a sorts before b, zero when equal, positive
// otherwise.
int compareCommits(const QString& a, const QString& b)
{
    return VersionRef::fromText(a).compare(VersionRef::fromText(b));
}

// Identity, not equality: a different request with equal name and commit is not matched.
bool holdsObject(const QVector<std::shared_ptr<const AssetRequest>>& list,
                 const std::shared_ptr<const AssetRequest>& request)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::shared_ptr<const AssetRequest>& entry) { return entry.get() == request.get(); });
}

// The key of a request already expanded in one walk: loops in the manifests'
// dependency lists end there; without loops nothing is expanded twice anyway.
QString expansionKey(const AssetRequest& request)
{
    return request.url().toString() + QLatin1Char('#') + request.commit();
}

} // namespace

DependencyResolver::DependencyResolver(std::shared_ptr<ManifestDb> db, const QString& warningPrefix)
    : mManifestDb(std::move(db))
    , mWarningPrefix(warningPrefix)
{ }

DependencyResolver::~DependencyResolver() = default;

IndirectSet DependencyResolver::resolve(const QVector<std::shared_ptr<const AssetRequest>>& direct,
                                        const QVector<std::shared_ptr<const AssetRequest>>& required)
{
    // Conflicts from an earlier resolve are dropped, so warnings() and conflicts() report only
    // this run.
    mConflicts.clear();
    IndirectSet set;
    QQueue<std::shared_ptr<const AssetRequest>> queue;
    QVector<std::shared_ptr<const AssetRequest>> discarded;
    for (const auto& request : direct)
        queue.enqueue(request);
    for (const auto& request : required) {
        queue.enqueue(request);
        set.add(request);
    }
    QSet<QString> expanded;
    while (!queue.isEmpty()) {
        const std::shared_ptr<const AssetRequest> current = queue.dequeue();
        // A request that lost its repository after being queued is not expanded, so its
        // dependencies enter only through other paths.
        if (holdsObject(discarded, current))
            continue;
        const QString key = expansionKey(*current);
        if (expanded.contains(key))
            continue;
        expanded.insert(key);
        for (const std::shared_ptr<const AssetRequest>& dependency : current->dependencies(mManifestDb)) {
            // Queued before the choice below: if it loses now or later, the discarded check at the
            // top of the loop skips it.
            queue.enqueue(dependency);
            std::shared_ptr<const AssetRequest> chosen;
            // Matched by name, and the last direct match wins; the dependency itself never enters
            // the set.
            for (const auto& request : direct) {
                if (request->name() == dependency->name())
                    chosen = request;
            }
            if (chosen) {
                const VersionRef chosenRef = VersionRef::fromText(chosen->commit());
                const VersionRef dependencyRef = VersionRef::fromText(dependency->commit());
                // Only differing majors between two versions that are not text-only are reported:
                // direct 2.0.0 against a wanted 3.1.0 warns with 2.0.0 kept, a wanted 2.4.0 passes
                // silently.
                if (chosen->commit() != dependency->commit() && !chosenRef.isTextOnly() && !dependencyRef.isTextOnly()
                    && dependencyRef.version.major != chosenRef.version.major) {
                    recordConflict(chosen->url().toString(), chosen->commit(), dependency->commit());
                }
                continue;
            }
            const std::shared_ptr<const AssetRequest> found = set.findByUrl(dependency->url().toString());
            if (!found) {
                set.add(dependency);
                continue;
            }
            // Example: the set holds the URL at 1.2 and this dependency asks 1.5; if 1.2 sorts
            // first, 1.5 replaces it and 1.2 is discarded. Equal versions change nothing.
            const int order = compareCommits(found->commit(), dependency->commit());
            if (order < 0) {
                discarded.append(found);
                set.replace(found, dependency);
                recordConflict(found->url().toString(), dependency->commit(), found->commit());
            } else if (order > 0) {
                discarded.append(dependency);
                recordConflict(found->url().toString(), found->commit(), dependency->commit());
            }
        }
    }

    QStringList unreachable;
    const QVector<std::shared_ptr<const AssetRequest>> members = set.assets();
    const QVector<std::shared_ptr<const AssetRequest>> starts = direct + required;
    // A member added by a request that later lost may hang from nothing; it stays only if some
    // start reaches its URL without expanding a discarded object.
    for (const auto& member : members) {
        if (holdsObject(required, member))
            continue;
        bool stays = false;
        for (const auto& start : starts)
            stays = reaches(start, *member, discarded) || stays;
        if (!stays)
            unreachable.append(member->url().toString());
    }
    for (const QString& url : qAsConst(unreachable))
        set.removeByUrl(url);
    return set;
}

// The target is found by URL text alone, so any commit counts, and the start itself can match;
// excluded objects are not expanded but can still match.
bool DependencyResolver::reaches(const std::shared_ptr<const AssetRequest>& start, const AssetRequest& target,
                                 const QVector<std::shared_ptr<const AssetRequest>>& excluded) const
{
    const QString targetUrl = target.url().toString();
    QQueue<std::shared_ptr<const AssetRequest>> queue;
    queue.enqueue(start);
    QSet<QString> expanded;
    while (!queue.isEmpty()) {
        const std::shared_ptr<const AssetRequest> current = queue.dequeue();
        if (current->url().toString() == targetUrl)
            return true;
        if (holdsObject(excluded, current))
            continue;
        const QString key = expansionKey(*current);
        if (expanded.contains(key))
            continue;
        expanded.insert(key);
        for (const auto& dependency : current->dependencies(mManifestDb))
            queue.enqueue(dependency);
    }
    return false;
}

// A kept latest ref over a discarded release of the same major is not reported, and each URL keeps
// only its first conflict of the run.
void DependencyResolver::recordConflict(const QString& url, const QString& kept, const QString& discarded)
{
    const VersionRef keptRef = VersionRef::fromText(kept);
    const VersionRef discardedRef = VersionRef::fromText(discarded);
    if (keptRef.isLatest() && discardedRef.isRelease() && keptRef.version.major == discardedRef.version.major)
        return;
    for (const VersionConflict& conflict : qAsConst(mConflicts)) {
        if (conflict.url == url)
            return;
    }
    mConflicts.append(VersionConflict {url, kept, discarded});
}

QStringList DependencyResolver::warnings() const
{
    QStringList lines;
    for (const VersionConflict& conflict : mConflicts) {
        // The lines reach the error list and the log: a manifest's URL may carry a password.
        lines << mWarningPrefix
                + QCoreApplication::translate("DependencyResolver",
                                              "Warning: Multiple versions of \"%1\" requested. "
                                              "Keeping version \"%2\" and discarding version "
                                              "\"%3\".")
                      .arg(displayUrl(QUrl(conflict.url)), conflict.keptCommit, conflict.discardedCommit);
    }
    return lines;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
