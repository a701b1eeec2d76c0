#include "configurator_core/notices/vxicons.h"

#include "app_framework/utilities/toolkitresources.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace nimbar {
namespace config_toolkit {

namespace {

// Icons are painted on a canvas of twice the 16x16 base size.
constexpr int canvasSize = 32;

bool resourcesRegistered = false;

int scaled(double factor)
{
    return static_cast<int>(std::lround(factor * canvasSize));
}

// The icon's pixmap for that size, scaled to it: an icon may answer a smaller pixmap.
QPixmap pixmapAt(const QIcon& icon, int size)
{
    return icon.pixmap(QSize(size, size), QIcon::Normal, QIcon::Off)
        .scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

} // namespace

void initToolkitResources()
{
    if (resourcesRegistered)
        return;
    resourcesRegistered = true;
    initToolkitResourceData();
}

QIcon emptyIcon()
{
    static QIcon icon;
    if (icon.isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        icon = QIcon(pixmap);
    }
    return icon;
}

const QIcon& preferredIcon()
{
    initToolkitResources();
    static const QIcon icon(QStringLiteral(":/images/preferred"));
    return icon;
}

const QIcon& validIcon()
{
    initToolkitResources();
    static const QIcon icon(QStringLiteral(":/images/valid"));
    return icon;
}

const QIcon& constrainedIcon()
{
    initToolkitResources();
    static const QIcon icon(QStringLiteral(":/images/constrained"));
    return icon;
}

QIcon guidanceIcon(int guidance, bool guidanceIsSet)
{
    if (!guidanceIsSet)
        return QIcon();
    switch (guidance) {
    case 0:
        return preferredIcon();
    case 1:
        return validIcon();
    case 2:
        return constrainedIcon();
    default:
        return QIcon();
    }
}

const QIcon& errorNoticeIcon()
{
    initToolkitResources();
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("dialog-error"), QIcon(QStringLiteral(":/images/error")));
    return icon;
}

const QIcon& warningNoticeIcon()
{
    initToolkitResources();
    static const QIcon icon
        = QIcon::fromTheme(QStringLiteral("dialog-warning"), QIcon(QStringLiteral(":/images/warning")));
    return icon;
}

const QIcon& taskNoticeIcon()
{
    initToolkitResources();
    static const QIcon icon(QStringLiteral(":/images/task"));
    return icon;
}

const QIcon& fixIcon()
{
    initToolkitResources();
    static const QIcon icon(QStringLiteral(":/images/fix"));
    return icon;
}

QIcon tintedIcon(const QIcon& icon, int size, const QColor& colour)
{
    if (icon.isNull())
        return icon;
    QPixmap canvas(canvasSize, canvasSize);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(0, 0, pixmapAt(icon, canvasSize));
        painter.fillRect(0, 0, size, size, colour);
    }
    return QIcon(canvas);
}

QIcon composedIcon(const QIcon& base, const QIcon& main, const QIcon& badge)
{
    QPixmap canvas(canvasSize, canvasSize);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        if (base.isNull()) {
            if (!main.isNull())
                painter.drawPixmap(0, 0, pixmapAt(main, canvasSize));
        } else if (main.isNull()) {
            painter.drawPixmap(0, 0, pixmapAt(base, canvasSize));
        } else {
            painter.drawPixmap(0, 0, pixmapAt(base, scaled(0.75)));
            painter.drawPixmap(canvasSize / 2, canvasSize / 2, pixmapAt(main, canvasSize / 2));
        }
        if (!badge.isNull()) {
            const int badgeSize = scaled(0.35);
            painter.drawPixmap(0, 0,
                               pixmapAt(badge, canvasSize / 2)
                                   .scaled(badgeSize, badgeSize, Qt::KeepAspectRatio, Qt::FastTransformation));
        }
    }
    return QIcon(canvas);
}

QIcon fadedIcon(const QIcon& icon, const QSize& size)
{
    const QPixmap source = icon.pixmap(size, QIcon::Normal, QIcon::Off);
    QPixmap canvas(source.size());
    canvas.fill(Qt::transparent);
    if (!source.isNull()) {
        QPainter painter(&canvas);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setBackground(QBrush(Qt::transparent));
        painter.eraseRect(canvas.rect());
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, source);
    }
    QIcon result;
    result.addPixmap(canvas, QIcon::Disabled, QIcon::On);
    return result;
}

} // namespace config_toolkit
} // namespace nimbar
