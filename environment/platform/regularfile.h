#pragma once

#include <QIODevice>

class QFile;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Opens `file` (its name already set) for reading, but only when the name
// leads to a regular file, directly or through symbolic links. A FIFO, a
// device such as /dev/zero, a socket or a folder is refused without waiting
// and without reading a byte: opening a FIFO waits for a writer that may
// never come, and a device can be read without end. Every reader of a file
// from a scanned or user-named place opens it through here and treats a
// refusal as it treats a file that does not open.
bool openRegularFileForReading(QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
