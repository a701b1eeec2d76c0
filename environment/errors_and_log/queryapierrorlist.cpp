#include "environment/errors_and_log/queryapierrorlist.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

void QueryAPIErrorList::append(const QueryAPIError& error, bool allowDuplicates)
{
    syncIndex();
    const uint hash = hashOf(error);
    const bool known = indexOf(error, hash) >= 0;
    if (known && !allowDuplicates)
        return;
    QVector<QueryAPIError>::append(error);
    // One position per distinct entry is enough to find its equals.
    if (!known)
        m_index.insert(hash, size() - 1);
    m_indexed = size();
    m_indexedData = constData();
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

void QueryAPIErrorList::syncIndex()
{
    if (m_indexed > size() || (m_indexed > 0 && m_indexedData != constData())) {
        m_index.clear();
        m_indexed = 0;
    }
    for (; m_indexed < size(); ++m_indexed) {
        const QueryAPIError& entry = at(m_indexed);
        const uint hash = hashOf(entry);
        if (indexOf(entry, hash) < 0)
            m_index.insert(hash, m_indexed);
    }
    m_indexedData = constData();
}

int QueryAPIErrorList::indexOf(const QueryAPIError& error, uint hash) const
{
    for (auto it = m_index.constFind(hash); it != m_index.cend() && it.key() == hash; ++it) {
        // Each candidate is checked, so that a hash collision never drops an error.
        if (it.value() < size() && at(it.value()) == error)
            return it.value();
    }
    return -1;
}

uint QueryAPIErrorList::hashOf(const QueryAPIError& error)
{
    // The two fields that operator== compares.
    const char* text = error.what();
    return qHashBits(text, std::strlen(text), static_cast<uint>(error.type()));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
