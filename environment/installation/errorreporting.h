#pragma once

#include <QString>

class QJsonObject;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Logger;
class QueryAPIErrorList;

// The two routines through which the library's readers report a problem to
// the caller's error list and to the environment log at once. A null list or
// logger is skipped.

// Appends an error of `severity` without duplicates, then logs the same text
// as one message of `logLevel` with detail 0.
void reportError(QueryAPIErrorList* errors, Logger* logger, const QString& message, int severity, int logLevel);

// Reads the string member `member` of `object` into `out` and returns true.
// A member of another type is always reported; a missing one only when
// `required`. Problems go to the list as WARNING and to the log as ERROR,
// prefixed there with `context`. `out` is left alone on failure.
bool readRequiredString(const QString& fileName, const QJsonObject& object, const QString& member, QString& out,
                        bool required, QueryAPIErrorList* errors, Logger* logger, const QString& context);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
