#include "shared_widgets/console/statusconsolebase.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/platform/regularfile.h"
#include "shared_widgets/console/lineseverity.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nbkqueryapi::openRegularFileForWriting;
using nbkqueryapi::QueryAPIError;
using nbkqueryapi::QueryAPIErrorList;

namespace {

constexpr int kUtf8Mib = 106;

const QRegularExpression& quotedPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\"[^\"]*\")|('[^']*')"));
    return pattern;
}

const QRegularExpression& pathPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\\/[a-zA-Z0-9_\\-\\.]+)+"));
    return pattern;
}

// Whether the text holds any of the phrases, ignoring case. The text is
// case-folded once, as a case-insensitive search folds each character;
// the phrases are folded already.
bool containsAny(const QString& text, std::initializer_list<QLatin1String> foldedPhrases)
{
    const QString folded = text.toCaseFolded();
    for (const QLatin1String& phrase : foldedPhrases) {
        if (folded.contains(phrase))
            return true;
    }
    return false;
}

// classifyLinePrefix for the console's tests: a prefix needs a colon, and
// most lines have none.
std::optional<int> severityPrefix(const QString& text)
{
    if (!text.contains(QLatin1Char(':')))
        return std::nullopt;
    return classifyLinePrefix(text);
}

// The prefix that marks a warning or error piece, unless it carries one already.
QString typePrefix(int type, const QString& text)
{
    if (text.isEmpty())
        return QString();
    if (type == Warning && severityPrefix(text) != QueryAPIError::SeverityWarning)
        return QStringLiteral("WARNING:");
    if (type == Error && severityPrefix(text) != QueryAPIError::SeverityError)
        return QStringLiteral("ERROR:");
    return QString();
}

// The lines of a text. A closing line feed ends the last line and starts
// none: output arrives in chunks that end that way, and an empty piece after
// each would show a blank line and count a phantom error or message.
QStringList linesOf(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Whether two paths name one file. QFileInfo's equality holds any two
// missing files equal (their canonical paths are both empty), which would
// keep a console on a log that never opened.
bool isSameFile(const QString& first, const QString& second)
{
    if (QDir::cleanPath(first) == QDir::cleanPath(second))
        return true;
    const QFileInfo a(first);
    const QFileInfo b(second);
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

} // namespace

StatusConsoleBase::StatusConsoleBase() = default;

// A URL that ends the text. Host labels separated by single dots, written so
// that there is one way to read every text: the plainer form
// "(-\.)?([^\s/?\.#-]+\.?)+" matches the same texts, but tries exponentially
// many splits of a long label before giving up on a line that does not end
// with the URL.
const QRegularExpression& StatusConsoleBase::closingUrlPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("((https?|ftp)://(-\\.)?[^\\s/?\\.#-]++(?:\\.[^\\s/?\\.#-]++)*+\\.?(/[^\\s]*)?$)"));
    return pattern;
}

StatusConsoleBase::~StatusConsoleBase()
{
    closeLogFile();
}

void StatusConsoleBase::addMessage(const QString& text, int type, uint flags)
{
    if (flags & FirstInGroup)
        beginFirstMessage();
    else
        updateView();
    if (flags & BlankLineBefore)
        appendLine(QString());
    adjustType(type);
    addText(text, type, flags, AppendLine);
    if (flags & BlankLineAfter)
        appendLine(QString());
    updateView();
    // Each appended line went to the log with its own line end, so the
    // message needs none of its own.
}

void StatusConsoleBase::addErrors(const QueryAPIErrorList& errors)
{
    for (const QueryAPIError& error : errors)
        addMessage(QString::fromUtf8(error.what()), typeForSeverity(error.type()), BlankLineAfter);
}

void StatusConsoleBase::insertMessage(const QString& text, int type, uint flags)
{
    addText(text, type, flags, InsertText);
}

void StatusConsoleBase::insertAltMessage(const QString& text, int type, uint flags)
{
    addText(text, type, flags, InsertAltText);
}

int StatusConsoleBase::typeForSeverity(int severity)
{
    switch (severity) {
    case QueryAPIError::SeverityInfo:
        return Normal;
    case QueryAPIError::SeverityWarning:
        return Warning;
    case QueryAPIError::SeverityError:
    case QueryAPIError::SeverityFatal:
        return Error;
    default:
        return Unclassified;
    }
}

void StatusConsoleBase::addText(const QString& text, int type, uint flags, int target)
{
    const bool splitLines = m_splitLines.load(std::memory_order_relaxed);
    if (type == ErrorOutput && splitLines) {
        const QString chunk = joinedErrorChunk(text);
        if (chunk.isEmpty() && !text.isEmpty())
            return;
        const QStringList lines = linesOf(chunk);
        for (const QString& line : lines) {
            const QString trimmed = line.trimmed();
            addText(trimmed + QLatin1Char('\n'), isWarningText(trimmed) ? Warning : Error, flags, target);
        }
        return;
    }
    if (type == Unclassified) {
        if (splitLines && (isErrorText(text) || isWarningText(text) || isSuccessText(text))) {
            const QStringList lines = linesOf(text);
            for (const QString& line : lines) {
                QString piece = line.trimmed();
                if (piece.startsWith(QLatin1Char('"')) && piece.endsWith(QLatin1Char('"')))
                    piece = piece.size() > 1 ? piece.mid(1, piece.size() - 2) : QString();
                piece.replace(QLatin1String("\\\""), QLatin1String("\""));
                const QString clean = cleanForClassification(piece);
                const int lineType = isErrorText(clean) ? Error
                    : isWarningText(clean)              ? Warning
                    : isSuccessText(clean)              ? Success
                                                        : Normal;
                addText(piece + QLatin1Char('\n'), lineType, flags, target);
            }
            return;
        }
        if (!splitLines && isSuccessText(text)) {
            const QStringList lines = linesOf(text);
            for (const QString& line : lines)
                addText(line + QLatin1Char('\n'), isSuccessText(line) ? Success : Normal, flags, target);
            return;
        }
    }
    outputPiece(text, type, flags, target);
}

QString StatusConsoleBase::joinedErrorChunk(const QString& text)
{
    const int state = m_errorStream.load(std::memory_order_relaxed);
    QString chunk = (state & HeldReturn) ? QLatin1Char('\r') + text : text;
    bool open = state & LineOpen;
    if (open) {
        // The chunk continues the line the last one left open, which is
        // shown already: white space up to a line end only ends that line.
        const int end = chunk.indexOf(QLatin1Char('\n'));
        const QStringRef rest = end < 0 ? chunk.midRef(0) : chunk.leftRef(end);
        if (rest.trimmed().isEmpty()) {
            chunk.remove(0, end < 0 ? chunk.size() : end + 1);
            open = end < 0;
        }
    }
    // A closing carriage return may be the first half of "\r\n": the next
    // chunk decides. Lines are trimmed, so holding it back hides nothing.
    const bool held = chunk.endsWith(QLatin1Char('\r'));
    if (held)
        chunk.chop(1);
    if (!chunk.isEmpty())
        open = !chunk.endsWith(QLatin1Char('\n'));
    m_errorStream.store((open ? LineOpen : 0) | (held ? HeldReturn : 0), std::memory_order_relaxed);
    return chunk;
}

void StatusConsoleBase::outputPiece(const QString& text, int type, uint flags, int target)
{
    if (!text.isEmpty()) {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_counts[type];
    }
    adjustType(type);
    QString output;
    switch (target) {
    case InsertText:
        output = typePrefix(type, text) + text;
        insertText(output);
        break;
    case InsertAltText:
        output = typePrefix(type, text) + text;
        insertAltText(output);
        break;
    case AppendLine: {
        const QString line = text.endsWith(QLatin1Char('\n')) ? text.left(text.size() - 1) : text;
        output = typePrefix(type, line) + line;
        appendLine(output);
        break;
    }
    default:
        return;
    }
    // An appended line is a line of the log too; inserted text continues the current one.
    log(output, target == AppendLine, flags);
}

bool StatusConsoleBase::isErrorText(const QString& text) const
{
    if (!containsAny(text,
                     {QLatin1String("error"), QLatin1String("fatal"), QLatin1String("fail"), QLatin1String("mistake"),
                      QLatin1String("corrupt"), QLatin1String("can't find a valid super-manifest.")}))
        return false;
    const std::optional<int> prefix = severityPrefix(text);
    return !prefix || (*prefix != QueryAPIError::SeverityWarning && *prefix != QueryAPIError::SeverityInfo);
}

bool StatusConsoleBase::isWarningText(const QString& text) const
{
    if (!containsAny(text, {QLatin1String("warning")}))
        return false;
    const std::optional<int> prefix = severityPrefix(text);
    return !prefix || (*prefix != QueryAPIError::SeverityError && *prefix != QueryAPIError::SeverityInfo);
}

bool StatusConsoleBase::isSuccessText(const QString& text) const
{
    return containsAny(text,
                       {QLatin1String("successfully acquired the information."), QLatin1String("created successfully."),
                        QLatin1String("was successfully exported to"), QLatin1String("successfully created")});
}

QString StatusConsoleBase::cleanForClassification(const QString& text) const
{
    QString clean = text;
    clean.remove(QLatin1String("for any warnings or errors"), Qt::CaseInsensitive);
    // Each pattern needs a character that most lines lack: skip it then.
    if (clean.contains(QLatin1Char('"')) || clean.contains(QLatin1Char('\'')))
        clean.remove(quotedPattern());
    if (clean.contains(QLatin1Char('/')))
        clean.remove(pathPattern());
    if (clean.contains(QLatin1String("://")))
        clean.remove(closingUrlPattern());
    return clean;
}

void StatusConsoleBase::log(const QString& text, bool endLine, uint flags)
{
    if (flags & NoLog)
        return;
    QByteArray bytes = text.toUtf8();
    if (endLine)
        bytes += '\n';
    std::lock_guard<std::mutex> guard(m_lock);
    m_text += bytes;
    if (m_logFile && m_logFile->isOpen())
        m_logFile->write(bytes);
}

void StatusConsoleBase::setLogFile(const QDir& dir, const QString& fileName)
{
    const QString path = dir.absoluteFilePath(fileName);
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_logFile) {
        if (isSameFile(m_logPath, path))
            return;
        closeLogFileLocked();
        m_text.clear();
    }
    m_logPath = path;
    m_logFile = std::make_unique<QFile>(path);
    // Only a regular file (or none yet) is a log: a FIFO would block the
    // console until some reader came. Unbuffered, so that each line reaches
    // the file at once.
    if (openRegularFileForWriting(*m_logFile, QIODevice::Truncate | QIODevice::Text | QIODevice::Unbuffered))
        m_logFile->write(m_text + '\n');
}

void StatusConsoleBase::closeLogFile()
{
    std::lock_guard<std::mutex> guard(m_lock);
    closeLogFileLocked();
}

void StatusConsoleBase::closeLogFileLocked()
{
    if (m_logFile && m_logFile->isOpen())
        m_logFile->close();
    m_logFile.reset();
    m_logPath.clear();
}

QString StatusConsoleBase::logFilePath() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_logPath;
}

QString StatusConsoleBase::text() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // QString::fromUtf8 would drop a leading U+FEFF.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForMib(kUtf8Mib)->toUnicode(m_text.constData(), m_text.size(), &state);
}

void StatusConsoleBase::clearText()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_text.clear();
}

void StatusConsoleBase::reset(bool splitLines)
{
    m_splitLines.store(splitLines, std::memory_order_relaxed);
    m_errorStream.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(m_lock);
    m_counts.clear();
}

int StatusConsoleBase::errorCount() const
{
    return count(Error);
}

int StatusConsoleBase::warningCount() const
{
    return count(Warning);
}

int StatusConsoleBase::count(int type) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_counts.value(type, 0);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
