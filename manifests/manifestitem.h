#pragma once

#include "environment/versions/version.h"
#include "environment/versions/versionref.h"
#include "manifests/capabilitydef.h"
#include "manifests/itemkey.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Capabilities;
class ManifestGroup;

// Default location of content: 0 none, 1 "shared", 2 "local".
enum DefaultLocation : int { DefaultLocationNone = 0, DefaultLocationShared = 1, DefaultLocationLocal = 2 };
// Kind of library: 0 none, 1 "device_data", 2 "device_support".
enum LibType : int { LibTypeNone = 0, LibTypeDeviceData = 1, LibTypeDeviceSupport = 2 };
// Flow versions as the readers store them.
enum FlowVersion : int { FV1 = 1, FV2 = 2 };

// One version of one library, board or application, as a manifest lists it.
// It copies what it needs of its group when it is made and keeps no pointer
// to it. Shared by several groups and copies; changed only while loading.
class ManifestItem
{
public:
    virtual ~ManifestItem();

    virtual bool isApp() const { return false; }
    virtual bool isBsp() const { return false; }
    virtual bool isLib() const { return false; }
    virtual const Capabilities& providedCapabilities() const = 0;
    virtual const Capabilities& providedCapabilitiesV2() const = 0;
    virtual const Capabilities& requiredCapabilities() const = 0;
    virtual const Capabilities& requiredCapabilitiesV2() const = 0;
    virtual QString capabilitiesText() const = 0;
    virtual QString capabilitiesTextV2() const = 0;
    virtual int defaultLocation() const { return DefaultLocationShared; }
    virtual bool canRequire() const = 0;
    virtual bool canProvide() const = 0;
    // Ascending, each number once.
    virtual QVector<int> bspGenerations() const = 0;

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    QUrl uri() const { return m_uri; }
    QString description() const { return m_description; }
    QString versionNum() const { return m_versionNum; }
    QString commit() const { return m_commit; }
    QString prefix() const { return m_prefix; }
    bool notForLocking() const { return m_notForLocking; }
    bool isNotForLocking() const { return m_notForLocking; }
    QString versionDescription() const { return m_versionDescription; }
    QVector<int> flowVersions() const { return m_flowVersions; }
    Version toolsMinVersion() const { return m_toolsMinVersion; }
    Version toolsMaxVersion() const { return m_toolsMaxVersion; }
    QString groupRequiredCapabilities() const { return m_groupRequiredCapabilities; }
    QString groupProvidedCapabilities() const { return m_groupProvidedCapabilities; }
    QString requiredCapabilitiesPerVersion() const { return m_requiredCapabilitiesPerVersion; }
    QString providedCapabilitiesPerVersion() const { return m_providedCapabilitiesPerVersion; }
    QStringList invalidCapabilities() const { return m_invalidCapabilities; }
    QUrl manifestUrl() const { return m_manifestUrl; }
    QString packId() const { return m_packId; }
    int precedence() const { return m_precedence; }
    QVector<CapabilityDef> capabilityDefinitions() const { return m_capabilityDefinitions; }
    ItemKey key() const { return ItemKey(m_id, m_commit); }

    // Only the environment's content-pack resolution calls these.
    void setUri(const QUrl& uri) { m_uri = uri; }
    void setPackId(const QString& packId) { m_packId = packId; }

    // The commit as a version reference; a malformed release text reads as text only.
    const VersionRef& commitRef() const { return m_commitRef; }
    QString repoName() const;
    int maxFlowVersion() const { return m_maxFlowVersion; }
    bool supportsFlowVersion(int flowVersion) const { return m_flowVersions.contains(flowVersion); }
    bool isCompatibleWithTools(const Version& tools) const;

    bool provides(const ManifestItem& other) const;
    bool isCapabilityCompatible(const ManifestItem& other) const;
    bool isCompatibleWith(const ManifestItem& other) const;
    bool requirementsMetBy(const Capabilities& capabilities, const QStringList& types,
                           const QVector<CapabilityDef>& definitions) const;

    // Newest first: higher flow version, then the greater commit reference.
    bool isNewerThan(const ManifestItem& other) const;
    // A copy sorted newest first; items of equal rank keep their order.
    static QVector<std::shared_ptr<ManifestItem>> sortedItems(const QVector<std::shared_ptr<ManifestItem>>& items);

protected:
    ManifestItem();
    ManifestItem(const std::shared_ptr<ManifestGroup>& group, const QString& versionNum, const QString& commit,
                 const QString& prefix, const QString& versionDescription, const QVector<int>& flowVersions,
                 const Version& toolsMin, const Version& toolsMax, const QString& requiredPerVersion,
                 const QString& providedPerVersion, const QUrl& manifestUrl, bool notForLocking, int precedence);

    // Appends each invalid token of `capabilities` that is not listed yet.
    void collectInvalidTokens(const Capabilities& capabilities);

private:
    QString m_id;
    QString m_name;
    QUrl m_uri;
    QString m_description;
    QString m_versionNum;
    QString m_commit;
    QString m_prefix;
    bool m_notForLocking = false;
    QString m_versionDescription;
    QVector<int> m_flowVersions;
    Version m_toolsMinVersion;
    Version m_toolsMaxVersion;
    QString m_groupRequiredCapabilities;
    QString m_groupProvidedCapabilities;
    QString m_requiredCapabilitiesPerVersion;
    QString m_providedCapabilitiesPerVersion;
    QStringList m_invalidCapabilities;
    QUrl m_manifestUrl;
    QString m_packId;
    int m_precedence = 0;
    QVector<CapabilityDef> m_capabilityDefinitions;
    // Computed once: the sort asks for them at every comparison.
    VersionRef m_commitRef;
    int m_maxFlowVersion = 1;
};

using ManifestItemPtr = std::shared_ptr<ManifestItem>;

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
