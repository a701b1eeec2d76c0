#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace nimbar {
namespace config_toolkit {

// One choice of a property: the value it stands for, a code token and the
// text shown to the user. For enumeration properties the value is the Qt key
// name of the enumerator.
class VxEnumItem
{
public:
    VxEnumItem() = default;
    VxEnumItem(const QVariant& value, const QString& code, const QString& displayText);
    // Fallback item for a value without an entry: both texts are the value's text.
    explicit VxEnumItem(const QVariant& value);

    const QVariant& value() const { return m_value; }
    void setValue(const QVariant& value) { m_value = value; }
    const QString& code() const { return m_code; }
    void setCode(const QString& code) { m_code = code; }
    const QString& displayText() const { return m_displayText; }
    void setDisplayText(const QString& text) { m_displayText = text; }

    // Registers the meta-type under its full name; safe to call any number of times.
    static int registerMetaType();

private:
    QVariant m_value;
    QString m_code;
    QString m_displayText;
};

} // namespace config_toolkit
} // namespace nimbar

Q_DECLARE_METATYPE(nimbar::config_toolkit::VxEnumItem)
