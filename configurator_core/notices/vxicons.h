#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>

#include <functional>

namespace nimbar {
namespace thrift {
class VxParamChoice;
}

namespace config_toolkit {

// Registers the toolkit's resource bundle the first time; later calls do
// nothing. Call it before building an icon from ":/images/".
void initToolkitResources();

// The icon of an image file or resource such as ":/images/add", with every
// image the file holds (of an .ico, the best one per size). The format comes
// from the content, so a name without suffix costs no MIME lookup, and each
// path is decoded once per process: later calls share the first icon's
// pixmaps. A path that names no readable image gives a null icon. GUI thread
// only.
QIcon resourceIcon(const QString& path);

// A transparent 16x16 icon.
QIcon emptyIcon();

const QIcon& preferredIcon();
const QIcon& validIcon();
const QIcon& constrainedIcon();

// Icon of a parameter choice's guidance (0 preferred, 1 valid, 2 constrained);
// null when the guidance is not set or unknown.
QIcon guidanceIcon(int guidance, bool guidanceIsSet);
// The icon of the choice's guidance; null when the choice has none.
QIcon guidanceIcon(const nimbar::thrift::VxParamChoice& choice);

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
// An icon that calls make at its first use (a pixmap, a size, a paint or
// isNull) and is that icon from then on; for icons most starts never show.
// GUI thread only.
QIcon deferredIcon(std::function<QIcon()> make);

} // namespace config_toolkit
} // namespace nimbar
