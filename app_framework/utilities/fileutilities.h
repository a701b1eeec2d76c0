#pragma once

#include "configurator_core/values/vxresult.h"

#include <QByteArray>
#include <QIODevice>
#include <QLockFile>
#include <QString>

#include <memory>

namespace nimbar {
namespace config_toolkit {

// Lock files that keep a configuration file open in one application at a time.

// The path with ".lock" appended.
QString lockFilePath(const QString& path);

// Takes the lock at lockPath, waiting at most 500 ms. A lock file is never
// stale by age, but one left by a process that no longer runs on this host is
// taken over. A path starting with ":" (a Qt resource) gives an unlocked
// object. Destroying the object releases the lock and removes the lock file.
// An existing lock path that is no regular file (a FIFO, a device) counts as
// a lock held elsewhere; a lock that cannot be created names the system's
// cause.
VxResult<std::unique_ptr<QLockFile>> createFileLock(const QString& lockPath);

// Whether the path ends with the extension, a "." being put in front of an
// extension that has none.
bool hasFileExtension(const QString& path, const QString& extension, Qt::CaseSensitivity cs);

// The whole file decoded as UTF-8; empty text when it is missing or unreadable.
QString readTextFile(const QString& path);

// Both writers leave a file that already holds the content untouched (value
// false) and otherwise replace it as a whole through the atomic writer
// (environment/installation/atomicfile.h; value true). A failed write, also in
// a folder that is not writable, is reported and leaves the old file as it was.
VxResult<bool> writeTextFileIfChanged(const QString& path, const QString& text);
VxResult<bool> writeFileIfChanged(const QString& path, const QByteArray& data);

// Replaces the file as a whole through the atomic writer even when it already holds
// the content (for files whose time stamp matters); failures are "%1: %2"
// with the path and the cause, and leave the old file as it was.
VxError replaceFileContents(const QString& path, const QByteArray& data,
                            QIODevice::OpenMode extraMode = QIODevice::NotOpen);

// Creates the file's folder with all missing parents, then writes
// through writeFileIfChanged and logs "Successfully saved file %1." on success.
VxError saveFileWithDirectory(const QByteArray& data, const QString& path);

} // namespace config_toolkit
} // namespace nimbar
