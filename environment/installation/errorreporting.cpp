/*
 * Reports reader problems to an error list and to the logger at once. readRequiredString uses the
 * same path for JSON string members.
 */
#include "environment/installation/errorreporting.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"

#include <QJsonObject>
#include <QJsonValue>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

void logMessage(Logger* logger, int level, const QString& text)
{
    if (!logger)
        return;
    logger->beginMessage(LogMessage(level, 0)) << text;
    logger->end(EndMessage);
}

} // namespace

void reportError(QueryAPIErrorList* errors, Logger* logger, const QString& message, int severity, int logLevel)
{
    if (errors)
        errors->append(QueryAPIError(severity, message), false);
    logMessage(logger, logLevel, message);
}

bool readRequiredString(const QString& fileName, const QJsonObject& object, const QString& member, QString& out,
                        bool required, QueryAPIErrorList* errors, Logger* logger, const QString& context)
{
    const auto it = object.constFind(member);
    QString message;
    if (it != object.constEnd()) {
        if (it.value().isString()) {
            out = it.value().toString();
            return true;
        }
        // A member that is present but of the wrong type is reported even when it is not required.
        message
            = QStringLiteral("error parsing file '%1' - required property '%2' is not a string").arg(fileName, member);
    } else if (required) {
        message = QStringLiteral("error parsing file '%1' - missing required property '%2'").arg(fileName, member);
    }
    // An empty message means an optional member was simply absent. Nothing is reported, and false
    // still tells the caller that no value was read.
    if (!message.isEmpty()) {
        if (errors)
            errors->append(QueryAPIError(QueryAPIError::SeverityWarning, message), false);
        // The list gets WARNING while the log gets ERROR. Only the log line carries the context,
        // so a context C logs as "C: error parsing file ...".
        logMessage(logger, QueryAPIError::SeverityError, context + QStringLiteral(": ") + message);
    }
    return false;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
