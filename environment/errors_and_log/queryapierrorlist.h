#pragma once

#include "environment/errors_and_log/queryapierror.h"

#include <QMetaType>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

/// The errors an operation collected, in the order they were reported. A class
/// over QVector so that copies stay implicitly shared and cheap to pass
/// through queued signals; all vector operations remain available.
class QueryAPIErrorList : public QVector<QueryAPIError>
{
public:
    QueryAPIErrorList() = default;

    /// Appends `error`; without `allowDuplicates` only when no equal entry exists.
    void append(const QueryAPIError& error, bool allowDuplicates);
    /// append() of every entry of `other`, in order; safe with *this.
    void appendList(const QueryAPIErrorList& other, bool allowDuplicates);
    bool contains(const QueryAPIError& error) const;

    /// Number of entries of exactly this severity.
    int countOfType(int severity) const;
    /// Number of ERROR and FATAL entries.
    int errorCount() const;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

Q_DECLARE_METATYPE(tessaro::nbk::nbkqueryapi::QueryAPIErrorList)
