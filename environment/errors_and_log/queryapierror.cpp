/*
 * Maps severity numbers to names and back, and turns an error's UTF-8 message into prefixed lines;
 * typeFromName builds its lookup table from typeName, so the two stay in step.
 */
#include "environment/errors_and_log/queryapierror.h"

#include <QHash>

#include <cstring>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QueryAPIError::QueryAPIError(int32_t type, const QString& message)
    : std::runtime_error(message.toUtf8().toStdString())
    , m_type(type)
{ }

QueryAPIError::~QueryAPIError() = default;

bool QueryAPIError::operator==(const QueryAPIError& other) const
{
    return m_type == other.m_type && std::strcmp(what(), other.what()) == 0;
}

QStringList QueryAPIError::messageLines() const
{
    // The prefix is built once and put before each kept line, e.g. "ERROR:" for type 4 with no
    // location or line.
    QString prefix = typeName(m_type) + QLatin1Char(':');
    if (hasLocation())
        prefix += m_location + QLatin1Char(':');
    if (hasLine())
        prefix += QString::number(m_line) + QLatin1Char(':');

    QStringList lines;
    // Only line feeds split: a carriage return stays at the end of its line, and a trailing line
    // feed leaves a blank part that the trim test drops.
    const QStringList parts = QString::fromUtf8(what()).split(QLatin1Char('\n'));
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            lines.append(prefix + part);
    }
    return lines;
}

QString QueryAPIError::typeName(int severity)
{
    switch (severity) {
    case SeverityNone:
        return QStringLiteral("NONE");
    case SeverityDebug:
        return QStringLiteral("DEBUG");
    case SeverityInfo:
        return QStringLiteral("INFO");
    case SeverityWarning:
        return QStringLiteral("WARNING");
    case SeverityError:
        return QStringLiteral("ERROR");
    case SeverityFatal:
        return QStringLiteral("FATAL");
    default:
        return QStringLiteral("INVALID");
    }
}

int QueryAPIError::typeFromName(const QString& name)
{
    // Built once; function-local static initialisation is thread-safe.
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        // Only 0 to 5 are inserted, so "INVALID" and any other name fall back to 0.
        for (int severity = SeverityNone; severity <= SeverityFatal; ++severity)
            t.insert(typeName(severity), severity);
        return t;
    }();
    return table.value(name, SeverityNone);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
