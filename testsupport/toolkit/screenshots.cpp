#include "testsupport/toolkit/screenshots.h"

#include "app_framework/utilities/fileutilities.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace vxtest {

QImage grabWidget(QWidget* widget)
{
    return widget ? widget->grab().toImage() : QImage();
}

QImage grabScreen(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    if (area.isNull())
        return screen->grabWindow(0).toImage();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QString screenshotProblem(const QImage& image, const QSize& minimumSize)
{
    if (image.isNull())
        return QStringLiteral("no image");
    if (image.width() < minimumSize.width() || image.height() < minimumSize.height()) {
        return QStringLiteral("%1x%2 is smaller than %3x%4")
            .arg(image.width())
            .arg(image.height())
            .arg(minimumSize.width())
            .arg(minimumSize.height());
    }
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            ++counts[line[x]];
    }
    int dominant = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        dominant = qMax(dominant, it.value());
    const double total = double(pixels.width()) * pixels.height();
    // Text, frames and icons make up far more than half a percent of any real window.
    if (counts.size() < 4 || dominant > 0.995 * total)
        return QStringLiteral("blank (%1 colours, %2% one colour)").arg(counts.size()).arg(100.0 * dominant / total);
    return QString();
}

bool saveScreenshot(const QImage& image, const QString& folder, const QString& name, QString* error)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        if (error)
            *error = QStringLiteral("cannot encode %1 as PNG").arg(name);
        return false;
    }
    const nimbar::config_toolkit::VxError written
        = nimbar::config_toolkit::saveFileWithDirectory(png, QDir(folder).filePath(name + QStringLiteral(".png")));
    if (written.isFailure()) {
        if (error)
            *error = written.message();
        return false;
    }
    return true;
}

} // namespace vxtest
