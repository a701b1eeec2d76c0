/*
 * Declares a string property whose generic accessors expose the stored text unchanged. The
 * using-declaration keeps the typed setValue(const QString&) visible beside the QVariant override,
 * and the .cpp uses it to forward converted text.
 */
#pragma once

#include "configurator_core/properties/vxpropertyimpl.h"

namespace nimbar {
namespace config_toolkit {

// A text; its code text is the text itself.
class VxPropertyString : public VxPropertyImpl<QString>
{
    Q_OBJECT

public:
    VxPropertyString(const QString& name, const QString& displayName, const QString& value, QObject* parent = nullptr);

    using VxPropertyImpl<QString>::setValue;

    bool setValue(const QVariant& value) override;
    QVariant value() const override;
    QVariant defaultValue() const override;
    void setIntValue(quint32 value) override;
    quint32 intValue() const override;
    QString codeText() const override;
    QString valueText() const override;
    QString defaultText() const override;
};

} // namespace config_toolkit
} // namespace nimbar
