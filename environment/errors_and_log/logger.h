#pragma once

#include "environment/errors_and_log/logmessage.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Sink;

// Argument of Logger::end.
enum LogControl : int32_t {
    EndLine = 0, // a line end inside the open message
    EndMessage = 1 // closes (filters and writes) the open message
};

// The environment library's own text log. It is on only when
// NBK_QUERY_API_LOG_FILE names a file that opens; NBK_QUERY_API_LOG_LEVEL sets
// the highest DEBUG detail written. A message is built in place:
//
//     logger.beginMessage(LogMessage(QueryAPIError::SeverityInfo)) << "text";
//     logger.end(EndMessage);
//
// Not thread-safe: use a logger from the thread that owns it.
class Logger
{
public:
    Logger();
    virtual ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Opens a message; an unfinished earlier one is noted on the Qt debug log
    // and its text becomes the start of this one.
    Logger& beginMessage(const LogMessage& header);
    // EndLine appends "\n"; EndMessage writes and closes the message; other values do nothing.
    Logger& end(int control);

    // The open message's text, for callers that append to it directly.
    QString& text() { return m_text; }
    Logger& operator<<(const QString& text);
    // Decoded as UTF-8, the encoding of QueryAPIError::what().
    Logger& operator<<(const char* text);

    // True when a log file is open.
    bool isEnabled() const { return !m_sinks.isEmpty(); }
    int32_t detailLevel() const { return m_detailLevel; }

private:
    bool passesFilter() const;
    void write(const QString& record);

    QVector<std::shared_ptr<Sink>> m_sinks;
    int32_t m_messageDetail = -1;
    int32_t m_detailLevel = -1;
    int32_t m_messageLevel = 0;
    QVector<int32_t> m_enabledLevels;
    QString m_text;
};

// Writes `text` as one message of `severity` and `detail` level; nothing without a logger.
void logMessage(Logger* logger, int32_t severity, int32_t detail, const QString& text);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
