#pragma once

#include "environment/versions/version.h"
#include "manifests/appgroup.h"
#include "manifests/bspgroup.h"
#include "manifests/capabilitydef.h"
#include "manifests/itemkey.h"
#include "manifests/libgroup.h"
#include "manifests/manifestgroup.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The content database of one manifest load: one group per content ID,
// what the merge rules set aside, and the dependency map. Everybody but
// `ManifestDbMaker` only reads it. Filtered queries hand out new copies
// reduced to the items usable with the tools version.
class ManifestDb : public QObject
{
    Q_OBJECT

public:
    explicit ManifestDb(const Version& toolsVersion);
    ~ManifestDb() override;

    std::shared_ptr<ManifestGroup> group(const QString& id) const;
    std::shared_ptr<ManifestGroup> findGroup(const QString& id) const;
    std::shared_ptr<AppGroup> appGroup(const QString& id) const;
    std::shared_ptr<BspGroup> bspGroup(const QString& id) const;
    std::shared_ptr<LibGroup> libGroup(const QString& id) const;
    std::shared_ptr<AppGroup> findAppGroup(const QString& id) const;
    std::shared_ptr<BspGroup> findBspGroup(const QString& id) const;
    std::shared_ptr<LibGroup> findLibGroup(const QString& id) const;

    // Copy of the first group by ID with this repository name and a compatible item.
    std::shared_ptr<ManifestGroup> groupByRepoName(const QString& name) const;
    std::shared_ptr<ManifestGroup> findGroupByUri(const QUrl& uri) const;
    std::shared_ptr<ManifestGroup> groupByUri(const QUrl& uri) const;
    std::shared_ptr<AppGroup> appGroupByUri(const QUrl& uri) const;
    std::shared_ptr<BspGroup> bspGroupByUri(const QUrl& uri) const;
    std::shared_ptr<LibGroup> libGroupByUri(const QUrl& uri) const;

    QVector<std::shared_ptr<const ManifestGroup>> allGroups() const;
    QVector<std::shared_ptr<const AppGroup>> allAppGroups() const;
    QVector<std::shared_ptr<const BspGroup>> allBspGroups() const;
    QVector<std::shared_ptr<const LibGroup>> allLibGroups() const;
    QVector<std::shared_ptr<ManifestGroup>> groups(ItemPredicate predicate = ItemPredicate()) const;
    QVector<std::shared_ptr<AppGroup>> appGroups(ItemPredicate predicate = ItemPredicate()) const;
    QVector<std::shared_ptr<BspGroup>> bspGroups(ItemPredicate predicate = ItemPredicate()) const;
    QVector<std::shared_ptr<LibGroup>> libGroups(ItemPredicate predicate = ItemPredicate()) const;
    QVector<std::shared_ptr<LibGroup>> libGroupsOfType(int libType) const;

    ManifestItemPtr item(const ItemKey& key) const;
    // The newest non-release version of the first "device_data" library.
    std::shared_ptr<LibItem> latestDeviceDbItem() const;
    QVector<ItemKey> dependees(const ItemKey& depender) const;
    QVector<ItemKey> dependees(const std::shared_ptr<const ItemKey>& depender) const;
    // Definitions of all compatible copies, the first of each token.
    QVector<CapabilityDef> capabilityDefs() const;
    // The same over all stored groups.
    QVector<CapabilityDef> allCapabilityDefs() const;

    Version toolsVersion() const { return *m_toolsVersion; }
    QMap<QString, int> discardedGroupIds() const { return m_discardedGroupIds; }
    QMap<ItemKey, int> exclusionMap() const { return m_exclusionMap; }
    QMap<QUrl, int> discardedUris() const { return m_discardedUris; }
    QMap<ItemKey, QVector<ItemKey>> dependencies() const { return m_dependencies; }
    QList<QUrl> superManifestUrls() const { return m_superManifestUrls; }
    QList<QPair<QUrl, QUrl>> manifestUrls() const { return m_manifestUrls; }

    // The URI without a trailing ".git" (any case) and the "/" after it.
    static QUrl normalizeManifestUri(const QUrl& uri);
    static bool sameManifestUri(const QUrl& a, const QUrl& b);

signals:
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);

protected:
    // A change of the stored groups or their URIs that the indexes cannot follow.
    void groupsChanged() { m_indexesValid = false; }
    // Keep the indexes in step with one group stored under `id` or removed
    // from it, so that a load does not rebuild them after every group.
    void indexGroup(const QString& id, const QUrl& uri);
    // Stores `group` under `id` and removes the group of `id`; both keep
    // every index in step, and a stored group's URI change re-indexes it.
    void storeGroup(const QString& id, const std::shared_ptr<ManifestGroup>& group);
    bool removeStoredGroup(const QString& id);
    // No longer follows the URI changes of a group that left the store.
    void releaseGroup(const ManifestGroup& group);
    void unindexGroup(const QString& id, const QUrl& uri);
    // The stored group (not a copy) that `groupByRepoName` would copy, or null.
    std::shared_ptr<ManifestGroup> storedGroupByRepoName(const QString& name) const;

    std::shared_ptr<Version> m_toolsVersion;
    QMap<QString, std::shared_ptr<ManifestGroup>> m_groupsById;
    // The same groups by ID in a hash: a lookup by ID costs the same at any size.
    QHash<QString, std::shared_ptr<ManifestGroup>> m_groupsByIdHash;
    QMap<QString, int> m_discardedGroupIds;
    QMap<ItemKey, int> m_exclusionMap;
    QMap<QUrl, int> m_discardedUris;
    QMap<ItemKey, QVector<ItemKey>> m_dependencies;
    QList<QUrl> m_superManifestUrls;
    QList<QPair<QUrl, QUrl>> m_manifestUrls;

private:
    void buildIndexes() const;
    template <typename Kind> QVector<std::shared_ptr<Kind>> kindCopies(const ItemPredicate& predicate) const;
    std::shared_ptr<ManifestGroup> reducedCopy(const ManifestGroup& stored, const ItemPredicate& predicate) const;

    // Beside the ordered map: normalised URI → IDs and repository name → IDs,
    // both ascending, rebuilt on the first lookup after a change.
    mutable QHash<QUrl, QVector<QString>> m_idsByUri;
    mutable QHash<QString, QVector<QString>> m_idsByRepoName;
    mutable bool m_indexesValid = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
