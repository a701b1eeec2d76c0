#include "policy_model/vxpolicyvalidation.h"

namespace nimbar {
namespace security {

// Until the policy checks are in place a policy has no notices.
config_toolkit::VxNotices validatePolicy(const VxConfigManager*)
{
    return {};
}

} // namespace security
} // namespace nimbar
