#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QSize>
#include <QString>
#include <QVector>

namespace nimbar {
namespace config_toolkit {

// The icon of an .ico file whose entries are decoded when a size is first
// asked for, each at most once: a window icon holds a 256x256 entry that most
// uses never need. Every entry's size is known from the file's directory, so
// availableSizes answers without decoding; of two entries of one size the
// deeper one counts. For any request it shows the entry an icon with every
// entry decoded would show. GUI thread only.
class VxIcoFileEngine : public QIconEngine
{
public:
    struct Entry
    {
        int index = 0; // the image's number in the file
        QSize size;
        bool decoded = false;
    };

    // The icon of the .ico file at path (a resource such as ":/images/icon"
    // too); a null icon when path is no .ico file with at least one entry.
    static QIcon icon(const QString& path);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off) const override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    VxIcoFileEngine(const QString& path, const QVector<Entry>& entries);
    // Decodes the entry that best fits size, if not done yet; the decoded
    // entries form m_decoded.
    void decodeFor(const QSize& size);

    QString m_path;
    QVector<Entry> m_entries;
    QIcon m_decoded;
};

} // namespace config_toolkit
} // namespace nimbar
