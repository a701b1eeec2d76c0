/*
 * Reads and writes one test section as an element named after it, with an optional value attribute
 * and Item child texts.
 */
#include "testsupport/toolkit/testsection.h"

#include "xml_documents/validation/vxxmlparseexception.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace vxtest {

TestSection::TestSection(const QString& name)
    : m_name(name)
{ }

void TestSection::read(QXmlStreamReader& reader, int)
{
    // Counted first, so reads that are then refused are counted too.
    ++readCount;
    const QXmlStreamAttributes attributes = reader.attributes();
    value = attributes.value(QLatin1String("value")).toString();
    // The value is taken and the items cleared before a fail attribute throws, so a refused
    // section keeps its new value and has no items.
    items.clear();
    if (attributes.hasAttribute(QLatin1String("fail")))
        throw nimbar::config_toolkit::xml_utils::VxXmlParseException(reader, QStringLiteral("Section refused"));
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Item"))
            items.append(reader.readElementText());
        else
            reader.skipCurrentElement();
    }
}

void TestSection::write(QXmlStreamWriter& writer)
{
    writer.writeStartElement(m_name);
    if (!value.isEmpty())
        writer.writeAttribute(QStringLiteral("value"), value);
    for (const QString& item : qAsConst(items))
        writer.writeTextElement(QStringLiteral("Item"), item);
    writer.writeEndElement();
}

} // namespace vxtest
