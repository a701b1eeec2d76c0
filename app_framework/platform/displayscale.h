#pragma once

#include <QByteArray>

namespace nimbar {
namespace config_toolkit {

// Whether a native window message (as QWidget::nativeEvent receives it) tells
// that the display's scale factor changed. Only Windows sends such a message
// (WM_DPICHANGED); elsewhere the answer is always false.
bool isDisplayScaleChangeMessage(const QByteArray& eventType, void* message);

} // namespace config_toolkit
} // namespace nimbar
