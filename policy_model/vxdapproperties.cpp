/*
 * Keeps one debug access port's permission, control and debug option in step. The constructor
 * names the six properties from the port prefix and wires changes both ways: a debug option change
 * rewrites permission and control, and a permission or control change rewrites the debug option.
 * m_updating stops each handler's own writes from bouncing back through the other handler.
 */
#include "policy_model/vxdapproperties.h"

#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/undo/vxundochangecollector.h"
#include "policy_model/vxpolicyenumtables.h"

namespace nimbar {
namespace security {

using config_toolkit::VxEnumItem;
using config_toolkit::VxProperty;
using config_toolkit::VxUndoChangeCollector;
using namespace debug_enums;

// Each property name is the prefix joined by an underscore, so the prefix "m4" gives
// "m4_permission", "m4_control" and so on, which keeps the three ports apart inside one debug
// group; the second argument is the short display text.
VxDapProperties::VxDapProperties(const QString& prefix)
    : permission(prefix + QStringLiteral("_permission"), QStringLiteral("permission"), VxDapPermission::Enabled,
                 dapPermissionTable())
    , control(prefix + QStringLiteral("_control"), QStringLiteral("control"), VxDapControl::Firmware, dapControlTable())
    , key(prefix + QStringLiteral("_key"), QStringLiteral("key"), 0)
    , flashw(prefix + QStringLiteral("_flashw"), QStringLiteral("flashw"), true)
    , flashr(prefix + QStringLiteral("_flashr"), QStringLiteral("flashr"), true)
    , debug_option(prefix + QStringLiteral("_debug_option"), QStringLiteral("debug_option"), VxDebugEnum::Enabled,
                   debugOptionTable())
{
    // Offers key ids 1 to 12 as items "key1" to "key12"; the default of 0 matches none of them.
    for (uint id = 1; id <= 12; ++id)
        key.items().append(VxEnumItem(QVariant(id), QStringLiteral("key%1").arg(id), QStringLiteral("Key %1").arg(id)));

    m_updating = false;
    // Empty texts are the refresh after a load, not a change. Acting on it
    // would impose a stale debug option on a port whose permission is Allowed
    // and control Open, and so rewrite the values just read.
    connect(&debug_option, &VxProperty::valueChanged, this,
            [this](const QString& name, const QString& oldText, const QString& newText) {
                if (name.isEmpty() && oldText.isEmpty() && newText.isEmpty())
                    return;
                onDebugOptionChanged();
            });
    // Permission and control feed the same handler, since the debug option depends on the pair.
    connect(&permission, &VxProperty::valueChanged, this, &VxDapProperties::onVxDapPropertiesChanged);
    connect(&control, &VxProperty::valueChanged, this, &VxDapProperties::onVxDapPropertiesChanged);
}

VxDapProperties::~VxDapProperties() = default;

void VxDapProperties::addPropertiesTo(config_toolkit::VxProperties* properties)
{
    for (VxProperty* property :
         std::initializer_list<VxProperty*> {&permission, &control, &key, &flashw, &flashr, &debug_option})
        properties->addProperty(property);
}

void VxDapProperties::onDebugOptionChanged()
{
    // Permission and control change together: one undo step.
    VxUndoChangeCollector collector(QString(), -9010, true);
    // True while onVxDapPropertiesChanged is writing the debug option; the echo of that write ends
    // here instead of rewriting permission and control.
    if (m_updating)
        return;
    m_updating = true;
    switch (debug_option.typedValue()) {
    // Enabled and Disabled touch only permission, so a control chosen earlier survives: Allowed
    // with Certificate switched to Enabled keeps control Certificate.
    case VxDebugEnum::Enabled:
        permission.setValue(VxDapPermission::Enabled);
        break;
    case VxDebugEnum::Disabled:
        permission.setValue(VxDapPermission::Disabled);
        break;
    case VxDebugEnum::AllowedByFirmware:
        permission.setValue(VxDapPermission::Allowed);
        control.setValue(VxDapControl::Firmware);
        break;
    case VxDebugEnum::AllowedByCertificte:
        permission.setValue(VxDapPermission::Allowed);
        control.setValue(VxDapControl::Certificate);
        break;
    }
    m_updating = false;
}

void VxDapProperties::onVxDapPropertiesChanged()
{
    if (m_updating)
        return;
    m_updating = true;
    // Example: permission Allowed with control Firmware sets the debug option to
    // AllowedByFirmware; the debug option signal that follows meets m_updating set and returns at
    // once.
    switch (permission.typedValue()) {
    case VxDapPermission::Enabled:
        debug_option.setValue(VxDebugEnum::Enabled);
        break;
    case VxDapPermission::Disabled:
        debug_option.setValue(VxDebugEnum::Disabled);
        break;
    case VxDapPermission::Allowed:
        if (control.typedValue() == VxDapControl::Firmware)
            debug_option.setValue(VxDebugEnum::AllowedByFirmware);
        else if (control.typedValue() == VxDapControl::Certificate)
            debug_option.setValue(VxDebugEnum::AllowedByCertificte);
        break;
    }
    // Cleared only after the switch, so every echo raised by the setValue calls above has already
    // been ignored.
    m_updating = false;
}

} // namespace security
} // namespace nimbar
