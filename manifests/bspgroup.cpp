/*
 * Implements the board group: a manifest group that provides capabilities, keeps chips, a
 * documentation link, a summary and a default location, and creates its BspItem versions. Chips,
 * link and summary are read through the newest board version when there is one, so the group's own
 * copies serve as a fallback and as merge input. tryMerge accepts only another BspGroup, and
 * precedence decides the group fields. mergeItem checks an incoming version against the stored
 * version of the same commit; a capability mismatch excludes it, and other differences are
 * reported as conflicts.
 */
#include "manifests/bspgroup.h"

#include <QCoreApplication>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The required-capabilities text is empty because a board only provides.
BspGroup::BspGroup(Logger* logger, const QString& id, const QString& name, const QUrl& uri, const QString& description,
                   const QString& providedCapabilitiesText, const QPair<QString, QString>& chips,
                   const QString& category, const QUrl& documentationUrl, const QString& summary, int defaultLocation,
                   int precedence, QVector<CapabilityDef> capabilityDefinitions)
    : ManifestGroup(logger, id, name, uri, description, category, QString(), providedCapabilitiesText, precedence,
                    std::move(capabilityDefinitions))
    , m_chips(chips)
    , m_documentationUrl(documentationUrl)
    , m_summary(summary)
    , m_defaultLocation(defaultLocation)
{ }

BspGroup::~BspGroup() = default;

QString BspGroup::typeName() const
{
    static const QString name = QCoreApplication::translate("ManifestGroup", "Board");
    return name;
}

QStringList BspGroup::merge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap,
                            QueryAPIErrorList* errors)
{
    return labelsOfTryMerge(other, exclusionMap, errors);
}

bool BspGroup::tryMerge(const std::shared_ptr<ManifestGroup>& other, ExclusionMap* exclusionMap, QStringList& conflicts,
                        QueryAPIErrorList* errors)
{
    const auto board = std::dynamic_pointer_cast<BspGroup>(other);
    return board && mergeSameKind(*board, exclusionMap, conflicts, errors, [&](QStringList& labels) {
               // Unlike the application rules, the board rules add their conflict labels to the
               // list that mergeSameKind passes in.
               mergeBoardFields(*board, errors, labels);
           });
}

void BspGroup::mergeBoardFields(const BspGroup& other, QueryAPIErrorList* errors, QStringList& conflicts)
{
    if (precedence() == other.precedence()) {
        // Equal precedence never overwrites; each differing field is only reported as a group
        // conflict. Summary and link are compared through the accessors, so the newest version's
        // values are compared when one exists. Chips are not compared here.
        if (m_defaultLocation != other.m_defaultLocation)
            reportGroupConflict(QStringLiteral("BSPLevelDefaultLocation"), errors, conflicts);
        if (summary() != other.summary())
            reportGroupConflict(QStringLiteral("Summary"), errors, conflicts);
        if (documentationUrl() != other.documentationUrl())
            reportGroupConflict(QStringLiteral("DocUri"), errors, conflicts);
    } else if (precedence() < other.precedence()) {
        // The other group wins. Its chips(), documentationUrl() and summary() come from its newest
        // board version when it has one, and those values become this group's own fields.
        m_chips = other.chips();
        m_documentationUrl = other.documentationUrl();
        m_summary = other.summary();
        m_defaultLocation = other.m_defaultLocation;
    }
}

std::shared_ptr<ManifestGroup> BspGroup::clone() const
{
    // The accessors are passed, so a clone's own chips, link and summary hold the newest version's
    // values when there is one.
    auto copy = std::make_shared<BspGroup>(logger(), id(), name(), uri(), description(), providedCapabilitiesText(),
                                           chips(), category(), documentationUrl(), summary(), m_defaultLocation,
                                           precedence(), capabilityDefinitions);
    copy->setItems(itemStorage());
    copy->setPackId(packId());
    return copy;
}

bool BspGroup::mergeItem(const ManifestItemPtr& incoming, QueryAPIErrorList* errors, ExclusionMap* exclusionMap,
                         QStringList& conflicts)
{
    bool exclude = false;
    const auto stored = std::dynamic_pointer_cast<BspItem>(itemByCommit(incoming->commit()));
    const auto item = std::dynamic_pointer_cast<BspItem>(incoming);
    // Only versions with the same commit and equal precedence are compared. A capability mismatch
    // excludes the incoming version; every other difference is only a conflict.
    if (stored && item && stored->precedence() == item->precedence()) {
        if (!stored->providedCapabilities().equals(item->providedCapabilities())) {
            reportItemExclusion(*item, QStringLiteral("MergedCaps"), errors);
            exclude = true;
        }
        if (item->category() != stored->category()) {
            // An empty stored category is filled from the incoming version, changing the stored
            // item in place, and is not reported.
            if (stored->category().isEmpty())
                stored->setCategory(item->category());
            else
                reportItemConflict(*item, QStringLiteral("Category"), errors, conflicts);
        }
        if (stored->chips().first != item->chips().first)
            reportItemConflict(*item, QStringLiteral("Chips.MCU"), errors, conflicts);
        if (stored->chips().second != item->chips().second)
            reportItemConflict(*item, QStringLiteral("Chips.Radio"), errors, conflicts);
        if (stored->summary() != item->summary())
            reportItemConflict(*item, QStringLiteral("Summary"), errors, conflicts);
        if (stored->documentationUrl() != item->documentationUrl())
            reportItemConflict(*item, QStringLiteral("DocUri"), errors, conflicts);
        if (stored->defaultLocation() != item->defaultLocation())
            reportItemConflict(*item, QStringLiteral("DefaultLocation"), errors, conflicts);
    }
    // Runs even after an exclusion, so the base checks still report. Either side excluding
    // excludes the version.
    const bool baseExcludes = ManifestGroup::mergeItem(incoming, errors, exclusionMap, conflicts);
    return exclude || baseExcludes;
}

QPair<QString, QString> BspGroup::chips() const
{
    // Falls back to the group field when there are no items or the newest item is not a BspItem.
    const auto newest = newestBspItem();
    return newest ? newest->chips() : m_chips;
}

QUrl BspGroup::documentationUrl() const
{
    const auto newest = newestBspItem();
    return newest ? newest->documentationUrl() : m_documentationUrl;
}

QString BspGroup::summary() const
{
    const auto newest = newestBspItem();
    return newest ? newest->summary() : m_summary;
}

std::shared_ptr<BspItem> BspGroup::newestBspItem() const
{
    return std::dynamic_pointer_cast<BspItem>(newestItem());
}

QVector<std::shared_ptr<BspItem>> BspGroup::bspItems() const
{
    QVector<std::shared_ptr<BspItem>> result;
    for (const ManifestItemPtr& item : items()) {
        if (auto board = std::dynamic_pointer_cast<BspItem>(item))
            result.append(board);
    }
    return result;
}

std::shared_ptr<BspItem> BspGroup::firstCompatibleBspItem(const ManifestItem& item) const
{
    return std::dynamic_pointer_cast<BspItem>(firstCompatibleItem(item));
}

void BspGroup::addItem(const QString& versionNum, const QString& commit, const QString& prefix,
                       const QString& versionDescription, const QVector<int>& flowVersions, const Version& toolsMin,
                       const Version& toolsMax, const QString& providedPerVersion, const QUrl& manifestUrl,
                       bool notForLocking, int groupDefaultLocation, int versionDefaultLocation, int precedence)
{
    // Both the group's and the version's default location reach the item. shared_from_this needs
    // this group to be owned by a shared pointer.
    ManifestGroup::addItem(std::make_shared<BspItem>(
        shared_from_this(), versionNum, commit, prefix, versionDescription, flowVersions, toolsMin, toolsMax,
        providedPerVersion, manifestUrl, notForLocking, groupDefaultLocation, versionDefaultLocation, precedence));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
