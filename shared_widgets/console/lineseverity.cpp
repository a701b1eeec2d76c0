/*
 * Recognises severity markers in output lines and splits exception texts into lines. Two regular
 * expressions do the matching, each built once on first use from QueryAPIError's severity names.
 * classifyLinePrefix reads a marker at the start of a line, and classifyLine falls back to a
 * marker anywhere in it. The three has...Prefix helpers pass through prefixIs, which compares the
 * prefix result with one severity.
 */
#include "shared_widgets/console/lineseverity.h"

#include "environment/errors_and_log/queryapierror.h"

#include <QObject>
#include <QRegularExpression>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nbkqueryapi::QueryAPIError;

namespace {

QString severityName(int severity)
{
    return QueryAPIError::typeName(severity);
}

const QRegularExpression& prefixPattern()
{
    // Only the error and warning alternatives are named groups and the info one is not, so a match
    // with both groups empty counts as info. C++ makes the one-time construction of this static
    // thread-safe.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*((?<error>(%1|%2))|(?<warning>%3)|%4)\\s*:\\s*(?<textWoPrefix>.*)")
            .arg(severityName(QueryAPIError::SeverityError), severityName(QueryAPIError::SeverityFatal),
                 severityName(QueryAPIError::SeverityWarning), severityName(QueryAPIError::SeverityInfo)),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& markerPattern()
{
    // A blank or one of . , : ; must come right before the marker, so "TERROR:" is not taken as an
    // error. This pattern has no info alternative.
    static const QRegularExpression pattern(QObject::tr("(\\s+|\\.|,|:|;)((?<error>(%1|%2))|%3)\\s*:")
                                                .arg(severityName(QueryAPIError::SeverityError),
                                                     severityName(QueryAPIError::SeverityFatal),
                                                     severityName(QueryAPIError::SeverityWarning)),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool prefixIs(const QString& line, QString* textWithoutPrefix, int severity)
{
    // textWithoutPrefix is filled even when the severity differs. It gets the stripped text if any
    // prefix matched, otherwise the whole line.
    const std::optional<int> found = classifyLinePrefix(line, textWithoutPrefix);
    return found && *found == severity;
}

} // namespace

std::optional<int> classifyLinePrefix(const QString& line, QString* textWithoutPrefix)
{
    const QRegularExpressionMatch match = prefixPattern().match(line);
    if (!match.hasMatch()) {
        if (textWithoutPrefix)
            *textWithoutPrefix = line;
        return std::nullopt;
    }
    // For example, "  Warning :  disk low" matches without regard to case and yields "disk low",
    // since the blanks around the colon are part of the match.
    if (textWithoutPrefix)
        *textWithoutPrefix = match.captured(QStringLiteral("textWoPrefix"));
    if (!match.captured(QStringLiteral("error")).isEmpty())
        return QueryAPIError::SeverityError;
    if (!match.captured(QStringLiteral("warning")).isEmpty())
        return QueryAPIError::SeverityWarning;
    return QueryAPIError::SeverityInfo;
}

std::optional<int> classifyLine(const QString& line, QString* textWithoutPrefix)
{
    const std::optional<int> prefix = classifyLinePrefix(line, textWithoutPrefix);
    // An info prefix does not settle the result. "INFO: done, ERROR: x" has no error prefix, but
    // ", ERROR:" matches the marker pattern, so the result is error while textWithoutPrefix stays
    // "done, ERROR: x".
    if (prefix && (*prefix == QueryAPIError::SeverityError || *prefix == QueryAPIError::SeverityWarning))
        return prefix;
    const QRegularExpressionMatch match = markerPattern().match(line);
    // With neither a prefix nor a marker the result is empty, and textWithoutPrefix was already
    // set to the whole line by classifyLinePrefix.
    if (!match.hasMatch())
        return std::nullopt;
    if (!match.captured(QStringLiteral("error")).isEmpty())
        return QueryAPIError::SeverityError;
    return QueryAPIError::SeverityWarning;
}

bool hasErrorPrefix(const QString& line, QString* textWithoutPrefix)
{
    return prefixIs(line, textWithoutPrefix, QueryAPIError::SeverityError);
}

bool hasWarningPrefix(const QString& line, QString* textWithoutPrefix)
{
    return prefixIs(line, textWithoutPrefix, QueryAPIError::SeverityWarning);
}

bool hasInfoPrefix(const QString& line, QString* textWithoutPrefix)
{
    return prefixIs(line, textWithoutPrefix, QueryAPIError::SeverityInfo);
}

QStringList exceptionLines(const std::exception& exception)
{
    QStringList lines;
    // A line of only blanks is dropped, but kept lines keep their own blanks: "a\n  \n b" gives
    // "a" and " b".
    const QStringList parts = QString::fromUtf8(exception.what()).split(QLatin1Char('\n'));
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            lines << part;
    }
    return lines;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
