#include "shared_widgets/filterpattern.h"

#include <QtAlgorithms>

#include <algorithm>
#include <limits>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

// A pattern that backtracks without end (such as "(a+)+$") would spend
// about 0.1 s on every text before the engine's default limit stops it,
// freezing the filter for minutes over thousands of rows. This limit stops
// it after well under a millisecond per start position; ordinary filters
// stay far below it.
constexpr quint64 kMatchLimit = 50000;

// The engine's limit holds for each position a search starts from, and a
// search may start from every character: over a 10 KB description a pattern
// such as "(?:w|o|r|d| )*[yz]" stays under the limit at each start and still
// takes a quarter of a second. So each text gets at most this many steps in
// all (some tens of milliseconds), shared out over its start positions.
constexpr quint64 kTextBudget = quint64(1) << 21;

// The work of one search besides its characters, in the same units.
constexpr quint64 kSearchWork = 256;

// Whether a start-of-pattern item may stay in a user's pattern. The items
// that switch off an optimisation (the JIT, the start-up checks, automatic
// possessive repeats, automatic anchoring) change no answer, only multiply
// the work: without the JIT every step costs ten times as much, without the
// start-up checks every text is searched from each of its characters. The
// engine takes the last setting of a limit, so an item that raised one would
// lift the filter's bound; one that lowers it may stay. (The match limit is
// taken out in any case and applied with the filter's own.)
bool keepsTheBound(const QStringRef& item)
{
    if (item == QLatin1String("NO_JIT") || item == QLatin1String("NO_START_OPT")
        || item == QLatin1String("NO_AUTO_POSSESS") || item == QLatin1String("NO_DOTSTAR_ANCHOR"))
        return false;
    for (const QLatin1String limit : {QLatin1String("LIMIT_DEPTH="), QLatin1String("LIMIT_RECURSION=")}) {
        if (item.startsWith(limit)) {
            // More digits than any limit in range has: the engine refuses it anyway.
            const QStringRef digits = item.mid(limit.size());
            return digits.size() <= 10 && digits.toULongLong() <= kMatchLimit;
        }
    }
    return true;
}

// "NAME" or "NAME=digits", in capitals: the form of a start-of-pattern item.
bool isStartItem(const QStringRef& item)
{
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const int equals = item.indexOf(QLatin1Char('='));
    const QStringRef name = equals < 0 ? item : item.left(equals);
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && c != QLatin1Char('_') && !isDigit(c))
            return false;
    }
    if (equals < 0)
        return true;
    const QStringRef digits = item.mid(equals + 1);
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), isDigit);
}

// The pattern without the start-of-pattern items, "(*NAME)" or
// "(*NAME=digits)" before everything else, that would lift the filter's
// bound; `ownLimit` receives the pattern's match limit (the largest number
// without one). Only whole items are removed, from a pattern the engine
// accepts, so what it matches stays the same.
QString withinTheBound(const QString& pattern, quint64& ownLimit)
{
    static const QLatin1String matchLimit("LIMIT_MATCH=");
    ownLimit = std::numeric_limits<quint64>::max();
    QString kept;
    int at = 0;
    while (pattern.midRef(at).startsWith(QLatin1String("(*"))) {
        const int end = pattern.indexOf(QLatin1Char(')'), at);
        if (end < 0)
            break;
        const QStringRef item = pattern.midRef(at + 2, end - at - 2);
        if (!isStartItem(item))
            break;
        if (item.startsWith(matchLimit))
            ownLimit = item.mid(matchLimit.size()).toULongLong();
        else if (keepsTheBound(item))
            kept += pattern.midRef(at, end + 1 - at);
        at = end + 1;
    }
    return kept + pattern.midRef(at);
}

QRegularExpression bounded(const QString& pattern, quint64 limit)
{
    return QRegularExpression(QStringLiteral("(*LIMIT_MATCH=%1)").arg(limit) + pattern,
                              QRegularExpression::CaseInsensitiveOption);
}

// The bit length of a text's length: texts within one class share a limit.
int lengthClass(int length)
{
    return length <= 0 ? 0 : 32 - qCountLeadingZeroBits(quint32(length));
}

quint64 limitFor(int lengthClass)
{
    return qBound<quint64>(1, kTextBudget >> lengthClass, kMatchLimit);
}

} // namespace

FilterPattern::FilterPattern(const QString& pattern)
    : m_empty(pattern.isEmpty())
{
    if (m_empty)
        return;
    // A pattern the engine refuses stays refused, whatever its items.
    m_valid = bounded(pattern, kMatchLimit).isValid();
    if (m_valid)
        m_pattern = withinTheBound(pattern, m_ownLimit);
}

const QRegularExpression& FilterPattern::expressionFor(int length) const
{
    const int bits = lengthClass(length);
    const quint64 limit = limitFor(bits);
    // Every short text has the full limit: one expression serves them all.
    const int index = limit == kMatchLimit ? 0 : bits;
    if (!(m_compiled & (1u << index))) {
        m_expressions[index] = bounded(m_pattern, qMin(limit, m_ownLimit));
        m_compiled |= 1u << index;
    }
    return m_expressions[index];
}

FilterPattern::Outcome FilterPattern::outcome(const QString& text) const
{
    if (m_empty)
        return Match;
    if (!m_valid)
        return NoMatch;
    if (text.isEmpty() && m_emptyOutcome >= 0)
        return Outcome(m_emptyOutcome);
    const QRegularExpression& expression = expressionFor(text.size());
    if (!expression.isValid())
        return NoMatch;
    m_work += quint64(text.size()) + kSearchWork;
    const QRegularExpressionMatch match = expression.match(text);
    Outcome result = Match;
    if (!match.hasMatch()) {
        // A search that stopped with an error reached the bound, unless the
        // text itself is no valid UTF-16, which the engine refuses.
        result = match.isValid() || !text.isValidUtf16() ? NoMatch : TooCostly;
    }
    if (result == TooCostly) {
        m_tooCostly = true;
        m_work += kCostlyWork;
    }
    if (text.isEmpty())
        m_emptyOutcome = result;
    return result;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
