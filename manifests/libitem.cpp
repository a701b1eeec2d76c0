/*
 * Builds one library version from its group and its per-version manifest fields, and renders its
 * capabilities as text. The constructor joins group-level and per-version texts into three sets:
 * V1 required, V2 required and provided. In the V2 required set, each part falls back to its V1
 * text when empty. collectInvalidTokens then checks each set. Both text getters share one helper
 * that puts the provided set before the required one.
 */
#include "manifests/libitem.h"

#include "manifests/libgroup.h"

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// A non-empty text wins; otherwise the fallback is used.
QString orElse(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

} // namespace

LibItem::LibItem() = default;

LibItem::LibItem(const std::shared_ptr<LibGroup>& group, const QString& versionNum, const QString& commit,
                 const QString& prefix, const QString& versionDescription, const QVector<int>& flowVersions,
                 const Version& toolsMin, const Version& toolsMax, const QString& requiredPerVersion,
                 const QString& requiredPerVersionV2, const QString& providedPerVersion, const QUrl& manifestUrl,
                 bool notForLocking, int libType, int defaultLocation, bool hidden, int precedence)
    : ManifestItem(group, versionNum, commit, prefix, versionDescription, flowVersions, toolsMin, toolsMax,
                   requiredPerVersion, providedPerVersion, manifestUrl, notForLocking, precedence)
    , m_requiredCapabilities({group->requiredCapabilitiesText(), requiredPerVersion})
    , m_requiredCapabilitiesV2({orElse(group->requiredCapabilitiesV2Text(), group->requiredCapabilitiesText()),
                                orElse(requiredPerVersionV2, requiredPerVersion)})
    , m_providedCapabilities({group->providedCapabilitiesText(), providedPerVersion})
    , m_category(group->category())
    , m_mutexGroup(group->mutexGroup())
    , m_requiredCapabilitiesPerVersionV2(requiredPerVersionV2)
    , m_libType(libType)
    , m_defaultLocation(defaultLocation)
    , m_hidden(hidden)
{
    // Called for every set, including the V2 one even when it only repeats the V1 texts.
    collectInvalidTokens(m_requiredCapabilities);
    collectInvalidTokens(m_requiredCapabilitiesV2);
    collectInvalidTokens(m_providedCapabilities);
}

LibItem::~LibItem() = default;

QString LibItem::capabilitiesText() const
{
    return capabilitiesText(m_requiredCapabilities, false);
}

QString LibItem::capabilitiesTextV2() const
{
    return capabilitiesText(m_requiredCapabilitiesV2, true);
}

// Provided text first, then required; with blankLine a blank line separates them. trimmed() drops
// the trailing newline when nothing is required and the leading one when nothing is provided, so
// "\nR" becomes "R". With both sets empty the result is empty.
QString LibItem::capabilitiesText(const Capabilities& required, bool blankLine) const
{
    QString text;
    if (m_providedCapabilities.hasAny())
        text += m_providedCapabilities.text() + QLatin1Char('\n');
    if (required.hasAny()) {
        if (blankLine)
            text += QLatin1Char('\n');
        text += required.text();
    }
    return text.trimmed();
}

QVector<int> LibItem::bspGenerations() const
{
    // Union over all three sets; std::unique only drops adjacent repeats, so the sort must come
    // first. Example: {3,1}, {3} and {2} give {1,2,3}.
    QVector<int> numbers = m_requiredCapabilities.bspGenerations();
    numbers += m_requiredCapabilitiesV2.bspGenerations();
    numbers += m_providedCapabilities.bspGenerations();
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
