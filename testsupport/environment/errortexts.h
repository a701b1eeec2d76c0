#pragma once

// Error lists as text, so tests compare a whole list at once.

#include "environment/errors_and_log/queryapierror.h"
#include "environment/errors_and_log/queryapierrorlist.h"

#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Every message line of every entry, in order.
inline QStringList errorLines(const QueryAPIErrorList& errors)
{
    QStringList texts;
    for (const QueryAPIError& error : errors)
        texts += error.messageLines();
    return texts;
}

// One "TYPE:message" text per entry.
inline QStringList typedErrorTexts(const QueryAPIErrorList& errors)
{
    QStringList texts;
    for (const QueryAPIError& error : errors)
        texts << QueryAPIError::typeName(error.type()) + QLatin1Char(':') + QString::fromUtf8(error.what());
    return texts;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
