#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// An error, warning or note of the environment library. The message lives in
// the runtime_error base as UTF-8, so `what()` keeps every character on any
// platform; readers decode it as UTF-8 too.
class QueryAPIError : public std::runtime_error
{
public:
    // Severities; the same numbers serve as the environment log's levels.
    // Prefixed because ERROR and DEBUG are macros on some platforms.
    enum Severity : int32_t {
        SeverityNone = 0,
        SeverityDebug = 1,
        SeverityInfo = 2,
        SeverityWarning = 3,
        SeverityError = 4,
        SeverityFatal = 5
    };

    QueryAPIError(int32_t type, const QString& message);
    QueryAPIError(const QueryAPIError&) = default;
    QueryAPIError(QueryAPIError&&) = default;
    QueryAPIError& operator=(const QueryAPIError&) = default;
    QueryAPIError& operator=(QueryAPIError&&) = default;
    ~QueryAPIError() override;

    int32_t type() const { return m_type; }
    const QString& location() const { return m_location; }
    bool hasLocation() const { return !m_location.isEmpty(); }
    int32_t line() const { return m_line; }
    bool hasLine() const { return m_line != 0; }

    // Equal when severity and message bytes match; location and line are ignored.
    bool operator==(const QueryAPIError& other) const;
    bool operator!=(const QueryAPIError& other) const { return !(*this == other); }

    // One "NAME:[location:][line:]text" entry per non-blank line of the message.
    QStringList messageLines() const;

    // "NONE" … "FATAL", and "INVALID" for any other value.
    static QString typeName(int severity);
    // Exact, case-sensitive inverse of typeName; unknown names (and "INVALID") give 0.
    static int typeFromName(const QString& name);

private:
    QString m_location;
    int32_t m_line = 0;
    int32_t m_type = SeverityNone;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
