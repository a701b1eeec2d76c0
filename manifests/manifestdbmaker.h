#pragma once

#include "manifests/manifestdb.h"
#include "manifests/manifestprecedence.h"

#include <QSet>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The writing side of `ManifestDb`: judges every parsed group against the
// stored ones (same repository, discarded IDs and URIs, exclusions) and
// stores or merges it, keeps the dependency map and checks it at the end.
// This class answers "which source wins" between groups (manifestprecedence.h
// names the sources).
class ManifestDbMaker : public ManifestDb
{
public:
    explicit ManifestDbMaker(const Version& toolsVersion);
    ~ManifestDbMaker() override;

    // The errors of this call only.
    QueryAPIErrorList addGroup(const std::shared_ptr<ManifestGroup>& group);
    // addGroup as the loader of `mode` calls it: in Local Content mode the
    // system copy of a repository comes first (localContentAdmits).
    QueryAPIErrorList addGroup(const std::shared_ptr<ManifestGroup>& group, OperatingMode mode);
    void addDependency(const ItemKey& depender, const ItemKey& dependee);
    void removeDependencies(const ItemKey& depender);
    // `skippedItemKeys`: versions the readers left out for flow version 1 only.
    void validateDependencies(QueryAPIErrorList* errors, const QSet<ItemKey>& skippedItemKeys);
    void removeGroup(const std::shared_ptr<ManifestGroup>& group);
    // The loader records what it read: each parsed super-manifest, and each
    // manifest with the URL it was finally fetched from.
    void addSuperManifestUrl(const QUrl& url) { m_superManifestUrls.append(url); }
    void addManifestUrl(const QUrl& requested, const QUrl& final)
    {
        m_manifestUrls.append(qMakePair(requested, final));
    }
    void removeGroupsByRepoName(const QString& name);
    // The stored groups themselves, ascending by ID, for changing in place.
    QVector<std::shared_ptr<ManifestGroup>> mutableGroups();

private:
    // False when a Local Content load must skip `group`; may remove the
    // pack's copies that the system copy replaces.
    bool localContentAdmits(const ManifestGroup& group);
    void insertOrMergeGroup(const std::shared_ptr<ManifestGroup>& group, QueryAPIErrorList& errors);
    void mergeSameIdGroup(const QString& id, const std::shared_ptr<ManifestGroup>& incoming,
                          const std::shared_ptr<ManifestGroup>& stored, QueryAPIErrorList& errors);
    void discardGroup(const ManifestGroup& group);
    void discardGroupId(const QString& id);
    bool isDiscarded(const ManifestGroup& group, QueryAPIErrorList& errors) const;
    static void reportSameUri(const ManifestGroup& group, QueryAPIErrorList& errors);
    void dropGroupIfEmpty(const QString& id);
    // Removes the stored group of `id` and its index entries.
    void removeStored(const QString& id);
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
