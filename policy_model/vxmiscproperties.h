#pragma once

#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "policy_model/vxpropertystringcollection.h"

namespace nimbar {
namespace security {

// The "misc" group: provisioning values that belong to no image. Three of its
// key paths double as the path properties of key ids 4, 5 and 12 of the key
// collection.
class VxMiscProperties : public config_toolkit::VxProperties
{
public:
    explicit VxMiscProperties(const QString& name, QObject* parent = nullptr);
    ~VxMiscProperties() override;

    config_toolkit::VxPropertyString packet_dir;
    VxPropertyStringCollection chain_of_trust;
    config_toolkit::VxPropertyString oem_public_key;
    config_toolkit::VxPropertyString oem_private_key;
    config_toolkit::VxPropertyString hsm_public_key;
    config_toolkit::VxPropertyString hsm_private_key;
    config_toolkit::VxPropertyBool provision_group_private_key;
    config_toolkit::VxPropertyString group_private_key;
    config_toolkit::VxPropertyBool provision_device_private_key;
    config_toolkit::VxPropertyString device_private_key;
    config_toolkit::VxPropertyString vx_auth;
    config_toolkit::VxPropertyBool reprovision_boot_loader;
    config_toolkit::VxPropertyBool reprovision_keys_and_policies;
};

} // namespace security
} // namespace nimbar
