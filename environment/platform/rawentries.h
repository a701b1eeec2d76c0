#pragma once

#include <QByteArray>
#include <QDir>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Folders walked by the bytes of their entries' names. Qt reads a file name
// in the encoding of the locale and leaves out of every listing a name that
// does not read in it (on Linux, one that is not UTF-8, such as "raw\xff.h"
// from an archive or a repository): no QDir, QDirIterator or QFileInfo
// reaches such an entry, and nothing tells that it was there. A walk that
// must not miss one lists its folders here. Paths are the bytes the system
// takes (QFile::encodeName of a path that reads).

enum class RawEntryType {
    Folder, // a folder, never a link to one
    Link, // a symbolic link, whatever it names
    File, // a regular file
    Other // a FIFO, socket or device
};

struct RawEntry
{
    QByteArray name;
    RawEntryType type;
};

// The entries of the folder at `path` (a link to a folder leads to it), "."
// and ".." left out, in the byte order of their names. False when `path` is
// no folder or cannot be listed.
bool listRawEntries(const QByteArray& path, QVector<RawEntry>& entries);

// Whether a path that reads as text reaches an entry named `name`: the name
// reads in the file name encoding and writes back to the same bytes.
bool isReadableName(const QByteArray& name);

// Whether `path` is a folder that holds nothing: no entry that a QDir
// listing with `shown` shows ("." and ".." never count), and no entry whose
// name does not read, whatever its kind, since no listing shows one. False
// when `path` is no folder or cannot be listed: what it holds is not known.
// Every check that decides whether a folder is empty, free or may be removed
// asks here.
bool isEmptyFolder(const QByteArray& path, QDir::Filters shown);

// Removes `path` and everything below it by the bytes of every name,
// without following symbolic links: a link, at the top or inside, goes as a
// link and what it names stays. True when nothing is left; a path that does
// not exist counts as removed. The depth is bounded by the system's limit on
// the length of a path.
bool removeRawTree(const QByteArray& path);

// The text the symbolic link at `path` holds; empty when it is none.
QByteArray rawLinkText(const QByteArray& path);

// Makes a symbolic link at `path` that holds `text`, byte for byte: a text
// that does not read as a file name (git stores the bytes of a link) would
// come out of a decoded copy pointing elsewhere. False when it cannot be made.
bool createRawLink(const QByteArray& text, const QByteArray& path);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
