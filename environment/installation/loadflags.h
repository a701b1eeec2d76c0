#pragma once

#include <QMetaType>

#include <cstdint>
#include <limits>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The environment's load steps, one bit each; a set of steps is their OR.
// SYNCHRONOUS is the sign bit, so a flag word that holds it is negative.
enum class LoadFlags : int32_t {
    NONE = 0,
    APP_INFO = 2,
    MANIFEST_DATA = 4,
    NBK_PACKS = 8,
    TOOLS = 16,
    DEVICE_DB = 32,
    ASSET_REFS = 64,
    SYNCHRONOUS = std::numeric_limits<int32_t>::min() // 0x80000000
};

constexpr int32_t toInt(LoadFlags flags)
{
    return static_cast<int32_t>(flags);
}

constexpr LoadFlags operator|(LoadFlags a, LoadFlags b)
{
    return static_cast<LoadFlags>(toInt(a) | toInt(b));
}

constexpr LoadFlags operator&(LoadFlags a, LoadFlags b)
{
    return static_cast<LoadFlags>(toInt(a) & toInt(b));
}

constexpr LoadFlags operator~(LoadFlags a)
{
    return static_cast<LoadFlags>(~toInt(a));
}

inline LoadFlags& operator|=(LoadFlags& a, LoadFlags b)
{
    return a = a | b;
}
inline LoadFlags& operator&=(LoadFlags& a, LoadFlags b)
{
    return a = a & b;
}

// True when every step of `wanted` is in `flags`.
constexpr bool hasAll(LoadFlags flags, LoadFlags wanted)
{
    return (flags & wanted) == wanted;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

// Registered under the name "LoadFlags" (qRegisterMetaType<LoadFlags>("LoadFlags"))
// by the environment before its first queued signal carries one.
Q_DECLARE_METATYPE(tessaro::nbk::nbkqueryapi::LoadFlags)
