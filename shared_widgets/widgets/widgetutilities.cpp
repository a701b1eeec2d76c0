/*
 * Paints composed icons with QPainter on one square canvas whose side, twice the standard icon
 * size, is computed once; each source icon is first rendered and scaled by pixmapAt to the part of
 * the canvas it fills. uniqueItemIndex scans a combo box's item texts, and coalescedCall wraps a
 * slot in a zero-interval single-shot timer owned by the caller.
 */
#include "shared_widgets/widgets/widgetutilities.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cmath>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

int canvasSize()
{
    // 16 times 2 gives 32; being static, it is computed on the first call only.
    static const int size = static_cast<int>(std::lround(standardIconSize().width() * 2.0));
    return size;
}

int scaled(double factor)
{
    // Rounds a fraction of the canvas to pixels: 0.75 gives 24, and 0.35 gives lround(11.2) = 11.
    return static_cast<int>(std::lround(factor * canvasSize()));
}

// An icon may answer a smaller pixmap than asked for; it is scaled up to size.
QPixmap pixmapAt(const QIcon& icon, int size)
{
    return icon.pixmap(QSize(size, size), QIcon::Normal, QIcon::Off)
        .scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

} // namespace

QSize standardIconSize()
{
    return QSize(16, 16);
}

QIcon iconWithColorSquare(const QIcon& icon, int squareSize, const QColor& color)
{
    if (icon.isNull())
        return icon;
    QPixmap canvas(canvasSize(), canvasSize());
    // The white fill shows through wherever the icon is transparent.
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, pixmapAt(icon, canvasSize()));
        // The square is filled after the icon, so it covers that corner of it.
        painter.fillRect(0, 0, squareSize, squareSize, color);
    }
    return QIcon(canvas);
}

QIcon composedIcon(const QIcon& main, const QIcon& corner, const QIcon& badge)
{
    QPixmap canvas(canvasSize(), canvasSize());
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        if (main.isNull()) {
            if (!corner.isNull())
                painter.drawPixmap(0, 0, pixmapAt(corner, canvasSize()));
        } else if (corner.isNull()) {
            painter.drawPixmap(0, 0, pixmapAt(main, canvasSize()));
        } else {
            painter.drawPixmap(0, 0, pixmapAt(main, scaled(0.75)));
            // half is 16: the corner covers the lower right quarter and overlaps the 24x24 main
            // icon from (16,16) to (24,24), where the corner lies on top.
            const int half = canvasSize() / 2;
            painter.drawPixmap(half, half, pixmapAt(corner, half));
        }
        // The badge is painted last, above both other icons.
        if (!badge.isNull())
            painter.drawPixmap(0, 0, pixmapAt(badge, scaled(0.35)));
    }
    return QIcon(canvas);
}

QIcon emptyIcon()
{
    static const QIcon icon = [] {
        QPixmap pixmap(standardIconSize());
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    return icon;
}

int uniqueItemIndex(const QComboBox* box, const QString& text, Qt::CaseSensitivity cs)
{
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (!box->itemText(i).contains(text, cs))
            continue;
        // A second match ends the search at once with -1; an empty box or no match answers the
        // initial -1.
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

QTimer* coalescedCall(QObject* owner, std::function<void()> slot)
{
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(0);
    // With owner as the context, the slot runs in owner's thread; starting the single-shot timer
    // again before it fires only reschedules it, so many starts give one call.
    QObject::connect(timer, &QTimer::timeout, owner, std::move(slot));
    return timer;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
