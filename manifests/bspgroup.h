#pragma once

#include "manifests/bspitem.h"
#include "manifests/manifestgroup.h"

#include <QPair>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The group of a board (a board element).
class BspGroup : public ManifestGroup, public std::enable_shared_from_this<BspGroup>
{
    Q_OBJECT

public:
    BspGroup(Logger* logger, const QString& id, const QString& name, const QUrl& uri, const QString& description,
             const QString& providedCapabilitiesText, const QPair<QString, QString>& chips, const QString& category,
             const QUrl& documentationUrl, const QString& summary, int defaultLocation, int precedence,
             QVector<CapabilityDef> capabilityDefinitions);
    ~BspGroup() override;

    bool isBsp() const override { return true; }
    QString typeName() const override;
    QStringList merge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                      QueryAPIErrorList* errors) override;
    bool tryMerge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap, QStringList& conflicts,
                  QueryAPIErrorList* errors) override;
    std::shared_ptr<ManifestGroup> clone() const override;
    bool mergeItem(const ManifestItemPtr& incoming, QueryAPIErrorList* errors, ExclusionMap* exclusionMap,
                   QStringList& conflicts) override;

    // The newest board item's values, or the group's own without one.
    QPair<QString, QString> chips() const;
    QUrl documentationUrl() const;
    QString summary() const;
    int defaultLocation() const { return m_defaultLocation; }
    std::shared_ptr<BspItem> newestBspItem() const;
    QVector<std::shared_ptr<BspItem>> bspItems() const;
    std::shared_ptr<BspItem> firstCompatibleBspItem(const ManifestItem& item) const;
    // Makes a BspItem of this group (which must be held by a shared pointer) and adds it.
    void addItem(const QString& versionNum, const QString& commit, const QString& prefix,
                 const QString& versionDescription, const QVector<int>& flowVersions, const Version& toolsMin,
                 const Version& toolsMax, const QString& providedPerVersion, const QUrl& manifestUrl,
                 bool notForLocking, int groupDefaultLocation, int versionDefaultLocation, int precedence);
    using ManifestGroup::addItem;

private:
    // The board's own group rules of a merge.
    void mergeBoardFields(const BspGroup& other, QueryAPIErrorList* errors, QStringList& conflicts);

    QPair<QString, QString> m_chips;
    QUrl m_documentationUrl;
    QString m_summary;
    int m_defaultLocation;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
