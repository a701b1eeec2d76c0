#pragma once

namespace nimbar {
namespace config_toolkit {

// Raises a bool for the duration of a scope. Lowering sets it to false, not to
// its earlier value.
class VxFlagGuard
{
public:
    // Armed: sets *flag to true now and to false at destruction; unarmed: does nothing.
    VxFlagGuard(bool* flag, bool armed)
        : m_flag(flag)
        , m_armed(armed && flag)
    {
        if (m_armed)
            *m_flag = true;
    }
    // Arms itself only when *flag is false, so that only the outermost of
    // nested guards lowers the flag.
    explicit VxFlagGuard(bool* flag)
        : VxFlagGuard(flag, flag && !*flag)
    { }
    ~VxFlagGuard()
    {
        if (m_armed)
            *m_flag = false;
    }

    VxFlagGuard(const VxFlagGuard&) = delete;
    VxFlagGuard& operator=(const VxFlagGuard&) = delete;

private:
    bool* m_flag;
    bool m_armed;
};

} // namespace config_toolkit
} // namespace nimbar
