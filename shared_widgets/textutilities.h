#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The text form of a boolean: "true" or "false". The references stay valid
// for the life of the process.
const QString& boolText(bool value);
// The whole word "true" in any letter case.
bool isTrueText(const QString& text);

// A C identifier made from the text: letters and digits (in the Unicode
// sense) stay in order; every run of other characters becomes one "_" before
// the next kept character, a run at the end adds nothing; a text that starts
// with a digit gets a leading "_"; "_" when nothing is left.
QString toIdentifier(const QString& text);

// Replaces "*" and every UTF-16 code unit above 127 by a character reference
// "&#x…;" (upper-case hex, one reference per surrogate half).
void escapeNonAscii(QString& text);

// The whole file as UTF-8 text with line ends read as "\n"; empty when it is
// missing, unreadable or no regular file (a FIFO or device is not waited on).
QString readTextFile(const QString& path);

// The whole text is the number: "[0-9]+", "([0-9]*[.])?[0-9]+" and
// "0[xX][0-9a-fA-F]+"; nothing around it, no sign.
bool isIntegerText(const QString& text);
bool isDecimalText(const QString& text);
bool isHexText(const QString& text);

// The value in the base, zero-padded to fieldWidth (negative pads on the
// right) and upper-cased, after "0" for base 8 and "0x" for base 16.
QString numberText(quint32 value, int base, int fieldWidth);

// Whether the user's filter pattern, a case-insensitive regular expression,
// is found anywhere in the text. An empty pattern matches everything, an
// invalid one nothing. Compiles the pattern on every call: a filter applied
// to many texts uses FilterPattern instead.
bool matchesFilter(const QString& pattern, const QString& text);

// Replaces every "${VxMark<name>}" (name in Latin-1, case-sensitive) by value.
void replaceMarker(const char* name, const QString& value, QString& text);

// Marker names and their values, replaced in order, each on the result of the
// previous one. The list keeps the name pointers, not the characters.
class MarkerList : public std::vector<std::pair<const char*, QString>>
{
public:
    using std::vector<std::pair<const char*, QString>>::vector;

    void apply(QString& text) const;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
