#pragma once

#include "configurator_core/properties/vxpropertyimpl.h"
#include "configurator_core/properties/vxrangepropoptions.h"

namespace nimbar {
namespace config_toolkit {

// An unsigned 32-bit number, read from decimal or "0x" hexadecimal text. Its
// value text follows the base the user last typed unless the options or a
// preferred base fix it, so an address entered as 0x... keeps that form.
// Qt's cast request for "VxRangePropOptions" answers the options part.
class VxPropertyUInt : public VxPropertyImpl<quint32>, public VxRangePropOptions
{
    Q_OBJECT

public:
    VxPropertyUInt(const QString& name, const QString& displayName, quint32 value, QObject* parent = nullptr);

    using VxPropertyImpl<quint32>::setValue;

    // Refusing a convertible value emits valueChanged with empty texts so that
    // bound widgets show the stored value again.
    bool setValue(const QVariant& value) override;
    QVariant value() const override;
    QVariant defaultValue() const override;
    void setIntValue(quint32 value) override;
    quint32 intValue() const override;
    QString codeText() const override;
    QString valueText() const override;
    QString defaultText() const override;
    void copyFrom(const VxProperty* other) override;

    // 16 when the options say so, else the preferred, else the detected base, else 10.
    int displayBase() const;
    void setDisplayBase(int base) { m_preferredBase = base; }
    QString valueToText(quint32 n) const;

    const VxRangePropOptions& options() const { return *this; }
    VxRangePropOptions& options() { return *this; }

    quint32 specialDefaultValue() const { return m_specialDefaultValue; }
    void setSpecialDefaultValue(quint32 value) { m_specialDefaultValue = value; }
    const QString& specialDefaultText() const { return m_specialDefaultText; }
    void setSpecialDefaultText(const QString& text) { m_specialDefaultText = text; }
    int detectedBase() const { return m_detectedBase; }
    void setDetectedBase(int base) { m_detectedBase = base; }
    int preferredBase() const { return m_preferredBase; }
    void setPreferredBase(int base) { m_preferredBase = base; }

private:
    quint32 m_specialDefaultValue = 0;
    QString m_specialDefaultText;
    int m_detectedBase = 0;
    int m_preferredBase = 0;
};

} // namespace config_toolkit
} // namespace nimbar
