#pragma once

#include "environment/errors_and_log/queryapierror.h"

#include <QMetaType>
#include <QMultiHash>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The errors an operation collected, in the order they were reported. A class
// over QVector so that copies stay implicitly shared and cheap to pass
// through queued signals; all vector operations remain available.
class QueryAPIErrorList : public QVector<QueryAPIError>
{
public:
    QueryAPIErrorList() = default;

    // Appends `error`; without `allowDuplicates` only when no equal entry
    // exists. The duplicate test costs the same at any length of the list.
    void append(const QueryAPIError& error, bool allowDuplicates);
    // append() of every entry of `other`, in order; safe with *this.
    void appendList(const QueryAPIErrorList& other, bool allowDuplicates);
    bool contains(const QueryAPIError& error) const;

    // Number of entries of exactly this severity.
    int countOfType(int severity) const;
    // Number of ERROR and FATAL entries.
    int errorCount() const;

private:
    // Brings the index up to the vector: entries appended through the
    // vector itself are added, and a vector that shrank or moved to other
    // storage (cleared, assigned, changed while shared) is indexed anew.
    // Replacing an entry in place is not noticed: lists are appended to.
    void syncIndex();
    int indexOf(const QueryAPIError& error, uint hash) const;
    static uint hashOf(const QueryAPIError& error);

    // Hash of (severity, message) → positions of the entries with that hash.
    QMultiHash<uint, int> m_index;
    int m_indexed = 0;
    const QueryAPIError* m_indexedData = nullptr;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

Q_DECLARE_METATYPE(tessaro::nbk::nbkqueryapi::QueryAPIErrorList)
