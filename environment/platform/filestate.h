#pragma once

#include <QString>
#include <QtGlobal>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// What a look at a path tells without opening the file: where the system
// has it, straight from the system, without the local-time conversion of a
// file time that makes QFileInfo cost many times more. Links are not
// followed.

// A file as the system knows it whatever path leads to it: no two files
// that exist at the same time have the same pair.
struct FileId
{
    qint64 device = -1;
    qint64 inode = -1;
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const FileId& other) const { return !(*this == other); }
};

// The file at `path` itself; false when there is none or it cannot be told.
bool fileIdOf(const QString& path, FileId* id);

// The size and last modification of what is at `path`, for telling that it
// changed; the time counts in nanoseconds from an origin of the system's.
struct FileState
{
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool isDir = false;
};

// False when nothing is at `path`.
bool fileStateOf(const QString& path, FileState* state);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
