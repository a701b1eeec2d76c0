#pragma once

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QFile;
class QRegularExpression;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class QueryAPIErrorList;
}
namespace shared_toolkit {

// Kinds of console messages.
enum StatusType : int {
    Normal = 0,
    Warning = 1,
    // Text from an error stream: each line is an error unless it reads as a warning.
    ErrorOutput = 2,
    Error = 3,
    Success = 4,
    // Text whose lines are classified by their content.
    Unclassified = 5
};

// Bits of a message's flags.
enum StatusFlags : uint {
    FirstInGroup = 1,
    BlankLineBefore = 2,
    BlankLineAfter = 4,
    // Shown only: neither kept in the text buffer nor written to the log file.
    NoLog = 8
};

// Where addText delivers a piece of text.
enum OutputTarget : int { InsertText = 0, InsertAltText = 1, AppendLine = 2 };

// The model behind a status console: splits output into lines, classifies
// them (normal, warning, error, success), prefixes warnings and errors,
// counts them and keeps everything shown in a text buffer and, when one is
// set, a UTF-8 log file. A derived class supplies the display through the
// six pure virtual hooks.
//
// The text buffer, the log file and the counts are guarded by one lock, so
// several threads may add messages at once as long as the derived display
// hooks are safe for that; every line goes to the log together with its line
// end, so lines of different threads never interleave. The hooks are never
// called with the lock held.
class StatusConsoleBase
{
public:
    StatusConsoleBase();
    virtual ~StatusConsoleBase();

    StatusConsoleBase(const StatusConsoleBase&) = delete;
    StatusConsoleBase& operator=(const StatusConsoleBase&) = delete;

    // One message, delivered as lines; `flags` is a set of StatusFlags.
    void addMessage(const QString& text, int type, uint flags);
    // Every error of the list as a message followed by a blank line.
    void addErrors(const nbkqueryapi::QueryAPIErrorList& errors);
    void insertMessage(const QString& text, int type, uint flags);
    void insertAltMessage(const QString& text, int type, uint flags);

    // The message type of an error severity: INFO Normal, WARNING Warning,
    // ERROR and FATAL Error, anything else Unclassified.
    static int typeForSeverity(int severity);

    // Logs to fileName in dir from now on, starting the file (truncated) with
    // everything logged so far. The same file again changes nothing; another
    // file first closes the current one and empties the text buffer. A path
    // that cannot be opened, or names no regular file, is kept unopened and
    // nothing is written until another path is given.
    void setLogFile(const QDir& dir, const QString& fileName);
    void closeLogFile();
    // The absolute path given to setLogFile; empty without a log file.
    QString logFilePath() const;

    // Everything logged since the start, the last clearText or the last switch to another log file.
    QString text() const;
    // Empties the text buffer; the log file keeps what it has.
    void clearText();
    // Sets whether messages are split into lines, and forgets all counts.
    void reset(bool splitLines);

    int errorCount() const;
    int warningCount() const;
    // Non-empty pieces output with this type; 0 for a type never output.
    int count(int type) const;

    // Splits a text into classified lines where its type asks for that (a
    // closing line feed starts no further line; error output goes on from
    // where its last chunk stopped, so a line end split between two chunks
    // ends one line), then counts, prefixes, shows and logs each piece.
    virtual void addText(const QString& text, int type, uint flags, int target);
    // Mentions an error or failure, outside a warning or info line.
    virtual bool isErrorText(const QString& text) const;
    // Mentions a warning, outside an error or info line.
    virtual bool isWarningText(const QString& text) const;
    // Holds one of the environment's success phrases.
    virtual bool isSuccessText(const QString& text) const;
    // The text without the parts that must not decide its class: the phrase
    // "for any warnings or errors", quoted texts, paths and a trailing URL.
    virtual QString cleanForClassification(const QString& text) const;

protected:
    // At the start of a message with FirstInGroup.
    virtual void beginFirstMessage() = 0;
    // At the start of a message without FirstInGroup, and at the end of every message.
    virtual void updateView() = 0;
    // One line for target AppendLine, and the empty line of BlankLineBefore / BlankLineAfter.
    virtual void appendLine(const QString& line) = 0;
    virtual void insertText(const QString& text) = 0;
    virtual void insertAltText(const QString& text) = 0;
    // Sees, and may change, the type of a message or piece before it is shown.
    virtual void adjustType(int& type) = 0;

    // The pattern that removes a URL closing a text; tests count the
    // engine's work on it.
    static const QRegularExpression& closingUrlPattern();

private:
    // The error output chunk joined to the end of the last one: error
    // output arrives in chunks, and one may end inside a line end.
    QString joinedErrorChunk(const QString& text);
    void outputPiece(const QString& text, int type, uint flags, int target);
    void log(const QString& text, bool endLine, uint flags);
    void closeLogFileLocked();

    mutable std::mutex m_lock;
    // Guarded by m_lock. The text buffer holds the log's UTF-8 bytes: half
    // the memory of the text, and each line is encoded once for both.
    QByteArray m_text;
    QString m_logPath;
    // Unbuffered, so each write reaches the file at once; open only when
    // writable.
    std::unique_ptr<QFile> m_logFile;
    QMap<int, int> m_counts;

    std::atomic<bool> m_splitLines {false};
    // Where the error output stopped: in a line (shown already), and with a
    // carriage return held back. Forgotten at reset.
    enum ErrorStreamState : int { LineOpen = 1, HeldReturn = 2 };
    std::atomic<int> m_errorStream {0};
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
