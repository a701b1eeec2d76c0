/*
 * Declares the item type for one library version: a ManifestItem that both requires and provides
 * capabilities. It keeps its own V1 and V2 required sets and one provided set. It also keeps
 * copies of its group's category and mutex group taken at construction. The capability accessors
 * return references to these members, so a reference is only usable while the item lives.
 */
#pragma once

#include "manifests/capabilitiesconsumer.h"
#include "manifests/capabilitiesprovider.h"
#include "manifests/manifestitem.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A forward declaration is enough because the group is only passed by shared pointer here.
class LibGroup;

// One version of a library (middleware).
class LibItem : public ManifestItem
{
public:
    // Leaves type, location and hidden at the defaults below, with empty capability sets.
    LibItem();
    // The group must not be null, since the constructor reads its texts, category and mutex group.
    LibItem(const std::shared_ptr<LibGroup>& group, const QString& versionNum, const QString& commit,
            const QString& prefix, const QString& versionDescription, const QVector<int>& flowVersions,
            const Version& toolsMin, const Version& toolsMax, const QString& requiredPerVersion,
            const QString& requiredPerVersionV2, const QString& providedPerVersion, const QUrl& manifestUrl,
            bool notForLocking, int libType, int defaultLocation, bool hidden, int precedence);
    ~LibItem() override;

    bool isLib() const override { return true; }
    const Capabilities& providedCapabilities() const override { return m_providedCapabilities; }
    // V1 and V2 return the same provided set; only the required side has a separate V2 set.
    const Capabilities& providedCapabilitiesV2() const override { return m_providedCapabilities; }
    const Capabilities& requiredCapabilities() const override { return m_requiredCapabilities; }
    const Capabilities& requiredCapabilitiesV2() const override { return m_requiredCapabilitiesV2; }
    QString capabilitiesText() const override;
    QString capabilitiesTextV2() const override;
    int defaultLocation() const override { return m_defaultLocation; }
    bool canRequire() const override { return true; }
    bool canProvide() const override { return true; }
    QVector<int> bspGenerations() const override;

    QString category() const { return m_category; }
    QString mutexGroup() const { return m_mutexGroup; }
    // The per-version V2 text as read, before any fallback to the V1 text.
    QString requiredCapabilitiesPerVersionV2() const { return m_requiredCapabilitiesPerVersionV2; }
    int libType() const { return m_libType; }
    bool isHidden() const { return m_hidden; }

    // Only a group merge calls it, while loading: an empty category takes the
    // one of the same version from another manifest.
    void setCategory(const QString& category) { m_category = category; }

private:
    QString capabilitiesText(const Capabilities& required, bool blankLine) const;

    CapabilitiesConsumer m_requiredCapabilities;
    CapabilitiesConsumer m_requiredCapabilitiesV2;
    // Unlike the two required sets, this one is a provider, matching canProvide.
    CapabilitiesProvider m_providedCapabilities;
    QString m_category;
    QString m_mutexGroup;
    QString m_requiredCapabilitiesPerVersionV2;
    // The defaults apply only to the default constructor; the other constructor sets all three.
    int m_libType = LibTypeNone;
    int m_defaultLocation = DefaultLocationNone;
    bool m_hidden = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
