#pragma once

#include <Qt>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Whether two paths that differ only in letter case name the same file on the
// platform's usual file systems: not on Linux, yes on Windows and macOS.
Qt::CaseSensitivity fileNameCaseSensitivity();

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
