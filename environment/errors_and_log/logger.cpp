/*
 * Builds a text log from the environment and writes it through file sinks. Text gathers in m_text
 * between beginMessage and end(EndMessage), while the open message's level and detail sit in
 * members that end resets. The calls must come in that order: beginMessage, any << or EndLine,
 * then EndMessage. end then splits the text into lines, filters by level and detail, and writes
 * each line to every sink with the severity name in front.
 */
#include "environment/errors_and_log/logger.h"

#include "environment/errors_and_log/filesink.h"
#include "environment/errors_and_log/queryapierror.h"

#include <QtGlobal>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {
constexpr int kNameWidth = 7; // "WARNING" and "INVALID"
const QString kContinuation(10, QLatin1Char(' ')); // name width + " : "
} // namespace

Logger::Logger()
    : m_enabledLevels {QueryAPIError::SeverityDebug, QueryAPIError::SeverityError, QueryAPIError::SeverityFatal,
                       QueryAPIError::SeverityInfo, QueryAPIError::SeverityWarning}
{
    const QString path = qEnvironmentVariable("NBK_QUERY_API_LOG_FILE");
    if (path.isEmpty())
        return;

    auto sink = std::make_shared<FileSink>(path);
    if (!sink->open())
        return; // an unusable log file leaves logging off, silently
    m_sinks.append(sink);

    // Stays -1 when no file opened; with a file the default is 0, so only DEBUG detail 0 passes.
    m_detailLevel = 0;
    const QString level = qEnvironmentVariable("NBK_QUERY_API_LOG_LEVEL");
    if (!level.isEmpty()) {
        bool ok = false;
        // Base 10: "0x10" or "x" fail and give 0, while "-1" is taken and lets no DEBUG message
        // through.
        const int value = level.toInt(&ok, 10);
        m_detailLevel = ok ? value : 0;
    }

    beginMessage(LogMessage(QueryAPIError::SeverityInfo)) << QString(83, QLatin1Char('='));
    end(EndMessage);
    beginMessage(LogMessage(QueryAPIError::SeverityInfo)) << QStringLiteral("Logging started, file='") + path
            + QStringLiteral("', level = ") + QString::number(m_detailLevel);
    end(EndMessage);
}

Logger::~Logger() = default;

Logger& Logger::beginMessage(const LogMessage& header)
{
    if (m_messageDetail != -1 || m_messageLevel != 0)
        qDebug("Did not end previous message, current message %d", header.number);
    m_messageDetail = header.detail;
    m_messageLevel = header.level;
    return *this;
}

Logger& Logger::operator<<(const QString& text)
{
    m_text += text;
    return *this;
}

Logger& Logger::operator<<(const char* text)
{
    if (text)
        m_text += QString::fromUtf8(text);
    return *this;
}

bool Logger::passesFilter() const
{
    if (!m_enabledLevels.contains(m_messageLevel))
        return false;
    // Other enabled levels pass whatever their detail; with level 2, DEBUG details 0, 1 and 2 pass
    // and 3 is dropped.
    return m_messageLevel != QueryAPIError::SeverityDebug || m_messageDetail <= m_detailLevel;
}

void Logger::write(const QString& record)
{
    for (const auto& sink : qAsConst(m_sinks))
        sink->write(record); // a failed write must not stop the next record
}

Logger& Logger::end(int control)
{
    if (control == EndLine) {
        m_text += QLatin1Char('\n');
        return *this;
    }
    if (control != EndMessage)
        return *this;

    if (!m_sinks.isEmpty() && passesFilter()) {
        const QString name = QueryAPIError::typeName(m_messageLevel).leftJustified(kNameWidth, QLatin1Char(' '));
        // A trailing line end leaves an empty last piece, written as a line of only the indent;
        // empty text still gives one line.
        const QStringList lines = m_text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i == 0)
                write(name + QStringLiteral(" : ") + lines.at(i) + QLatin1Char('\n'));
            else
                write(kContinuation + lines.at(i) + QLatin1Char('\n'));
        }
    }
    // The buffer is cleared even when nothing was written; -1 and 0 mark that no message is open.
    m_text.clear();
    m_messageDetail = -1;
    m_messageLevel = 0;
    return *this;
}

void logMessage(Logger* logger, int32_t severity, int32_t detail, const QString& text)
{
    if (!logger)
        return;
    logger->beginMessage(LogMessage(severity, detail)) << text;
    logger->end(EndMessage);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
