#pragma once

#include <QString>

#include <memory>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// A user's filter pattern compiled once for many texts; matches() answers as
// matchesFilter does: a case-insensitive regular expression found anywhere,
// everything for an empty pattern, nothing for an invalid one. The engine's
// work on each text is bounded in all, over every position a search starts
// from, whatever the text's length, and no item at the start of the pattern
// lifts that bound; a text whose search reaches the bound counts as not
// matching, and the pattern as too costly.
//
// Not for use by several threads at once: it keeps the engine's state for
// its searches and the work they did.
class FilterPattern
{
public:
    enum Outcome { NoMatch, Match, TooCostly };

    explicit FilterPattern(const QString& pattern = QString());
    ~FilterPattern();
    FilterPattern(const FilterPattern&) = delete;
    FilterPattern& operator=(const FilterPattern&) = delete;

    bool isEmpty() const { return m_empty; }
    bool matches(const QString& text) const { return outcome(text) == Match; }
    Outcome outcome(const QString& text) const;

    // The work of the searches so far, about one unit for each character
    // searched and each step the engine counted; a search that reached the
    // bound counts as kCostlyWork, about what the steps of the bound cost.
    quint64 work() const { return m_work; }
    // Whether a search so far reached the bound.
    bool wasTooCostly() const { return m_tooCostly; }

    static constexpr quint64 kCostlyWork = quint64(1) << 24;

private:
    class Engine;

    bool m_empty = true;
    // The compiled pattern, none for an empty or invalid one.
    std::unique_ptr<Engine> m_engine;
    // The answer for an empty text, -1 until asked: empty cells are many.
    mutable int m_emptyOutcome = -1;
    mutable quint64 m_work = 0;
    mutable bool m_tooCostly = false;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
