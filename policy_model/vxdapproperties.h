#pragma once

#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertyenum.h"
#include "configurator_core/properties/vxpropertyuint.h"
#include "policy_model/vxdebugenums.h"

#include <QObject>

namespace nimbar {
namespace config_toolkit {
class VxProperties;
}
} // namespace nimbar

namespace nimbar {
namespace security {

// The six properties of one debug access port ("m0p", "m4" or "sysap"). The
// debug option summarises permission and control; each side follows the
// other:
//   Enabled             <-> permission Enabled  (control unchanged)
//   Disabled            <-> permission Disabled (control unchanged)
//   AllowedByFirmware   <-> permission Allowed, control Firmware
//   AllowedByCertificte <-> permission Allowed, control Certificate
// Permission Allowed with control Open has no debug option of its own and
// leaves it as it was.
class VxDapProperties : public QObject
{
    Q_OBJECT

public:
    explicit VxDapProperties(const QString& prefix);
    ~VxDapProperties() override;

    // Lists the six properties in the set, permission first, debug option last.
    void addPropertiesTo(config_toolkit::VxProperties* properties);

    config_toolkit::VxPropertyEnum<debug_enums::VxDapPermission> permission;
    config_toolkit::VxPropertyEnum<debug_enums::VxDapControl> control;
    config_toolkit::VxPropertyUInt key;
    config_toolkit::VxPropertyBool flashw;
    config_toolkit::VxPropertyBool flashr;
    config_toolkit::VxPropertyEnum<debug_enums::VxDebugEnum> debug_option;

public slots:
    // Sets permission and control from the debug option, as one undo step.
    void onDebugOptionChanged();
    // Sets the debug option from permission and control.
    void onVxDapPropertiesChanged();

private:
    bool m_updating = false; // re-entrance guard: our own changes echo back here
};

} // namespace security
} // namespace nimbar
