/*
 * Builds the misc group: each of its thirteen properties is constructed with a key, a label and a
 * default value, and the constructor body then registers all of them with the group. The group's
 * own name is passed twice to the base, and the properties are members, so they exist for exactly
 * as long as the group does.
 */
#include "policy_model/vxmiscproperties.h"

namespace nimbar {
namespace security {

using config_toolkit::VxProperty;

// Labels equal the keys except for group_private_key and the two reprovision flags; strings start
// empty, chain_of_trust starts with no entries, the two provision flags start false and the two
// reprovision flags start true.
VxMiscProperties::VxMiscProperties(const QString& name, QObject* parent)
    : VxProperties(name, name, parent)
    , packet_dir(QStringLiteral("packet_dir"), QStringLiteral("packet_dir"), QString())
    , chain_of_trust(QStringLiteral("chain_of_trust"), QStringLiteral("chain_of_trust"), QStringList())
    , oem_public_key(QStringLiteral("oem_public_key"), QStringLiteral("oem_public_key"), QString())
    , oem_private_key(QStringLiteral("oem_private_key"), QStringLiteral("oem_private_key"), QString())
    , hsm_public_key(QStringLiteral("hsm_public_key"), QStringLiteral("hsm_public_key"), QString())
    , hsm_private_key(QStringLiteral("hsm_private_key"), QStringLiteral("hsm_private_key"), QString())
    , provision_group_private_key(QStringLiteral("provision_group_private_key"),
                                  QStringLiteral("provision_group_private_key"), false)
    , group_private_key(QStringLiteral("group_private_key"), QStringLiteral("Group private key"), QString())
    , provision_device_private_key(QStringLiteral("provision_device_private_key"),
                                   QStringLiteral("provision_device_private_key"), false)
    , device_private_key(QStringLiteral("device_private_key"), QStringLiteral("device_private_key"), QString())
    , vx_auth(QStringLiteral("vx_auth"), QStringLiteral("vx_auth"), QString())
    // "Enamble" is the label the views and change descriptions show.
    , reprovision_boot_loader(QStringLiteral("reprovision_boot_loader"),
                              QStringLiteral("Enamble reprovisioning of bootloader"), true)
    , reprovision_keys_and_policies(QStringLiteral("reprovision_keys_and_policies"),
                                    QStringLiteral("Enamble reprovisioning of policies"), true)
{
    // Registration follows declaration order; a member left out of this list is still constructed
    // but is not added to the group here.
    for (VxProperty* property : std::initializer_list<VxProperty*> {
             &packet_dir, &chain_of_trust, &oem_public_key, &oem_private_key, &hsm_public_key, &hsm_private_key,
             &provision_group_private_key, &group_private_key, &provision_device_private_key, &device_private_key,
             &vx_auth, &reprovision_boot_loader, &reprovision_keys_and_policies})
        addProperty(property);
}

VxMiscProperties::~VxMiscProperties() = default;

} // namespace security
} // namespace nimbar
