/*
 * Adapts a QString property to the generic QVariant interface. Text input goes through the typed
 * setter, which announces changes. The value, value text and code text are all the stored text
 * itself, and the integer accessors do nothing.
 */
#include "configurator_core/properties/vxpropertystring.h"

namespace nimbar {
namespace config_toolkit {

VxPropertyString::VxPropertyString(const QString& name, const QString& displayName, const QString& value,
                                   QObject* parent)
    : VxPropertyImpl<QString>(name, displayName, value, parent)
{ }

bool VxPropertyString::setValue(const QVariant& value)
{
    // Only a refused conversion fails; any variant convertible to QString is stored as its text.
    if (!value.canConvert<QString>())
        return false;
    setValue(value.toString());
    return true;
}

QVariant VxPropertyString::value() const
{
    return QVariant(typedValue());
}

QVariant VxPropertyString::defaultValue() const
{
    return QVariant(typedDefaultValue());
}

void VxPropertyString::setIntValue(quint32)
{ }

quint32 VxPropertyString::intValue() const
{
    return 0;
}

QString VxPropertyString::codeText() const
{
    return typedValue();
}

QString VxPropertyString::valueText() const
{
    return typedValue();
}

QString VxPropertyString::defaultText() const
{
    return typedDefaultValue();
}

} // namespace config_toolkit
} // namespace nimbar
