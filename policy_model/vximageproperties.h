#pragma once

#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "configurator_core/properties/vxpropertyuint.h"

namespace nimbar {
namespace security {

// The group of one application image ("cm4" or "cm0p"): signing key, counters,
// external memory, upgrade and encryption settings, boot and upgrade slots and
// the watchdog. Range options bound editors and validation only; any unsigned
// value is stored as given.
class VxImageProperties : public config_toolkit::VxProperties
{
public:
    explicit VxImageProperties(const QString& name, QObject* parent = nullptr);
    ~VxImageProperties() override;

    config_toolkit::VxPropertyUInt boot_auth;
    config_toolkit::VxPropertyUInt monotonic;
    config_toolkit::VxPropertyUInt smif_id;
    config_toolkit::VxPropertyUInt acq_win;
    config_toolkit::VxPropertyBool upgrade;
    config_toolkit::VxPropertyString version;
    config_toolkit::VxPropertyUInt rollback_counter;
    config_toolkit::VxPropertyBool encrypt;
    config_toolkit::VxPropertyUInt encrypt_key_id;
    config_toolkit::VxPropertyString encrypt_peer;
    config_toolkit::VxPropertyUInt boot_address;
    config_toolkit::VxPropertyUInt boot_size;
    config_toolkit::VxPropertyUInt upgrade_address;
    config_toolkit::VxPropertyUInt upgrade_size;
    // 4294967295 (-1) means the policy file names no multi-image number.
    config_toolkit::VxPropertyUInt multi_image;
    config_toolkit::VxPropertyUInt wdt_timeout;
    config_toolkit::VxPropertyBool wdt_enable;
    config_toolkit::VxPropertyBool set_img_ok;
};

} // namespace security
} // namespace nimbar
