#pragma once

#include <QObject>

namespace nimbar {
namespace security {

// Values of the debug access ports and of the bootloader build.
namespace debug_enums {
Q_NAMESPACE

enum class VxDapPermission : int {
    Enabled = 0,
    Disabled = 1,
    Allowed = 2,
};
Q_ENUM_NS(VxDapPermission)

enum class VxDapControl : int {
    Firmware = 0,
    Certificate = 1,
    Open = 2,
};
Q_ENUM_NS(VxDapControl)

enum class VxBootloaderMode : int {
    Debug = 0,
    Release = 1,
    Custom = 2,
};
Q_ENUM_NS(VxBootloaderMode)

// The summary of a port's permission and control; never stored in the file.
// "AllowedByCertificte" is the key as policy files and views know it, so its
// spelling must stay.
enum class VxDebugEnum : int {
    Enabled = 0,
    Disabled = 1,
    AllowedByFirmware = 2,
    AllowedByCertificte = 3,
};
Q_ENUM_NS(VxDebugEnum)

} // namespace debug_enums
} // namespace security
} // namespace nimbar
