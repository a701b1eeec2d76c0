/*
 * Stores a list of texts and converts it to and from one comma-joined text, optionally padded to a
 * fixed item count. Input runs from setValue through splitting and padding to the typed setter,
 * which announces the change. setItemCount resizes value and default silently. joined turns an
 * empty list back into the default element.
 */
#include "configurator_core/properties/vxpropertystringlist.h"

namespace nimbar {
namespace config_toolkit {

VxPropertyStringList::VxPropertyStringList(const QString& name, const QString& displayName,
                                           const QString& defaultElement, QObject* parent)
    : VxPropertyImpl<QStringList>(name, displayName, QStringList {defaultElement}, parent)
    , m_defaultElement(defaultElement)
{
    // The selection list starts with the same single default element as the value and the default.
    selection().append(defaultElement);
}

bool VxPropertyStringList::setValue(const QVariant& value)
{
    if (!value.canConvert<QString>())
        return false;
    const QString text = value.toString();
    // Empty input yields one default element; otherwise empty parts are kept, so "a,,b" gives
    // three elements with an empty middle one.
    QStringList list {m_defaultElement};
    if (!text.isEmpty())
        list = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (m_itemCount >= 0) {
        // With item count 3, "x" becomes x,x,x, while "a,b" becomes a,b plus the default element;
        // a longer list is left as it is.
        if (list.size() == 1) {
            const QString only = list.first();
            while (list.size() < m_itemCount)
                list.append(only);
        }
        while (list.size() < m_itemCount)
            list.append(m_defaultElement);
    }
    setSelection(list);
    setValue(list);
    return true;
}

QString VxPropertyStringList::joined(const QStringList& list) const
{
    // Only an empty list falls back to the default element; a list holding one empty text joins to
    // an empty string.
    return list.isEmpty() ? m_defaultElement : list.join(QLatin1Char(','));
}

QVariant VxPropertyStringList::value() const
{
    return QVariant(joined(typedValue()));
}

QVariant VxPropertyStringList::defaultValue() const
{
    return QVariant(joined(typedDefaultValue()));
}

void VxPropertyStringList::setIntValue(quint32)
{ }

quint32 VxPropertyStringList::intValue() const
{
    return 0;
}

QString VxPropertyStringList::codeText() const
{
    return QString();
}

QString VxPropertyStringList::valueText() const
{
    return joined(typedValue());
}

QString VxPropertyStringList::defaultText() const
{
    return joined(typedDefaultValue());
}

void VxPropertyStringList::copyFrom(const VxProperty* other)
{
    VxPropertyImpl<QStringList>::copyFrom(other);
    const auto& source = dynamic_cast<const VxPropertyStringList&>(*other);
    m_defaultElement = source.m_defaultElement;
    m_itemCount = source.m_itemCount;
}

void VxPropertyStringList::setItemCount(int n)
{
    if (n == m_itemCount)
        return;
    if (n < 0) {
        // Any length again: the lists keep what they hold.
        m_itemCount = n;
        return;
    }
    const QStringList& old = typedValue();
    QStringList values;
    QStringList defaults;
    for (int i = 0; i < n; ++i) {
        // Example: old a,"",c,d with n 3 and default z gives values a,z,c and defaults z,z,z;
        // empty or missing elements take the default.
        values.append(i < old.size() && !old.at(i).isEmpty() ? old.at(i) : m_defaultElement);
        defaults.append(m_defaultElement);
    }
    storeValue(values);
    setDefaultValue(defaults);
    m_itemCount = n;
}

} // namespace config_toolkit
} // namespace nimbar
