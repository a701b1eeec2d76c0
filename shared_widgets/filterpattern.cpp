#include "shared_widgets/filterpattern.h"

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

// A pattern that backtracks without end (such as "(a+)+$") would spend
// about 0.1 s on every text before the engine's default limit stops it,
// freezing the filter for minutes over thousands of rows. This limit stops
// it after well under a millisecond per text; ordinary filters stay far
// below it.
constexpr quint64 kMatchLimit = 50000;

// Whether a start-of-pattern item may stay in a user's pattern. The engine
// takes the last setting of a limit, so an item that raised one would lift
// the filter's bound; one that lowers it may stay. The items that switch off
// an optimisation (the JIT, the start-up checks, automatic possessive
// repeats, automatic anchoring) change no answer, only multiply the work:
// without the JIT every step costs ten times as much, without the start-up
// checks every text is searched from each of its characters.
bool keepsTheBound(const QStringRef& item)
{
    if (item == QLatin1String("NO_JIT") || item == QLatin1String("NO_START_OPT")
        || item == QLatin1String("NO_AUTO_POSSESS") || item == QLatin1String("NO_DOTSTAR_ANCHOR"))
        return false;
    for (const QLatin1String limit :
         {QLatin1String("LIMIT_MATCH="), QLatin1String("LIMIT_DEPTH="), QLatin1String("LIMIT_RECURSION=")}) {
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
// bound. Only whole items are removed, from a pattern the engine accepts,
// so what it matches stays the same.
QString withinTheBound(const QString& pattern)
{
    QString kept;
    int at = 0;
    while (pattern.midRef(at).startsWith(QLatin1String("(*"))) {
        const int end = pattern.indexOf(QLatin1Char(')'), at);
        if (end < 0)
            break;
        const QStringRef item = pattern.midRef(at + 2, end - at - 2);
        if (!isStartItem(item))
            break;
        if (keepsTheBound(item))
            kept += pattern.midRef(at, end + 1 - at);
        at = end + 1;
    }
    return kept + pattern.midRef(at);
}

QRegularExpression bounded(const QString& pattern)
{
    return QRegularExpression(QStringLiteral("(*LIMIT_MATCH=%1)").arg(kMatchLimit) + pattern,
                              QRegularExpression::CaseInsensitiveOption);
}

} // namespace

FilterPattern::FilterPattern(const QString& pattern)
    : m_empty(pattern.isEmpty())
{
    if (m_empty)
        return;
    // A pattern the engine refuses stays refused, whatever its items.
    m_expression = bounded(pattern);
    m_valid = m_expression.isValid();
    if (!m_valid)
        return;
    const QString withinBound = withinTheBound(pattern);
    if (withinBound != pattern) {
        m_expression = bounded(withinBound);
        m_valid = m_expression.isValid();
    }
}

bool FilterPattern::matches(const QString& text) const
{
    if (m_empty)
        return true;
    return m_valid && m_expression.match(text).hasMatch();
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
