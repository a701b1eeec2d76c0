#pragma once

#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertyenum.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "configurator_core/properties/vxpropertyuint.h"
#include "policy_model/vxdapproperties.h"

namespace nimbar {
namespace security {

// The "debug" group: the three debug access ports (m0p = CM0+, m4 = CM4,
// sysap = the System DAP, "system" in the policy file), the RMA settings and
// the bootloader mode and files, published as one flat set of 27 properties.
class VxDebugProperties : public config_toolkit::VxProperties
{
public:
    explicit VxDebugProperties(const QString& name, QObject* parent = nullptr);
    ~VxDebugProperties() override;

    VxDapProperties m0p;
    VxDapProperties m4;
    VxDapProperties sysap;
    config_toolkit::VxPropertyEnum<debug_enums::VxDapPermission> rma_permission;
    config_toolkit::VxPropertyUInt rma_key;
    config_toolkit::VxPropertyUInt rma_destroyfuses_start;
    config_toolkit::VxPropertyUInt rma_destroyfuses_size;
    config_toolkit::VxPropertyUInt rma_destroyflash_start;
    config_toolkit::VxPropertyUInt rma_destroyflash_size;
    config_toolkit::VxPropertyEnum<debug_enums::VxBootloaderMode> bootloader_mode;
    config_toolkit::VxPropertyString bootloader_hex_path;
    config_toolkit::VxPropertyString bootloader_jwt_path;
};

} // namespace security
} // namespace nimbar
