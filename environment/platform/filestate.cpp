/*
 * Implements the path lookups twice: on POSIX with lstat, reading the nanosecond time directly,
 * and on Windows through QFileInfo, where no file identity is available.
 */
#include "environment/platform/filestate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

#ifdef Q_OS_WIN

bool fileIdOf(const QString&, FileId*)
{
    // Every call fails here, so callers cannot compare FileIds on Windows.
    return false;
}

bool fileStateOf(const QString& path, FileState* state)
{
    const QFileInfo info(path);
    // A link whose target is missing still counts as present.
    if (!info.exists() && !info.isSymLink())
        return false;
    state->size = info.size();
    // Millisecond precision scaled to nanoseconds: 1500 ms gives 1,500,000,000.
    state->modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    state->isDir = info.isDir() && !info.isSymLink();
    return true;
}

#else

bool fileIdOf(const QString& path, FileId* id)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    id->device = static_cast<qint64>(info.st_dev);
    id->inode = static_cast<qint64>(info.st_ino);
    return true;
}

bool fileStateOf(const QString& path, FileState* state)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    state->size = static_cast<qint64>(info.st_size);
    state->modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // lstat describes the link itself, so a link to a folder reports false.
    state->isDir = S_ISDIR(info.st_mode);
    return true;
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
