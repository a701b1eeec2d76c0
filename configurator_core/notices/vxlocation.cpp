#include "configurator_core/notices/vxlocation.h"

namespace nimbar {
namespace config_toolkit {

VxLocation::~VxLocation() = default;

} // namespace config_toolkit
} // namespace nimbar
