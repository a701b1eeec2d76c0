#include "environment/versions/capabilities.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

const QRegularExpression& capabilityNameRegex()
{
    static const QRegularExpression re(QStringLiteral("(^[a-zA-Z_][a-zA-Z0-9_]*$)"));
    return re;
}

const QRegularExpression& capabilityTermRegex()
{
    static const QRegularExpression re(QStringLiteral("([^\\[\\]\\s]+|\\[.*?\\])"));
    return re;
}

QStringList splitCommaList(const QString& text, bool removeEmpty, bool removeDuplicates)
{
    QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    if (removeEmpty)
        parts.removeAll(QString());
    if (removeDuplicates)
        parts.removeDuplicates();
    return parts;
}

QStringList splitCommaList(const QString& text)
{
    return splitCommaList(text, true, true);
}

namespace {

// White space as capabilityTermRegex's "\s" reads it: tab, line feed,
// vertical tab, form feed, carriage return and blank, nothing beyond ASCII.
bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

bool hasUnpairedSurrogate(const QString& text)
{
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The terms capabilityTermRegex finds, left to right and without overlap,
// in one pass. The expression itself takes quadratic time on text with many
// "[" that no "]" closes on the same line: from each "[" it searches to the
// line end again. Here that search is done once and remembered.
QStringList capabilityTerms(const QString& text)
{
    QStringList terms;
    // The expression matches nothing in text that is not valid UTF-16.
    if (hasUnpairedSurrogate(text))
        return terms;
    const int size = text.size();
    // The first "]" or line feed after the last "[" searched from; no "["
    // before it can close any earlier.
    int stop = -1;
    for (int i = 0; i < size;) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('[')) {
            if (stop <= i) {
                stop = i + 1;
                while (stop < size && text.at(stop) != QLatin1Char(']') && text.at(stop) != QLatin1Char('\n'))
                    ++stop;
            }
            if (stop < size && text.at(stop) == QLatin1Char(']')) {
                terms.append(text.mid(i, stop - i + 1));
                i = stop + 1;
            } else {
                ++i; // "." stops at a line feed: not a term, and neither is the lone "["
            }
            continue;
        }
        if (c == QLatin1Char(']') || isBlank(c)) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < size && text.at(end) != QLatin1Char('[') && text.at(end) != QLatin1Char(']')
               && !isBlank(text.at(end)))
            ++end;
        terms.append(text.mid(i, end - i));
        i = end;
    }
    return terms;
}

} // namespace

bool parseCapabilities(const QString& text, QSet<QString>& capabilities, QStringList& invalidNames)
{
    bool valid = true;
    QStringList entries;

    const QStringList terms = capabilityTerms(text);
    if (!terms.isEmpty()) {
        for (QString term : terms) {
            term.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            QStringList names;
            for (const QString& name : splitCommaList(term)) {
                if (capabilityNameRegex().match(name).hasMatch()) {
                    names.append(name);
                } else {
                    invalidNames.append(name);
                    valid = false;
                }
            }
            if (!names.isEmpty())
                entries.append(names.join(QLatin1Char(',')));
        }
    } else {
        // Nothing that looks like a term (for example a lone "["): keep the words unchecked.
        entries = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    for (const QString& entry : qAsConst(entries))
        capabilities.insert(entry);
    return valid;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
