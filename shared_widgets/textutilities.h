#pragma once

#include <QString>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// A C identifier made from the text: letters and digits (in the Unicode
// sense) stay in order; every run of other characters becomes one "_" before
// the next kept character, a run at the end adds nothing; a text that starts
// with a digit gets a leading "_"; "_" when nothing is left.
QString toIdentifier(const QString& text);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
