#pragma once

#include "policy_model/vxbootloaderproperties.h"
#include "policy_model/vxdapproperties.h"
#include "policy_model/vxdebugproperties.h"
#include "policy_model/vxguiproperties.h"
#include "policy_model/vximageproperties.h"
#include "policy_model/vxmiscproperties.h"

#include <QString>

namespace nimbar {
namespace security {

// The plain members of the policy file's objects: each key whose value is
// exactly one property's value, with that property. The reader
// (vxpolicyreader.cpp) and the writer (vxpolicywriter.cpp) both walk these
// lists, so such a key is spelled here only. Members with rules of their own
// stay code in both: the "boot_auth" arrays, key references, the packed
// "clock_flags", members read only when present (upgrade_mode, the images'
// acq_win and multi_image, the wdt_* members, set_img_ok), regions, the RMA
// key, the chain of trust, the boot loader's hex and jwt paths and the
// certificate's encoding.
//
// Each function calls visit(key, property) for every member in the order the
// reader reads them; Group may be const.

// boot_upgrade.firmware[id 0].
template <typename Group, typename Visit> void forEachBootloaderEntryMember(Group& b, Visit&& visit)
{
    visit(QStringLiteral("acq_win"), b.acq_win);
    visit(QStringLiteral("monotonic"), b.monotonic);
    visit(QStringLiteral("upgrade"), b.upgrade);
}

// boot_upgrade.firmware[id 1 and id 16].
template <typename Group, typename Visit> void forEachImageEntryMember(Group& image, Visit&& visit)
{
    visit(QStringLiteral("monotonic"), image.monotonic);
    visit(QStringLiteral("smif_id"), image.smif_id);
    visit(QStringLiteral("upgrade"), image.upgrade);
    visit(QStringLiteral("version"), image.version);
    visit(QStringLiteral("rollback_counter"), image.rollback_counter);
    visit(QStringLiteral("encrypt"), image.encrypt);
    visit(QStringLiteral("encrypt_key_id"), image.encrypt_key_id);
    visit(QStringLiteral("encrypt_peer"), image.encrypt_peer);
}

// boot_upgrade.reprovision.
template <typename Group, typename Visit> void forEachReprovisionMember(Group& misc, Visit&& visit)
{
    visit(QStringLiteral("boot_loader"), misc.reprovision_boot_loader);
    visit(QStringLiteral("keys_and_policies"), misc.reprovision_keys_and_policies);
}

// debug.m0p, debug.m4 and, with the flash members, debug.system.
template <typename Group, typename Visit> void forEachPortMember(Group& port, bool withFlash, Visit&& visit)
{
    visit(QStringLiteral("permission"), port.permission);
    visit(QStringLiteral("control"), port.control);
    visit(QStringLiteral("key"), port.key);
    if (withFlash) {
        visit(QStringLiteral("flashw"), port.flashw);
        visit(QStringLiteral("flashr"), port.flashr);
    }
}

// debug.rma.
template <typename Group, typename Visit> void forEachRmaMember(Group& debug, Visit&& visit)
{
    visit(QStringLiteral("permission"), debug.rma_permission);
}

// vx_bootloader.
template <typename Group, typename Visit> void forEachVxBootloaderMember(Group& debug, Visit&& visit)
{
    visit(QStringLiteral("mode"), debug.bootloader_mode);
}

// provisioning.
template <typename Group, typename Visit> void forEachProvisioningMember(Group& misc, Visit&& visit)
{
    visit(QStringLiteral("packet_dir"), misc.packet_dir);
}

// pre_build.
template <typename Group, typename Visit> void forEachPreBuildMember(Group& misc, Visit&& visit)
{
    visit(QStringLiteral("oem_public_key"), misc.oem_public_key);
    visit(QStringLiteral("oem_private_key"), misc.oem_private_key);
    visit(QStringLiteral("hsm_public_key"), misc.hsm_public_key);
    visit(QStringLiteral("hsm_private_key"), misc.hsm_private_key);
    visit(QStringLiteral("provision_group_private_key"), misc.provision_group_private_key);
    visit(QStringLiteral("group_private_key"), misc.group_private_key);
    visit(QStringLiteral("provision_device_private_key"), misc.provision_device_private_key);
    visit(QStringLiteral("device_private_key"), misc.device_private_key);
    visit(QStringLiteral("vx_auth"), misc.vx_auth);
}

// configurator (read leniently: every member is text).
template <typename Group, typename Visit> void forEachConfiguratorMember(Group& gui, Visit&& visit)
{
    visit(QStringLiteral("target"), gui.target);
}

// configurator.certificate (read leniently: every member is text).
template <typename Group, typename Visit> void forEachCertificateMember(Group& gui, Visit&& visit)
{
    visit(QStringLiteral("subject_name"), gui.certSubjectName);
    visit(QStringLiteral("country"), gui.certCountry);
    visit(QStringLiteral("state"), gui.certState);
    visit(QStringLiteral("organization"), gui.certOrganization);
    visit(QStringLiteral("issuer"), gui.certIssuer);
    visit(QStringLiteral("private_key"), gui.certPrivateKeyPath);
    visit(QStringLiteral("output_path"), gui.certOutputPath);
}

} // namespace security
} // namespace nimbar
