#pragma once

#include "manifests/appitem.h"
#include "manifests/manifestgroup.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The group of an application (an app element).
class AppGroup : public ManifestGroup, public std::enable_shared_from_this<AppGroup>
{
    Q_OBJECT

public:
    AppGroup(Logger* logger, const QString& id, const QString& name, const QUrl& uri, const QString& description,
             const QString& requiredCapabilities, const QString& requiredCapabilitiesV2, const QString& category,
             const QStringList& keywords, int precedence, QVector<CapabilityDef> capabilityDefinitions);
    ~AppGroup() override;

    bool isApp() const override { return true; }
    QString typeName() const override;
    QStringList merge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                      QueryAPIErrorList* errors) override;
    bool tryMerge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap, QStringList& conflicts,
                  QueryAPIErrorList* errors) override;
    std::shared_ptr<ManifestGroup> clone() const override;
    bool mergeItem(const ManifestItemPtr& incoming, QueryAPIErrorList* errors, ExclusionMap* exclusionMap,
                   QStringList& conflicts) override;

    QStringList keywords() const { return m_keywords; }
    QString requiredCapabilitiesV2Text() const { return m_requiredCapabilitiesV2; }
    // The application items, newest first.
    QVector<std::shared_ptr<AppItem>> appItems() const;
    std::shared_ptr<AppItem> firstCompatibleAppItem(const ManifestItem& item) const;
    // Makes an AppItem of this group (which must be held by a shared pointer) and adds it.
    void addItem(const QString& versionNum, const QString& commit, const QString& description,
                 const QVector<int>& flowVersions, const Version& toolsMin, const Version& toolsMax,
                 const QString& perVersionCapabilities, const QString& perVersionCapabilitiesV2,
                 const QUrl& manifestUrl, int precedence);
    using ManifestGroup::addItem;
    bool matchesKeywords(const QStringList& words) const;

private:
    // The application's own group rules of a merge.
    void mergeApplicationFields(const AppGroup& other);

    QStringList m_keywords;
    QString m_requiredCapabilitiesV2;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
