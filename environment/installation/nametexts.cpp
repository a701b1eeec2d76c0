/*
 * Turns names, URLs and paths into the texts that the environment's messages and lookups use:
 * repository names from URLs, URLs from typed text, short lists of names, and escaped forms of
 * names. shownText is the single escaping step. shownName first turns raw bytes into text, marking
 * each invalid UTF-8 byte as \xHH, and shownNamedList escapes each name before namedList joins
 * them, so every shown name passes through shownText once.
 */
#include "environment/installation/nametexts.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QString originName(int origin)
{
    switch (origin) {
    case 0:
        return QStringLiteral("System");
    case 1:
        return QStringLiteral("Pack");
    case 2:
        return QStringLiteral("Local");
    default:
        return QStringLiteral("Unknown");
    }
}

QString repoNameFromUrl(const QUrl& url)
{
    QString text = url.toString();
    if (text.startsWith(QLatin1String("nbk:")))
        return url.host(QUrl::FullyDecoded);
    text = chopTrailing(text, QLatin1Char('/'));
    if (text.endsWith(QLatin1String(".git")))
        text.chop(4);
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    // A text with no "/" left gives an empty name rather than the whole text.
    return slash < 0 ? QString() : text.mid(slash + 1);
}

QUrl urlFromText(const QString& text, const QDir& base)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("http:")) || trimmed.startsWith(QLatin1String("https:")))
        return QUrl(trimmed, QUrl::TolerantMode);
    if (trimmed.startsWith(QLatin1String("file://")))
        trimmed = QUrl(trimmed).toLocalFile();
    return QUrl::fromLocalFile(base.absoluteFilePath(trimmed));
}

QString removeTargetPrefix(const QString& text)
{
    static const QString prefix = QStringLiteral("TARGET_");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString chopTrailing(const QString& text, QChar c)
{
    // The scan runs from the end, so only the trailing run is looked at; a text made only of `c`
    // becomes empty.
    int end = text.size();
    while (end > 0 && text.at(end - 1) == c)
        --end;
    return text.left(end);
}

QString namedList(const QStringList& names, int named)
{
    // mid copes with `named` beyond the list size, so two names with named 5 give both names and
    // no suffix; a, b, c, d with named 2 give "a, b and 2 more".
    QString text = names.mid(0, named).join(QStringLiteral(", "));
    if (names.size() > named)
        text += QStringLiteral(" and %1 more").arg(names.size() - named);
    return text;
}

QString shownText(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code == '\n')
            shown += QLatin1String("\\n");
        else if (code == '\r')
            shown += QLatin1String("\\r");
        else if (code == '\t')
            shown += QLatin1String("\\t");
        else if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029
                 || (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069))
            shown += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0: no overlong forms,
// no surrogates, nothing above U+10FFFF.
int utf8SequenceLength(const QByteArray& bytes, int at)
{
    // Reading past the end yields 0, which no follow test accepts, so a sequence cut short by the
    // end of the bytes counts as invalid.
    const auto byte = [&](int index) { return index < bytes.size() ? uchar(bytes.at(index)) : 0u; };
    const uint lead = byte(at);
    const auto follows = [&](int index, uint low, uint high) {
        const uint next = byte(index);
        return next >= low && next <= high;
    };
    if (lead < 0x80)
        return 1;
    // C0 and C1 are not accepted as lead bytes because they could only start overlong two-byte
    // forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf)
        return follows(at + 1, 0x80, 0xbf) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        // After E0 the second byte must be at least A0, or the form is overlong; after ED it must
        // be at most 9F, or it encodes a surrogate.
        const uint low = lead == 0xe0 ? 0xa0 : 0x80;
        const uint high = lead == 0xed ? 0x9f : 0xbf;
        return follows(at + 1, low, high) && follows(at + 2, 0x80, 0xbf) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        // F0 needs a second byte from 90 up, or the form is overlong; F4 needs one up to 8F, or
        // the value lies above U+10FFFF. F5 and above and stray continuation bytes 80..BF fall
        // through to 0.
        const uint low = lead == 0xf0 ? 0x90 : 0x80;
        const uint high = lead == 0xf4 ? 0x8f : 0xbf;
        return follows(at + 1, low, high) && follows(at + 2, 0x80, 0xbf) && follows(at + 3, 0x80, 0xbf) ? 4 : 0;
    }
    return 0;
}

} // namespace

QString shownName(const QByteArray& name)
{
    QString text;
    int at = 0;
    while (at < name.size()) {
        const int length = utf8SequenceLength(name, at);
        // An invalid byte is shown on its own and the scan resumes at the next byte, so the bytes
        // 61 FF 62 show as "a\xffb".
        if (length == 0) {
            text += QStringLiteral("\\x%1").arg(uint(uchar(name.at(at))), 2, 16, QLatin1Char('0'));
            ++at;
        } else {
            text += QString::fromUtf8(name.constData() + at, length);
            at += length;
        }
    }
    // The escape pass runs last, so a valid but invisible decoded character such as U+202E is
    // still escaped.
    return shownText(text);
}

QString shownNamedList(const QStringList& names, int named)
{
    QStringList shown;
    for (const QString& name : names)
        shown << shownText(name);
    return namedList(shown, named);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
