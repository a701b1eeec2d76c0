/*
 * Implements the scaled floating-point property. Incoming values must convert to a number inside
 * the range widened by a small tolerance. The value is reported as a string with six significant
 * digits. The integer and code forms are the value times scale, rounded to the nearest whole
 * number.
 */
#include "configurator_core/properties/vxpropertydouble.h"

#include <QLocale>

#include <cmath>

namespace nimbar {
namespace config_toolkit {

namespace {
// Lets values that differ from a bound only by rounding pass: 10.000005 is still accepted with a
// maximum of 10.
constexpr double rangeTolerance = 0.00001;
}

VxPropertyDouble::VxPropertyDouble(const QString& name, const QString& displayName, double value, double scale,
                                   QObject* parent)
    : VxPropertyImpl<double>(name, displayName, value, parent)
    , m_scale(scale)
{ }

bool VxPropertyDouble::setValue(const QVariant& value)
{
    bool ok = false;
    // Text that is not a number, such as "abc", fails here and leaves the value unchanged.
    const double x = value.toDouble(&ok);
    if (!ok)
        return false;
    // Written as "inside the range" so that NaN, which compares false with
    // everything, is refused too.
    if (!(m_minimum <= x + rangeTolerance && x <= m_maximum + rangeTolerance))
        return false;
    setValue(x);
    return true;
}

QVariant VxPropertyDouble::value() const
{
    // The variant holds text, not a double: 3.14159265 reads as "3.14159" and 1234567 as
    // "1.23457e+06".
    return QVariant(QString::number(typedValue(), 'g', 6));
}

QVariant VxPropertyDouble::defaultValue() const
{
    return QVariant(typedDefaultValue());
}

void VxPropertyDouble::setIntValue(quint32 value)
{
    // With scale 100 the integer 250 becomes 2.5.
    storeValue(value / m_scale);
}

quint32 VxPropertyDouble::intValue() const
{
    // std::llround rounds halves away from zero.
    return static_cast<quint32>(std::llround(m_scale * typedValue()));
}

QString VxPropertyDouble::codeText() const
{
    // An integer form of 8 gives the code text "8u".
    return QStringLiteral("%1u").arg(intValue());
}

QString VxPropertyDouble::valueText() const
{
    return value().toString();
}

QString VxPropertyDouble::defaultText() const
{
    // Unlike valueText, the default uses the shortest exact form, so 1234567 stays "1234567".
    return QString::number(typedDefaultValue(), 'g', QLocale::FloatingPointShortest);
}

void VxPropertyDouble::copyFrom(const VxProperty* other)
{
    VxPropertyImpl<double>::copyFrom(other);
    // Throws std::bad_cast when other is not a double property.
    const auto& source = dynamic_cast<const VxPropertyDouble&>(*other);
    m_minimum = source.m_minimum;
    m_maximum = source.m_maximum;
    m_singleStep = source.m_singleStep;
    m_stepType = source.m_stepType;
    m_specialValueText = source.m_specialValueText;
    m_suffix = source.m_suffix;
    m_prefix = source.m_prefix;
    m_scale = source.m_scale;
}

} // namespace config_toolkit
} // namespace nimbar
