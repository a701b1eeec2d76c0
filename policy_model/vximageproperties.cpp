/*
 * Builds one image group of 18 properties with their defaults, display bases, range limits and
 * choice lists. The signing choices are the key collection's custom ids and the encryption choices
 * are keys 1 and 12; the boot and upgrade address and size properties shown in hex are the ones
 * the flash layout check reads.
 */
#include "policy_model/vximageproperties.h"

#include "configurator_core/properties/vxenumitem.h"

namespace nimbar {
namespace security {

using config_toolkit::VxEnumItem;

// Upgrade starts enabled, so a fresh image has both a boot and an upgrade slot; multi_image starts
// at 4294967295, the value meaning no number, and the watchdog timeout at 4000 with the watchdog
// off.
VxImageProperties::VxImageProperties(const QString& name, QObject* parent)
    : VxProperties(name, name, parent)
    , boot_auth(QStringLiteral("boot_auth"), QStringLiteral("Key signing ID"), 0)
    , monotonic(QStringLiteral("monotonic"), QStringLiteral("Monotonic counter ID"), 0)
    , smif_id(QStringLiteral("smif_id"), QStringLiteral("External memory"), 0)
    , acq_win(QStringLiteral("acq_win"), QStringLiteral("Debug option"), 0)
    , upgrade(QStringLiteral("upgrade"), QStringLiteral("Upgrade enabled"), true)
    , version(QStringLiteral("version"), QStringLiteral("Image version"), QString())
    , rollback_counter(QStringLiteral("rollback_counter"), QStringLiteral("Rollback Counter ID"), 0)
    , encrypt(QStringLiteral("encrypt"), QStringLiteral("Encrypt update image"), false)
    , encrypt_key_id(QStringLiteral("encrypt_key_id"), QStringLiteral("Encrypt key ID"), 0)
    , encrypt_peer(QStringLiteral("encrypt_peer"), QStringLiteral("Encrypt peer key path"), QString())
    , boot_address(QStringLiteral("boot_address"), QStringLiteral("Boot address"), 0)
    , boot_size(QStringLiteral("boot_size"), QStringLiteral("Boot size"), 0)
    , upgrade_address(QStringLiteral("upgrade_address"), QStringLiteral("Upgrade address"), 0)
    , upgrade_size(QStringLiteral("upgrade_size"), QStringLiteral("Upgrade size"), 0)
    , multi_image(QStringLiteral("multi_image"), QStringLiteral("multi_image"), 4294967295u)
    , wdt_timeout(QStringLiteral("wdt_timeout"), QStringLiteral("wdt_timeout"), 4000)
    , wdt_enable(QStringLiteral("wdt_enable"), QStringLiteral("wdt_enable"), false)
    , set_img_ok(QStringLiteral("set_img_ok"), QStringLiteral("set_img_ok"), false)
{
    boot_address.setDisplayBase(16);
    boot_size.setDisplayBase(16);
    // A minimum of 1 flags empty boot and upgrade slots; the flash layout check still treats a
    // size of 0 as covering its start address.
    boot_size.options().minimum = 1;
    upgrade_address.setDisplayBase(16);
    upgrade_size.setDisplayBase(16);
    upgrade_size.options().minimum = 1;
    // The maximum of 4 matches the highest of the five SMIF items added below, 0 (disabled) to 4
    // (slave select 4).
    smif_id.options().maximum = 4;

    // The custom key ids of the key collection.
    for (uint id = 6; id <= 10; ++id)
        boot_auth.items().append(
            VxEnumItem(QVariant(id), QStringLiteral("key%1").arg(id), QStringLiteral("Key %1").arg(id)));
    // Only key 1 and key 12 are offered for encrypting an update image.
    encrypt_key_id.items().append(
        VxEnumItem(QVariant(1), QStringLiteral("key1"), QStringLiteral("Unique Device Key (ID 1)")));
    encrypt_key_id.items().append(
        VxEnumItem(QVariant(12), QStringLiteral("key12"), QStringLiteral("Group Encryption Key (ID 12)")));
    smif_id.items().append(VxEnumItem(QVariant(0), QStringLiteral("Disabled"), QStringLiteral("0 - SMIF Disabled")));
    smif_id.items().append(VxEnumItem(QVariant(1), QStringLiteral("Slave_1"), QStringLiteral("1 - Slave Select 1")));
    smif_id.items().append(VxEnumItem(QVariant(2), QStringLiteral("Slave_2"), QStringLiteral("2 - Slave Select 2")));
    smif_id.items().append(VxEnumItem(QVariant(3), QStringLiteral("Slave_3"), QStringLiteral("3 - Slave Select 3")));
    smif_id.items().append(VxEnumItem(QVariant(4), QStringLiteral("Slave_4"), QStringLiteral("4 - Slave Select 4")));

    // This list fixes the group's property order, boot_auth first and set_img_ok last.
    for (config_toolkit::VxProperty* property : std::initializer_list<config_toolkit::VxProperty*> {
             &boot_auth, &monotonic, &smif_id, &acq_win, &upgrade, &version, &rollback_counter, &encrypt,
             &encrypt_key_id, &encrypt_peer, &boot_address, &boot_size, &upgrade_address, &upgrade_size, &multi_image,
             &wdt_timeout, &wdt_enable, &set_img_ok})
        addProperty(property);
}

VxImageProperties::~VxImageProperties() = default;

} // namespace security
} // namespace nimbar
