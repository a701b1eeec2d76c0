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

// The inverse of typedErrorTexts: a list from "TYPE:message" texts.
inline QueryAPIErrorList errorsFromTexts(const QStringList& texts)
{
    QueryAPIErrorList errors;
    for (const QString& text : texts) {
        const int colon = text.indexOf(QLatin1Char(':'));
        errors << QueryAPIError(QueryAPIError::typeFromName(text.left(colon)), text.mid(colon + 1));
    }
    return errors;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
