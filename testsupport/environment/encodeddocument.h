#pragma once

#include <QByteArray>
#include <QString>
#include <QTextCodec>

// A document in one of the encodings XML readers meet, made from its text
// after the XML declaration:
//   "UTF-8"   the declaration naming UTF-8, and all of it in UTF-8;
//   "UTF-16"  the declaration naming UTF-16, and all of it in UTF-16 with a
//             byte order mark;
//   any other codec name ("IBM037", "ISO-8859-1"): the declaration naming
//             it in ASCII, the one way a reader finds it without a byte order
//             mark, and the text after it in that codec.
inline QByteArray encodedDocument(const QString& encoding, const QString& text)
{
    const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(encoding);
    if (encoding == QLatin1String("UTF-8"))
        return (declaration + text).toUtf8();
    if (encoding == QLatin1String("UTF-16"))
        return QTextCodec::codecForName("UTF-16")->fromUnicode(declaration + text);
    return declaration.toLatin1() + QTextCodec::codecForName(encoding.toLatin1())->fromUnicode(text);
}

// A document whose ASCII declaration names two encodings, `first` and then
// `last`, with the text after it in the last: the XML reader applies each
// name in turn and reads the text in the last.
inline QByteArray twiceNamedDocument(const QString& first, const QString& last, const QString& text)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" encoding=\"%2\"?>").arg(first, last).toLatin1()
        + QTextCodec::codecForName(last.toLatin1())->fromUnicode(text);
}
