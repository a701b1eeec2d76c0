/*
 * Lists, removes and reads the links of a folder's entries by their raw byte names, so that names
 * which do not decode as text can still be handled. On Windows the work goes through QDir and
 * QFileInfo. Elsewhere it works from open folder descriptors with openat, fstatat and unlinkat.
 * listRawEntries feeds both isEmptyFolder and the recursive removal, and both platforms return the
 * listing sorted by byte name. Removal goes on after a failure and answers false when anything
 * stayed.
 */
#include "environment/platform/rawentries.h"

#include <QFile>

#include <algorithm>

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Orders by the raw bytes of the names (QByteArray's comparison), not by any locale.
void sortByName(QVector<RawEntry>& entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const RawEntry& one, const RawEntry& other) { return one.name < other.name; });
}

} // namespace

bool isReadableName(const QByteArray& name)
{
    // A name is readable when decoding it with the local file name encoding and encoding it again
    // gives back the same bytes; a name holding bytes that encoding cannot represent changes on
    // that round trip.
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

bool isEmptyFolder(const QByteArray& path, QDir::Filters shown)
{
    QVector<RawEntry> entries;
    // A folder that cannot be listed counts as not empty.
    if (!listRawEntries(path, entries))
        return false;
    for (const RawEntry& entry : qAsConst(entries)) {
        // The QDir check below works on decoded names, so it could miss such an entry; a folder
        // holding one counts as not empty.
        if (!isReadableName(entry.name))
            return false;
    }
    // The readable ones count as the listing shows them (hidden, system).
    return entries.isEmpty() || QDir(QFile::decodeName(path)).isEmpty(shown | QDir::NoDotAndDotDot);
}

#ifdef Q_OS_WIN

// Every name reads here: the system keeps names as UTF-16 text.

bool listRawEntries(const QByteArray& path, QVector<RawEntry>& entries)
{
    entries.clear();
    const QDir folder(QFile::decodeName(path));
    if (!folder.exists())
        return false;
    const QFileInfoList infos
        = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        // The link test comes first because QFileInfo's isDir and isFile follow a link to what it
        // names.
        const RawEntryType type = info.isSymLink() ? RawEntryType::Link
            : info.isDir()                         ? RawEntryType::Folder
            : info.isFile()                        ? RawEntryType::File
                                                   : RawEntryType::Other;
        entries.append({QFile::encodeName(info.fileName()), type});
    }
    sortByName(entries);
    return true;
}

bool removeRawTree(const QByteArray& path)
{
    const QString name = QFile::decodeName(path);
    const QFileInfo info(name);
    // A link is removed itself, never the folder or file it leads to.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(name);
    if (!info.exists())
        return true;
    QVector<RawEntry> entries;
    bool removed = listRawEntries(path, entries);
    // The call comes before the && so that every entry is still tried after one fails; removed
    // stays false once any entry failed.
    for (const RawEntry& entry : qAsConst(entries))
        removed = removeRawTree(path + '/' + entry.name) && removed;
    return QDir().rmdir(name) && removed;
}

QByteArray rawLinkText(const QByteArray& path)
{
    return QFile::encodeName(QFileInfo(QFile::decodeName(path)).symLinkTarget());
}

bool createRawLink(const QByteArray& text, const QByteArray& path)
{
    return !text.isEmpty() && QFile::link(QFile::decodeName(text), QFile::decodeName(path));
}

#else

namespace {

// Deeper than any tree a program or a repository holds; each level keeps a
// descriptor open while its entries go.
constexpr int kMaxRemovalDepth = 512;

int openFolderAt(int at, const char* name, bool followLink)
{
    int fd = -1;
    do {
        // With followLink false, O_NOFOLLOW makes a link standing where a folder was expected fail
        // to open instead of being entered.
        fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

RawEntryType typeAt(int at, const char* name, unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return RawEntryType::Folder;
    case DT_LNK:
        return RawEntryType::Link;
    case DT_REG:
        return RawEntryType::File;
    // Falls through to an fstatat of the entry itself, which does not follow a link.
    case DT_UNKNOWN:
        break;
    default:
        return RawEntryType::Other;
    }
    // Some file systems do not say in the listing.
    struct stat status;
    if (::fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return RawEntryType::Other;
    if (S_ISLNK(status.st_mode))
        return RawEntryType::Link;
    if (S_ISDIR(status.st_mode))
        return RawEntryType::Folder;
    return S_ISREG(status.st_mode) ? RawEntryType::File : RawEntryType::Other;
}

// The entries of the open folder `fd`, which stays open.
bool readEntries(int fd, QVector<RawEntry>& entries)
{
    entries.clear();
    // closedir closes the descriptor that fdopendir took, so a duplicate is handed over; `fd`
    // stays open for the caller and for the fstatat calls of typeAt.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    bool complete = true;
    for (;;) {
        // readdir returns null both at the end and on an error; errno, cleared just before, tells
        // the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        entries.append({QByteArray(name), typeAt(fd, name, entry->d_type)});
    }
    ::closedir(dir);
    sortByName(entries);
    return complete;
}

// Works from the open folder `at`, so that a folder swapped for a link
// while the removal runs is not walked through.
bool removeAt(int at, const char* name, int depth)
{
    struct stat status;
    // An entry that is already gone counts as removed.
    if (::fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return ::unlinkat(at, name, 0) == 0 || errno == ENOENT;
    bool removed = false;
    // Past kMaxRemovalDepth the folder is not opened, so the rmdir below succeeds only if it is
    // already empty.
    const int fd = depth < kMaxRemovalDepth ? openFolderAt(at, name, false) : -1;
    if (fd >= 0) {
        QVector<RawEntry> entries;
        removed = readEntries(fd, entries);
        for (const RawEntry& entry : qAsConst(entries))
            removed = removeAt(fd, entry.name.constData(), depth + 1) && removed;
        ::close(fd);
    }
    // The result is false if any entry stayed or if the listing was cut short, even when the rmdir
    // succeeds.
    return ::unlinkat(at, name, AT_REMOVEDIR) == 0 && removed;
}

} // namespace

bool listRawEntries(const QByteArray& path, QVector<RawEntry>& entries)
{
    entries.clear();
    if (path.isEmpty())
        return false;
    const int fd = openFolderAt(AT_FDCWD, path.constData(), true);
    if (fd < 0)
        return false;
    const bool listed = readEntries(fd, entries);
    ::close(fd);
    return listed;
}

bool removeRawTree(const QByteArray& path)
{
    // A trailing slash would have the system follow a link at the end.
    QByteArray name = path;
    // For example "a/b//" becomes "a/b", while "/" stays "/" because of the size check.
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    return name.isEmpty() || removeAt(AT_FDCWD, name.constData(), 0);
}

QByteArray rawLinkText(const QByteArray& path)
{
    QByteArray buffer(4096, '\0');
    const ssize_t length = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
    // readlink adds no terminating null, and a length that fills the whole buffer may be cut text,
    // so that case yields empty, as a failure does.
    return length > 0 && length < buffer.size() ? buffer.left(int(length)) : QByteArray();
}

bool createRawLink(const QByteArray& text, const QByteArray& path)
{
    return !text.isEmpty() && !path.isEmpty() && ::symlink(text.constData(), path.constData()) == 0;
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
