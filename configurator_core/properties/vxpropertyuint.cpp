/*
 * Reads an unsigned 32-bit value from a variant or from decimal or 0x text, remembering the base
 * of the last typed text. It writes value texts in the base chosen by displayBase. value and
 * valueText go through valueToText, and codeText uses bare digits in the same base. defaultText
 * stays decimal unless a special default text applies.
 */
#include "configurator_core/properties/vxpropertyuint.h"

namespace nimbar {
namespace config_toolkit {

namespace {
// Qt's number formatting loops forever or divides by zero outside 2..36.
int usableBase(int base)
{
    return base >= 2 && base <= 36 ? base : 10;
}
} // namespace

VxPropertyUInt::VxPropertyUInt(const QString& name, const QString& displayName, quint32 value, QObject* parent)
    : VxPropertyImpl<quint32>(name, displayName, value, parent)
{ }

bool VxPropertyUInt::setValue(const QVariant& value)
{
    if (!value.isValid() || !value.canConvert<uint>())
        return false;
    bool ok = false;
    qulonglong n = value.toULongLong(&ok);
    // A variant that converts directly keeps the preferred base as the detected base; with no
    // preferred base that is 0, which displayBase then treats as 10.
    m_detectedBase = m_preferredBase;
    if (!ok) {
        const QString text = value.toString();
        // Text starting with 0x or 0X is read in base 16 and that base is remembered, so later
        // value texts stay hexadecimal.
        const int base = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? 16 : 10;
        m_detectedBase = base;
        n = text.toULongLong(&ok, base);
    }
    // Example: 4294967296 parses but exceeds the 32-bit range, so nothing is stored and the
    // refusal path below runs.
    if (ok && n <= 4294967295ULL) {
        setValue(static_cast<quint32>(n));
        return true;
    }
    emit valueChanged(QString(), QString(), QString());
    return false;
}

QVariant VxPropertyUInt::value() const
{
    return QVariant(valueToText(typedValue()));
}

QVariant VxPropertyUInt::defaultValue() const
{
    return QVariant(typedDefaultValue());
}

void VxPropertyUInt::setIntValue(quint32 value)
{
    storeValue(value);
}

quint32 VxPropertyUInt::intValue() const
{
    return typedValue();
}

QString VxPropertyUInt::codeText() const
{
    return QString::number(typedValue(), usableBase(displayBase()));
}

QString VxPropertyUInt::valueText() const
{
    return value().toString();
}

QString VxPropertyUInt::defaultText() const
{
    // Example: default 0 with special text auto gives 'auto'; any other default is plain decimal,
    // whatever the display base.
    if (typedDefaultValue() == m_specialDefaultValue && !m_specialDefaultText.isEmpty())
        return QStringLiteral("'%1'").arg(m_specialDefaultText);
    return QString::number(typedDefaultValue());
}

void VxPropertyUInt::copyFrom(const VxProperty* other)
{
    VxPropertyImpl<quint32>::copyFrom(other);
    const auto& source = dynamic_cast<const VxPropertyUInt&>(*other);
    options() = source.options();
    m_specialDefaultValue = source.m_specialDefaultValue;
    m_specialDefaultText = source.m_specialDefaultText;
    m_detectedBase = source.m_detectedBase;
    m_preferredBase = source.m_preferredBase;
}

int VxPropertyUInt::displayBase() const
{
    if (displayIntegerBase == 16)
        return 16;
    if (m_preferredBase != 0)
        return m_preferredBase;
    if (m_detectedBase != 0)
        return m_detectedBase;
    return 10;
}

QString VxPropertyUInt::valueToText(quint32 n) const
{
    const int base = displayBase();
    if (base != 16)
        return QString::number(n, usableBase(base));
    QString digits = QString::number(n, 16);
    // Example: 0xABC with hexDigits 0 and evenHexDigits gives 0x0ABC; with hexDigits 8 it gives
    // 0x00000ABC.
    if (hexDigits != 0)
        digits = digits.rightJustified(hexDigits, QLatin1Char('0'));
    else if (evenHexDigits && digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    return QStringLiteral("0x") + digits.toUpper();
}

} // namespace config_toolkit
} // namespace nimbar
