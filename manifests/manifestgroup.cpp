/*
 * Holds one manifest group, its group-level fields plus its items (versions looked up by commit),
 * and merges another group of the same ID into itself. Three caches sit over the item storage: a
 * sorted list, the newest item and a commit index. They are built lazily from const methods;
 * addItem and itemRemoved patch them, and itemsChanged drops them all. A merge runs from
 * mergeSameKind through mergeGroup to mergeItem for each incoming version. Versions found
 * incompatible are removed and recorded in the exclusion map with their precedence.
 * copyWithoutExcluded and removeExcludedItems use that map to keep them out. Log lines go to the
 * logger, if any, and always out through verboseOutput.
 */
#include "manifests/manifestgroup.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/logmessage.h"
#include "environment/installation/nametexts.h"

#include <QCoreApplication>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Taken by value and sorted, so two flow-version lists compare equal in any order; duplicates
// still count.
QVector<int> sortedCopy(QVector<int> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace

// The NBK file URL starts equal to the URI; mergeGroup compares the two separately.
ManifestGroup::ManifestGroup(Logger* logger, const QString& id, const QString& name, const QUrl& uri,
                             const QString& description, const QString& category,
                             const QString& requiredCapabilitiesText, const QString& providedCapabilitiesText,
                             int precedence, QVector<CapabilityDef> capabilityDefinitions)
    : capabilityDefinitions(std::move(capabilityDefinitions))
    , m_logger(logger)
    , m_id(id)
    , m_name(name)
    , m_uri(uri)
    , m_nbkFileUrl(uri)
    , m_description(description)
    , m_category(category)
    , m_requiredCapabilitiesText(requiredCapabilitiesText)
    , m_providedCapabilitiesText(providedCapabilitiesText)
    , m_precedence(precedence)
{ }

ManifestGroup::~ManifestGroup() = default;

bool ManifestGroup::accepts(const ItemPredicate& predicate) const
{
    // A null predicate asks only whether the group holds any item.
    if (!predicate)
        return hasItems();
    const QVector<ManifestItemPtr> sorted = items();
    return std::any_of(sorted.cbegin(), sorted.cend(), [&](const ManifestItemPtr& item) { return predicate(item); });
}

bool ManifestGroup::matches(const ManifestItem& item) const
{
    return firstCompatibleItem(item) != nullptr;
}

QVector<ManifestItemPtr> ManifestGroup::items() const
{
    // An empty cache over non-empty storage means the cache was invalidated. It is assigned from
    // this const method, which the language allows only for a mutable member.
    if (m_sorted.isEmpty() && !m_storage.isEmpty())
        m_sorted = ManifestItem::sortedItems(m_storage);
    return m_sorted;
}

const QVector<ManifestItemPtr>& ManifestGroup::itemStorage() const
{
    return m_storage;
}

// Empty when the group is none of the three kinds.
QString ManifestGroup::typeName() const
{
    if (isBsp())
        return tr("Board");
    if (isApp())
        return tr("Application");
    if (isLib())
        return tr("Middleware");
    return QString();
}

QStringList ManifestGroup::merge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                                 QueryAPIErrorList* errors)
{
    QStringList conflicts;
    // A QueryAPIError thrown by mergeGroup on a URI or NbkFileUrl conflict is not caught here and
    // reaches the caller; mergeSameKind is the path that catches it.
    mergeGroup(*other, exclusionMap, errors, conflicts);
    return conflicts;
}

void ManifestGroup::removeItem(const ManifestItem& item)
{
    const QString id = item.id();
    const QString commit = item.commit();
    // Matches on ID and commit, removes only the first match, and does nothing when none matches.
    for (int i = 0; i < m_storage.size(); ++i) {
        if (m_storage[i]->id() == id && m_storage[i]->commit() == commit) {
            const ManifestItemPtr removed = m_storage.takeAt(i);
            itemRemoved(removed);
            return;
        }
    }
}

void ManifestGroup::itemRemoved(const ManifestItemPtr& removed)
{
    // A merge replaces versions one by one: keep the caches in step rather
    // than rebuild them at the next lookup. Removing an item changes the
    // order of none of the others.
    m_sorted.clear();
    // Losing the newest item makes the newest unknown, so newestItem recomputes it; for an empty
    // group the null newest is already correct.
    if (m_storage.isEmpty() || m_newest == removed) {
        m_newest.reset();
        m_newestValid = m_storage.isEmpty();
    }
    // The commit index is patched only while it is built; otherwise itemByCommit rebuilds it
    // later.
    if (m_byCommitValid) {
        const auto found = m_byCommit.find(removed->commit());
        if (found != m_byCommit.end()) {
            found->removeOne(removed);
            if (found->isEmpty())
                m_byCommit.erase(found);
        }
    }
}

void ManifestGroup::removeItemInstance(const ManifestItem* item)
{
    const int before = m_storage.size();
    // Compares pointers, so an equal item held in another instance stays. When nothing was
    // removed, only the sorted cache is dropped.
    m_storage.erase(std::remove_if(m_storage.begin(), m_storage.end(),
                                   [item](const ManifestItemPtr& stored) { return stored.get() == item; }),
                    m_storage.end());
    if (m_storage.size() != before)
        itemsChanged();
    else
        m_sorted.clear();
}

void ManifestGroup::removeExcludedItems(const ExclusionMap& exclusionMap)
{
    if (exclusionMap.isEmpty())
        return;
    const int before = m_storage.size();
    m_storage.erase(std::remove_if(m_storage.begin(), m_storage.end(),
                                   [&](const ManifestItemPtr& item) {
                                       // An exclusion holds only at the precedence it was recorded
                                       // with. Key K recorded at 1 removes K of precedence 1 but
                                       // keeps K of precedence 2; copyWithoutExcluded applies the
                                       // same rule.
                                       const auto found = exclusionMap.constFind(item->key());
                                       return found != exclusionMap.constEnd() && found.value() == item->precedence();
                                   }),
                    m_storage.end());
    if (m_storage.size() != before)
        itemsChanged();
}

// Returns true when `incoming` must be excluded from the database. Returns false when it matched
// the stored version, replaced it, or lost to it. Only the stored version of the same commit is
// compared.
bool ManifestGroup::mergeItem(const ManifestItemPtr& incoming, QueryAPIErrorList* errors, ExclusionMap* exclusionMap,
                              QStringList& conflicts)
{
    const ManifestItemPtr stored = itemByCommit(incoming->commit());
    // mergeGroup looks the commit up before calling; without a stored version there is nothing to
    // compare.
    if (!stored)
        return false;
    const ManifestItem& s = *stored;
    const ManifestItem& i = *incoming;

    if (s.precedence() != i.precedence()) {
        // The version of the higher-precedence manifest wins, silently.
        if (s.precedence() < i.precedence()) {
            // A lower-precedence incoming version is simply not added.
            removeItem(s);
            addItem(incoming);
        }
        return false;
    }

    bool exclude = false;
    if (s.requiredCapabilitiesPerVersion() != i.requiredCapabilitiesPerVersion()
        || s.providedCapabilitiesPerVersion() != i.providedCapabilitiesPerVersion()) {
        // Every exclusion reason is checked before returning, so each one gets its own error; only
        // the Uri check returns at once.
        reportItemExclusion(i, QStringLiteral("PerVersionCaps"), errors);
        exclude = true;
    }
    if (sortedCopy(s.flowVersions()) != sortedCopy(i.flowVersions())) {
        // A key already in the exclusion map gets no repeat of this error.
        if (errors && !(exclusionMap && exclusionMap->contains(i.key()))) {
            errors->append(QueryAPIError(QueryAPIError::SeverityError,
                                         tr("The id \"%1\" and version \"%2\" appear in two different manifest and "
                                            "have conflicting flow-version information. This item will be excluded "
                                            "from the database.")
                                             .arg(i.id(), i.commit())),
                           false);
        }
        exclude = true;
    }
    // Compares the group's URI, not the stored item's, with the incoming item's.
    if (m_uri != i.uri()) {
        reportItemExclusion(i, QStringLiteral("Uri"), errors);
        return true;
    }
    if (exclude)
        return true;

    // From here on the versions count as matching. Differing plain fields are logged and the
    // stored values kept; the incoming item is not added.
    if (s.name() != i.name())
        reportItemConflict(i, QStringLiteral("Name"), errors, conflicts);
    if (s.description() != i.description())
        reportItemConflict(i, QStringLiteral("Desc"), errors, conflicts);
    if (s.packId() != i.packId())
        reportItemConflict(i, QStringLiteral("NBKPackId"), errors, conflicts);
    if (s.prefix() != i.prefix())
        reportItemConflict(i, QStringLiteral("Prefix"), errors, conflicts);
    if (s.versionDescription() != i.versionDescription())
        reportItemConflict(i, QStringLiteral("VerDescription"), errors, conflicts);
    if (s.versionNum() != i.versionNum())
        reportItemConflict(i, QStringLiteral("VersionNum"), errors, conflicts);

    // Tool-range differences are reported only when there is a list, and the stored range is kept.
    if (errors
        && (s.toolsMinVersion().compare(i.toolsMinVersion()) != 0
            || s.toolsMaxVersion().compare(i.toolsMaxVersion()) != 0)) {
        errors->append(
            QueryAPIError(QueryAPIError::SeverityWarning,
                          tr("The id \"%1\" and version \"%2\" appear in two different manifest and have "
                             "conflicting min/max tool version information. Keeping the item with "
                             "min_tool_version \"%3\" and max_tool_version \"%4\".")
                              .arg(i.id(), i.commit(), s.toolsMinVersion().text(true), s.toolsMaxVersion().text(true))),
            false);
    }
    return false;
}

QString ManifestGroup::name() const
{
    const ManifestItemPtr newest = newestItem();
    // The newest item's texts override the group's own fields whenever the group holds items.
    return newest ? newest->name() : m_name;
}

QString ManifestGroup::description() const
{
    const ManifestItemPtr newest = newestItem();
    return newest ? newest->description() : m_description;
}

void ManifestGroup::setUri(const QUrl& uri)
{
    // Listeners of uriChanged hear only real changes, and receive the previous URI.
    if (uri == m_uri)
        return;
    const QUrl previous = m_uri;
    m_uri = uri;
    emit uriChanged(previous);
}

QString ManifestGroup::repoName() const
{
    // Derived from the current URI, so it follows setUri.
    return repoNameFromUrl(m_uri);
}

void ManifestGroup::addItem(const ManifestItemPtr& item)
{
    m_storage.append(item);
    m_sorted.clear();
    // The newest item is updated in place only while known; otherwise newestItem recomputes it
    // over all of storage. Only a strictly newer item replaces it, so the earlier stored item wins
    // a tie.
    if (m_newestValid && (!m_newest || item->isNewerThan(*m_newest)))
        m_newest = item;
    if (m_byCommitValid)
        m_byCommit[item->commit()].append(item);
}

void ManifestGroup::clearItems()
{
    m_storage.clear();
    itemsChanged();
}

void ManifestGroup::setItems(const QVector<ManifestItemPtr>& items)
{
    // Replaces storage wholesale, so every cache is dropped.
    m_storage = items;
    itemsChanged();
}

ManifestItemPtr ManifestGroup::itemByCommit(const QString& commit) const
{
    // Builds the commit index on first use after an invalidation, again through mutable members.
    if (!m_byCommitValid)
        rebuildCommitIndex();
    const auto found = m_byCommit.constFind(commit);
    // Null for a commit the group does not hold.
    if (found == m_byCommit.constEnd() || found->isEmpty())
        return nullptr;
    // The first in sorted order: the newest, the earliest stored among equals.
    const QVector<ManifestItemPtr>& candidates = *found;
    const ManifestItemPtr* best = &candidates.first();
    for (int i = 1; i < candidates.size(); ++i) {
        if (candidates.at(i)->isNewerThan(**best))
            best = &candidates.at(i);
    }
    return *best;
}

ManifestItemPtr ManifestGroup::firstCompatibleItem(const ManifestItem& item) const
{
    // Scans in items() order and returns the first compatible candidate, or null when none is
    // compatible.
    for (const ManifestItemPtr& candidate : items()) {
        if (candidate->isCompatibleWith(item))
            return candidate;
    }
    return nullptr;
}

bool ManifestGroup::supportsFlowVersion(int flowVersion) const
{
    // Any one stored item supporting the flow version is enough; storage order does not matter.
    return std::any_of(m_storage.cbegin(), m_storage.cend(),
                       [flowVersion](const ManifestItemPtr& item) { return item->supportsFlowVersion(flowVersion); });
}

bool ManifestGroup::matchesUri(const QUrl& url) const
{
    if (url == m_uri)
        return true;
    const auto cut = [](QString text) {
        const int at = text.lastIndexOf(QLatin1String(".git"));
        if (at >= 0)
            text.truncate(at);
        return text;
    };
    return cut(url.toString(QUrl::FullyEncoded)) == cut(m_uri.toString(QUrl::FullyEncoded));
}

void ManifestGroup::sortItemStorage()
{
    // Descending by commitRef; the stable sort keeps stored order among equal refs.
    std::stable_sort(m_storage.begin(), m_storage.end(), [](const ManifestItemPtr& a, const ManifestItemPtr& b) {
        return a->commitRef().compare(b->commitRef()) > 0;
    });
    // Storage order changed: the commit lists follow it, the sorted cache does not.
    m_byCommitValid = false;
    m_byCommit.clear();
}

std::shared_ptr<ManifestGroup> ManifestGroup::copyWithoutExcluded(const ExclusionMap& exclusionMap) const
{
    std::shared_ptr<ManifestGroup> copy = clone();
    // An empty map returns the clone as it is; setItems runs on the clone only when something was
    // filtered out.
    if (exclusionMap.isEmpty())
        return copy;
    QVector<ManifestItemPtr> kept;
    kept.reserve(m_storage.size());
    for (const ManifestItemPtr& item : m_storage) {
        const auto found = exclusionMap.constFind(item->key());
        if (found == exclusionMap.constEnd() || found.value() != item->precedence())
            kept.append(item);
    }
    if (kept.size() != m_storage.size())
        copy->setItems(kept);
    return copy;
}

std::shared_ptr<ManifestGroup> ManifestGroup::compatibleCopy(const Version& toolsVersion) const
{
    std::shared_ptr<ManifestGroup> copy = clone();
    QVector<ManifestItemPtr> kept;
    kept.reserve(m_storage.size());
    for (const ManifestItemPtr& item : m_storage) {
        // Only items compatible with `toolsVersion` are kept; the group fields come from the
        // clone.
        if (item->isCompatibleWithTools(toolsVersion))
            kept.append(item);
    }
    if (kept.size() != m_storage.size())
        copy->setItems(kept);
    return copy;
}

void ManifestGroup::logMessage(int level, const QString& text)
{
    // Without a logger the text still goes out through verboseOutput, which ManifestDbMaker relays
    // while it merges.
    if (m_logger) {
        m_logger->beginMessage(LogMessage(level)) << text;
        m_logger->end(EndMessage);
    }
    emit verboseOutput(level, text);
}

void ManifestGroup::reportGroupConflict(const QString& label, QueryAPIErrorList* errors, QStringList& conflicts)
{
    // Group conflicts never reach `errors`: they add a label once and write a level-4 log line.
    Q_UNUSED(errors)
    addConflict(conflicts, label);
    logMessage(
        4,
        tr("The '%1' field conflict found. Keeping the first found value for the Group ID \"%2\".").arg(label, m_id));
}

void ManifestGroup::reportItemConflict(const ManifestItem& incoming, const QString& label, QueryAPIErrorList* errors,
                                       QStringList& conflicts)
{
    Q_UNUSED(errors)
    addConflict(conflicts, label);
    logMessage(4,
               tr("The '%1' field conflict found. Keeping the first found value for the Item ID \"%2\" and version "
                  "\"%3\".")
                   .arg(label, incoming.id(), incoming.commit()));
}

void ManifestGroup::reportItemExclusion(const ManifestItem& incoming, const QString& label, QueryAPIErrorList* errors)
{
    // Without an error list the exclusion goes unreported, though mergeItem still returns true for
    // it.
    if (!errors)
        return;
    errors->append(QueryAPIError(QueryAPIError::SeverityError,
                                 tr("The id \"%1\" with version \"%2\" and precedence \"%3\" appear in two different "
                                    "manifests and have conflicting field: \"%4\". This item will be excluded from "
                                    "the database.")
                                     .arg(incoming.id(), incoming.commit(), originName(incoming.precedence()), label)),
                   false);
}

// Two groups of one ID meet here; which source's group is kept at all
// (same repository, discarded IDs and URIs, Local Content) is decided
// before, in ManifestDbMaker::addGroup.
void ManifestGroup::mergeGroup(const ManifestGroup& other, ExclusionMap* exclusionMap, QueryAPIErrorList* errors,
                               QStringList& conflicts)
{
    // Equal precedence: fields are reconciled. An empty category takes the other's value. A URI or
    // NbkFileUrl difference throws before any item is touched, though the category may already
    // have been filled.
    if (m_precedence == other.m_precedence) {
        if (m_category != other.m_category) {
            if (m_category.isEmpty())
                m_category = other.m_category;
            else
                reportGroupConflict(QStringLiteral("Category"), errors, conflicts);
        }
        if (m_uri != other.m_uri) {
            throw QueryAPIError(QueryAPIError::SeverityError,
                                tr("The '%1' group has conflict in 'URI' field. All manifest groups with ID \"%2\" and "
                                   "precedence \"%3\" will be discarded.")
                                    .arg(typeName(), m_id, originName(m_precedence)));
        }
        if (m_nbkFileUrl != other.m_nbkFileUrl) {
            throw QueryAPIError(QueryAPIError::SeverityError,
                                tr("The '%1' group has conflict in 'NbkFileUrl' field. All manifest groups with ID "
                                   "\"%2\" and precedence \"%3\" will be discarded.")
                                    .arg(typeName(), m_id, originName(m_precedence)));
        }
        // name() and description() come from the newest items, so this compares the newest
        // versions' texts.
        if (name() != other.name())
            reportGroupConflict(QStringLiteral("Name"), errors, conflicts);
        if (description() != other.description())
            reportGroupConflict(QStringLiteral("Desc"), errors, conflicts);
        if (m_packId != other.m_packId)
            reportGroupConflict(QStringLiteral("NBKPackId"), errors, conflicts);
        mergeCapabilities(other.capabilityDefinitions, errors);
    } else if (m_precedence < other.m_precedence) {
        // The other group's higher precedence wins every group field; a lower one leaves this
        // group's fields as they are.
        takeGroupFields(other);
    }

    // A copy: merging may replace stored items of this group, never the other's.
    const QVector<ManifestItemPtr> incoming = other.m_storage;
    // New commits are added. A known commit goes through mergeItem. An excluded version removes
    // the stored version of that ID and commit, and records the key at the incoming precedence,
    // which equals the stored one on that path.
    for (const ManifestItemPtr& item : incoming) {
        if (!itemByCommit(item->commit())) {
            addItem(item);
            continue;
        }
        if (mergeItem(item, errors, exclusionMap, conflicts)) {
            removeItem(*item);
            if (exclusionMap)
                exclusionMap->insert(item->key(), item->precedence());
        }
    }

    // The group is only reported here; ManifestDbMaker::dropGroupIfEmpty removes it.
    if (m_storage.isEmpty() && errors) {
        errors->append(QueryAPIError(QueryAPIError::SeverityWarning,
                                     tr("The '%1' manifest group with ID \"%2\" contains no Items and will be "
                                        "discarded.")
                                         .arg(typeName(), m_id)),
                       false);
    }
}

bool ManifestGroup::mergeSameKind(const ManifestGroup& other, ExclusionMap* exclusionMap, QStringList& conflicts,
                                  QueryAPIErrorList* errors,
                                  const std::function<void(QStringList& labels)>& mergeOwnFields)
{
    // mergeOwnFields runs first, and its changes stay even if mergeGroup then throws. Labels from
    // a failed merge are dropped instead of being added to `conflicts`.
    QStringList labels;
    mergeOwnFields(labels);
    try {
        mergeGroup(other, exclusionMap, errors, labels);
    } catch (const QueryAPIError& error) {
        if (errors)
            errors->append(error, false);
        return false;
    }
    for (const QString& label : qAsConst(labels))
        addConflict(conflicts, label);
    return true;
}

QStringList ManifestGroup::labelsOfTryMerge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                                            QueryAPIErrorList* errors)
{
    QStringList conflicts;
    // A failure and a conflict-free success both give an empty list.
    if (!tryMerge(other, exclusionMap, conflicts, errors))
        return {};
    return conflicts;
}

void ManifestGroup::mergeCapabilities(const QVector<CapabilityDef>& otherDefinitions, QueryAPIErrorList* errors)
{
    // Tokens map to positions in capabilityDefinitions, and appended definitions are indexed too.
    // Example: with ours {a} and other {b, b'} of one token, b is appended and b' is compared
    // against b.
    QHash<QString, int> indexByToken;
    for (int i = 0; i < capabilityDefinitions.size(); ++i)
        indexByToken.insert(capabilityDefinitions[i].token, i);

    const auto warn = [&](const char* text, const QString& token) {
        if (errors)
            errors->append(QueryAPIError(QueryAPIError::SeverityWarning, tr(text).arg(name(), token)), false);
    };
    for (const CapabilityDef& definition : otherDefinitions) {
        const auto found = indexByToken.constFind(definition.token);
        if (found == indexByToken.constEnd()) {
            capabilityDefinitions.append(definition);
            indexByToken.insert(definition.token, capabilityDefinitions.size() - 1);
            continue;
        }
        const CapabilityDef& kept = capabilityDefinitions.at(found.value());
        if (definition.name != kept.name)
            warn("Manifest group '%1' contains conflicting 'name' for capability '%2', keeping first definition.",
                 definition.token);
        if (definition.category != kept.category)
            warn("Manifest group '%1' contains conflicting 'category' for capability '%2', keeping first "
                 "definition.",
                 definition.token);
        if (definition.description != kept.description)
            warn("Manifest group '%1' contains conflicting 'description' for capability '%2', keeping first "
                 "definition.",
                 definition.token);
    }
}

void ManifestGroup::takeGroupFields(const ManifestGroup& other)
{
    // Takes every group field of the higher-precedence group. Name and description come through
    // other.name() and other.description(), so from its newest item when it has one.
    m_category = other.m_category;
    m_name = other.name();
    m_description = other.description();
    m_nbkFileUrl = other.m_nbkFileUrl;
    m_requiredCapabilitiesText = other.m_requiredCapabilitiesText;
    m_providedCapabilitiesText = other.m_providedCapabilitiesText;
    m_packId = other.m_packId;
    capabilityDefinitions = other.capabilityDefinitions;
    m_precedence = other.m_precedence;
    // setUri runs last, so listeners of uriChanged see the other fields and the precedence already
    // taken over.
    setUri(other.m_uri);
}

void ManifestGroup::addConflict(QStringList& conflicts, const QString& label)
{
    if (!conflicts.contains(label))
        conflicts.append(label);
}

ManifestItemPtr ManifestGroup::newestItem() const
{
    // Prefers the sorted cache's first entry. Otherwise it scans storage once and caches the
    // result, keeping the earliest stored item among equally new ones.
    if (m_storage.isEmpty())
        return nullptr;
    if (!m_sorted.isEmpty())
        return m_sorted.first();
    if (!m_newestValid) {
        m_newest = m_storage.first();
        for (const ManifestItemPtr& item : m_storage) {
            if (item->isNewerThan(*m_newest))
                m_newest = item;
        }
        m_newestValid = true;
    }
    return m_newest;
}

void ManifestGroup::itemsChanged()
{
    m_sorted.clear();
    m_newest.reset();
    // Empty storage makes the null newest valid; the other caches rebuild lazily.
    m_newestValid = m_storage.isEmpty();
    m_byCommit.clear();
    m_byCommitValid = false;
}

void ManifestGroup::rebuildCommitIndex() const
{
    m_byCommit.clear();
    m_byCommit.reserve(m_storage.size());
    // Each list follows storage order, which the tie rule in itemByCommit relies on.
    for (const ManifestItemPtr& item : m_storage)
        m_byCommit[item->commit()].append(item);
    m_byCommitValid = true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
