/*
 * Reads an .ico file's header and directory without decoding any image, keeps one entry per size,
 * and wraps them in an icon engine. Each paint, pixmap or size request picks the entry that
 * fitsBetter ranks best for the size asked, decodes it once through Qt's ico reader into
 * m_decoded, and then lets that inner icon answer. So m_decoded holds only the entries requested
 * so far.
 */
#include "configurator_core/notices/vxicofileengine.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

#include <algorithm>

namespace nimbar {
namespace config_toolkit {

namespace {

constexpr int kHeaderSize = 6;
constexpr int kDirectoryEntrySize = 16;
// An icon file holds a handful of sizes; more means the file is not one.
constexpr int kMaxEntries = 64;

struct DirectoryEntry
{
    QSize size;
    int depth = 0;
};

// The entries of an .ico file's directory, in file order; empty when the
// bytes do not start an icon file.
QVector<DirectoryEntry> readDirectory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() != kHeaderSize)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    const quint16 reserved = qFromLittleEndian<quint16>(bytes);
    const quint16 type = qFromLittleEndian<quint16>(bytes + 2);
    const quint16 count = qFromLittleEndian<quint16>(bytes + 4);
    // The six header bytes are a reserved word, a type word (1 for icons) and an entry count; a
    // zero or oversized count rejects the file just as a bad header does.
    if (reserved != 0 || type != 1 || count == 0 || count > kMaxEntries)
        return {};
    const QByteArray directory = file.read(qint64(count) * kDirectoryEntrySize);
    // A short read means the file ends inside the directory, so the whole file is rejected rather
    // than a partial list returned.
    if (directory.size() != count * kDirectoryEntrySize)
        return {};
    QVector<DirectoryEntry> entries;
    for (int i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const uchar*>(directory.constData()) + i * kDirectoryEntrySize;
        // A width or height of 0 stands for 256.
        const int width = entry[0] == 0 ? 256 : entry[0];
        const int height = entry[1] == 0 ? 256 : entry[1];
        // This is the bit-count word at offset 6 of the entry; 0 is taken as 32, so such an entry
        // ties with 32-bit entries of its size.
        const int depth = qFromLittleEndian<quint16>(entry + 6);
        entries.append({QSize(width, height), depth == 0 ? 32 : depth});
    }
    return entries;
}

int area(const QSize& size)
{
    return size.width() * size.height();
}

// As a pixmap icon chooses: the same area, else the smallest larger one,
// else the largest.
bool fitsBetter(const QSize& wanted, const QSize& candidate, const QSize& best)
{
    const int want = area(wanted);
    const int a = area(candidate);
    const int b = area(best);
    // Example: wanted 32x32 (area 1024), with entries of 16, 48 and 256 square in that order. Best
    // starts at 16; 48 beats it because 48 is large enough and 16 is not; 256 loses to 48 because
    // both are large enough and 48 is smaller. An exact match is never displaced.
    if (b == want)
        return false;
    if (a == want)
        return true;
    if (a >= want && b >= want)
        return a < b;
    return a > b;
}

} // namespace

VxIcoFileEngine::VxIcoFileEngine(const QString& path, const QVector<Entry>& entries)
    : m_path(path)
    , m_entries(entries)
{ }

QIcon VxIcoFileEngine::icon(const QString& path)
{
    const QVector<DirectoryEntry> directory = readDirectory(path);
    QVector<Entry> entries;
    // Runs parallel to entries and holds the depth each kept index came from; it is used only to
    // choose between entries of the same size.
    QVector<int> depths;
    for (int i = 0; i < directory.size(); ++i) {
        const DirectoryEntry& read = directory.at(i);
        const auto sameSize = std::find_if(entries.begin(), entries.end(),
                                           [&read](const Entry& kept) { return kept.size == read.size; });
        if (sameSize == entries.end()) {
            entries.append({i, read.size, false});
            depths.append(read.depth);
        } else if (read.depth > depths.at(int(sameSize - entries.begin()))) {
            depths[int(sameSize - entries.begin())] = read.depth;
            sameSize->index = i;
        }
    }
    if (entries.isEmpty())
        return QIcon();
    return QIcon(new VxIcoFileEngine(path, entries));
}

void VxIcoFileEngine::decodeFor(const QSize& size)
{
    Entry* best = nullptr;
    for (Entry& entry : m_entries) {
        // Every entry is ranked, decoded or not, so the choice for a size is the one an icon with
        // every entry decoded would make.
        if (!best || fitsBetter(size, entry.size, best->size))
            best = &entry;
    }
    if (!best || best->decoded)
        return;
    // The entry is marked before decoding, so one that fails to decode is not tried again on later
    // requests.
    best->decoded = true;
    QImageReader reader(m_path, "ico");
    if (!reader.jumpToImage(best->index))
        return;
    const QImage image = reader.read();
    if (!image.isNull())
        m_decoded.addPixmap(QPixmap::fromImage(image));
}

void VxIcoFileEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    decodeFor(rect.size());
    m_decoded.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize VxIcoFileEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    decodeFor(size);
    return m_decoded.actualSize(size, mode, state);
}

QPixmap VxIcoFileEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    decodeFor(size);
    return m_decoded.pixmap(size, mode, state);
}

QList<QSize> VxIcoFileEngine::availableSizes(QIcon::Mode mode, QIcon::State state) const
{
    QList<QSize> sizes;
    // Sizes are listed only for Normal/Off, the pair the decoded pixmaps are added under; any
    // other pair gets an empty list.
    if (mode != QIcon::Normal || state != QIcon::Off)
        return sizes;
    for (const Entry& entry : m_entries)
        sizes.append(entry.size);
    return sizes;
}

QString VxIcoFileEngine::key() const
{
    return QStringLiteral("VxIcoFileEngine");
}

QIconEngine* VxIcoFileEngine::clone() const
{
    auto* copy = new VxIcoFileEngine(m_path, m_entries);
    // The copy keeps the decoded flags and pixmaps, so it does not decode those entries again.
    copy->m_decoded = m_decoded;
    return copy;
}

} // namespace config_toolkit
} // namespace nimbar
