/*
 * Implements an application version. It builds two required-capability sets from the group's texts
 * and its own, copies the group's keywords when it is made, and provides no capabilities.
 * keywordsMatch is the substring test that both this item and AppGroup use for keyword search.
 */
#include "manifests/appitem.h"

#include "manifests/appgroup.h"

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

QString orElse(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

} // namespace

// The version-2 set falls back part by part. With an empty group version-2 text, group text "X",
// version version-2 text "Y" and version text "Z", it is built from "X" and "Y". The raw version-2
// text is kept apart, empty or not, for the group merge's comparison.
AppItem::AppItem(const std::shared_ptr<AppGroup>& group, const QString& versionNum, const QString& commit,
                 const QString& description, const QVector<int>& flowVersions, const Version& toolsMin,
                 const Version& toolsMax, const QString& perVersionCapabilities,
                 const QString& perVersionCapabilitiesV2, const QUrl& manifestUrl, int precedence)
    : ManifestItem(group, versionNum, commit, QString(), QString(), flowVersions, toolsMin, toolsMax,
                   perVersionCapabilities, QString(), manifestUrl, false, precedence)
    , m_requiredCapabilities({group->requiredCapabilitiesText(), perVersionCapabilities})
    , m_requiredCapabilitiesV2({orElse(group->requiredCapabilitiesV2Text(), group->requiredCapabilitiesText()),
                                orElse(perVersionCapabilitiesV2, perVersionCapabilities)})
    , m_keywords(group->keywords())
    , m_requiredCapabilitiesPerVersionV2(perVersionCapabilitiesV2)
{
    // The description argument is the group's at this moment, which the base
    // has already copied.
    Q_UNUSED(description)
    collectInvalidTokens(m_requiredCapabilities);
    collectInvalidTokens(m_requiredCapabilitiesV2);
}

AppItem::~AppItem() = default;

const Capabilities& AppItem::providedCapabilities() const
{
    return emptyCapabilitiesProvider();
}

const Capabilities& AppItem::providedCapabilitiesV2() const
{
    return emptyCapabilitiesProvider();
}

QVector<int> AppItem::bspGenerations() const
{
    // The union of both sets' generations, sorted and de-duplicated: [3,1] and [1,2] give [1,2,3].
    QVector<int> numbers = m_requiredCapabilities.bspGenerations() + m_requiredCapabilitiesV2.bspGenerations();
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

void AppItem::addKeywords(const QStringList& keywords)
{
    for (const QString& keyword : keywords) {
        if (!m_keywords.contains(keyword))
            m_keywords.append(keyword);
    }
}

bool AppItem::matchesKeywords(const QStringList& words) const
{
    return keywordsMatch(m_keywords, words);
}

bool AppItem::satisfiedBy(const Capabilities& capabilities) const
{
    return requirementsMetBy(capabilities, {}, {});
}

bool keywordsMatch(const QStringList& keywords, const QStringList& words)
{
    for (const QString& word : words) {
        // Empty words are skipped, so an empty or all-empty word list never matches. The word
        // "ble" matches the keyword "BLE-Mesh".
        if (word.isEmpty())
            continue;
        for (const QString& keyword : keywords) {
            if (keyword.contains(word, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
