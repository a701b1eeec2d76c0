#include "shared_widgets/filterpattern.h"

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

FilterPattern::FilterPattern(const QString& pattern)
    : m_empty(pattern.isEmpty())
{
    if (m_empty)
        return;
    // A pattern that backtracks without end (such as "(a+)+$") would spend
    // about 0.1 s on every text before the engine's default limit stops it,
    // freezing the filter for minutes over thousands of rows. This limit
    // stops it after well under a millisecond per text; ordinary filters
    // stay far below it. A pattern's own setting can only lower it further.
    m_expression = QRegularExpression(QStringLiteral("(*LIMIT_MATCH=50000)") + pattern,
                                      QRegularExpression::CaseInsensitiveOption);
    m_valid = m_expression.isValid();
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
