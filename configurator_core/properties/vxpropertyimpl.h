#pragma once

#include "configurator_core/properties/vxproperty.h"

#include <typeinfo>
#include <utility>

namespace nimbar {
namespace config_toolkit {

// A property that stores a value of type T and its default. Every change of
// the value made through the typed setter is announced once, with the value
// texts before and after; setting an equal value is silent.
template <typename T> class VxPropertyImpl : public VxProperty
{
public:
    VxPropertyImpl(const QString& name, const QString& displayName, T value, QObject* parent)
        : VxProperty(name, displayName, parent)
        , m_value(value)
        , m_defaultValue(std::move(value))
    { }

    using VxProperty::setValue;

    QVariant defaultValue() const override { return QVariant(); }

    void resetToDefault() override { setValue(m_defaultValue); }

    bool isDefault() const override { return m_value == m_defaultValue; }

    void copyFrom(const VxProperty* other) override
    {
        const auto* typed = dynamic_cast<const VxPropertyImpl<T>*>(other);
        if (!typed)
            throw std::bad_cast();
        m_value = typed->m_value;
        m_defaultValue = typed->m_defaultValue;
    }

    virtual void setValue(const T& value)
    {
        const QString oldText = valueText();
        const T previous = m_value;
        m_value = value;
        if (previous != m_value)
            emit valueChanged(displayName(), oldText, valueText());
    }

    const T& typedValue() const { return m_value; }
    // For callers that change a stored container in place; they announce the
    // change themselves with valueChanged.
    T& valueRef() { return m_value; }
    const T& typedDefaultValue() const { return m_defaultValue; }
    void setDefaultValue(const T& value) { m_defaultValue = value; }

protected:
    // Silent store, for setIntValue and the like.
    void storeValue(const T& value) { m_value = value; }

private:
    T m_value;
    T m_defaultValue;
};

} // namespace config_toolkit
} // namespace nimbar
