/*
 * Implements lookups over groups stored by content ID, held in both an ordered map for ID-ordered
 * walks and a hash for single lookups. storeGroup and removeStoredGroup keep the two in step. The
 * find* and all* getters hand out stored groups themselves. The other getters hand out
 * compatibleCopy results reduced to items usable with the tools version, and give null or skip a
 * copy left without items. URI and repository-name lookups use two lazily built indexes:
 * buildIndexes fills them on first use, then indexGroup and unindexGroup keep them current, also
 * when a stored group reports a URI change. Kind-specific getters cast with dynamic_pointer_cast,
 * so asking for the wrong kind gives null.
 */
#include "manifests/manifestdb.h"

#include "environment/installation/nametexts.h"

#include <QSet>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

ManifestDb::ManifestDb(const Version& toolsVersion)
    : m_toolsVersion(std::make_shared<Version>(toolsVersion))
{ }

ManifestDb::~ManifestDb() = default;

// Null both for an unknown ID and for a known group none of whose items suit the tools version.
std::shared_ptr<ManifestGroup> ManifestDb::group(const QString& id) const
{
    const std::shared_ptr<ManifestGroup> stored = m_groupsByIdHash.value(id);
    if (!stored)
        return nullptr;
    std::shared_ptr<ManifestGroup> copy = stored->compatibleCopy(*m_toolsVersion);
    return copy->hasItems() ? copy : nullptr;
}

// The stored group itself, without tools filtering; a URI change made on it is picked up by the
// indexes through the storeGroup connection.
std::shared_ptr<ManifestGroup> ManifestDb::findGroup(const QString& id) const
{
    return m_groupsByIdHash.value(id);
}

std::shared_ptr<AppGroup> ManifestDb::appGroup(const QString& id) const
{
    // Null when the group is missing, has no compatible item, or is not an AppGroup.
    return std::dynamic_pointer_cast<AppGroup>(group(id));
}

std::shared_ptr<BspGroup> ManifestDb::bspGroup(const QString& id) const
{
    return std::dynamic_pointer_cast<BspGroup>(group(id));
}

std::shared_ptr<LibGroup> ManifestDb::libGroup(const QString& id) const
{
    return std::dynamic_pointer_cast<LibGroup>(group(id));
}

std::shared_ptr<AppGroup> ManifestDb::findAppGroup(const QString& id) const
{
    return std::dynamic_pointer_cast<AppGroup>(findGroup(id));
}

std::shared_ptr<BspGroup> ManifestDb::findBspGroup(const QString& id) const
{
    return std::dynamic_pointer_cast<BspGroup>(findGroup(id));
}

std::shared_ptr<LibGroup> ManifestDb::findLibGroup(const QString& id) const
{
    return std::dynamic_pointer_cast<LibGroup>(findGroup(id));
}

// Unlike group(), hasItems is not tested; storedGroupByRepoName only returns a group with a
// compatible item.
std::shared_ptr<ManifestGroup> ManifestDb::groupByRepoName(const QString& name) const
{
    const std::shared_ptr<ManifestGroup> stored = storedGroupByRepoName(name);
    return stored ? stored->compatibleCopy(*m_toolsVersion) : nullptr;
}

std::shared_ptr<ManifestGroup> ManifestDb::storedGroupByRepoName(const QString& name) const
{
    // Fills the indexes if a change marked them stale; they are mutable caches, so this works in a
    // const method.
    buildIndexes();
    const auto found = m_idsByRepoName.constFind(name);
    if (found == m_idsByRepoName.constEnd())
        return nullptr;
    // The IDs are ascending, so the lowest ID with a compatible item wins; with IDs {a, b} where
    // only b suits the tools, b is returned.
    for (const QString& id : *found) {
        const std::shared_ptr<ManifestGroup>& stored = m_groupsByIdHash.value(id);
        const QVector<ManifestItemPtr>& storage = stored->itemStorage();
        // The copy of a group has items exactly when one stored item suits the tools.
        if (std::any_of(storage.cbegin(), storage.cend(),
                        [this](const ManifestItemPtr& item) { return item->isCompatibleWithTools(*m_toolsVersion); }))
            return stored;
    }
    return nullptr;
}

std::shared_ptr<ManifestGroup> ManifestDb::findGroupByUri(const QUrl& uri) const
{
    buildIndexes();
    // The walk compares normalised forms of the group's URI and of the
    // normalised argument; the index holds the former.
    const auto found = m_idsByUri.constFind(normalizeManifestUri(normalizeManifestUri(uri)));
    if (found == m_idsByUri.constEnd() || found->isEmpty())
        return nullptr;
    // With several groups on one URI, the lowest ID is returned.
    return m_groupsByIdHash.value(found->first());
}

std::shared_ptr<ManifestGroup> ManifestDb::groupByUri(const QUrl& uri) const
{
    const std::shared_ptr<ManifestGroup> stored = findGroupByUri(uri);
    if (!stored)
        return nullptr;
    std::shared_ptr<ManifestGroup> copy = stored->compatibleCopy(*m_toolsVersion);
    return copy->hasItems() ? copy : nullptr;
}

std::shared_ptr<AppGroup> ManifestDb::appGroupByUri(const QUrl& uri) const
{
    return std::dynamic_pointer_cast<AppGroup>(groupByUri(uri));
}

std::shared_ptr<BspGroup> ManifestDb::bspGroupByUri(const QUrl& uri) const
{
    return std::dynamic_pointer_cast<BspGroup>(groupByUri(uri));
}

std::shared_ptr<LibGroup> ManifestDb::libGroupByUri(const QUrl& uri) const
{
    return std::dynamic_pointer_cast<LibGroup>(groupByUri(uri));
}

// Stored groups in ascending ID order, as const pointers and without tools filtering.
QVector<std::shared_ptr<const ManifestGroup>> ManifestDb::allGroups() const
{
    QVector<std::shared_ptr<const ManifestGroup>> result;
    result.reserve(m_groupsById.size());
    for (const auto& group : m_groupsById)
        result.append(group);
    return result;
}

namespace {

// Keeps map order; groups of other kinds are skipped silently.
template <typename Kind>
QVector<std::shared_ptr<const Kind>> storedOfKind(const QMap<QString, std::shared_ptr<ManifestGroup>>& groups)
{
    QVector<std::shared_ptr<const Kind>> result;
    for (const auto& group : groups) {
        if (auto kind = std::dynamic_pointer_cast<const Kind>(group))
            result.append(kind);
    }
    return result;
}

} // namespace

QVector<std::shared_ptr<const AppGroup>> ManifestDb::allAppGroups() const
{
    return storedOfKind<AppGroup>(m_groupsById);
}

QVector<std::shared_ptr<const BspGroup>> ManifestDb::allBspGroups() const
{
    return storedOfKind<BspGroup>(m_groupsById);
}

QVector<std::shared_ptr<const LibGroup>> ManifestDb::allLibGroups() const
{
    return storedOfKind<LibGroup>(m_groupsById);
}

// The predicate only sees items that passed the tools filter, and an empty predicate keeps them
// all. The storage is copied first because removeItemInstance changes the copy's storage during
// the loop.
std::shared_ptr<ManifestGroup> ManifestDb::reducedCopy(const ManifestGroup& stored,
                                                       const ItemPredicate& predicate) const
{
    std::shared_ptr<ManifestGroup> copy = stored.compatibleCopy(*m_toolsVersion);
    if (predicate) {
        const QVector<ManifestItemPtr> storage = copy->itemStorage();
        for (const ManifestItemPtr& item : storage) {
            if (!predicate(item))
                copy->removeItemInstance(item.get());
        }
    }
    return copy->hasItems() ? copy : nullptr;
}

QVector<std::shared_ptr<ManifestGroup>> ManifestDb::groups(ItemPredicate predicate) const
{
    QVector<std::shared_ptr<ManifestGroup>> result;
    for (const auto& stored : m_groupsById) {
        if (auto copy = reducedCopy(*stored, predicate))
            result.append(copy);
    }
    return result;
}

// The kind is tested on the stored group, so other kinds cost no copy; static_pointer_cast then
// relies on compatibleCopy returning a group of the same kind.
template <typename Kind> QVector<std::shared_ptr<Kind>> ManifestDb::kindCopies(const ItemPredicate& predicate) const
{
    QVector<std::shared_ptr<Kind>> result;
    for (const auto& stored : m_groupsById) {
        if (!dynamic_cast<const Kind*>(stored.get()))
            continue;
        if (auto copy = reducedCopy(*stored, predicate))
            result.append(std::static_pointer_cast<Kind>(copy));
    }
    return result;
}

QVector<std::shared_ptr<AppGroup>> ManifestDb::appGroups(ItemPredicate predicate) const
{
    return kindCopies<AppGroup>(predicate);
}

QVector<std::shared_ptr<BspGroup>> ManifestDb::bspGroups(ItemPredicate predicate) const
{
    return kindCopies<BspGroup>(predicate);
}

QVector<std::shared_ptr<LibGroup>> ManifestDb::libGroups(ItemPredicate predicate) const
{
    return kindCopies<LibGroup>(predicate);
}

// Filters the tools-compatible copies, so a library type with no compatible version is absent from
// the result.
QVector<std::shared_ptr<LibGroup>> ManifestDb::libGroupsOfType(int libType) const
{
    QVector<std::shared_ptr<LibGroup>> result;
    for (const auto& group : libGroups()) {
        if (group->libType() == libType)
            result.append(group);
    }
    return result;
}

// Null for an unknown ID; otherwise whatever itemByCommit returns, without tools filtering.
ManifestItemPtr ManifestDb::item(const ItemKey& key) const
{
    // Through the stored pointer itself: no reference count taken and dropped per call.
    const auto stored = m_groupsByIdHash.constFind(key.id());
    return stored != m_groupsByIdHash.constEnd() ? stored.value()->itemByCommit(key.commit()) : nullptr;
}

// Only the first device-data group by ID is searched, over its compatible items newest first. If
// all of them are releases the result is null, even when another device-data group has a
// non-release.
std::shared_ptr<LibItem> ManifestDb::latestDeviceDbItem() const
{
    const QVector<std::shared_ptr<LibGroup>> deviceData = libGroupsOfType(LibTypeDeviceData);
    if (deviceData.isEmpty())
        return nullptr;
    for (const std::shared_ptr<LibItem>& item : deviceData.first()->libItems()) {
        if (!item->commitRef().isRelease())
            return item;
    }
    return nullptr;
}

// An empty vector for a depender with no recorded dependencies.
QVector<ItemKey> ManifestDb::dependees(const ItemKey& depender) const
{
    return m_dependencies.value(depender);
}

QVector<ItemKey> ManifestDb::dependees(const std::shared_ptr<const ItemKey>& depender) const
{
    return depender ? dependees(*depender) : QVector<ItemKey>();
}

namespace {

// The first definition of each token wins, in group order and then in each group's own order. Two
// groups both defining token T yield only the first group's T.
template <typename GroupPtr> QVector<CapabilityDef> uniqueCapabilityDefs(const QVector<GroupPtr>& groups)
{
    QVector<CapabilityDef> result;
    QSet<QString> tokens;
    for (const GroupPtr& group : groups) {
        for (const CapabilityDef& definition : group->capabilityDefinitions) {
            if (tokens.contains(definition.token))
                continue;
            tokens.insert(definition.token);
            result.append(definition);
        }
    }
    return result;
}

} // namespace

// Only groups with a compatible item take part, through their copies' definitions.
QVector<CapabilityDef> ManifestDb::capabilityDefs() const
{
    return uniqueCapabilityDefs(groups());
}

QVector<CapabilityDef> ManifestDb::allCapabilityDefs() const
{
    return uniqueCapabilityDefs(allGroups());
}

// Example: ".../repo.git/" loses the slash, then ".git", giving ".../repo". A URI not ending in
// .git comes back unchanged, trailing slash included, so ".../repo/" and ".../repo" stay
// different.
QUrl ManifestDb::normalizeManifestUri(const QUrl& uri)
{
    const QString text = uri.toString(QUrl::StripTrailingSlash);
    if (text.endsWith(QLatin1String(".git"), Qt::CaseInsensitive))
        return QUrl(text.left(text.size() - 4), QUrl::TolerantMode);
    return uri;
}

bool ManifestDb::sameManifestUri(const QUrl& a, const QUrl& b)
{
    return normalizeManifestUri(a) == normalizeManifestUri(b);
}

// Does nothing while the indexes are stale, because the next lookup rebuilds them from the map.
// Each ID goes in at its lower_bound, so both lists stay ascending as buildIndexes makes them.
void ManifestDb::indexGroup(const QString& id, const QUrl& uri)
{
    if (!m_indexesValid)
        return;
    for (QVector<QString>* ids : {&m_idsByUri[normalizeManifestUri(uri)], &m_idsByRepoName[repoNameFromUrl(uri)]})
        ids->insert(std::lower_bound(ids->begin(), ids->end(), id), id);
}

// Removing first unindexes the old group under its own URI and disconnects its signal, so a
// replaced group's later URI changes leave the indexes alone.
void ManifestDb::storeGroup(const QString& id, const std::shared_ptr<ManifestGroup>& group)
{
    removeStoredGroup(id);
    m_groupsById.insert(id, group);
    m_groupsByIdHash.insert(id, group);
    indexGroup(id, group->uri());
    // Stored groups are handed out, and their URIs may change in place
    // (setUri, a merge): the indexes follow at once. Direct, so that a lookup
    // right after the change sees it from any thread that owns the database.
    const ManifestGroup* stored = group.get();
    connect(
        stored, &ManifestGroup::uriChanged, this,
        [this, id, stored](const QUrl& previous) {
            // Only the group currently stored under this ID may re-index it.
            if (m_groupsByIdHash.value(id).get() != stored)
                return;
            // The old URI finds the old entries; indexing under the new URI alone would leave the
            // ID listed under both.
            unindexGroup(id, previous);
            indexGroup(id, stored->uri());
        },
        Qt::DirectConnection);
}

bool ManifestDb::removeStoredGroup(const QString& id)
{
    const auto found = m_groupsById.find(id);
    if (found == m_groupsById.end())
        return false;
    // Disconnect and unindex while the group is still reachable through the iterator, before it is
    // erased.
    releaseGroup(*found.value());
    unindexGroup(id, found.value()->uri());
    m_groupsById.erase(found);
    m_groupsByIdHash.remove(id);
    return true;
}

// Drops every uriChanged connection from this group to this database, the storeGroup lambda
// included, since its context object is this.
void ManifestDb::releaseGroup(const ManifestGroup& group)
{
    disconnect(&group, &ManifestGroup::uriChanged, this, nullptr);
}

void ManifestDb::unindexGroup(const QString& id, const QUrl& uri)
{
    if (!m_indexesValid)
        return;
    // Removes the ID and erases a key whose list becomes empty, so the index keeps no empty lists.
    const auto drop = [&id](auto& index, const auto& key) {
        const auto found = index.find(key);
        if (found == index.end())
            return;
        found->removeOne(id);
        if (found->isEmpty())
            index.erase(found);
    };
    drop(m_idsByUri, normalizeManifestUri(uri));
    drop(m_idsByRepoName, repoNameFromUrl(uri));
}

// Rebuilds both indexes from the map; setting the flag at the end lets indexGroup and unindexGroup
// update them one group at a time from then on.
void ManifestDb::buildIndexes() const
{
    if (m_indexesValid)
        return;
    m_idsByUri.clear();
    m_idsByRepoName.clear();
    // The map iterates in ascending ID order, so every list is ascending too.
    for (auto it = m_groupsById.cbegin(); it != m_groupsById.cend(); ++it) {
        m_idsByUri[normalizeManifestUri(it.value()->uri())].append(it.key());
        m_idsByRepoName[it.value()->repoName()].append(it.key());
    }
    m_indexesValid = true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
