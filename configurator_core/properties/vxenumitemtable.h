#pragma once

#include "configurator_core/properties/vxenumitem.h"

#include <QLatin1String>
#include <QMap>
#include <QMetaEnum>
#include <QString>
#include <QVariant>

#include <type_traits>

namespace nimbar {
namespace config_toolkit {

// The process-wide choices of one Qt-registered enumeration (Q_ENUM_NS):
// for each enumerator its key name, code token and display text. Each
// enumeration has one table, a function-local static filled once by its
// builder while it is still empty; the properties of that enumeration share it.
template <typename E> class VxEnumItemTable
{
public:
    explicit VxEnumItemTable(const QString& codePrefix)
        : m_metaEnum(QMetaEnum::fromType<E>())
        , m_codePrefix(codePrefix)
    { }

    // Adds or replaces the entry of value.
    void addItem(E value, const QString& code, const QString& displayText)
    {
        const QString key = QLatin1String(m_metaEnum.valueToKey(toInt(value)));
        m_items.insert(value, VxEnumItem(QVariant(key), code, displayText));
        m_keyToValue.insert(key, value);
    }

    // The key name of the enumerator; invalid when it has no entry.
    QVariant valueVariant(E value) const
    {
        const auto it = m_items.constFind(value);
        return it == m_items.constEnd() ? QVariant() : it->value();
    }

    QString displayTextOf(E value) const
    {
        const auto it = m_items.constFind(value);
        return it == m_items.constEnd() ? QString() : it->displayText();
    }

    QString codeTextOf(E value) const
    {
        const auto it = m_items.constFind(value);
        const QString code = it == m_items.constEnd() ? QString() : it->code();
        return m_codePrefix.isEmpty() ? code : m_codePrefix + QLatin1Char('_') + code;
    }

    // The enumerator of an exact key name; the enumerator numbered 0 otherwise.
    E valueOf(const QVariant& value) const { return m_keyToValue.value(value.toString(), static_cast<E>(0)); }

    bool isEmpty() const { return m_items.isEmpty(); }
    const QMap<E, VxEnumItem>& items() const { return m_items; }
    const QMap<QString, E>& keyToValue() const { return m_keyToValue; }
    const QMetaEnum& metaEnum() const { return m_metaEnum; }
    const QString& codePrefix() const { return m_codePrefix; }

private:
    static int toInt(E value) { return static_cast<int>(static_cast<std::underlying_type_t<E>>(value)); }

    QMap<E, VxEnumItem> m_items;
    QMap<QString, E> m_keyToValue;
    QMetaEnum m_metaEnum;
    QString m_codePrefix;
};

} // namespace config_toolkit
} // namespace nimbar
