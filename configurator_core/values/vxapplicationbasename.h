#pragma once

#include <QString>

namespace nimbar {
namespace config_toolkit {

// The application name without the characters that file names cannot hold
// (< > : " / \ | ? *) and without non-ASCII characters. Computed on the
// first call and kept for the life of the process.
QString applicationBaseName();

} // namespace config_toolkit
} // namespace nimbar
