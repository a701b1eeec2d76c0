/*
 * Makes value labels for image parameters. fromImage loads the file through loadImage and, when
 * that fails, falls back to fromText with a message naming the path. An image label keeps its
 * pixmap in m_pixmap, and a non-null m_pixmap switches the size methods to height-for-width. The
 * height then follows the image's aspect ratio at any width, with a 16 px wide minimum. A text
 * label keeps a null m_pixmap and leaves its sizing to QLabel.
 */
#include "xml_documents/paramview/vxparamlabelwidget.h"

#include "environment/platform/regularfile.h"

#include <QFile>
#include <QImageReader>

#include <cmath>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

namespace {

// The image at path, or a null pixmap: a Qt resource or a regular file only,
// and only when its header announces a size that may be decoded, by side and
// by area.
QPixmap loadImage(const QString& path)
{
    QFile file(path);
    // Resources open directly; any other path goes through openRegularFileForReading.
    const bool opened = path.startsWith(QLatin1String(":/"))
        ? file.open(QIODevice::ReadOnly)
        : tessaro::nbk::nbkqueryapi::openRegularFileForReading(file);
    if (!opened)
        return QPixmap();
    QImageReader reader(&file);
    const QSize announced = reader.size();
    // size() comes from the header, before any decoding. An invalid size (unknown format or no
    // size given) is rejected. For example, 20000 x 100 fails on its side and 5000 x 5000
    // (25,000,000 pixels) fails on area; the product is taken in qint64, so 16384 x 16384 does not
    // overflow int.
    if (!announced.isValid() || announced.width() > VxParamLabelWidget::maxImageSide
        || announced.height() > VxParamLabelWidget::maxImageSide
        || qint64(announced.width()) * announced.height() > VxParamLabelWidget::maxImagePixels)
        return QPixmap();
    return QPixmap::fromImageReader(&reader);
}

} // namespace

VxParamLabelWidget::VxParamLabelWidget(QWidget* parent)
    : QLabel(parent)
{ }

VxParamLabelWidget::~VxParamLabelWidget() = default;

VxParamLabelWidget* VxParamLabelWidget::fromImage(const QString& path, QWidget* parent)
{
    const QPixmap pixmap = loadImage(path);
    if (pixmap.isNull())
        return fromText(tr("Image not found: %1").arg(path), parent);
    auto* label = new VxParamLabelWidget(parent);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    label->setScaledContents(true);
    label->m_pixmap = pixmap;
    // With scaled contents, this maximum keeps the image from being stretched past its natural
    // size.
    label->setMaximumSize(pixmap.size());
    label->setPixmap(pixmap);
    // The minimum width is the 16 px given by minimumSizeHint for an image.
    label->setMinimumWidth(label->minimumSizeHint().width());
    return label;
}

VxParamLabelWidget* VxParamLabelWidget::fromText(const QString& text, QWidget* parent)
{
    auto* label = new VxParamLabelWidget(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setMinimumWidth(16 + label->QLabel::sizeHint().width() + 12);
    return label;
}

bool VxParamLabelWidget::hasHeightForWidth() const
{
    return !m_pixmap.isNull() || QLabel::hasHeightForWidth();
}

int VxParamLabelWidget::heightForWidth(int w) const
{
    if (m_pixmap.isNull())
        return QLabel::heightForWidth(w);
    // Zero or negative widths give 0 rather than a negative or scaled height.
    if (w <= 0)
        return 0;
    // For example, a 400 x 200 image at width 150 gives 150 / 400 * 200 = 75.
    return int(std::round(double(w) / m_pixmap.width() * m_pixmap.height()));
}

QSize VxParamLabelWidget::minimumSizeHint() const
{
    return m_pixmap.isNull() ? QLabel::minimumSizeHint() : QSize(16, heightForWidth(16));
}

QSize VxParamLabelWidget::sizeHint() const
{
    // An image label's hint keeps its current width and the height that width needs.
    return hasHeightForWidth() ? QSize(width(), heightForWidth(width())) : QLabel::sizeHint();
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
