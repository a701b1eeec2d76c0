#include "environment/errors_and_log/logmessage.h"

#include <atomic>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {
// Shared by every logger of the process. Atomic because content workers on
// other threads make headers too; the number only names unclosed messages.
std::atomic<int32_t> messageCounter {0};
} // namespace

LogMessage::LogMessage(int32_t level, int32_t detail)
    : number(messageCounter.fetch_add(1))
    , level(level)
    , detail(detail)
{ }

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
