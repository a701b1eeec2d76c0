/*
 * Implements the flag property on top of the typed bool store. QVariants are accepted whenever
 * they convert to bool, the integer form is 0 or 1, the value text is "true" or "false", and the
 * code text is ENABLE or DISABLE behind the prefix.
 */
#include "configurator_core/properties/vxpropertybool.h"

namespace nimbar {
namespace config_toolkit {

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

VxPropertyBool::VxPropertyBool(const QString& name, const QString& displayName, bool value, QObject* parent)
    : VxPropertyImpl<bool>(name, displayName, value, parent)
{ }

bool VxPropertyBool::setValue(const QVariant& value)
{
    // Strings convert too; under Qt's rules any text other than empty, "0" or "false" becomes
    // true.
    if (!value.canConvert<bool>())
        return false;
    // Calls the typed overload brought in by the using declaration, not this function again.
    setValue(value.toBool());
    return true;
}

QVariant VxPropertyBool::value() const
{
    return QVariant(typedValue());
}

QVariant VxPropertyBool::defaultValue() const
{
    return QVariant(typedDefaultValue());
}

void VxPropertyBool::setIntValue(quint32 value)
{
    // Any nonzero integer is true: 2 is stored as true and reads back as 1.
    storeValue(value != 0);
}

quint32 VxPropertyBool::intValue() const
{
    return typedValue() ? 1 : 0;
}

QString VxPropertyBool::codeText() const
{
    // With prefix "LOG_" this gives "LOG_ENABLE"; an unset prefix gives plain "ENABLE" or
    // "DISABLE".
    return QStringLiteral("%1%2").arg(m_codePrefix, typedValue() ? QLatin1String("ENABLE") : QLatin1String("DISABLE"));
}

QString VxPropertyBool::valueText() const
{
    return boolText(typedValue());
}

QString VxPropertyBool::defaultText() const
{
    return boolText(typedDefaultValue());
}

} // namespace config_toolkit
} // namespace nimbar
