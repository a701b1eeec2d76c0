#pragma once

#include <QByteArray>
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

// The same for the file at `path`, the bytes the system takes (also a
// name Qt cannot read, see rawentries.h), never through a symbolic link.
bool openRegularFileByBytes(const QByteArray& path, QFile& file);

// Opens `file` for writing under the same rule, creating it when the name
// leads to nothing; emptied when `mode` holds Truncate, written at its end
// when it holds Append. A log or report written to a user-named place goes
// through here: opening a FIFO for writing waits for a reader that may
// never come, and a device is no file. Documents go through the atomic
// writer instead.
bool openRegularFileForWriting(QFile& file, QIODevice::OpenMode mode = QIODevice::WriteOnly);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
