#pragma once

#include "configurator_core/properties/vxenumitemtable.h"
#include "policy_model/vxbtldrenums.h"
#include "policy_model/vxdebugenums.h"
#include "policy_model/vxguipropertiesenums.h"

namespace nimbar {
namespace security {

// The process-wide choice tables of the policy enumerations, filled on first
// use. Every property of one enumeration shares its table, so the three ports
// and the RMA permission offer the same permission choices.
const config_toolkit::VxEnumItemTable<btldr_enums::VxListenWindow>& listenWindowTable();
const config_toolkit::VxEnumItemTable<btldr_enums::VxClockFreq>& clockFreqTable();
const config_toolkit::VxEnumItemTable<btldr_enums::VxUpgradeMode>& upgradeModeTable();
const config_toolkit::VxEnumItemTable<debug_enums::VxDapPermission>& dapPermissionTable();
const config_toolkit::VxEnumItemTable<debug_enums::VxDapControl>& dapControlTable();
const config_toolkit::VxEnumItemTable<debug_enums::VxDebugEnum>& debugOptionTable();
const config_toolkit::VxEnumItemTable<debug_enums::VxBootloaderMode>& bootloaderModeTable();
const config_toolkit::VxEnumItemTable<vxguiproperties_enums::VxCertificateEncoding>& certificateEncodingTable();

} // namespace security
} // namespace nimbar
