#pragma once

#include <QLabel>
#include <QPixmap>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

// The value cell of an image parameter: the image scaled to the cell's width
// with its aspect ratio kept, or a word-wrapped text. Its height for a width
// drives the row height of the parameter tree.
class VxParamLabelWidget : public QLabel
{
    Q_OBJECT

public:
    explicit VxParamLabelWidget(QWidget* parent = nullptr);
    ~VxParamLabelWidget() override;

    // An image label, or the text label "Image not found: <path>" when the
    // path names no regular file or resource with a readable image. The path
    // comes from parameter data, so a FIFO or device is not opened and an
    // image whose header announces more than maxImageSide pixels on a side,
    // or more than maxImagePixels in all, is not decoded.
    static VxParamLabelWidget* fromImage(const QString& path, QWidget* parent = nullptr);
    // A word-wrapped label of the text as it is written: it comes from
    // parameter data, and markup in it would be laid out (an image it names
    // read) as the label is made.
    static VxParamLabelWidget* fromText(const QString& text, QWidget* parent = nullptr);

    static constexpr int maxImageSide = 16384;
    // 64 MiB decoded at four bytes a pixel; a few kilobytes of a picture
    // of one bit a pixel can announce a gigabyte.
    static constexpr qint64 maxImagePixels = 4096 * 4096;

    const QPixmap& image() const { return m_pixmap; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override;

private:
    QPixmap m_pixmap;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
