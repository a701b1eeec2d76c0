#include "configurator_core/vxnoticefixup.h"

namespace nimbar {
namespace config_toolkit {

VxNoticeFixup::~VxNoticeFixup() = default;

} // namespace config_toolkit
} // namespace nimbar
