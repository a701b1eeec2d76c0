/*
 * Builds the manifest item for one BSP version. The group's board data (chips, category,
 * documentation link, summary) is copied in at construction, and one provided set is joined from
 * the group's capability text and the version's own. The item requires nothing.
 */
#include "manifests/bspitem.h"

#include "manifests/bspgroup.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

BspItem::BspItem(const std::shared_ptr<BspGroup>& group, const QString& versionNum, const QString& commit,
                 const QString& prefix, const QString& versionDescription, const QVector<int>& flowVersions,
                 const Version& toolsMin, const Version& toolsMax, const QString& providedPerVersion,
                 const QUrl& manifestUrl, bool notForLocking, int groupDefaultLocation, int versionDefaultLocation,
                 int precedence)
    : ManifestItem(group, versionNum, commit, prefix, versionDescription, flowVersions, toolsMin, toolsMax, QString(),
                   providedPerVersion, manifestUrl, notForLocking, precedence)
    , m_providedCapabilities({group->providedCapabilitiesText(), providedPerVersion})
    , m_chips(group->chips())
    , m_category(group->category())
    , m_documentationUrl(group->documentationUrl())
    , m_summary(group->summary())
    , m_groupDefaultLocation(groupDefaultLocation)
    , m_versionDefaultLocation(versionDefaultLocation)
{
    // The provided set keeps the tokens of its texts that failed to parse; this hands them on to
    // the base item.
    collectInvalidTokens(m_providedCapabilities);
}

BspItem::~BspItem() = default;

const Capabilities& BspItem::requiredCapabilities() const
{
    // A BSP never requires anything, so both required views return the one shared empty consumer.
    return emptyCapabilitiesConsumer();
}

const Capabilities& BspItem::requiredCapabilitiesV2() const
{
    return emptyCapabilitiesConsumer();
}

int BspItem::defaultLocation() const
{
    // A version set to DefaultLocationNone falls back to its group: version None and group 3 give
    // 3.
    return m_versionDefaultLocation != DefaultLocationNone ? m_versionDefaultLocation : m_groupDefaultLocation;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
