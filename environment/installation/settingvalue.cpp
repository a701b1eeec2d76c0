/*
 * Holds one answer of the settings store as a name, a value and a read-only flag; setValue refuses
 * a change, returning false, while the flag is set.
 */
#include "environment/installation/settingvalue.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

SettingValue::SettingValue(const QString& name, const QVariant& value, bool readOnly)
    : m_name(name)
    , m_value(value)
    , m_readOnly(readOnly)
{ }

bool SettingValue::setValue(const QVariant& value)
{
    if (m_readOnly)
        return false;
    m_value = value;
    return true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
