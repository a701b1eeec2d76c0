/*
 * Scans raw JSON bytes for two problems the Qt parser passes over: a member name repeated within
 * one object, and a backslash followed by a non-ASCII byte. Scanner walks the text once as a small
 * state machine, with a stack of frames for the open objects and arrays. It stops with an empty
 * finding at the first syntax it does not accept, leaving that error for the parser to report. A
 * found duplicate carries its offset, its dotted path and the name as decoded. The free functions
 * turn a finding, a QJsonValue type or a byte offset into text for messages.
 */
#include "environment/installation/jsonscanner.h"

#include <QSet>
#include <QTextCodec>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

constexpr int kUtf8Mib = 106;

// One frame per open object or array. For objects, names holds every key seen so far, each cut at
// its first U+0000. name and index record where the reader is, so that pathOf can spell out the
// place of a duplicate.
struct Frame
{
    bool isObject;
    QSet<QString> names;
    QString name; // the member being read (objects)
    int index = 0; // the element being read (arrays)
};

class Scanner
{
public:
    explicit Scanner(const QByteArray& bytes)
        : m_data(bytes.constData())
        , m_size(bytes.size())
    { }

    JsonScanner::Finding run()
    {
        // Expect names the token allowed next. ValueOrEnd and NameOrEnd only follow an opening
        // bracket, so "[]" and "{}" close at once.
        enum class Expect { Value, ValueOrEnd, Name, NameOrEnd, AfterValue };
        Expect expect = Expect::Value;
        // An empty finding is returned at the end of input, after the top-level value closes, and
        // on any token not expected in the current state.
        QVector<Frame> stack;
        // The parser skips a UTF-8 byte order mark.
        if (m_size >= 3 && qstrncmp(m_data, "\xEF\xBB\xBF", 3) == 0)
            m_pos = 3;
        for (;;) {
            skipWhitespace();
            if (m_pos >= m_size)
                return {};
            const char c = m_data[m_pos];
            switch (expect) {
            case Expect::ValueOrEnd:
                if (c == ']') {
                    ++m_pos;
                    stack.removeLast();
                    expect = Expect::AfterValue;
                    break;
                }
                // Only the first position after '[' may close the array. In "[1,]" the ']' comes
                // under Value, where scanScalar reads nothing and so yields the empty finding.
                Q_FALLTHROUGH();
            case Expect::Value:
                if (c == '{') {
                    ++m_pos;
                    stack.append(Frame {true, {}, {}, 0});
                    expect = Expect::NameOrEnd;
                } else if (c == '[') {
                    ++m_pos;
                    stack.append(Frame {false, {}, {}, 0});
                    expect = Expect::ValueOrEnd;
                } else {
                    // A failed string or scalar returns m_finding. It stays empty unless
                    // illegalEscape filled it.
                    if (!(c == '"' ? scanString(nullptr) : scanScalar()))
                        return m_finding;
                    // A top-level string or scalar is the whole document, so the scan ends there.
                    if (stack.isEmpty())
                        return {};
                    expect = Expect::AfterValue;
                }
                break;
            case Expect::NameOrEnd:
                if (c == '}') {
                    ++m_pos;
                    stack.removeLast();
                    expect = Expect::AfterValue;
                    break;
                }
                Q_FALLTHROUGH();
            case Expect::Name: {
                if (c != '"')
                    return {};
                // The duplicate is reported at the offset of its opening quote, with the full
                // decoded name rather than the cut key.
                const int offset = m_pos;
                QString name;
                if (!scanString(&name))
                    return m_finding;
                Frame& frame = stack.last();
                // Qt 5.15 compares member names only up to a U+0000, so
                // "a\u0000x" and "a\u0000y" are one member to its parser.
                const int nul = name.indexOf(QChar(0));
                const QString key = nul < 0 ? name : name.left(nul);
                if (frame.names.contains(key))
                    return {JsonScanner::Problem::DuplicateMember, offset, pathOf(stack, name), name};
                frame.names.insert(key);
                frame.name = name;
                skipWhitespace();
                if (m_pos >= m_size || m_data[m_pos] != ':')
                    return {};
                ++m_pos;
                expect = Expect::Value;
                break;
            }
            case Expect::AfterValue: {
                if (stack.isEmpty())
                    return {};
                Frame& frame = stack.last();
                if (c == ',') {
                    ++m_pos;
                    if (frame.isObject) {
                        expect = Expect::Name;
                    } else {
                        // The array index counts the commas, so the third element reads as [2] in
                        // a path.
                        ++frame.index;
                        expect = Expect::Value;
                    }
                } else if (c == (frame.isObject ? '}' : ']')) {
                    ++m_pos;
                    stack.removeLast();
                    if (stack.isEmpty())
                        return {};
                } else {
                    return {};
                }
                break;
            }
            }
        }
    }

private:
    // Walks every frame but the innermost, whose member is the name itself. For
    // {"a":[{"b":1,"b":2}]} the frames give "a" then "[0]", and the result is "a[0].b". A
    // duplicate at the top level is just "b".
    static QString pathOf(const QVector<Frame>& stack, const QString& name)
    {
        QString path;
        for (int i = 0; i + 1 < stack.size(); ++i) {
            const Frame& frame = stack.at(i);
            if (frame.isObject)
                path += (path.isEmpty() ? QString() : QStringLiteral(".")) + frame.name;
            else
                path += QLatin1Char('[') + QString::number(frame.index) + QLatin1Char(']');
        }
        return path + (path.isEmpty() ? QString() : QStringLiteral(".")) + name;
    }

    void skipWhitespace()
    {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // At the opening quote; decodes into text when it is given, as the
    // parser does: raw bytes as UTF-8, any ASCII byte after a backslash as
    // itself unless it names an escape.
    bool scanString(QString* text)
    {
        ++m_pos;
        int runStart = m_pos;
        // Names come out of the parsed document as the parser keeps them: a
        // name without escapes is kept as UTF-8 and loses a leading byte
        // order mark when read back (so it repeats the name without one),
        // while a name with escapes keeps every character. Invalid UTF-8 is
        // a syntax error: the parser reports it, and its replacement
        // characters must not make two names look equal here.
        bool escaped = false;
        // Decodes the raw bytes since the last escape and appends them. Without text it only
        // returns true. Invalid or truncated UTF-8 fails the string, and with it the whole scan,
        // with no finding.
        const auto flushRun = [&](int end) {
            if (!text || end <= runStart)
                return true;
            QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
            const QString decoded
                = QTextCodec::codecForMib(kUtf8Mib)->toUnicode(m_data + runStart, end - runStart, &state);
            if (state.invalidChars > 0 || state.remainingChars > 0)
                return false;
            text->append(decoded);
            return true;
        };
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c == '"') {
                if (!flushRun(m_pos))
                    return false;
                // Only a name without any escape loses a leading U+FEFF, matching how the parser
                // reads such names back.
                if (text && !escaped && text->startsWith(QChar(0xFEFF)))
                    text->remove(0, 1);
                ++m_pos;
                return true;
            }
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            if (!flushRun(m_pos))
                return false;
            escaped = true;
            if (m_pos + 1 >= m_size)
                return false;
            const char escape = m_data[m_pos + 1];
            QChar decoded;
            switch (escape) {
            case 'b':
                decoded = QLatin1Char('\b');
                break;
            case 'f':
                decoded = QLatin1Char('\f');
                break;
            case 'n':
                decoded = QLatin1Char('\n');
                break;
            case 'r':
                decoded = QLatin1Char('\r');
                break;
            case 't':
                decoded = QLatin1Char('\t');
                break;
            case 'u': {
                ushort unit = 0;
                for (int k = 2; k < 6; ++k) {
                    const int digit = m_pos + k < m_size ? hexValue(m_data[m_pos + k]) : -1;
                    // A syntax error: the parser reports it, at its own offset.
                    if (digit < 0)
                        return false;
                    unit = static_cast<ushort>(unit * 16 + digit);
                }
                decoded = QChar(unit);
                m_pos += 4;
                break;
            }
            default:
                // m_pos still points at the backslash, so the finding's offset is there. ASCII
                // bytes such as '"', '/' or '\\' decode as themselves.
                if (static_cast<unsigned char>(escape) >= 0x80)
                    return illegalEscape();
                decoded = QLatin1Char(escape);
                break;
            }
            if (text)
                text->append(decoded);
            m_pos += 2;
            runStart = m_pos;
        }
        // A string that reaches the end of input unterminated fails without a finding.
        return false;
    }

    bool illegalEscape()
    {
        m_finding = {JsonScanner::Problem::IllegalEscape, m_pos, QString(), QString()};
        return false;
    }

    // Any run of bytes up to the next delimiter. The parser is the judge of
    // scalars; the scan only has to keep its place.
    bool scanScalar()
    {
        const int start = m_pos;
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ']' || c == '}' || c == ':'
                || c == '"' || c == '[' || c == '{')
                break;
            ++m_pos;
        }
        // A zero-length run, such as a delimiter where a value belongs, counts as failure.
        return m_pos > start;
    }

    const char* m_data;
    int m_size;
    int m_pos = 0;
    JsonScanner::Finding m_finding;
};

} // namespace

// Each call uses a fresh Scanner, so no position or finding carries over between documents.
JsonScanner::Finding JsonScanner::scan(const QByteArray& bytes)
{
    return Scanner(bytes).run();
}

// Problem::None gives an empty string.
QString JsonScanner::describe(const Finding& finding)
{
    switch (finding.problem) {
    case Problem::DuplicateMember:
        return QStringLiteral("duplicate member '%1'").arg(finding.path);
    case Problem::IllegalEscape:
        return QStringLiteral("illegal escape sequence");
    case Problem::None:
        break;
    }
    return QString();
}

QString JsonScanner::typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("double");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Undefined:
        return QStringLiteral("undefined");
    }
    return QStringLiteral("unknown");
}

QString JsonScanner::lineColumn(const QByteArray& bytes, int offset)
{
    offset = qBound(0, offset, bytes.size());
    int line = 1;
    int lineStart = 0;
    const int last = qMin(offset, bytes.size() - 1);
    for (int i = 0; i <= last; ++i) {
        if (bytes.at(i) == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("%1:%2").arg(line).arg(qMax(1, offset - lineStart + 1));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
