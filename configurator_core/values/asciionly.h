#pragma once

#include <QString>

namespace nimbar {
namespace config_toolkit {

// A copy of the text keeping only the characters whose code is below 127, in
// order (so DEL and every non-ASCII code unit, surrogate halves included, go).
QString asciiOnly(const QString& text);

} // namespace config_toolkit
} // namespace nimbar
