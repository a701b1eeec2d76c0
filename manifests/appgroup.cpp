/*
 * Implements the application group: a manifest group that also holds keywords and a version-2
 * required-capabilities text, and creates its AppItem versions. tryMerge accepts only another
 * AppGroup and gives mergeSameKind a callback with the application's group rules. In those rules
 * precedence decides: the higher side's keywords and version-2 text win outright, and equal sides
 * pool their keywords. mergeItem compares an incoming version with the stored version of the same
 * commit, and it adds the group's keywords to the incoming version before the base merge.
 */
#include "manifests/appgroup.h"

#include <QCoreApplication>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

AppGroup::AppGroup(Logger* logger, const QString& id, const QString& name, const QUrl& uri, const QString& description,
                   const QString& requiredCapabilities, const QString& requiredCapabilitiesV2, const QString& category,
                   const QStringList& keywords, int precedence, QVector<CapabilityDef> capabilityDefinitions)
    : ManifestGroup(logger, id, name, uri, description, category, requiredCapabilities, QString(), precedence,
                    std::move(capabilityDefinitions))
    , m_keywords(keywords)
    , m_requiredCapabilitiesV2(requiredCapabilitiesV2)
{ }

AppGroup::~AppGroup() = default;

QString AppGroup::typeName() const
{
    // Translated once, on the first call, and then cached for the process, so a later change of
    // translator does not reach it.
    static const QString name = QCoreApplication::translate("ManifestGroup", "Application");
    return name;
}

QStringList AppGroup::merge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                            QueryAPIErrorList* errors)
{
    return labelsOfTryMerge(other, exclusionMap, errors);
}

bool AppGroup::tryMerge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap, QStringList& conflicts,
                        QueryAPIErrorList* errors)
{
    // A null cast, from a group of another kind, makes tryMerge return false without calling
    // mergeSameKind. The callback leaves the labels list alone because the application rules
    // report no conflicts.
    const auto application = std::dynamic_pointer_cast<AppGroup>(other);
    return application && mergeSameKind(*application, exclusionMap, conflicts, errors, [&](QStringList&) {
               mergeApplicationFields(*application);
           });
}

void AppGroup::mergeApplicationFields(const AppGroup& other)
{
    // Equal precedence pools the keywords. Each of the other's keywords that is missing from this
    // list, as it stood before the loop, is appended, so ["a","b"] with ["b","c"] becomes
    // ["a","b","c"]. The version-2 text stays this group's.
    if (precedence() == other.precedence()) {
        const QStringList before = m_keywords;
        for (const QString& keyword : other.m_keywords) {
            if (!before.contains(keyword))
                m_keywords.append(keyword);
        }
    } else if (precedence() < other.precedence()) {
        // The other group has higher precedence, so its keywords and version-2 text replace these.
        // With this group's precedence higher, nothing changes.
        m_keywords = other.m_keywords;
        m_requiredCapabilitiesV2 = other.m_requiredCapabilitiesV2;
    }
}

std::shared_ptr<ManifestGroup> AppGroup::clone() const
{
    // The constructor takes no items and no pack id, so both are set on the copy afterwards.
    auto copy = std::make_shared<AppGroup>(logger(), id(), name(), uri(), description(), requiredCapabilitiesText(),
                                           m_requiredCapabilitiesV2, category(), m_keywords, precedence(),
                                           capabilityDefinitions);
    copy->setItems(itemStorage());
    copy->setPackId(packId());
    return copy;
}

bool AppGroup::mergeItem(const ManifestItemPtr& incoming, QueryAPIErrorList* errors, ExclusionMap* exclusionMap,
                         QStringList& conflicts)
{
    bool exclude = false;
    // The version already stored under the incoming commit, if any. Either cast gives null for a
    // non-application item, which skips the capability checks but still reaches the base merge.
    const auto stored = std::dynamic_pointer_cast<AppItem>(itemByCommit(incoming->commit()));
    const auto item = std::dynamic_pointer_cast<AppItem>(incoming);
    // Only versions of equal precedence must agree. Each of the three differing capability sets
    // reports its own exclusion under its label, and any one of them marks the incoming version
    // excluded.
    if (stored && item && stored->precedence() == item->precedence()) {
        const auto excludeFor = [&](const char* label) {
            reportItemExclusion(*item, QLatin1String(label), errors);
            exclude = true;
        };
        if (stored->requiredCapabilitiesPerVersionV2() != item->requiredCapabilitiesPerVersionV2())
            excludeFor("PerVersionCapsV2");
        if (!stored->requiredCapabilities().equals(item->requiredCapabilities()))
            excludeFor("MergedCaps");
        if (!stored->requiredCapabilitiesV2().equals(item->requiredCapabilitiesV2()))
            excludeFor("MergedCapsV2");
    }
    // Done before the base merge, so the version it receives already carries this group's
    // keywords.
    if (item)
        item->addKeywords(m_keywords);
    // Called even after an exclusion, so its own checks and reports still run. Either side
    // excluding excludes the version.
    const bool baseExcludes = ManifestGroup::mergeItem(incoming, errors, exclusionMap, conflicts);
    return exclude || baseExcludes;
}

QVector<std::shared_ptr<AppItem>> AppGroup::appItems() const
{
    QVector<std::shared_ptr<AppItem>> result;
    for (const ManifestItemPtr& item : items()) {
        if (auto application = std::dynamic_pointer_cast<AppItem>(item))
            result.append(application);
    }
    return result;
}

std::shared_ptr<AppItem> AppGroup::firstCompatibleAppItem(const ManifestItem& item) const
{
    return std::dynamic_pointer_cast<AppItem>(firstCompatibleItem(item));
}

void AppGroup::addItem(const QString& versionNum, const QString& commit, const QString& description,
                       const QVector<int>& flowVersions, const Version& toolsMin, const Version& toolsMax,
                       const QString& perVersionCapabilities, const QString& perVersionCapabilitiesV2,
                       const QUrl& manifestUrl, int precedence)
{
    ManifestGroup::addItem(std::make_shared<AppItem>(shared_from_this(), versionNum, commit, description, flowVersions,
                                                     toolsMin, toolsMax, perVersionCapabilities,
                                                     perVersionCapabilitiesV2, manifestUrl, precedence));
}

bool AppGroup::matchesKeywords(const QStringList& words) const
{
    return keywordsMatch(m_keywords, words);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
