/*
 * Checks, parses and prints unsigned 32-bit numbers for an editor, in base 10 or base 16. validate
 * does a character check, then calls parse on the whole input for the range check, and text writes
 * a value back in the form that parse accepts.
 */
#include "xml_documents/propertygrid/vxuintvalidator.h"

namespace nimbar {
namespace config_toolkit {

namespace {

QString digitsOf(const QString& text, int base)
{
    const QString trimmed = text.trimmed();
    // "0X" is stripped too, since the compare ignores case; in base 10 the prefix stays and its
    // "x" makes the input Invalid.
    if (base == 16 && trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return trimmed.mid(2);
    return trimmed;
}

} // namespace

VxUIntValidator::VxUIntValidator(int base, QObject* parent)
    : QValidator(parent)
    , m_base(base == 16 ? 16 : 10)
{ }

VxUIntValidator::~VxUIntValidator() = default;

QValidator::State VxUIntValidator::validate(QString& input, int&) const
{
    const QString digits = digitsOf(input, m_base);
    // Empty digits, as in "" or "0x", are Intermediate so the user can keep typing.
    if (digits.isEmpty())
        return Intermediate;
    for (const QChar c : digits) {
        const bool digit = m_base == 16 ? (c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c)) : c.isDigit();
        // isDigit also accepts non-ASCII digits, so anything above 127 is refused here.
        if (!digit || c.unicode() > 127)
            return Invalid;
    }
    quint32 value = 0;
    // Catches values that are well formed but too large, such as "4294967296" in base 10, which
    // become Invalid.
    return parse(input, &value) ? Acceptable : Invalid;
}

bool VxUIntValidator::parse(const QString& text, quint32* value) const
{
    const QString digits = digitsOf(text, m_base);
    // parse can be called without validate, so the sign is refused here, where toULongLong would
    // otherwise accept it.
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
        return false;
    bool ok = false;
    const qulonglong n = digits.toULongLong(&ok, m_base);
    // The limit is the largest quint32, so the cast below cannot truncate.
    if (!ok || n > 4294967295ULL)
        return false;
    *value = quint32(n);
    return true;
}

QString VxUIntValidator::text(quint32 value) const
{
    if (m_base == 16)
        return QStringLiteral("0x") + QString::number(value, 16).toUpper();
    return QString::number(value);
}

} // namespace config_toolkit
} // namespace nimbar
