/*
 * Decides, one parsed group at a time, what the manifest database keeps. addGroup first settles
 * any clash with a stored group of the same repository but another ID. It then filters the
 * incoming copy through the exclusion map and refuses IDs and URIs discarded earlier at equal or
 * higher precedence. Only then is the group stored, or merged into the stored group of its ID.
 * Discarded IDs and URIs, the exclusion map and the dependency map persist across calls, so the
 * order in which groups arrive changes the outcome. validateDependencies checks the dependency map
 * against whatever items are stored when it runs.
 */
#include "manifests/manifestdbmaker.h"

#include <QCoreApplication>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

ManifestDbMaker::ManifestDbMaker(const Version& toolsVersion)
    : ManifestDb(toolsVersion)
{ }

ManifestDbMaker::~ManifestDbMaker() = default;

QueryAPIErrorList ManifestDbMaker::addGroup(const std::shared_ptr<ManifestGroup>& group)
{
    // Stays empty for a null group and for a group skipped without a message.
    QueryAPIErrorList errors;
    if (!group)
        return errors;

    // The stored group itself: only its ID, kind, precedence and URI are read,
    // and those of a compatible copy are the same.
    const std::shared_ptr<ManifestGroup> sameRepo = storedGroupByRepoName(group->repoName());
    // A stored group of the same repository under another ID is a clash, except between two
    // applications. A lower incoming precedence loses silently and a higher one replaces the
    // stored group. Equal precedence discards both IDs and their non-application URIs, so
    // isDiscarded later refuses groups of either at that precedence or lower.
    if (sameRepo && sameRepo->id() != group->id() && !(group->isApp() && sameRepo->isApp())) {
        if (group->precedence() < sameRepo->precedence())
            return errors;
        if (group->precedence() > sameRepo->precedence()) {
            removeStored(sameRepo->id());
        } else {
            discardGroup(*sameRepo);
            // The incoming group is not stored, but this also removes any stored group already
            // holding its ID, and records its ID and URI as discarded.
            discardGroup(*group);
            reportSameUri(*group, errors);
            reportSameUri(*sameRepo, errors);
            return errors;
        }
    }

    // Items whose key the exclusion map holds at their own precedence are dropped from the copy
    // that is stored or merged from here on.
    const std::shared_ptr<ManifestGroup> kept = group->copyWithoutExcluded(m_exclusionMap);
    if (!kept->hasItems()) {
        errors.append(QueryAPIError(QueryAPIError::SeverityInfo,
                                    tr("%1 with ID \"%2\" will be skipped since all items were filtered out due to "
                                       "merge conflicts.")
                                        .arg(kept->typeName(), kept->id())),
                      false);
        return errors;
    }
    // An ID match is refused silently; a URI match is refused with an error from reportSameUri.
    if (!isDiscarded(*kept, errors))
        insertOrMergeGroup(kept, errors);
    // A merge can strip excluded versions from the stored group of this ID; if none are left, that
    // group is removed instead of being kept empty.
    dropGroupIfEmpty(kept->id());
    return errors;
}

QueryAPIErrorList ManifestDbMaker::addGroup(const std::shared_ptr<ManifestGroup>& group, OperatingMode mode)
{
    // Outside Local mode, or for a null group, this is the plain addGroup.
    if (group && mode == Local && !localContentAdmits(*group))
        return QueryAPIErrorList();
    return addGroup(group);
}

bool ManifestDbMaker::localContentAdmits(const ManifestGroup& group)
{
    // Local content: the system copy of a repository wins over a pack's, and
    // the first system copy stays.
    const std::shared_ptr<ManifestGroup> existing = groupByRepoName(group.repoName());
    if (!existing)
        return true;
    const int incoming = group.precedence();
    const int stored = existing->precedence();
    // The three refused or replaced pairings are the only ones handled here; pack after pack and
    // any other precedence pair go on to addGroup unchanged.
    if (incoming == PackPrecedence && stored == SystemPrecedence)
        return false;
    if (incoming == SystemPrecedence && stored == SystemPrecedence)
        return false;
    if (incoming == SystemPrecedence && stored == PackPrecedence)
        removeGroupsByRepoName(group.repoName());
    return true;
}

void ManifestDbMaker::addDependency(const ItemKey& depender, const ItemKey& dependee)
{
    // operator[] creates an empty list for a new depender; a dependee already listed is not
    // appended twice.
    QVector<ItemKey>& list = m_dependencies[depender];
    if (!list.contains(dependee))
        list.append(dependee);
}

void ManifestDbMaker::removeDependencies(const ItemKey& depender)
{
    m_dependencies.remove(depender);
}

void ManifestDbMaker::validateDependencies(QueryAPIErrorList* errors, const QSet<ItemKey>& skippedItemKeys)
{
    const auto warn = [errors](const QString& text) {
        if (errors)
            errors->append(QueryAPIError(QueryAPIError::SeverityWarning, text), false);
    };
    // The loop advances either through the iterator erase returns or through ++it, never both.
    for (auto it = m_dependencies.begin(); it != m_dependencies.end();) {
        const ItemKey depender = it.key();
        if (!item(depender)) {
            // A depender the readers skipped keeps its whole list, which is then not checked
            // either.
            if (skippedItemKeys.contains(depender)) {
                ++it;
            } else {
                warn(tr("Found unknown depender \"%1\" \"%2\" in the dependency manifest data.")
                         .arg(depender.id(), depender.commit()));
                it = m_dependencies.erase(it);
            }
            continue;
        }
        QVector<ItemKey>& list = it.value();
        // With a null `errors` the warnings are lost but bad entries are still removed; i advances
        // only when nothing was removed at i.
        for (int i = 0; i < list.size();) {
            const ItemKey dependee = list.at(i);
            if (dependee == depender) {
                warn(tr("Dependee \"%1\" \"%2\" is the same as the depender.").arg(dependee.id(), dependee.commit()));
                list.removeAt(i);
            } else if (!item(dependee)) {
                warn(tr("\"%1\" \"%2\" requires \"%3\" \"%4\" which is not present in the manifest data.")
                         .arg(depender.id(), depender.commit(), dependee.id(), dependee.commit()));
                list.removeAt(i);
            } else {
                ++i;
            }
        }
        ++it;
    }
}

void ManifestDbMaker::removeGroup(const std::shared_ptr<ManifestGroup>& group)
{
    if (group)
        removeStored(group->id());
}

void ManifestDbMaker::removeStored(const QString& id)
{
    removeStoredGroup(id);
}

void ManifestDbMaker::removeGroupsByRepoName(const QString& name)
{
    // Matches on repository name alone, whatever the IDs. groupsChanged fires once at the end,
    // even when nothing matched.
    for (auto it = m_groupsById.begin(); it != m_groupsById.end();) {
        if (it.value()->repoName() == name) {
            releaseGroup(*it.value());
            m_groupsByIdHash.remove(it.key());
            it = m_groupsById.erase(it);
        } else
            ++it;
    }
    groupsChanged();
}

QVector<std::shared_ptr<ManifestGroup>> ManifestDbMaker::mutableGroups()
{
    // The caller may replace URIs: the indexes follow each group's uriChanged.
    QVector<std::shared_ptr<ManifestGroup>> result;
    result.reserve(m_groupsById.size());
    for (const auto& group : qAsConst(m_groupsById))
        result.append(group);
    return result;
}

void ManifestDbMaker::insertOrMergeGroup(const std::shared_ptr<ManifestGroup>& group, QueryAPIErrorList& errors)
{
    const auto found = m_groupsByIdHash.constFind(group->id());
    if (found == m_groupsByIdHash.constEnd()) {
        storeGroup(group->id(), group);
        return;
    }
    const std::shared_ptr<ManifestGroup> stored = found.value();
    mergeSameIdGroup(group->id(), group, stored, errors);
}

void ManifestDbMaker::mergeSameIdGroup(const QString& id, const std::shared_ptr<ManifestGroup>& incoming,
                                       const std::shared_ptr<ManifestGroup>& stored, QueryAPIErrorList& errors)
{
    // The stored group's log lines go out through this database's verboseOutput only for the
    // duration of tryMerge.
    const QMetaObject::Connection relay
        = connect(stored.get(), &ManifestGroup::verboseOutput, this, &ManifestDb::verboseOutput);
    QStringList conflicts;
    // A merge may take over the URI of a higher-precedence group: the
    // indexes follow the stored group's uriChanged.
    const bool merged = stored->tryMerge(incoming, &m_exclusionMap, conflicts, &errors);
    disconnect(relay);

    // Versions excluded by this merge or by earlier ones are stripped from the stored group even
    // when the merge failed.
    stored->removeExcludedItems(m_exclusionMap);
    if (merged) {
        stored->sortItemStorage();
        return;
    }
    // A failed merge of two groups of one kind discards the whole ID. Different kinds at equal
    // precedence are both discarded with a warning. A higher incoming precedence removes the
    // stored group and re-enters insertOrMergeGroup, which now finds the ID free. A lower one
    // drops the incoming group without a message.
    if (incoming->typeName() == stored->typeName()) {
        discardGroupId(id);
    } else if (incoming->precedence() == stored->precedence()) {
        errors.append(QueryAPIError(QueryAPIError::SeverityWarning,
                                    tr("\"%1\" and \"%2\" items with ID \"%3\" were found in this super-manifest. All "
                                       "items with ID \"%3\" in this super-manifest will be discarded.")
                                        .arg(stored->typeName(), incoming->typeName(), id)),
                      false);
        discardGroupId(id);
    } else if (stored->precedence() < incoming->precedence()) {
        removeStored(id);
        insertOrMergeGroup(incoming, errors);
    }
}

void ManifestDbMaker::discardGroup(const ManifestGroup& group)
{
    removeStored(group.id());
    // The precedence is kept so that only groups at that precedence or lower are refused later;
    // applications never put their URI on the list.
    m_discardedGroupIds.insert(group.id(), group.precedence());
    if (!group.isApp())
        m_discardedUris.insert(normalizeManifestUri(group.uri()), group.precedence());
}

void ManifestDbMaker::discardGroupId(const QString& id)
{
    const std::shared_ptr<ManifestGroup> stored = m_groupsByIdHash.value(id);
    if (stored)
        discardGroup(*stored);
}

bool ManifestDbMaker::isDiscarded(const ManifestGroup& group, QueryAPIErrorList& errors) const
{
    const auto id = m_discardedGroupIds.constFind(group.id());
    // Example: an ID discarded at precedence 1 refuses a later group of precedence 1 or 0 but
    // admits one of precedence 2.
    if (id != m_discardedGroupIds.constEnd() && id.value() >= group.precedence())
        return true;
    const auto uri = m_discardedUris.constFind(normalizeManifestUri(group.uri()));
    if (uri != m_discardedUris.constEnd() && uri.value() >= group.precedence()) {
        reportSameUri(group, errors);
        return true;
    }
    return false;
}

void ManifestDbMaker::reportSameUri(const ManifestGroup& group, QueryAPIErrorList& errors)
{
    // The plural kind names the report uses, chosen in the same order as typeName: board first,
    // then application, else middleware.
    const QString kind = group.isBsp()
        ? QStringLiteral("Boards")
        : (group.isApp() ? QStringLiteral("Applications") : QStringLiteral("Middleware"));
    errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                tr("All %1 with ID \"%2\" in this super-manifest will be discarded because found other "
                                   "item which refers to the same URI.")
                                    .arg(kind, group.id())),
                  false);
}

void ManifestDbMaker::dropGroupIfEmpty(const QString& id)
{
    const auto found = m_groupsByIdHash.constFind(id);
    if (found != m_groupsByIdHash.constEnd() && !found.value()->hasItems())
        removeStored(id);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
