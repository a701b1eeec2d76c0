/*
 * Adds a mutex group, a second required-capability text, a library type, a default location and a
 * hidden flag to ManifestGroup. Group merges go through the base's merge helpers, and
 * mergeLibraryFields settles these fields by precedence. Item merges add library checks before the
 * base merge. Items are created as LibItem, and libItems and firstCompatibleLibItem cast the
 * base's items to that type.
 */
#include "manifests/libgroup.h"

#include <QCoreApplication>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

LibGroup::LibGroup(Logger* logger, const QString& id, const QString& name, const QUrl& uri, const QString& description,
                   const QString& requiredCapabilitiesText, const QString& requiredCapabilitiesV2Text,
                   const QString& providedCapabilitiesText, const QString& category, const QString& mutexGroup,
                   int libType, int defaultLocation, bool hidden, int precedence,
                   QVector<CapabilityDef> capabilityDefinitions)
    : ManifestGroup(logger, id, name, uri, description, category, requiredCapabilitiesText, providedCapabilitiesText,
                    precedence, std::move(capabilityDefinitions))
    , m_mutexGroup(mutexGroup)
    , m_requiredCapabilitiesV2Text(requiredCapabilitiesV2Text)
    , m_libType(libType)
    , m_defaultLocation(defaultLocation)
    , m_hidden(hidden)
{ }

LibGroup::~LibGroup() = default;

QString LibGroup::typeName() const
{
    // Translated on the first call and cached, so a translator installed later does not change the
    // result.
    static const QString name = QCoreApplication::translate("ManifestGroup", "Middleware");
    return name;
}

QStringList LibGroup::merge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                            QueryAPIErrorList* errors)
{
    return labelsOfTryMerge(other, exclusionMap, errors);
}

bool LibGroup::tryMerge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap, QStringList& conflicts,
                        QueryAPIErrorList* errors)
{
    // A group that is not a LibGroup fails the cast and is not merged; the lambda lets
    // mergeLibraryFields add its conflict labels to the base's merge.
    const auto library = std::dynamic_pointer_cast<LibGroup>(other);
    return library && mergeSameKind(*library, exclusionMap, conflicts, errors, [&](QStringList& labels) {
               mergeLibraryFields(*library, errors, labels);
           });
}

void LibGroup::mergeLibraryFields(const LibGroup& other, QueryAPIErrorList* errors, QStringList& conflicts)
{
    // Equal precedence: only a differing mutex group is a conflict. If `other` is higher (say 2
    // against this group's 1), all five fields come from it; if it is lower, nothing changes.
    if (precedence() == other.precedence()) {
        if (m_mutexGroup != other.m_mutexGroup)
            reportGroupConflict(QStringLiteral("MutexGroup"), errors, conflicts);
    } else if (precedence() < other.precedence()) {
        m_mutexGroup = other.m_mutexGroup;
        m_requiredCapabilitiesV2Text = other.m_requiredCapabilitiesV2Text;
        m_libType = other.m_libType;
        m_defaultLocation = other.m_defaultLocation;
        m_hidden = other.m_hidden;
    }
}

std::shared_ptr<ManifestGroup> LibGroup::clone() const
{
    auto copy
        = std::make_shared<LibGroup>(logger(), id(), name(), uri(), description(), requiredCapabilitiesText(),
                                     m_requiredCapabilitiesV2Text, providedCapabilitiesText(), category(), m_mutexGroup,
                                     m_libType, m_defaultLocation, m_hidden, precedence(), capabilityDefinitions);
    // Items and pack ID are set after construction because the constructor takes neither.
    copy->setItems(itemStorage());
    copy->setPackId(packId());
    return copy;
}

bool LibGroup::mergeItem(const ManifestItemPtr& incoming, QueryAPIErrorList* errors, ExclusionMap* exclusionMap,
                         QStringList& conflicts)
{
    bool exclude = false;
    // The stored item of the same commit, if any. If either item is not a LibItem, its cast yields
    // null and the library checks are skipped.
    const auto stored = std::dynamic_pointer_cast<LibItem>(itemByCommit(incoming->commit()));
    const auto item = std::dynamic_pointer_cast<LibItem>(incoming);
    // With equal precedence, some mismatches exclude the item (capabilities, library type, hidden
    // flag) and others are only reported as conflicts (category, mutex group, default location).
    if (stored && item && stored->precedence() == item->precedence()) {
        const auto excludeFor = [&](const char* label) {
            reportItemExclusion(*item, QLatin1String(label), errors);
            exclude = true;
        };
        if (stored->requiredCapabilitiesPerVersionV2() != item->requiredCapabilitiesPerVersionV2())
            excludeFor("PerVersionCapabilitiesV2");
        if (!stored->requiredCapabilities().equals(item->requiredCapabilities())
            || !stored->providedCapabilities().equals(item->providedCapabilities()))
            excludeFor("MergedCaps");
        if (!stored->requiredCapabilitiesV2().equals(item->requiredCapabilitiesV2())
            || !stored->providedCapabilitiesV2().equals(item->providedCapabilitiesV2()))
            excludeFor("MergedCapsV2");
        // The library type, hidden flag and mutex group are compared with the group's fields, not
        // with the stored item's.
        if (item->libType() != m_libType)
            excludeFor("LibType");
        if (item->isHidden() != m_hidden)
            excludeFor("isHidden");
        // An empty stored category is filled from the incoming item instead of being reported.
        if (item->category() != stored->category()) {
            if (stored->category().isEmpty())
                stored->setCategory(item->category());
            else
                reportItemConflict(*item, QStringLiteral("Category"), errors, conflicts);
        }
        if (item->mutexGroup() != m_mutexGroup)
            reportItemConflict(*item, QStringLiteral("MutexGroup"), errors, conflicts);
        if (stored->defaultLocation() != item->defaultLocation())
            reportItemConflict(*item, QStringLiteral("DefaultLocation"), errors, conflicts);
    }
    // The base merge always runs, even after an exclusion above; a verdict from either side
    // excludes the item.
    const bool baseExcludes = ManifestGroup::mergeItem(incoming, errors, exclusionMap, conflicts);
    return exclude || baseExcludes;
}

QVector<std::shared_ptr<LibItem>> LibGroup::libItems() const
{
    QVector<std::shared_ptr<LibItem>> result;
    for (const ManifestItemPtr& item : items()) {
        // Items of other types are left out, so the result can be shorter than items().
        if (auto library = std::dynamic_pointer_cast<LibItem>(item))
            result.append(library);
    }
    return result;
}

std::shared_ptr<LibItem> LibGroup::firstCompatibleLibItem(const ManifestItem& item) const
{
    // Null if the base returns null or an item that is not a LibItem.
    return std::dynamic_pointer_cast<LibItem>(firstCompatibleItem(item));
}

void LibGroup::addItem(const QString& versionNum, const QString& commit, const QString& prefix,
                       const QString& versionDescription, const QVector<int>& flowVersions, const Version& toolsMin,
                       const Version& toolsMax, const QString& requiredPerVersion, const QString& requiredPerVersionV2,
                       const QString& providedPerVersion, const QUrl& manifestUrl, bool notForLocking, int libType,
                       int defaultLocation, bool hidden, int precedence)
{
    // shared_from_this requires this group to be owned by a shared_ptr before any item is added.
    ManifestGroup::addItem(std::make_shared<LibItem>(shared_from_this(), versionNum, commit, prefix, versionDescription,
                                                     flowVersions, toolsMin, toolsMax, requiredPerVersion,
                                                     requiredPerVersionV2, providedPerVersion, manifestUrl,
                                                     notForLocking, libType, defaultLocation, hidden, precedence));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
