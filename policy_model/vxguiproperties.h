#pragma once

#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertyenum.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "policy_model/vxguipropertiesenums.h"

namespace nimbar {
namespace security {

// The "gui" group: what the configurator keeps for its own forms rather than
// for the device: the target device and the fields of the certificate form.
class VxGuiProperties : public config_toolkit::VxProperties
{
public:
    explicit VxGuiProperties(const QString& name, QObject* parent = nullptr);
    ~VxGuiProperties() override;

    config_toolkit::VxPropertyString target;
    config_toolkit::VxPropertyString certSubjectName;
    config_toolkit::VxPropertyString certCountry;
    config_toolkit::VxPropertyString certState;
    config_toolkit::VxPropertyString certOrganization;
    config_toolkit::VxPropertyString certIssuer;
    config_toolkit::VxPropertyString certPrivateKeyPath;
    config_toolkit::VxPropertyEnum<vxguiproperties_enums::VxCertificateEncoding> certEncoding;
    config_toolkit::VxPropertyString certOutputPath;
};

} // namespace security
} // namespace nimbar
