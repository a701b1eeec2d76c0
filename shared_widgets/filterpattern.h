#pragma once

#include <QRegularExpression>
#include <QString>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// A user's filter pattern compiled once for many texts; matches() answers as
// matchesFilter does: a case-insensitive regular expression found anywhere,
// everything for an empty pattern, nothing for an invalid one. The engine's
// work on each text is bounded, and no item at the start of the pattern
// lifts that bound.
class FilterPattern
{
public:
    explicit FilterPattern(const QString& pattern = QString());

    bool isEmpty() const { return m_empty; }
    bool matches(const QString& text) const;

private:
    QRegularExpression m_expression;
    bool m_empty = true;
    bool m_valid = true;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
