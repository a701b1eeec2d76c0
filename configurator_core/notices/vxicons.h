#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>

namespace nimbar {
namespace config_toolkit {

// Registers the toolkit's resource bundle the first time; later calls do
// nothing. Call it before building an icon from ":/images/".
void initToolkitResources();

// A transparent 16x16 icon.
QIcon emptyIcon();

const QIcon& preferredIcon();
const QIcon& validIcon();
const QIcon& constrainedIcon();

// Icon of a parameter choice's guidance (0 preferred, 1 valid, 2 constrained);
// null when the guidance is not set or unknown.
QIcon guidanceIcon(int guidance, bool guidanceIsSet);

// Theme icons with the bundle's images as fallback; the error icon also marks
// invalid fields in editors.
const QIcon& errorNoticeIcon();
const QIcon& warningNoticeIcon();
const QIcon& taskNoticeIcon();
// Marks notices that carry fixes.
const QIcon& fixIcon();

// The icon on a white 32x32 canvas with its top-left size x size square filled with colour.
QIcon tintedIcon(const QIcon& icon, int size, const QColor& colour);
// Main over a smaller base (bottom-right quarter), with an optional badge top-left; 32x32.
QIcon composedIcon(const QIcon& base, const QIcon& main, const QIcon& badge);
// The icon at half opacity, held for the Disabled mode and the On state.
QIcon fadedIcon(const QIcon& icon, const QSize& size);

} // namespace config_toolkit
} // namespace nimbar
