/*
 * Builds the debug group from three port blocks and nine port-independent settings. Each
 * VxDapProperties lists its six properties into this group, so the group exposes one flat set
 * while the debug option sync stays inside each port block.
 */
#include "policy_model/vxdebugproperties.h"

#include "policy_model/vxpolicyenumtables.h"

namespace nimbar {
namespace security {

using config_toolkit::VxEnumItem;
using config_toolkit::VxProperty;
using namespace debug_enums;

// The ports take bare prefixes, so their properties appear as "m0p_permission",
// "sysap_debug_option" and so on; the RMA and bootloader properties use their own names.
VxDebugProperties::VxDebugProperties(const QString& name, QObject* parent)
    : VxProperties(name, name, parent)
    , m0p(QStringLiteral("m0p"))
    , m4(QStringLiteral("m4"))
    , sysap(QStringLiteral("sysap"))
    , rma_permission(QStringLiteral("rma_permission"), QStringLiteral("RMA Permission"), VxDapPermission::Enabled,
                     dapPermissionTable())
    , rma_key(QStringLiteral("rma_key"), QStringLiteral("RMA Key ID"), 0)
    , rma_destroyfuses_start(QStringLiteral("rma_destroyfuses_start"), QStringLiteral("Destroy fuses region address"),
                             0)
    , rma_destroyfuses_size(QStringLiteral("rma_destroyfuses_size"), QStringLiteral("Destroy fuses region size"), 0)
    , rma_destroyflash_start(QStringLiteral("rma_destroyflash_start"), QStringLiteral("Destroy flash region address"),
                             0)
    , rma_destroyflash_size(QStringLiteral("rma_destroyflash_size"), QStringLiteral("Destroy flash region size"), 0)
    , bootloader_mode(QStringLiteral("bootloader_mode"), QStringLiteral("Bootloader Mode"), VxBootloaderMode::Debug,
                      bootloaderModeTable())
    , bootloader_hex_path(QStringLiteral("bootloader_hex_path"), tr("Bootloader hex file path"), QString())
    , bootloader_jwt_path(QStringLiteral("bootloader_jwt_path"), tr("Bootloader JWT file path"), QString())
{
    // Only the destroy-flash region is shown in hexadecimal; the destroy-fuses region stays
    // decimal and gets a 65535 ceiling below.
    rma_destroyflash_start.setDisplayBase(16);
    rma_destroyflash_size.setDisplayBase(16);

    // RMA key items key1 to key12 mirror those of each port's key property.
    for (uint id = 1; id <= 12; ++id)
        rma_key.items().append(
            VxEnumItem(QVariant(id), QStringLiteral("key%1").arg(id), QStringLiteral("Key %1").arg(id)));

    // Port properties go in first, m0p, m4 then sysap, so the group's property order starts with
    // the ports.
    m0p.addPropertiesTo(this);
    m4.addPropertiesTo(this);
    sysap.addPropertiesTo(this);
    for (VxProperty* property : std::initializer_list<VxProperty*> {
             &rma_permission, &rma_key, &rma_destroyfuses_start, &rma_destroyfuses_size, &rma_destroyflash_start,
             &rma_destroyflash_size, &bootloader_mode, &bootloader_hex_path, &bootloader_jwt_path})
        addProperty(property);

    rma_destroyfuses_start.options().maximum = 65535;
    rma_destroyfuses_size.options().maximum = 65535;
}

VxDebugProperties::~VxDebugProperties() = default;

} // namespace security
} // namespace nimbar
