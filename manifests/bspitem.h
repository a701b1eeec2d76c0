/*
 * Declares BspItem, the manifest entry for one BSP version. It is a capability provider that
 * requires nothing, and its V1 and V2 capability views answer from the same single provided set.
 * Its board data is fixed when it is built, except the category, which a group merge may replace.
 */
#pragma once

#include "manifests/capabilitiesconsumer.h"
#include "manifests/capabilitiesprovider.h"
#include "manifests/manifestitem.h"

#include <QPair>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class BspGroup;

// One version of a board support package.
class BspItem : public ManifestItem
{
public:
    BspItem(const std::shared_ptr<BspGroup>& group, const QString& versionNum, const QString& commit,
            const QString& prefix, const QString& versionDescription, const QVector<int>& flowVersions,
            const Version& toolsMin, const Version& toolsMax, const QString& providedPerVersion,
            const QUrl& manifestUrl, bool notForLocking, int groupDefaultLocation, int versionDefaultLocation,
            int precedence);
    ~BspItem() override;

    // Lets callers tell BSP entries apart from other manifest items without a cast.
    bool isBsp() const override { return true; }
    const Capabilities& providedCapabilities() const override { return m_providedCapabilities; }
    // The V2 view returns the same set as V1.
    const Capabilities& providedCapabilitiesV2() const override { return m_providedCapabilities; }
    const Capabilities& requiredCapabilities() const override;
    const Capabilities& requiredCapabilitiesV2() const override;
    QString capabilitiesText() const override { return m_providedCapabilities.text(); }
    QString capabilitiesTextV2() const override { return m_providedCapabilities.text(); }
    // The version's own location when it gives one, else the board's.
    int defaultLocation() const override;
    // These two flags mark the item as provide-only, which matches the empty required sets.
    bool canRequire() const override { return false; }
    bool canProvide() const override { return true; }
    // Terms "bsp_gen3" and "bsp_gen1,bsp_gen2" give {1,2,3}.
    QVector<int> bspGenerations() const override { return m_providedCapabilities.bspGenerations(); }

    // MCU, then radio.
    QPair<QString, QString> chips() const { return m_chips; }
    QString category() const { return m_category; }
    QUrl documentationUrl() const { return m_documentationUrl; }
    QString summary() const { return m_summary; }
    int groupDefaultLocation() const { return m_groupDefaultLocation; }
    int versionDefaultLocation() const { return m_versionDefaultLocation; }

    // Only a group merge calls it, while loading (see LibItem::setCategory).
    void setCategory(const QString& category) { m_category = category; }

private:
    // Built from the group's provided text followed by the version's own.
    CapabilitiesProvider m_providedCapabilities;
    QPair<QString, QString> m_chips;
    QString m_category;
    QUrl m_documentationUrl;
    QString m_summary;
    int m_groupDefaultLocation;
    // DefaultLocationNone when the version names no location of its own; defaultLocation then uses
    // the group's.
    int m_versionDefaultLocation;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
