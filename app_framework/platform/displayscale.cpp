/*
 * Recognises the Windows display-scale-change message by its message number; on other platforms no
 * message matches.
 */
#include "app_framework/platform/displayscale.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace nimbar {
namespace config_toolkit {

bool isDisplayScaleChangeMessage(const QByteArray& eventType, void* message)
{
#ifdef Q_OS_WIN
    // WM_DPICHANGED
    constexpr UINT displayScaleChanged = 0x02E0;
    // A null message or any other native event type never matches.
    return message && eventType == "windows_generic_MSG"
        && static_cast<const MSG*>(message)->message == displayScaleChanged;
#else
    Q_UNUSED(eventType)
    Q_UNUSED(message)
    return false;
#endif
}

} // namespace config_toolkit
} // namespace nimbar
