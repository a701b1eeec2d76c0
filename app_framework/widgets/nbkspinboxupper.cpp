/*
 * Shows and accepts hexadecimal digits in upper case: textFromValue upper-cases what the box
 * displays, and validate upper-cases typed digits before the base class parses them.
 */
#include "app_framework/widgets/nbkspinboxupper.h"

namespace nimbar {
namespace config_toolkit {

NbkSpinBoxUpper::NbkSpinBoxUpper(QWidget* parent)
    : QSpinBox(parent)
{ }

NbkSpinBoxUpper::~NbkSpinBoxUpper() = default;

QValidator::State NbkSpinBoxUpper::validate(QString& input, int& pos) const
{
    const QString hexPrefix = QStringLiteral("0x");
    // Only when the prefix is "0x": "0xab" becomes "0xAB".
    if (prefix() == hexPrefix && input.startsWith(hexPrefix))
        input = hexPrefix + input.mid(hexPrefix.size()).toUpper();
    return QSpinBox::validate(input, pos);
}

QString NbkSpinBoxUpper::textFromValue(int value) const
{
    return QSpinBox::textFromValue(value).toUpper();
}

} // namespace config_toolkit
} // namespace nimbar
