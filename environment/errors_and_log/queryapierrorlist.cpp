#include "environment/errors_and_log/queryapierrorlist.h"

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

void QueryAPIErrorList::append(const QueryAPIError& error, bool allowDuplicates)
{
    if (allowDuplicates || !contains(error))
        QVector<QueryAPIError>::append(error);
}

void QueryAPIErrorList::appendList(const QueryAPIErrorList& other, bool allowDuplicates)
{
    // A copy, so that appending a list to itself walks the old entries only.
    const QueryAPIErrorList entries = other;
    for (const QueryAPIError& error : entries)
        append(error, allowDuplicates);
}

bool QueryAPIErrorList::contains(const QueryAPIError& error) const
{
    return std::find(cbegin(), cend(), error) != cend();
}

int QueryAPIErrorList::countOfType(int severity) const
{
    return static_cast<int>(
        std::count_if(cbegin(), cend(), [severity](const QueryAPIError& e) { return e.type() == severity; }));
}

int QueryAPIErrorList::errorCount() const
{
    return countOfType(QueryAPIError::SeverityError) + countOfType(QueryAPIError::SeverityFatal);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
