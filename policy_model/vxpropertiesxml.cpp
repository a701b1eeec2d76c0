/*
 * Saves a property group as XML and loads it back. The root element takes the group's name and
 * holds one Property element with id and value attributes per property; string-list properties
 * also get one Item child per element. Reading takes a root named like the group and finds each
 * property by id. It sets each property with signals blocked, skips unknown ids and other
 * elements, and stops at the first value a property rejects.
 */
#include "policy_model/vxpropertiesxml.h"

#include "configurator_core/properties/vxproperties.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace nimbar {
namespace security {

using config_toolkit::VxError;
using config_toolkit::VxProperties;
using config_toolkit::VxProperty;

namespace {

const QString propertyTag = QStringLiteral("Property");
const QString itemTag = QStringLiteral("Item");
const QString idAttribute = QStringLiteral("id");
const QString valueAttribute = QStringLiteral("value");

// Only a QStringList value is written with Item children; any other value goes through valueText
// alone.
bool isListValue(const QVariant& value)
{
    return value.userType() == QMetaType::QStringList;
}

// A value that cannot convert to a string is written as an empty value attribute.
QString valueText(const QVariant& value)
{
    if (value.userType() == QMetaType::QString)
        return value.toString();
    return value.canConvert<QString>() ? value.toString() : QString();
}

// Leaves the reader on the end of the Property element.
VxError readProperty(QXmlStreamReader& reader, VxProperties& group)
{
    // The attributes are read before any skipping, since moving the reader changes what
    // attributes() returns.
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString id = attributes.value(idAttribute).toString();
    const QString text = attributes.value(valueAttribute).toString();
    VxProperty* property = group.findProperty(id);
    // An id the group does not know is skipped without error, so XML with extra properties still
    // loads.
    if (!property) {
        reader.skipCurrentElement();
        return VxError::success();
    }

    QVariant value(text);
    // The property's current value decides the form: only a property that holds a string list
    // reads Item children.
    if (isListValue(property->value())) {
        QStringList list;
        bool hasItems = false;
        // Example: value="a" with no Item children passes the text "a" to setValue, and value=""
        // with no items gives an empty list. Any Item children give the list of their value
        // attributes, and the value attribute is then ignored.
        while (reader.readNextStartElement()) {
            if (reader.name() == itemTag) {
                hasItems = true;
                list.append(reader.attributes().value(valueAttribute).toString());
            }
            reader.skipCurrentElement();
        }
        // Without items the value attribute is all there is.
        if (hasItems || text.isEmpty())
            value = QVariant(list);
    } else {
        reader.skipCurrentElement();
    }

    // Restoring the previous state rather than unblocking keeps any block already set on the
    // property.
    const bool wasBlocked = property->blockSignals(true);
    const bool accepted = property->setValue(value);
    property->blockSignals(wasBlocked);
    // The message quotes the raw attribute text even when a list was offered.
    if (!accepted)
        return VxError(-1, QStringLiteral("Value %1 of the %2 property cannot be parsed.").arg(text, id));
    return VxError::success();
}

VxError readGroup(QXmlStreamReader& reader, VxProperties& group)
{
    VxError result = VxError::success();
    const bool wasBlocked = group.blockSignals(true);
    // readNextStartElement returns false at the group's end element, so this loop stays within the
    // group, and it stops after the first failed property.
    while (result.isSuccess() && reader.readNextStartElement()) {
        if (reader.name() == propertyTag)
            result = readProperty(reader, group);
        else
            reader.skipCurrentElement();
    }
    group.blockSignals(wasBlocked);
    return result;
}

} // namespace

QString writePropertiesXml(const VxProperties& group)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(group.name());
    for (const VxProperty* property : group.properties()) {
        const QVariant value = property->value();
        if (isListValue(value)) {
            writer.writeStartElement(propertyTag);
            writer.writeAttribute(idAttribute, property->name());
            writer.writeAttribute(valueAttribute, valueText(value));
            for (const QString& element : value.toStringList()) {
                writer.writeEmptyElement(itemTag);
                writer.writeAttribute(valueAttribute, element);
            }
            writer.writeEndElement();
        } else {
            writer.writeEmptyElement(propertyTag);
            writer.writeAttribute(idAttribute, property->name());
            writer.writeAttribute(valueAttribute, valueText(value));
        }
    }
    writer.writeEndElement();
    return xml.trimmed();
}

VxError readPropertiesXml(const QString& xml, VxProperties& group)
{
    QXmlStreamReader reader(xml);
    VxError result = VxError::success();
    // Only a root element named like the group is read; for any other root the group is left
    // unchanged and success is returned.
    while (result.isSuccess() && reader.readNextStartElement()) {
        if (reader.name() == group.name())
            result = readGroup(reader, group);
        else
            reader.skipCurrentElement();
    }
    return result;
}

} // namespace security
} // namespace nimbar
