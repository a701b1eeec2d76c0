#pragma once

#include "configurator_core/notices/vxnotice.h"

namespace nimbar {
namespace security {

class VxConfigManager;

// Turns the problems of the manager's policy into Error notices, in check
// order. Computed afresh on every call; changes nothing. The manager and its
// configuration must exist.
config_toolkit::VxNotices validatePolicy(const VxConfigManager* manager);

} // namespace security
} // namespace nimbar
