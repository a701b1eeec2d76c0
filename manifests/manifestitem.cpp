/*
 * Implements one manifest version entry. The constructor copies the owning group's fields once and
 * precomputes two values, the parsed commit reference and the highest flow version, which the
 * newest-first ordering reads at every comparison. A per-thread cache parses each commit text only
 * once. The rest are read-only checks between items: the tools version range, the flow versions
 * they share, and whether one item's provided capabilities meet another's required ones.
 */
#include "manifests/manifestitem.h"

#include "environment/installation/nametexts.h"
#include "manifests/capabilities.h"
#include "manifests/manifestgroup.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The same commit texts ("release-v1.2.0", "latest-v1.X") recur in every
// group: read each once per thread. The cache forgets all when it grows large.
VersionRef commitReference(const QString& commit)
{
    // thread_local gives each thread its own table, so lookups and inserts need no lock and no
    // entry is ever seen by another thread.
    thread_local QHash<QString, VersionRef> cache;
    const auto found = cache.constFind(commit);
    if (found != cache.constEnd())
        return found.value();
    const VersionRef reference = VersionRef::fromText(commit);
    // Once the table holds 4096 entries it is emptied before the new insert, so it never grows
    // past 4096 and later lookups simply parse again.
    if (cache.size() >= 4096)
        cache.clear();
    cache.insert(commit, reference);
    return reference;
}

} // namespace

ManifestItem::ManifestItem() = default;

// `group` is dereferenced at once, so it must be non-null. The name comes from group->name(),
// which is the newest item's name when the group already has items, so it depends on which items
// were added before this one.
ManifestItem::ManifestItem(const std::shared_ptr<ManifestGroup>& group, const QString& versionNum,
                           const QString& commit, const QString& prefix, const QString& versionDescription,
                           const QVector<int>& flowVersions, const Version& toolsMin, const Version& toolsMax,
                           const QString& requiredPerVersion, const QString& providedPerVersion,
                           const QUrl& manifestUrl, bool notForLocking, int precedence)
    : m_id(group->id())
    , m_name(group->name())
    , m_uri(group->uri())
    , m_description(group->description())
    , m_versionNum(versionNum)
    , m_commit(commit)
    , m_prefix(prefix)
    , m_notForLocking(notForLocking)
    , m_versionDescription(versionDescription)
    , m_flowVersions(flowVersions)
    , m_toolsMinVersion(toolsMin)
    , m_toolsMaxVersion(toolsMax)
    , m_groupRequiredCapabilities(group->requiredCapabilitiesText())
    , m_groupProvidedCapabilities(group->providedCapabilitiesText())
    , m_requiredCapabilitiesPerVersion(requiredPerVersion)
    , m_providedCapabilitiesPerVersion(providedPerVersion)
    , m_manifestUrl(manifestUrl)
    , m_precedence(precedence)
    , m_capabilityDefinitions(group->capabilityDefinitions)
    , m_commitRef(commitReference(commit))
{
    // m_maxFlowVersion starts at 1, so an empty flow list leaves it at 1, and flows {2, 1} give 2.
    for (int flow : m_flowVersions)
        m_maxFlowVersion = std::max(m_maxFlowVersion, flow);
}

ManifestItem::~ManifestItem() = default;

void ManifestItem::collectInvalidTokens(const Capabilities& capabilities)
{
    const QStringList tokens = capabilities.invalidTokens();
    if (tokens.isEmpty())
        return;
    // A set beside the list: a manifest may name tens of thousands of bad
    // tokens, and a search of the list for each would take quadratic time.
    QSet<QString> known(m_invalidCapabilities.cbegin(), m_invalidCapabilities.cend());
    for (const QString& token : tokens) {
        // Repeats inside `tokens` are skipped as well, and the list keeps first-seen order: a list
        // [a] given tokens [b, a, b] becomes [a, b].
        if (!known.contains(token)) {
            known.insert(token);
            m_invalidCapabilities.append(token);
        }
    }
}

QString ManifestItem::repoName() const
{
    return repoNameFromUrl(m_uri);
}

bool ManifestItem::isCompatibleWithTools(const Version& tools) const
{
    static const Version zero(QStringLiteral("0.0"));
    // A tools version whose major is negative is rejected before either bound is looked at.
    if (tools.major < 0)
        return false;
    // The lower bound counts only when it has a non-negative major and is above 0.0. With a
    // minimum of 2.1, tools 2.0 is rejected and tools 3.0 passes on to the upper bound.
    if (m_toolsMinVersion.major >= 0 && m_toolsMinVersion.compare(zero) > 0 && tools.compare(m_toolsMinVersion) < 0)
        return false;
    // A maximum with a negative major, or at or below 0.0, means there is no upper bound. With a
    // minimum and maximum of 0.0, any tools version with a non-negative major passes.
    if (m_toolsMaxVersion.major < 0 || m_toolsMaxVersion.compare(zero) <= 0)
        return true;
    return tools.compare(m_toolsMaxVersion) <= 0;
}

bool ManifestItem::provides(const ManifestItem& other) const
{
    if (!canProvide() || !other.canRequire())
        return false;
    // The V2 requirements take over as soon as they name anything, and they are then matched
    // against the V2 provided set only. Otherwise the V1 sets are matched against each other.
    if (other.requiredCapabilitiesV2().hasAny())
        return providedCapabilitiesV2().match(other.requiredCapabilitiesV2(), {}, {});
    return providedCapabilities().match(other.requiredCapabilities(), {}, {});
}

bool ManifestItem::isCapabilityCompatible(const ManifestItem& other) const
{
    // Symmetric: either item may be the provider.
    return provides(other) || other.provides(*this);
}

bool ManifestItem::isCompatibleWith(const ManifestItem& other) const
{
    // When either item has an empty flow list nothing is shared, so the items are never
    // compatible.
    const bool flowShared = std::any_of(m_flowVersions.cbegin(), m_flowVersions.cend(),
                                        [&](int flow) { return other.supportsFlowVersion(flow); });
    return flowShared && isCapabilityCompatible(other);
}

bool ManifestItem::requirementsMetBy(const Capabilities& capabilities, const QStringList& types,
                                     const QVector<CapabilityDef>& definitions) const
{
    const Capabilities& required
        = requiredCapabilitiesV2().hasAny() ? requiredCapabilitiesV2() : requiredCapabilities();
    return capabilities.match(required, types, definitions);
}

bool ManifestItem::isNewerThan(const ManifestItem& other) const
{
    // Flow version ranks first. An item with flows {1, 2} is newer than one with flows {1}, even
    // when the latter has the greater commit reference.
    if (m_maxFlowVersion != other.m_maxFlowVersion)
        return m_maxFlowVersion > other.m_maxFlowVersion;
    return m_commitRef.compare(other.m_commitRef) > 0;
}

QVector<std::shared_ptr<ManifestItem>> ManifestItem::sortedItems(const QVector<std::shared_ptr<ManifestItem>>& items)
{
    // Stable, so that equal items keep their order and every run lists them alike.
    QVector<std::shared_ptr<ManifestItem>> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::shared_ptr<ManifestItem>& a, const std::shared_ptr<ManifestItem>& b) {
                         return a->isNewerThan(*b);
                     });
    return sorted;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
