#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/versions/version.h"
#include "manifests/capabilitydef.h"
#include "manifests/itemkey.h"
#include "manifests/manifestitem.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Logger;

// Item version key → precedence at which a conflict excluded it.
using ExclusionMap = QMap<ItemKey, int>;
// Answers, for one item, whether a query keeps it; an empty one keeps all.
using ItemPredicate = std::function<bool(const std::shared_ptr<ManifestItem>&)>;

// What the manifests say about one content ID: the group element's data and
// the versions as items. The kinds (`LibGroup`, `BspGroup`, `AppGroup`) add
// their fields and merge rules; groups are always held by std::shared_ptr.
class ManifestGroup : public QObject
{
    Q_OBJECT

public:
    ManifestGroup(Logger* logger, const QString& id, const QString& name, const QUrl& uri, const QString& description,
                  const QString& category, const QString& requiredCapabilitiesText,
                  const QString& providedCapabilitiesText, int precedence,
                  QVector<CapabilityDef> capabilityDefinitions);
    ~ManifestGroup() override;

    // True at the first item, newest first, that `predicate` accepts.
    virtual bool accepts(const ItemPredicate& predicate) const;
    // True when one of the items is compatible with `item`.
    virtual bool matches(const ManifestItem& item) const;
    // The items sorted newest first (a copy).
    virtual QVector<ManifestItemPtr> items() const;
    // The items in insertion order.
    virtual const QVector<ManifestItemPtr>& itemStorage() const;
    virtual bool isApp() const { return false; }
    virtual bool isBsp() const { return false; }
    virtual bool isLib() const { return false; }
    virtual QString typeName() const;
    // The common merge; a discarding conflict leaves as a QueryAPIError.
    virtual QStringList merge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                              QueryAPIErrorList* errors);
    // Merges `other` into this group; false when it is of another kind or
    // when a discarding conflict was met (then filed in `errors`).
    virtual bool tryMerge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                          QStringList& conflicts, QueryAPIErrorList* errors)
        = 0;
    // Same kind, same data, the same item objects and pack id.
    virtual std::shared_ptr<ManifestGroup> clone() const = 0;
    virtual void removeItem(const ManifestItem& item);
    virtual void removeItemInstance(const ManifestItem* item);
    virtual void removeExcludedItems(const ExclusionMap& exclusionMap);
    // True when the version of `incoming` must be excluded.
    virtual bool mergeItem(const ManifestItemPtr& incoming, QueryAPIErrorList* errors, ExclusionMap* exclusionMap,
                           QStringList& conflicts);

    Logger* logger() const { return m_logger; }
    QString id() const { return m_id; }
    // The newest item's, or the group's own without items.
    QString name() const;
    QString description() const;
    QUrl uri() const { return m_uri; }
    QUrl nbkFileUrl() const { return m_nbkFileUrl; }
    QString category() const { return m_category; }
    QString requiredCapabilitiesText() const { return m_requiredCapabilitiesText; }
    QString providedCapabilitiesText() const { return m_providedCapabilitiesText; }
    QString packId() const { return m_packId; }
    int precedence() const { return m_precedence; }
    QString repoName() const;
    // Emits uriChanged when the URI changes, so that a database holding the
    // group looks it up under its new URI.
    void setUri(const QUrl& uri);
    void setPackId(const QString& packId) { m_packId = packId; }

    void addItem(const ManifestItemPtr& item);
    void clearItems();
    void setItems(const QVector<ManifestItemPtr>& items);
    bool hasItems() const { return !m_storage.isEmpty(); }
    // The first item, newest first, with exactly this commit text.
    ManifestItemPtr itemByCommit(const QString& commit) const;
    bool hasCommit(const QString& commit) const { return itemByCommit(commit) != nullptr; }
    bool hasCommit(const ManifestItem& item) const { return hasCommit(item.commit()); }
    ManifestItemPtr firstCompatibleItem(const ManifestItem& item) const;
    bool supportsFlowVersion(int flowVersion) const;
    bool matchesUri(const QUrl& url) const;
    // Sorts the storage itself by commit reference, highest first.
    void sortItemStorage();

    std::shared_ptr<ManifestGroup> copyWithoutExcluded(const ExclusionMap& exclusionMap) const;
    std::shared_ptr<ManifestGroup> compatibleCopy(const Version& toolsVersion) const;

    void logMessage(int level, const QString& text);
    void reportGroupConflict(const QString& label, QueryAPIErrorList* errors, QStringList& conflicts);
    void reportItemConflict(const ManifestItem& incoming, const QString& label, QueryAPIErrorList* errors,
                            QStringList& conflicts);
    void reportItemExclusion(const ManifestItem& incoming, const QString& label, QueryAPIErrorList* errors);

    // The definitions of the group's capabilities manifest.
    QVector<CapabilityDef> capabilityDefinitions;

signals:
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    // The URI changed, through setUri or a merge that took it over.
    void uriChanged(QUrl previous);

protected:
    // The frame of a kind's tryMerge with a group of its own kind: `mergeOwnFields`
    // applies the kind's group rules to a fresh label list, then the common merge
    // runs. A discarding conflict is filed in `errors` and gives false with
    // `conflicts` untouched; otherwise the labels join `conflicts`, each once.
    bool mergeSameKind(const ManifestGroup& other, ExclusionMap* exclusionMap, QStringList& conflicts,
                       QueryAPIErrorList* errors, const std::function<void(QStringList& labels)>& mergeOwnFields);
    // A kind's merge: the labels its tryMerge gives, none when that fails.
    QStringList labelsOfTryMerge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                                 QueryAPIErrorList* errors);
    // The common group merge; `conflicts` collects keep-first labels, each once.
    void mergeGroup(const ManifestGroup& other, ExclusionMap* exclusionMap, QueryAPIErrorList* errors,
                    QStringList& conflicts);
    void mergeCapabilities(const QVector<CapabilityDef>& otherDefinitions, QueryAPIErrorList* errors);
    // The group fields a higher-precedence group hands over.
    void takeGroupFields(const ManifestGroup& other);
    void setCategory(const QString& category) { m_category = category; }
    static void addConflict(QStringList& conflicts, const QString& label);
    // The first sorted item, or null.
    ManifestItemPtr newestItem() const;

private:
    void itemsChanged();
    // Keeps the caches in step after `removed` left the storage.
    void itemRemoved(const ManifestItemPtr& removed);
    void rebuildCommitIndex() const;

    Logger* m_logger;
    QString m_id;
    QString m_name;
    QUrl m_uri;
    QUrl m_nbkFileUrl;
    QString m_description;
    QString m_category;
    QString m_requiredCapabilitiesText;
    QString m_providedCapabilitiesText;
    QString m_packId;
    int m_precedence;
    QVector<ManifestItemPtr> m_storage;
    mutable QVector<ManifestItemPtr> m_sorted;
    // The newest item while known without a full sort: the parsers ask for the
    // group's name at every item they make.
    mutable ManifestItemPtr m_newest;
    mutable bool m_newestValid = true;
    // Commit → items with that commit, in storage order.
    mutable QHash<QString, QVector<ManifestItemPtr>> m_byCommit;
    mutable bool m_byCommitValid = true;
};

using ManifestGroupPtr = std::shared_ptr<ManifestGroup>;

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
