#include "configurator_core/notices/vxnoticefixup.h"

namespace nimbar {
namespace config_toolkit {

VxNoticeFixup::~VxNoticeFixup() = default;

} // namespace config_toolkit
} // namespace nimbar
