#pragma once

#include <QRegularExpression>
#include <QString>

#include <array>
#include <limits>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// A user's filter pattern compiled once for many texts; matches() answers as
// matchesFilter does: a case-insensitive regular expression found anywhere,
// everything for an empty pattern, nothing for an invalid one. The engine's
// work on each text is bounded, whatever the text's length, and no item at
// the start of the pattern lifts that bound; a text whose search reaches the
// bound counts as not matching, and the pattern as too costly.
//
// Not for use by several threads at once: it keeps the expressions it
// compiled and the work it did.
class FilterPattern
{
public:
    enum Outcome { NoMatch, Match, TooCostly };

    explicit FilterPattern(const QString& pattern = QString());

    bool isEmpty() const { return m_empty; }
    bool matches(const QString& text) const { return outcome(text) == Match; }
    Outcome outcome(const QString& text) const;

    // The work of the searches so far, about one unit for each character
    // searched; a search that reached the bound counts as kCostlyWork, about
    // what the steps of the bound cost.
    quint64 work() const { return m_work; }
    // Whether a search so far reached the bound.
    bool wasTooCostly() const { return m_tooCostly; }

    static constexpr quint64 kCostlyWork = quint64(1) << 24;

private:
    // Texts whose lengths have one bit length share a limit and an expression.
    static constexpr int kLengthClasses = 32;

    const QRegularExpression& expressionFor(int length) const;

    // The pattern without the start items that would lift the bound.
    QString m_pattern;
    // The pattern's own match limit, when it sets one: it may lower the bound.
    quint64 m_ownLimit = std::numeric_limits<quint64>::max();
    bool m_empty = true;
    bool m_valid = true;
    mutable std::array<QRegularExpression, kLengthClasses> m_expressions;
    mutable quint32 m_compiled = 0;
    // The answer for an empty text, -1 until asked: empty cells are many.
    mutable int m_emptyOutcome = -1;
    mutable quint64 m_work = 0;
    mutable bool m_tooCostly = false;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
