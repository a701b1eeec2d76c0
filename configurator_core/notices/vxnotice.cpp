/*
 * Stores a notice's four parts by moving each argument in; the location and fixes are shared
 * pointers, so copies share them.
 */
#include "configurator_core/notices/vxnotice.h"

namespace nimbar {
namespace config_toolkit {

VxNotice::VxNotice(VxNoticeType type, std::shared_ptr<VxLocation> location, QString message, VxNoticeFixups fixups)
    : m_type(std::move(type))
    , m_location(std::move(location))
    , m_fixups(std::move(fixups))
    , m_message(std::move(message))
{ }

} // namespace config_toolkit
} // namespace nimbar
