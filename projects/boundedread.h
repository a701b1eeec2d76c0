#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

enum class BoundedRead { Read, CannotOpen, TooLarge };

// Reads the whole regular file at `path` (links followed) when it holds at
// most `maxBytes`; a FIFO, a device or a folder does not open. The buffer
// grows with the file, not with the bound.
BoundedRead readBoundedFile(const QString& path, qint64 maxBytes, QByteArray& bytes);
// The rest of the open `file` when it holds at most `maxBytes`; false when it is larger.
bool readBoundedBytes(QFile& file, qint64 maxBytes, QByteArray& bytes);

// A "props.json" of a BSP or of an asset folder is read whole up to this size.
constexpr qint64 kMaxPropsJsonBytes = 16 * 1024 * 1024;

// Files of a BSP and of its template are read whole up to this size.
constexpr qint64 kMaxBspFileBytes = 256 * 1024 * 1024;
// The whole file at `path` when it opens and holds at most `kMaxBspFileBytes`.
inline bool readBspFile(const QString& path, QByteArray& bytes)
{
    return readBoundedFile(path, kMaxBspFileBytes, bytes) == BoundedRead::Read;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
