/*
 * Builds the bootloader property group. The constructor gives each member property its key, view
 * label and default, and sets the memory-region values to display in base 16. It adds six named
 * key choices to boot_auth, then registers all nineteen properties with the group through
 * addProperty, in the header's declaration order.
 */
#include "policy_model/vxbootloaderproperties.h"

#include "policy_model/vxpolicyenumtables.h"

namespace nimbar {
namespace security {

using config_toolkit::VxEnumItem;
using config_toolkit::VxProperty;
using config_toolkit::VxPropertyUInt;
using namespace btldr_enums;

// The group name is passed as both of the base's first two arguments. Properties not listed here
// default to 0. Otherwise acq_win starts at 20, wdt_timeout at 4000 with the watchdog off, upgrade
// on in OVERWRITE mode, a 20 ms listen window and the 50 MHz FLL clock, and each enum takes its
// choices from its table.
VxBootloaderProperties::VxBootloaderProperties(const QString& name, QObject* parent)
    : VxProperties(name, name, parent)
    , boot_auth(QStringLiteral("boot_auth"), QStringLiteral("Boot Address"), 0)
    , acq_win(QStringLiteral("acq_win"), QStringLiteral("Debug option"), 20)
    , monotonic(QStringLiteral("monotonic"), QStringLiteral("Monotonic counter ID"), 0)
    , listen_window(QStringLiteral("listen_window"), QStringLiteral("Debug listen window"), VxListenWindow::L_20MS,
                    listenWindowTable())
    , clock_freq(QStringLiteral("clock_freq"), QStringLiteral("Startup clock"), VxClockFreq::F_50MHZ_FLL,
                 clockFreqTable())
    , upgrade(QStringLiteral("upgrade"), QStringLiteral("Upgrade enabled"), true)
    , flashStart(QStringLiteral("flashStart"), QStringLiteral("Flash address start"), 0)
    , flashSize(QStringLiteral("flashSize"), QStringLiteral("Flash size"), 0)
    , sramStart(QStringLiteral("sramStart"), QStringLiteral("RAM Address"), 0)
    , sramSize(QStringLiteral("sramSize"), QStringLiteral("RAM size"), 0)
    , dapStart(QStringLiteral("dapStart"), QStringLiteral("dapStart"), 0)
    , dapSize(QStringLiteral("dapSize"), QStringLiteral("dapSize"), 0)
    , upgrade_mode(QStringLiteral("upgrade_mode"), QStringLiteral("Upgrade mode"), VxUpgradeMode::OVERWRITE,
                   upgradeModeTable())
    , statusPartitionStart(QStringLiteral("statusPartitionStart"), QStringLiteral("Status partition start"), 0)
    , statusPartitionSize(QStringLiteral("statusPartitionSize"), QStringLiteral("Status partition size"), 0)
    , wdt_timeout(QStringLiteral("wdt_timeout"), QStringLiteral("WDT timeout (ms)"), 4000)
    , wdt_enable(QStringLiteral("wdt_enable"), QStringLiteral("WDT enabled"), false)
    , scratchStart(QStringLiteral("scratchStart"), QStringLiteral("SCRATCH start"), 0)
    , scratchSize(QStringLiteral("scratchSize"), QStringLiteral("SCRATCH size"), 0)
{
    // Ten values, the start and size of five regions (flash, SRAM, DAP, status partition,
    // scratch), are set to display in base 16.
    for (VxPropertyUInt* region : {&flashStart, &flashSize, &sramStart, &sramSize, &dapStart, &dapSize,
                                   &statusPartitionStart, &statusPartitionSize, &scratchStart, &scratchSize})
        region->setDisplayBase(16);

    // The OEM public key and the custom keys.
    for (uint id = 5; id <= 10; ++id)
        boot_auth.items().append(
            VxEnumItem(QVariant(id), QStringLiteral("key%1").arg(id), QStringLiteral("Key %1").arg(id)));

    // The list is typed explicitly because the members are of three property types, so a plain
    // braced list of their addresses could not deduce one element type; each address converts to
    // VxProperty*.
    for (VxProperty* property : std::initializer_list<VxProperty*> {
             &boot_auth, &acq_win, &monotonic, &listen_window, &clock_freq, &upgrade, &flashStart, &flashSize,
             &sramStart, &sramSize, &dapStart, &dapSize, &upgrade_mode, &statusPartitionStart, &statusPartitionSize,
             &wdt_timeout, &wdt_enable, &scratchStart, &scratchSize})
        addProperty(property);
}

VxBootloaderProperties::~VxBootloaderProperties() = default;

} // namespace security
} // namespace nimbar
