#pragma once

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The options in force while reported errors are delivered: status flags
// (StatusFlags of the status console) set on the first printed line and
// cleared on every line, and whether errorsOccurred is emitted at all.
struct ErrorReportOptions
{
    uint32_t addFlags = 0;
    uint32_t removeFlags = 0;
    bool report = false;

    bool operator==(const ErrorReportOptions& other) const
    {
        return addFlags == other.addFlags && removeFlags == other.removeFlags && report == other.report;
    }
    bool operator!=(const ErrorReportOptions& other) const { return !(*this == other); }
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
