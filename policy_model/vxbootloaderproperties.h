#pragma once

#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertyenum.h"
#include "configurator_core/properties/vxpropertyuint.h"
#include "policy_model/vxbtldrenums.h"

namespace nimbar {
namespace security {

// The "bootloader" group: the bootloader image's key, debug window, counter,
// clock, upgrade settings, memory regions and watchdog. The display names are
// the views' labels, including "Boot Address" for the key id of boot_auth.
class VxBootloaderProperties : public config_toolkit::VxProperties
{
public:
    explicit VxBootloaderProperties(const QString& name, QObject* parent = nullptr);
    ~VxBootloaderProperties() override;

    config_toolkit::VxPropertyUInt boot_auth;
    config_toolkit::VxPropertyUInt acq_win;
    config_toolkit::VxPropertyUInt monotonic;
    config_toolkit::VxPropertyEnum<btldr_enums::VxListenWindow> listen_window;
    config_toolkit::VxPropertyEnum<btldr_enums::VxClockFreq> clock_freq;
    config_toolkit::VxPropertyBool upgrade;
    config_toolkit::VxPropertyUInt flashStart;
    config_toolkit::VxPropertyUInt flashSize;
    config_toolkit::VxPropertyUInt sramStart;
    config_toolkit::VxPropertyUInt sramSize;
    config_toolkit::VxPropertyUInt dapStart;
    config_toolkit::VxPropertyUInt dapSize;
    config_toolkit::VxPropertyEnum<btldr_enums::VxUpgradeMode> upgrade_mode;
    config_toolkit::VxPropertyUInt statusPartitionStart;
    config_toolkit::VxPropertyUInt statusPartitionSize;
    config_toolkit::VxPropertyUInt wdt_timeout;
    config_toolkit::VxPropertyBool wdt_enable;
    config_toolkit::VxPropertyUInt scratchStart;
    config_toolkit::VxPropertyUInt scratchSize;
};

} // namespace security
} // namespace nimbar
