#pragma once

#include <QString>
#include <QVariant>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// One answer of the settings store: display name, effective value (invalid
// when the setting has none) and whether an environment variable fixes it.
class SettingValue
{
public:
    SettingValue() = default;
    SettingValue(const QString& name, const QVariant& value, bool readOnly);

    QString name() const { return m_name; }
    QVariant value() const { return m_value; }
    bool isReadOnly() const { return m_readOnly; }

    // Refused (false, nothing changed) when the value is read-only.
    bool setValue(const QVariant& value);

private:
    QString m_name;
    QVariant m_value;
    bool m_readOnly = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
