/*
 * Parses capability texts into term sets and holds the matching rule that providers and consumers
 * share. The constructor parses each non-empty text with parseCapabilities and memoizes the result
 * per thread, keyed by the whole list of texts. matchTerms checks every required term against a
 * provided set, optionally counting only alternatives whose definitions name one of the requested
 * types. generationsOfTerms pulls the "bsp_genN" numbers out of the terms, and the static empty
 * sets serve the side a subclass does not have.
 */
#include "manifests/capabilities.h"

#include "environment/versions/capabilities.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

Capabilities::~Capabilities() = default;

Capabilities::Capabilities(const QVector<QString>& texts)
{
    // Every version of a group repeats the group's texts, and most add none
    // of their own: parse each combination once and share the sets. The
    // cache is per thread and forgets everything when it grows large.
    struct Parsed
    {
        QSet<QString> terms;
        QStringList invalid;
    };
    // The key is the ordered vector, so the same texts in another order are parsed again. Being
    // thread_local, the cache needs no lock.
    thread_local QHash<QVector<QString>, Parsed> cache;
    const auto found = cache.constFind(texts);
    if (found != cache.constEnd()) {
        m_terms = found->terms;
        m_invalidTokens = found->invalid;
        return;
    }

    QStringList invalid;
    for (const QString& text : texts) {
        if (!text.isEmpty())
            parseCapabilities(text, m_terms, invalid);
    }
    m_invalidTokens = invalid;
    // Clearing at 4096 entries bounds memory; after a clear, the cache refills from empty.
    if (cache.size() >= 4096)
        cache.clear();
    cache.insert(texts, {m_terms, m_invalidTokens});
}

bool Capabilities::equals(const Capabilities& other) const
{
    // Both sides are compared, so a provider and a consumer holding the same terms are equal only
    // when those terms are empty.
    return provided() == other.provided() && required() == other.required();
}

bool Capabilities::matchTerms(const QSet<QString>& required, const QSet<QString>& provided, const QStringList& types,
                              const QVector<CapabilityDef>& definitions)
{
    // No requirement is met even when nothing is provided.
    if (required.isEmpty())
        return true;

    // Types of each token; a later definition of a token replaces an earlier one.
    QHash<QString, const QStringList*> typesByToken;
    // This lookup is built only when types are given. Its pointers refer into `definitions` and
    // are used only during this call.
    if (!types.isEmpty()) {
        typesByToken.reserve(definitions.size());
        for (const CapabilityDef& definition : definitions)
            typesByToken.insert(definition.token, &definition.types);
    }
    // A token without a definition never counts while types are given.
    const auto applicable = [&](const QString& alternative) {
        if (types.isEmpty())
            return true;
        const auto found = typesByToken.constFind(alternative);
        if (found == typesByToken.constEnd())
            return false;
        for (const QString& type : *found.value()) {
            if (types.contains(type))
                return true;
        }
        return false;
    };

    for (const QString& term : required) {
        bool anyApplicable = false;
        bool met = false;
        // Term "a,b" against provided {b}: "a" is not provided, but "b" is, so the term is met.
        for (const QString& alternative : term.split(QLatin1Char(','))) {
            if (!applicable(alternative))
                continue;
            anyApplicable = true;
            if (provided.contains(alternative)) {
                met = true;
                break;
            }
        }
        // A term with no applicable alternative is skipped rather than failed.
        if (anyApplicable && !met)
            return false;
    }
    // Even when every term passes or is skipped, an empty provided set fails a non-empty
    // requirement.
    return !provided.isEmpty();
}

QStringList Capabilities::sortedTerms() const
{
    QStringList terms(m_terms.cbegin(), m_terms.cend());
    std::sort(terms.begin(), terms.end());
    return terms;
}

QVector<int> Capabilities::generationsOfTerms() const
{
    // Anchored at both ends, so the whole part must match.
    static const QRegularExpression generation(QStringLiteral("\\Absp_gen([0-9]+)\\z"));
    QVector<int> numbers;
    // The term is copied so its brackets can be stripped without touching the set.
    for (QString term : m_terms) {
        if (term.startsWith(QLatin1Char('[')))
            term.remove(0, 1);
        if (term.endsWith(QLatin1Char(']')))
            term.chop(1);
        // Parts are not trimmed, so " bsp_gen2" with a leading space does not match.
        for (const QString& part : term.split(QLatin1Char(','))) {
            const QRegularExpressionMatch match = generation.match(part);
            if (!match.hasMatch())
                continue;
            bool ok = false;
            const int number = match.captured(1).toInt(&ok);
            // A number too large for an int names no generation anybody has.
            if (ok && !numbers.contains(number))
                numbers.append(number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

const QSet<QString>& Capabilities::emptyProvidedTerms()
{
    static const QSet<QString> empty;
    return empty;
}

const QSet<QString>& Capabilities::emptyRequiredTerms()
{
    static const QSet<QString> empty;
    return empty;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
