#include "environment/installation/xmlentities.h"

#include <QIODevice>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The codec of a document's first bytes, as the XML reader chooses it: a
// byte order mark, else the pattern of a "<" in UTF-16 or UTF-32, else UTF-8.
QTextCodec* firstBytesCodec(const QByteArray& bytes)
{
    int mib = 106; // UTF-8
    if (bytes.size() >= 4) {
        const auto at = [&bytes](int i) { return uchar(bytes.at(i)); };
        if ((at(0) == 0 && at(1) == 0 && at(2) == 0xfe && at(3) == 0xff)
            || (at(0) == 0xff && at(1) == 0xfe && at(2) == 0 && at(3) == 0))
            mib = 1017; // UTF-32 with byte order mark
        else if (at(0) == 0x3c && at(1) == 0 && at(2) == 0 && at(3) == 0)
            mib = 1019; // UTF-32LE
        else if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == 0x3c)
            mib = 1018; // UTF-32BE
        else if ((at(0) == 0xfe && at(1) == 0xff) || (at(0) == 0xff && at(1) == 0xfe))
            mib = 1015; // UTF-16 with byte order mark
        else if (at(0) == 0x3c && at(1) == 0)
            mib = 1014; // UTF-16LE
        else if (at(0) == 0 && at(1) == 0x3c)
            mib = 1013; // UTF-16BE
    }
    return QTextCodec::codecForMib(mib);
}

// Decoded as the reader's own decoder does it: a sequence cut off at the end
// of a partial read waits for the rest instead of turning into a character.
QString decode(QTextCodec* codec, const QByteArray& bytes)
{
    const std::unique_ptr<QTextDecoder> decoder(codec->makeDecoder());
    return decoder->toUnicode(bytes);
}

// The reader decodes again the block of its input where the XML declaration
// ends. The look here decodes from the first byte, which comes to the same
// when the declaration ends well inside the first block, or reads the same in
// both codecs; otherwise where the blocks fall decides what the reader sees.
constexpr int kSwitchingDeclarationLimit = 1024;

QString unfollowableEncodingRefusal(const QString& encoding)
{
    return QStringLiteral("an XML declaration that names another encoding (%1) must end within the first %2 "
                          "characters")
        .arg(encoding)
        .arg(kSwitchingDeclarationLimit);
}

QString malformedDeclarationRefusal()
{
    return QStringLiteral("an XML declaration must give its version, then at most one encoding, then at most one "
                          "standalone, in the form XML defines");
}

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isVersionNumber(const QStringRef& value)
{
    return value.size() > 2 && value.startsWith(QLatin1String("1."))
        && std::all_of(value.begin() + 2, value.end(), isAsciiDigit);
}

bool isEncodingName(const QStringRef& value)
{
    return !value.isEmpty() && isAsciiLetter(value.at(0)) && std::all_of(value.begin() + 1, value.end(), [](QChar c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('_')
            || c == QLatin1Char('-');
    });
}

bool isStandaloneValue(const QStringRef& value)
{
    return value == QLatin1String("yes") || value == QLatin1String("no");
}

// Reads the XML declaration that opens a text by the XML grammar alone: a
// version, then at most one encoding, then at most one standalone, each
// value quoted and in its own grammar. The XML reader takes more: it applies
// every encoding named, in turn, and reads a character reference in a name as
// the character, so a look that read any other form could take another codec
// than the reader. Absent: the text does not open with "<?xml" and a space.
// Read: `at` is just past the "?>", `encoding` the name given, if any.
// Malformed: `at` is the first character out of place, or the end of a text
// that ends inside the declaration.
enum class Declaration { Absent, Read, NeedsMore, Malformed };

Declaration readXmlDeclaration(const QString& text, bool complete, int* at, QString* encoding)
{
    const int start = text.startsWith(QChar(0xfeff)) ? 1 : 0;
    if (!complete && text.size() - start < 6)
        return Declaration::NeedsMore;
    if (text.midRef(start, 5) != QLatin1String("<?xml") || start + 5 >= text.size() || !isXmlSpace(text.at(start + 5)))
        return Declaration::Absent;
    // No value of that form holds "?>": the first one ends the declaration.
    const int end = text.indexOf(QLatin1String("?>"), start + 5);
    if (end < 0) {
        *at = text.size();
        return complete ? Declaration::Malformed : Declaration::NeedsMore;
    }
    int& i = *at;
    i = start + 5;
    const auto spaces = [&] {
        const int from = i;
        while (i < end && isXmlSpace(text.at(i)))
            ++i;
        return i > from;
    };
    // name Eq quoted value: the value when all of it is well-formed, else a
    // null reference with `i` where it went astray.
    const auto pseudoAttribute = [&](QLatin1String name, bool (*wellFormed)(const QStringRef&)) {
        if (text.midRef(i, name.size()) != name)
            return QStringRef();
        i += name.size();
        spaces();
        if (i >= end || text.at(i) != QLatin1Char('='))
            return QStringRef();
        ++i;
        spaces();
        if (i >= end || (text.at(i) != QLatin1Char('"') && text.at(i) != QLatin1Char('\'')))
            return QStringRef();
        const int closing = text.indexOf(text.at(i), i + 1);
        if (closing < 0 || closing >= end)
            return QStringRef();
        const QStringRef value = text.midRef(i + 1, closing - i - 1);
        if (!wellFormed(value))
            return QStringRef();
        i = closing + 1;
        return value;
    };

    spaces();
    if (pseudoAttribute(QLatin1String("version"), isVersionNumber).isNull())
        return Declaration::Malformed;
    bool spaced = spaces();
    if (spaced && text.midRef(i, 8) == QLatin1String("encoding")) {
        const QStringRef name = pseudoAttribute(QLatin1String("encoding"), isEncodingName);
        if (name.isNull())
            return Declaration::Malformed;
        *encoding = name.toString();
        spaced = spaces();
    }
    if (spaced && text.midRef(i, 10) == QLatin1String("standalone")) {
        if (pseudoAttribute(QLatin1String("standalone"), isStandaloneValue).isNull())
            return Declaration::Malformed;
        spaces();
    }
    if (i != end)
        return Declaration::Malformed;
    i = end + 2;
    return Declaration::Read;
}

enum class Decoded { Text, NeedsMore, Unreadable, Unfollowable, Malformed };

// The text the XML reader reads from the start of a document (all of it when
// `complete`). The reader decodes its first block in the codec of the first
// bytes. When the XML declaration names another codec, it decodes that block
// once more, from its first byte, in the named codec and reads on from the
// character index where the declaration ended: the declaration reads in the
// first codec and the rest in the named one, aligned by characters, not by
// bytes. Unreadable: the reader knows no codec of that name and reads nothing.
// Unfollowable: the declaration, which the named codec reads otherwise, ends
// too far in to be followed (`text` then holds it, `encoding` the name).
// Malformed: the declaration is not of the one form read here; `*at` is where
// it goes astray in `text`.
Decoded readerText(const QByteArray& bytes, bool complete, QString* text, QString* encoding, int* at)
{
    QTextCodec* first = firstBytesCodec(bytes);
    *text = decode(first, bytes);
    switch (readXmlDeclaration(*text, complete, at, encoding)) {
    case Declaration::Absent:
        return Decoded::Text;
    case Declaration::NeedsMore:
        return Decoded::NeedsMore;
    case Declaration::Malformed:
        return Decoded::Malformed;
    case Declaration::Read:
        break;
    }
    if (encoding->isEmpty())
        return Decoded::Text;
    QTextCodec* declared = QTextCodec::codecForName(encoding->toLatin1());
    if (!declared)
        return Decoded::Unreadable;
    if (declared == first)
        return Decoded::Text;
    const int afterDeclaration = *at;
    const QString again = decode(declared, bytes);
    if (afterDeclaration > kSwitchingDeclarationLimit && !again.startsWith(text->leftRef(afterDeclaration))) {
        text->truncate(afterDeclaration);
        return Decoded::Unfollowable;
    }
    *text = text->left(afterDeclaration) + again.midRef(afterDeclaration);
    return Decoded::Text;
}

enum class Scan { Declares, Clean, NeedsMore };

// Looks through the start of a document's text for an entity declaration in
// its DOCTYPE's internal subset. Comments, processing instructions and
// quoted literals are passed over; the first thing that belongs to no
// prologue ends the look. `complete`: the text is all there is.
Scan scanPrologue(const QString& text, bool complete, int* declaredAt)
{
    const int n = text.size();
    int i = 0;
    const auto startsWith = [&](QLatin1String word) { return text.midRef(i, word.size()) == word; };
    // Moves past the first `end` from `from` on; false when the text ends before it.
    const auto skipPast = [&](int from, QLatin1String end) {
        const int found = text.indexOf(end, from);
        if (found < 0)
            return false;
        i = found + end.size();
        return true;
    };
    // Moves past the quoted literal that starts at `i`.
    const auto skipLiteral = [&](QChar quote) {
        return skipPast(i + 1, QLatin1String(quote == QLatin1Char('"') ? "\"" : "'"));
    };
    // Moves past the processing instruction or comment that starts at `i`.
    enum class Markup { None, Passed, Unended };
    const auto skipMarkup = [&] {
        for (const auto& delimiters : {std::make_pair(QLatin1String("<?"), QLatin1String("?>")),
                                       std::make_pair(QLatin1String("<!--"), QLatin1String("-->"))}) {
            if (startsWith(delimiters.first))
                return skipPast(i + delimiters.first.size(), delimiters.second) ? Markup::Passed : Markup::Unended;
        }
        return Markup::None;
    };
    const Scan endOfText = complete ? Scan::Clean : Scan::NeedsMore;

    if (i < n && text.at(i) == QChar(0xfeff))
        ++i;
    for (;;) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (!complete && n - i < 9)
            return Scan::NeedsMore;
        const Markup markup = skipMarkup();
        if (markup == Markup::Unended)
            return endOfText;
        if (markup == Markup::Passed)
            continue;
        if (!startsWith(QLatin1String("<!DOCTYPE")))
            return Scan::Clean;
        i += 9;
        break;
    }
    // The DOCTYPE's name and external identifier, up to its internal subset.
    for (;;) {
        if (i >= n)
            return endOfText;
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            if (!skipLiteral(c))
                return endOfText;
        } else if (c == QLatin1Char('>')) {
            return Scan::Clean;
        } else if (c == QLatin1Char('[')) {
            ++i;
            break;
        } else {
            ++i;
        }
    }
    // The internal subset, the only place a document declares entities.
    for (;;) {
        if (i >= n)
            return endOfText;
        const QChar c = text.at(i);
        if (c == QLatin1Char(']'))
            return Scan::Clean;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            if (!skipLiteral(c))
                return endOfText;
        } else if (c == QLatin1Char('<')) {
            if (!complete && n - i < 8)
                return Scan::NeedsMore;
            if (startsWith(QLatin1String("<!ENTITY"))) {
                *declaredAt = i;
                return Scan::Declares;
            }
            const Markup markup = skipMarkup();
            if (markup == Markup::Unended)
                return endOfText;
            if (markup == Markup::None)
                ++i;
        } else {
            ++i;
        }
    }
}

// The line and column of the text's character at `at`, counted from 1.
EntityDeclaration declarationAt(const QString& text, int at, const QString& refusal)
{
    const int lineStart = at > 0 ? text.lastIndexOf(QLatin1Char('\n'), at - 1) + 1 : 0;
    return {true, text.leftRef(at).count(QLatin1Char('\n')) + 1, at - lineStart + 1, refusal};
}

// Scans ever longer starts of the document, which `fill` reads (into its
// argument, up to a size; true when that is all there is), so that a short
// prologue costs little and a long one is read a bounded number of times.
EntityDeclaration findIn(const std::function<bool(QByteArray&, qint64)>& fill)
{
    QByteArray bytes;
    for (qint64 wanted = 16 * 1024;; wanted *= 4) {
        const bool complete = fill(bytes, wanted);
        QString text;
        QString encoding;
        int at = 0;
        switch (readerText(bytes, complete, &text, &encoding, &at)) {
        case Decoded::Text:
            break;
        case Decoded::NeedsMore:
            continue;
        case Decoded::Unreadable:
            return {};
        case Decoded::Unfollowable:
            return declarationAt(text, text.size(), unfollowableEncodingRefusal(encoding));
        case Decoded::Malformed:
            return declarationAt(text, at, malformedDeclarationRefusal());
        }
        switch (scanPrologue(text, complete, &at)) {
        case Scan::Declares:
            return declarationAt(text, at, entityDeclarationsRefusal());
        case Scan::Clean:
            return {};
        case Scan::NeedsMore:
            if (complete)
                return {};
            break;
        }
    }
}

} // namespace

QString entityDeclarationsRefusal()
{
    return QStringLiteral("entity declarations are not accepted");
}

bool refuseEntityDeclarations(QXmlStreamReader& reader)
{
    if (reader.tokenType() != QXmlStreamReader::DTD || reader.entityDeclarations().isEmpty())
        return false;
    reader.raiseError(entityDeclarationsRefusal());
    return true;
}

QString xmlReadingError(const QByteArray& bytes)
{
    const EntityDeclaration refused = findEntityDeclaration(bytes);
    if (refused.found)
        return refused.refusal;
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        reader.readNext();
        refuseEntityDeclarations(reader);
    }
    return reader.hasError() ? reader.errorString() : QString();
}

EntityDeclaration findEntityDeclaration(const QByteArray& bytes)
{
    return findIn([&bytes](QByteArray& start, qint64 wanted) {
        const int size = int(std::min<qint64>(wanted, bytes.size()));
        start = QByteArray::fromRawData(bytes.constData(), size);
        return size == bytes.size();
    });
}

EntityDeclaration findEntityDeclaration(const QString& text)
{
    // The reader of a text keeps to it whatever encoding it names, but reads
    // the declaration all the same.
    int at = 0;
    QString encoding;
    if (readXmlDeclaration(text, true, &at, &encoding) == Declaration::Malformed)
        return declarationAt(text, at, malformedDeclarationRefusal());
    return scanPrologue(text, true, &at) == Scan::Declares ? declarationAt(text, at, entityDeclarationsRefusal())
                                                           : EntityDeclaration();
}

EntityDeclaration findEntityDeclaration(QIODevice& device, qint64 maxBytes)
{
    const qint64 position = device.pos();
    const EntityDeclaration found = findIn([&device, maxBytes](QByteArray& start, qint64 wanted) {
        const qint64 limit = std::min(wanted, maxBytes);
        while (start.size() < limit) {
            const QByteArray more = device.read(limit - start.size());
            if (more.isEmpty())
                return true;
            start += more;
        }
        return start.size() >= maxBytes;
    });
    device.seek(position);
    return found;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
