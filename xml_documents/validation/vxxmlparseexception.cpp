/*
 * Formats XML errors as "source(line,column): message" through a translatable pattern. Every
 * constructor ends in the message-only one, which stores the text and passes it to
 * std::runtime_error.
 */
#include "xml_documents/validation/vxxmlparseexception.h"

#include "xml_documents/validation/xmlutils.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

namespace {

QString locatedText(const QString& source, qint64 line, qint64 column, const QString& message)
{
    // The pattern is translated in the "QObject" context, so a translation may reorder the four
    // parts; file.xml, 3, 7 and "bad" give "file.xml(3,7): bad".
    return QCoreApplication::translate("QObject", "%1(%2,%3): %4")
        .arg(source, QString::number(line), QString::number(column), message);
}

} // namespace

VxXmlParseException::VxXmlParseException(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

VxXmlParseException::VxXmlParseException(const QString& source, qint64 line, qint64 column, const QString& message)
    : VxXmlParseException(locatedText(source, line, column, message))
{ }

VxXmlParseException::VxXmlParseException(QXmlStreamReader& reader, const QString& message)
    : VxXmlParseException(deviceName(reader.device()), reader.lineNumber(), reader.columnNumber(), message)
{ }

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
