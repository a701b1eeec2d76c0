#pragma once

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Header that opens a message of the environment log (Logger::beginMessage).
class LogMessage
{
public:
    // Takes the next number of the process-wide message counter.
    explicit LogMessage(int32_t level, int32_t detail = 0);

    // Only used to name a message that was opened before the previous one ended.
    int32_t number;
    // A QueryAPIError severity.
    int32_t level;
    // 0 for ordinary messages; DEBUG messages use higher values for more verbose output.
    int32_t detail;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
