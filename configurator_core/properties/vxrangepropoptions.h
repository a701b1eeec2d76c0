#pragma once

#include <QString>

namespace nimbar {
namespace config_toolkit {

// Range and display options of an unsigned property: the spin-box settings of
// its editors and the hexadecimal form of its value text. A plain structure,
// copied as a whole.
struct VxRangePropOptions
{
    int minimum = 0;
    int maximum = 2147483647;
    int singleStep = 1;
    int stepType = 0; // Qt spin-box step type: 0 default, 1 adaptive decimal
    QString specialValueText;
    QString prefix;
    QString suffix;
    int displayIntegerBase = 10; // 16 also forces hexadecimal value texts
    int hexDigits = 0; // zero-padded digit count; 0 = as many as needed
    bool evenHexDigits = false; // with hexDigits 0: pad to an even digit count

    void setHexadecimal()
    {
        displayIntegerBase = 16;
        prefix = QStringLiteral("0x");
        evenHexDigits = true;
    }
};

} // namespace config_toolkit
} // namespace nimbar
