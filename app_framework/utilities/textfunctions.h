#pragma once

#include "configurator_core/values/vxresult.h"
#include "configurator_core/values/vxversion.h"

#include <QString>
#include <QVector>

#include <utility>

namespace nimbar {
namespace config_toolkit {

// Texts that configurators write into configuration files and generated
// sources.

// "true" or "false".
const QString& boolText(bool value);
// Whether text is "true" in any letter case.
bool isTrueText(const QString& text);
// "from-to", for example 0-7.
QString rangeText(const QString& from, const QString& to);

// Whether the whole text is a decimal integer without sign ("[0-9]+").
bool isDecimalInteger(const QString& text);
// Whether the whole text is a decimal number without sign, with an optional
// fraction ("15", "1.5", ".5").
bool isDecimalNumber(const QString& text);
// Whether the whole text is "0x" or "0X" followed by hexadecimal digits.
bool isHexNumber(const QString& text);

// The value in the base, at least width digits filled with "0", digits in
// upper case, after the prefix "0" for base 8 and "0x" for base 16:
// (255, 16, 4) gives 0x00FF.
QString formatNumber(unsigned int value, int base, int width);

// Replaces "*" and every character above 127 (each UTF-16 unit) by a
// hexadecimal numeric character reference: "é*" becomes "&#xE9;&#x2A;".
void escapeNonAscii(QString& text);

// Splits "name-version" at its one dash: "lib-1.2" gives lib and 1.2.
VxResult<std::pair<QString, VxVersion>> splitNameVersion(const QString& text);

// One entry of a mark list: the mark "${VxMark<markName>}" is replaced by value.
struct MarkReplacement
{
    const char* markName; // Latin-1, not owned
    QString value;
};

// Replaces every "${VxMark<markName>}" in text by value.
void replaceMark(const QString& markName, const QString& value, QString& text);
// Replaces the marks in list order, so a value may hold a later mark.
void replaceMarks(const QVector<MarkReplacement>& marks, QString& text);

} // namespace config_toolkit
} // namespace nimbar
