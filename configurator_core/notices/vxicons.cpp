/*
 * Builds and caches the toolkit's icons. resourceIcon decodes each path once per process,
 * preferring the lazy .ico engine and otherwise reading every image with QImageReader. Each named
 * icon registers the resource bundle and then keeps its own function-static copy. The other
 * functions paint new 32x32 icons from existing ones, and deferredIcon wraps a maker in an engine
 * that runs it at first use.
 */
#include "configurator_core/notices/vxicons.h"

#include "app_framework/utilities/toolkitresources.h"
#include "configurator_core/notices/vxicofileengine.h"
#include "xml_documents/params/vxparams_types.h"

#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace nimbar {
namespace config_toolkit {

namespace {

// Icons are painted on a canvas of twice the 16x16 base size.
constexpr int canvasSize = 32;

// Set before the bundle is registered and checked by initToolkitResources, so registration runs
// once.
bool resourcesRegistered = false;

int scaled(double factor)
{
    // Gives a fraction of the canvas side, rounded to whole pixels: 0.75 gives 24, and 0.35 gives
    // 11 (from 11.2).
    return static_cast<int>(std::lround(factor * canvasSize));
}

// The icon's pixmap for that size, scaled to it: an icon may answer a smaller pixmap.
QPixmap pixmapAt(const QIcon& icon, int size)
{
    return icon.pixmap(QSize(size, size), QIcon::Normal, QIcon::Off)
        .scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

// The colour depth an .ico entry had before it was decoded (Qt's ico reader
// notes it); of two entries of one size the deeper one is kept.
int originalIcoDepth(const QImage& image)
{
    const QString depth = image.text(QStringLiteral("_q_icoOrigDepth"));
    // A missing note counts as 32, and replacement needs a strictly greater depth, so an image
    // without the note is never replaced by another of its size.
    return depth.isEmpty() ? 32 : depth.toInt();
}

QIcon decodedIcon(const QString& path)
{
    // An .ico file's entries are decoded as their sizes are first needed.
    const QIcon lazy = VxIcoFileEngine::icon(path);
    if (!lazy.isNull())
        return lazy;
    // Reached for files that are not .ico and for .ico data the engine rejected; the reader gets
    // no format, so it determines one itself.
    QImageReader reader(path);
    const bool ico = reader.format() == "ico";
    QList<QImage> images;
    for (;;) {
        const QImage image = reader.read();
        // A failed read gives a null image whose size is invalid, which ends the loop; having no
        // next image ends it too.
        if (!image.size().isValid())
            break;
        const auto sameSize = std::find_if(images.begin(), images.end(),
                                           [&image](const QImage& kept) { return kept.size() == image.size(); });
        // Only .ico images are merged by size; other multi-image files keep every frame, same-size
        // ones included.
        if (!ico || sameSize == images.end())
            images.append(image);
        else if (originalIcoDepth(image) > originalIcoDepth(*sameSize))
            *sameSize = image;
        if (!reader.jumpToNextImage())
            break;
    }
    QIcon icon;
    for (const QImage& image : qAsConst(images))
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace

QIcon resourceIcon(const QString& path)
{
    // Keyed by the exact path string, so two spellings of one file are decoded separately.
    static QHash<QString, QIcon> decoded;
    const auto found = decoded.constFind(path);
    if (found != decoded.constEnd())
        return *found;
    // A failure is not kept: the resource may be registered later.
    const QIcon icon = decodedIcon(path);
    if (!icon.isNull())
        decoded.insert(path, icon);
    return icon;
}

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
    // Built on the first call and reused afterwards; it is rebuilt only while it is still null.
    if (icon.isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        icon = QIcon(pixmap);
    }
    return icon;
}

const QIcon& preferredIcon()
{
    // The bundle is registered before the first decode, because the static below is built once,
    // and a failed load would leave a null icon there for the rest of the process.
    initToolkitResources();
    static const QIcon icon = resourceIcon(QStringLiteral(":/images/preferred"));
    return icon;
}

const QIcon& validIcon()
{
    initToolkitResources();
    static const QIcon icon = resourceIcon(QStringLiteral(":/images/valid"));
    return icon;
}

const QIcon& constrainedIcon()
{
    initToolkitResources();
    static const QIcon icon = resourceIcon(QStringLiteral(":/images/constrained"));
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

QIcon guidanceIcon(const nimbar::thrift::VxParamChoice& choice)
{
    return guidanceIcon(choice.guidance, choice.__isset.guidance);
}

const QIcon& errorNoticeIcon()
{
    initToolkitResources();
    static const QIcon icon
        = QIcon::fromTheme(QStringLiteral("dialog-error"), resourceIcon(QStringLiteral(":/images/error")));
    return icon;
}

const QIcon& warningNoticeIcon()
{
    initToolkitResources();
    static const QIcon icon
        = QIcon::fromTheme(QStringLiteral("dialog-warning"), resourceIcon(QStringLiteral(":/images/warning")));
    return icon;
}

const QIcon& taskNoticeIcon()
{
    initToolkitResources();
    static const QIcon icon = resourceIcon(QStringLiteral(":/images/task"));
    return icon;
}

const QIcon& fixIcon()
{
    initToolkitResources();
    static const QIcon icon = resourceIcon(QStringLiteral(":/images/fix"));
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
        // The colour is painted over the icon's top-left size x size pixels: size 8 covers the 8x8
        // corner of the 32x32 canvas, and the rest shows the icon on white.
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
        // With a null base, main fills the canvas; with a null main, base fills it. With both,
        // base sits at 24x24 top-left and main at 16x16 in the bottom-right quarter; main is drawn
        // last, so it covers their overlap.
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
            // The badge is fetched at 16 pixels and shrunk to 11, then drawn last, so it covers
            // the top-left of whatever lies below.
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
    // The canvas is sized from the pixmap actually returned, which may be smaller than size; an
    // icon with no pixmap gives an empty canvas.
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
    // The result holds no Normal or Off pixmap of its own.
    result.addPixmap(canvas, QIcon::Disabled, QIcon::On);
    return result;
}

namespace {

// Holds the maker until the icon is first asked for, then forwards to what it made.
class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        // Adding forwards to the made icon, so it runs make first; the pixmap then joins what make
        // returned.
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() const override { return icon().name(); }
    QString key() const override { return QStringLiteral("deferred"); }
    // The copy takes the maker and, if it has already run, its result; a clone made before first
    // use runs make again on its own.
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredIconEngine(m_make);
        copy->m_icon = m_icon;
        copy->m_made = m_made;
        return copy;
    }
    void virtual_hook(int id, void* data) override
    {
        // Answering isNull needs the made icon, so this query alone triggers make.
        if (id == QIconEngine::IsNullHook) {
            *static_cast<bool*>(data) = icon().isNull();
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    QIcon& icon() const
    {
        // The flag records the call, so a maker that returns a null icon still runs only once per
        // engine.
        if (!m_made) {
            m_icon = m_make();
            m_made = true;
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    mutable QIcon m_icon;
    mutable bool m_made = false;
};

} // namespace

QIcon deferredIcon(std::function<QIcon()> make)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new DeferredIconEngine(std::move(make)));
}

} // namespace config_toolkit
} // namespace nimbar
