#pragma once

#include "configurator_core/properties/vxenumitemtable.h"
#include "configurator_core/properties/vxpropertyimpl.h"

#include <type_traits>

namespace nimbar {
namespace config_toolkit {

// An enumerator of a Qt-registered enumeration. Across the generic interface
// it travels as the enumerator's key name; its value text is the table's
// display text and its code text the table's code token.
template <typename E> class VxPropertyEnum : public VxPropertyImpl<E>
{
public:
    VxPropertyEnum(const QString& name, const QString& displayName, E value, const VxEnumItemTable<E>& table,
                   QObject* parent = nullptr)
        : VxPropertyImpl<E>(name, displayName, value, parent)
        , m_table(&table)
    {
        this->setItems(table.items().values());
    }

    using VxPropertyImpl<E>::setValue;

    // A text that is no key name gives the enumerator numbered 0 and is
    // still reported as taken.
    bool setValue(const QVariant& value) override
    {
        setValue(m_table->valueOf(value));
        return true;
    }

    QVariant value() const override { return m_table->valueVariant(this->typedValue()); }
    QVariant defaultValue() const override { return m_table->valueVariant(this->typedDefaultValue()); }

    // Unlike the other typed properties this announces the change.
    void setIntValue(quint32 value) override
    {
        using Underlying = std::underlying_type_t<E>;
        setValue(static_cast<E>(static_cast<Underlying>(value)));
    }

    quint32 intValue() const override
    {
        using Underlying = std::underlying_type_t<E>;
        return static_cast<quint32>(static_cast<Underlying>(this->typedValue()));
    }

    QString codeText() const override { return m_table->codeTextOf(this->typedValue()); }
    QString valueText() const override { return m_table->displayTextOf(this->typedValue()); }
    QString defaultText() const override { return m_table->displayTextOf(this->typedDefaultValue()); }

    const VxEnumItemTable<E>& table() const { return *m_table; }

private:
    const VxEnumItemTable<E>* m_table;
};

} // namespace config_toolkit
} // namespace nimbar
