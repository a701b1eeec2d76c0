#include "environment/platform/regularfile.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

#ifdef Q_OS_WIN

bool openRegularFileForReading(QFile& file, QIODevice::OpenMode mode)
{
    // Follows shortcuts and symbolic links; pipes and devices do not live
    // among the files of a folder here.
    if (!QFileInfo(file.fileName()).isFile())
        return false;
    return file.open(mode | QIODevice::ReadOnly);
}

bool openRegularFileByBytes(const QByteArray& path, QFile& file)
{
    const QFileInfo info(QFile::decodeName(path));
    if (info.isSymLink() || !info.isFile())
        return false;
    file.setFileName(info.filePath());
    return file.open(QIODevice::ReadOnly);
}

bool openRegularFileForWriting(QFile& file, QIODevice::OpenMode mode)
{
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile())
        return false;
    return file.open(mode | QIODevice::WriteOnly);
}

#else

namespace {

// Non-blocking, so that opening a FIFO returns at once; the type is then
// checked on what was opened, not on the name, which may change between a
// look and an open.
bool openRegularForReading(const QByteArray& path, int flags, QFile& file, QIODevice::OpenMode mode)
{
    if (path.isEmpty())
        return false;
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags != -1)
        ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
    if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

bool openRegularFileForReading(QFile& file, QIODevice::OpenMode mode)
{
    return openRegularForReading(QFile::encodeName(file.fileName()), 0, file, mode);
}

bool openRegularFileByBytes(const QByteArray& path, QFile& file)
{
    return openRegularForReading(path, O_NOFOLLOW, file, QIODevice::ReadOnly);
}

bool openRegularFileForWriting(QFile& file, QIODevice::OpenMode mode)
{
    const QByteArray path = QFile::encodeName(file.fileName());
    if (path.isEmpty())
        return false;
    const int access
        = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (mode & QIODevice::Append ? O_APPEND : 0);
    int fd = -1;
    do {
        fd = ::open(path.constData(), access, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // Emptied only once the type is known: truncating on open would touch
    // what the check then refuses.
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags == -1
        || ((mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, mode | QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
