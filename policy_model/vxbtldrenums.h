#pragma once

#include <QObject>

namespace nimbar {
namespace security {

// Values of the bootloader entry. The clock and the listen window are packed
// into the number "clock_flags" of the policy file; the upgrade mode is
// written as its lower-cased key name.
namespace btldr_enums {
Q_NAMESPACE

enum class VxClockFreq : int {
    F_8MHZ_IMO = 0,
    F_25MHZ_FLL = 1,
    F_50MHZ_FLL = 2,
    F_50MHZ_FLL_2 = 3,
};
Q_ENUM_NS(VxClockFreq)

enum class VxListenWindow : int {
    L_20MS = 0,
    L_10MS = 1,
    L_1MS = 2,
    L_0MS = 3,
    L_100MS = 4,
};
Q_ENUM_NS(VxListenWindow)

enum class VxUpgradeMode : int {
    OVERWRITE = 0,
    SWAP = 1,
};
Q_ENUM_NS(VxUpgradeMode)

} // namespace btldr_enums
} // namespace security
} // namespace nimbar
