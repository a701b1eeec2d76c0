/*
 * Defines the process-wide choice tables behind the policy enumerations. Each accessor holds one
 * function-local static table, built empty on the first call and filled by that same call, so
 * every later call returns the same filled table by reference. Every item pairs an enumerator with
 * two texts; most tables leave the first empty and pass the second through QObject::tr so that it
 * is translated.
 */
#include "policy_model/vxpolicyenumtables.h"

#include <QObject>

namespace nimbar {
namespace security {

using config_toolkit::VxEnumItemTable;
using namespace btldr_enums;
using namespace debug_enums;
using namespace vxguiproperties_enums;

const VxEnumItemTable<VxListenWindow>& listenWindowTable()
{
    static VxEnumItemTable<VxListenWindow> table {QString()};
    // The isEmpty test, not the construction, decides the filling, so items are added only while
    // the table still has none.
    if (table.isEmpty()) {
        table.addItem(VxListenWindow::L_20MS, QString(), QObject::tr("20 ms"));
        table.addItem(VxListenWindow::L_10MS, QString(), QObject::tr("10 ms"));
        table.addItem(VxListenWindow::L_1MS, QString(), QObject::tr("1 ms"));
        table.addItem(VxListenWindow::L_0MS, QString(), QObject::tr("0 ms"));
        table.addItem(VxListenWindow::L_100MS, QString(), QObject::tr("100 ms"));
    }
    return table;
}

const VxEnumItemTable<VxClockFreq>& clockFreqTable()
{
    static VxEnumItemTable<VxClockFreq> table {QString()};
    if (table.isEmpty()) {
        table.addItem(VxClockFreq::F_8MHZ_IMO, QString(), QObject::tr("8 MHz IMO"));
        table.addItem(VxClockFreq::F_25MHZ_FLL, QString(), QObject::tr("25 MHz IMO + FLL"));
        // F_50MHZ_FLL and F_50MHZ_FLL_2 show the same frequency and source; only the first label
        // carries the "(default)" marker.
        table.addItem(VxClockFreq::F_50MHZ_FLL, QString(), QObject::tr("50 MHz IMO + FLL (default)"));
        table.addItem(VxClockFreq::F_50MHZ_FLL_2, QString(), QObject::tr("50 MHz IMO + FLL"));
    }
    return table;
}

const VxEnumItemTable<VxUpgradeMode>& upgradeModeTable()
{
    static VxEnumItemTable<VxUpgradeMode> table {QString()};
    if (table.isEmpty()) {
        table.addItem(VxUpgradeMode::OVERWRITE, QString(), QObject::tr("Overwrite"));
        table.addItem(VxUpgradeMode::SWAP, QString(), QObject::tr("Swap"));
    }
    return table;
}

const VxEnumItemTable<VxDapPermission>& dapPermissionTable()
{
    static VxEnumItemTable<VxDapPermission> table {QString()};
    if (table.isEmpty()) {
        table.addItem(VxDapPermission::Enabled, QString(), QObject::tr("Enabled"));
        table.addItem(VxDapPermission::Disabled, QString(), QObject::tr("Disabled"));
        table.addItem(VxDapPermission::Allowed, QString(), QObject::tr("Allowed"));
    }
    return table;
}

const VxEnumItemTable<VxDapControl>& dapControlTable()
{
    static VxEnumItemTable<VxDapControl> table {QString()};
    if (table.isEmpty()) {
        table.addItem(VxDapControl::Firmware, QString(), QObject::tr("Firmware"));
        table.addItem(VxDapControl::Certificate, QString(), QObject::tr("Certificate"));
        table.addItem(VxDapControl::Open, QString(), QObject::tr("Open"));
    }
    return table;
}

const VxEnumItemTable<VxDebugEnum>& debugOptionTable()
{
    // Fixed texts: the views match them.
    static VxEnumItemTable<VxDebugEnum> table {QString()};
    if (table.isEmpty()) {
        // Unlike the other tables, both texts are fixed literals and the first is non-empty; for
        // the two allow items it is shorter than the label, e.g. "Firmware" against "Allow by
        // Firmware".
        table.addItem(VxDebugEnum::Enabled, QStringLiteral("Enable"), QStringLiteral("Enable"));
        table.addItem(VxDebugEnum::Disabled, QStringLiteral("Disable"), QStringLiteral("Disable"));
        table.addItem(VxDebugEnum::AllowedByFirmware, QStringLiteral("Firmware"), QStringLiteral("Allow by Firmware"));
        table.addItem(VxDebugEnum::AllowedByCertificte, QStringLiteral("Certificate"),
                      QStringLiteral("Allow by Certificate"));
    }
    return table;
}

const VxEnumItemTable<VxBootloaderMode>& bootloaderModeTable()
{
    static VxEnumItemTable<VxBootloaderMode> table {QString()};
    if (table.isEmpty()) {
        table.addItem(VxBootloaderMode::Debug, QString(), QObject::tr("Debug"));
        table.addItem(VxBootloaderMode::Release, QString(), QObject::tr("Release"));
        table.addItem(VxBootloaderMode::Custom, QString(), QObject::tr("Custom"));
    }
    return table;
}

const VxEnumItemTable<VxCertificateEncoding>& certificateEncodingTable()
{
    static VxEnumItemTable<VxCertificateEncoding> table {QString()};
    if (table.isEmpty()) {
        // PEM and DER are format names, so these labels are plain literals and skip translation.
        table.addItem(VxCertificateEncoding::PEM, QString(), QStringLiteral("PEM"));
        table.addItem(VxCertificateEncoding::DER, QString(), QStringLiteral("DER"));
    }
    return table;
}

} // namespace security
} // namespace nimbar
