#pragma once

#include <QMetaType>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// How content is reached. Unscoped with an int32 base, so both plain int uses
// and qualified names (OperatingMode::Local) compile.
enum OperatingMode : int32_t {
    Offline = 0, // no longer supported; the manifest step refuses it
    Direct = 1, // content from the network
    Local = 2 // content from the Local Content Storage
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

Q_DECLARE_METATYPE(tessaro::nbk::nbkqueryapi::OperatingMode)
