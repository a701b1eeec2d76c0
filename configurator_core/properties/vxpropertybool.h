/*
 * Declares the flag property, which adds only a code-text prefix to the typed bool store.
 */
#pragma once

#include "configurator_core/properties/vxpropertyimpl.h"

#include <QLatin1String>

namespace nimbar {
namespace config_toolkit {

// A flag; its code text is ENABLE or DISABLE behind an optional prefix.
class VxPropertyBool : public VxPropertyImpl<bool>
{
    Q_OBJECT

public:
    VxPropertyBool(const QString& name, const QString& displayName, bool value, QObject* parent = nullptr);

    using VxPropertyImpl<bool>::setValue;

    // Declaring this override would hide the inherited setValue(bool); the using declaration above
    // keeps it callable, so setValue(true) picks the typed overload.
    bool setValue(const QVariant& value) override;
    QVariant value() const override;
    QVariant defaultValue() const override;
    void setIntValue(quint32 value) override;
    quint32 intValue() const override;
    QString codeText() const override;
    QString valueText() const override;
    QString defaultText() const override;

    QLatin1String codePrefix() const { return m_codePrefix; }
    void setCodePrefix(QLatin1String prefix) { m_codePrefix = prefix; }

private:
    // QLatin1String only refers to characters it does not own, so the prefix text must outlive the
    // property, as a string literal does.
    QLatin1String m_codePrefix;
};

} // namespace config_toolkit
} // namespace nimbar
