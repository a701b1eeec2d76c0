#pragma once

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The threshold a tool gives the environment's wrappers: steps whose level is
// at most this value are relayed. Values in use are 2, 3 (the default), 5 and
// INT_MAX (everything, DEBUG errors included).
using LoggingLevels = int;

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
