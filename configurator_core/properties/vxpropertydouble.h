/*
 * Declares the scaled floating-point property. It keeps its range and its spin-box presentation
 * settings next to the typed value, and copyFrom carries all of them over. Only minimum and
 * maximum affect which values setValue accepts. Scale converts between the stored value and the
 * integer form in both directions.
 */
#pragma once

#include "configurator_core/properties/vxpropertyimpl.h"

namespace nimbar {
namespace config_toolkit {

// A floating-point number with a range; its integer form is the value
// multiplied by scale, so a fixed-point field of a file can be edited in units.
class VxPropertyDouble : public VxPropertyImpl<double>
{
    Q_OBJECT

public:
    // scale has no default value; the integer form divides by it and multiplies by it.
    VxPropertyDouble(const QString& name, const QString& displayName, double value, double scale,
                     QObject* parent = nullptr);

    using VxPropertyImpl<double>::setValue;

    // Refuses values outside [minimum, maximum] widened by 0.00001.
    bool setValue(const QVariant& value) override;
    // Returns the six-significant-digit text, not the number itself.
    QVariant value() const override;
    QVariant defaultValue() const override;
    // Stores value divided by scale.
    void setIntValue(quint32 value) override;
    // Returns value times scale, rounded half away from zero.
    quint32 intValue() const override;
    QString codeText() const override;
    QString valueText() const override;
    QString defaultText() const override;
    void copyFrom(const VxProperty* other) override;

    double minimum() const { return m_minimum; }
    void setMinimum(double minimum) { m_minimum = minimum; }
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum) { m_maximum = maximum; }
    double singleStep() const { return m_singleStep; }
    void setSingleStep(double step) { m_singleStep = step; }
    int stepType() const { return m_stepType; }
    void setStepType(int stepType) { m_stepType = stepType; }
    // The special text, suffix and prefix are stored and copied but not used by valueText or
    // codeText.
    const QString& specialValueText() const { return m_specialValueText; }
    void setSpecialValueText(const QString& text) { m_specialValueText = text; }
    const QString& suffix() const { return m_suffix; }
    void setSuffix(const QString& suffix) { m_suffix = suffix; }
    const QString& prefix() const { return m_prefix; }
    void setPrefix(const QString& prefix) { m_prefix = prefix; }
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

private:
    double m_minimum = 0.0;
    // The default maximum is the largest quint32, so with scale 1 the default range covers every
    // integer form.
    double m_maximum = 4294967295.0;
    double m_singleStep = 1.0;
    int m_stepType = 0;
    QString m_specialValueText;
    QString m_suffix;
    QString m_prefix;
    // Has no initializer because the constructor always sets it.
    double m_scale;
};

} // namespace config_toolkit
} // namespace nimbar
