#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>

#include <functional>

class QComboBox;
class QTimer;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The 16x16 base size of the toolkit's icons; composed icons are painted on
// a canvas of twice that.
QSize standardIconSize();

// The icon on a white 32x32 canvas with its top-left squareSize x squareSize
// square filled with color; a null icon stays null.
QIcon iconWithColorSquare(const QIcon& icon, int squareSize, const QColor& color);
// 32x32: main at three quarters with corner in the lower right quarter (either
// alone fills the canvas), badge small in the upper left corner over both.
QIcon composedIcon(const QIcon& main, const QIcon& corner, const QIcon& badge);
// A transparent 16x16 icon.
QIcon emptyIcon();

// The index of the one item whose text contains text; -1 when none or more
// than one does.
int uniqueItemIndex(const QComboBox* box, const QString& text, Qt::CaseSensitivity cs);

// A timer of owner that runs slot once control returns to the event loop,
// however often it is started before that.
QTimer* coalescedCall(QObject* owner, std::function<void()> slot);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
