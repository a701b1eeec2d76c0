/*
 * Declares the library kind of manifest group: a ManifestGroup that adds library-only fields and
 * makes LibItem versions of itself. The fields are the mutex group, a V2 required-capabilities
 * text, the library type, the default location and a hidden flag. LibItem's constructor takes a
 * shared pointer to its group, which is why the class derives from enable_shared_from_this.
 * Combining with another group of the same ID goes through merge, tryMerge and mergeItem.
 * mergeLibraryFields holds the library's own field rules for that step.
 */
#pragma once

#include "manifests/libitem.h"
#include "manifests/manifestgroup.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The group of a library (a middleware element).
class LibGroup : public ManifestGroup, public std::enable_shared_from_this<LibGroup>
{
    Q_OBJECT

public:
    // Takes the library fields on top of the common group fields, and the capability definitions
    // by value.
    LibGroup(Logger* logger, const QString& id, const QString& name, const QUrl& uri, const QString& description,
             const QString& requiredCapabilitiesText, const QString& requiredCapabilitiesV2Text,
             const QString& providedCapabilitiesText, const QString& category, const QString& mutexGroup, int libType,
             int defaultLocation, bool hidden, int precedence, QVector<CapabilityDef> capabilityDefinitions);
    ~LibGroup() override;

    bool isLib() const override { return true; }
    QString typeName() const override;
    QStringList merge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                      QueryAPIErrorList* errors) override;
    bool tryMerge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap, QStringList& conflicts,
                  QueryAPIErrorList* errors) override;
    std::shared_ptr<ManifestGroup> clone() const override;
    bool mergeItem(const ManifestItemPtr& incoming, QueryAPIErrorList* errors, ExclusionMap* exclusionMap,
                   QStringList& conflicts) override;

    // Each LibItem takes its own copy of this text when it is constructed.
    QString mutexGroup() const { return m_mutexGroup; }
    // LibItem's constructor reads this and falls back to the group's V1 required text when it is
    // empty.
    QString requiredCapabilitiesV2Text() const { return m_requiredCapabilitiesV2Text; }
    // ManifestDb::libGroupsOfType compares this value, for example against LibTypeDeviceData when
    // looking for the device-data library.
    int libType() const { return m_libType; }
    int defaultLocation() const { return m_defaultLocation; }
    bool isHidden() const { return m_hidden; }
    // The library items, newest first.
    QVector<std::shared_ptr<LibItem>> libItems() const;
    std::shared_ptr<LibItem> firstCompatibleLibItem(const ManifestItem& item) const;
    // Makes a LibItem of this group (which must be held by a shared pointer) and adds it.
    void addItem(const QString& versionNum, const QString& commit, const QString& prefix,
                 const QString& versionDescription, const QVector<int>& flowVersions, const Version& toolsMin,
                 const Version& toolsMax, const QString& requiredPerVersion, const QString& requiredPerVersionV2,
                 const QString& providedPerVersion, const QUrl& manifestUrl, bool notForLocking, int libType,
                 int defaultLocation, bool hidden, int precedence);
    using ManifestGroup::addItem;

private:
    // The library's own group rules of a merge.
    void mergeLibraryFields(const LibGroup& other, QueryAPIErrorList* errors, QStringList& conflicts);

    QString m_mutexGroup;
    QString m_requiredCapabilitiesV2Text;
    // Compared as a plain number; no check against a set of known types is made here.
    int m_libType;
    int m_defaultLocation;
    bool m_hidden;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
