/*
 * Prepares the folder that holds log files and builds the names of the files in it. prepare first
 * runs checkOwnFolder. On Unix that creates the folder with mode 0700, or opens the existing one
 * without following a link, then checks its owner and mode through the open descriptor. Elsewhere
 * it only creates the path. Only when that succeeds are "*.log" files older than kLogFileDays
 * removed. defaultPath and logFileName only build strings and touch no files.
 */
#include "configurator_core/log/vxlogfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nimbar {
namespace config_toolkit {

namespace {

constexpr int kLogFileDays = 14;

#ifdef Q_OS_UNIX
VxError checkOwnFolder(const QString& folderPath)
{
    const QByteArray native = QFile::encodeName(folderPath);
    // EEXIST is accepted because an existing path is checked below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return VxError(QStringLiteral("Log folder %1 could not be created: %2"), folderPath,
                       QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Opened without following a link, so the checks below and the mode
    // change apply to the very folder that was found.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Kept because lstat below may overwrite errno.
        const int openError = errno;
        struct stat link = {};
        // The open fails for a symbolic link; lstat tells that case apart so it can be reported as
        // a link.
        if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return VxError(QStringLiteral("Log folder %1 is a symbolic link."), folderPath);
        if (openError == ENOTDIR)
            return VxError(QStringLiteral("Log folder %1 is not a folder."), folderPath);
        // Restored so strerror describes the open failure, not the lstat call.
        errno = openError;
        return VxError(QStringLiteral("Log folder %1 could not be opened: %2"), folderPath,
                       QString::fromLocal8Bit(std::strerror(errno)));
    }
    VxError result = VxError::success();
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        result = VxError(QStringLiteral("Log folder %1 could not be examined: %2"), folderPath,
                         QString::fromLocal8Bit(std::strerror(errno)));
    } else if (info.st_uid != ::geteuid()) {
        result = VxError(QStringLiteral("Log folder %1 belongs to another user."), folderPath);
    } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        result = VxError(QStringLiteral("Log folder %1 could not be made private: %2"), folderPath,
                         QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::close(fd);
    return result;
}
#else
VxError checkOwnFolder(const QString& folderPath)
{
    // The temporary folder is per user here.
    if (!QDir().mkpath(folderPath))
        return VxError(QStringLiteral("Log folder %1 could not be created."), folderPath);
    return VxError::success();
}
#endif

} // namespace

QString VxLogFolder::defaultPath(const QString& baseName)
{
#ifdef Q_OS_UNIX
    // One folder per user: a folder of the same name made by another user
    // first would otherwise leave everyone after them without a log file.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2").arg(baseName).arg(::geteuid()));
#else
    return QDir(QDir::tempPath()).filePath(baseName);
#endif
}

VxError VxLogFolder::prepare(const QString& folderPath, const QDateTime& now)
{
    VxError result = checkOwnFolder(folderPath);
    // Old files are removed only from a folder that passed the checks; the count removed is
    // discarded.
    if (result.isSuccess())
        removeOldLogFiles(folderPath, now);
    return result;
}

int VxLogFolder::removeOldLogFiles(const QString& folderPath, const QDateTime& now)
{
    // For example, with now on the 20th the cutoff is the 6th, so a file last modified on the 5th
    // is removed.
    const QDateTime cutoff = now.addDays(-kLogFileDays);
    int removed = 0;
    const QFileInfoList files = QDir(folderPath).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files) {
        // A file that cannot be removed is neither counted nor reported.
        if (file.lastModified() < cutoff && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

QString VxLogFolder::logFileName(const QString& baseName, const QDateTime& startTime, qint64 processId)
{
    return QStringLiteral("%1-%2-%3.log")
        .arg(baseName, startTime.toString(QStringLiteral("yyyyMMdd.HHmmss.zzz")), QString::number(processId));
}

} // namespace config_toolkit
} // namespace nimbar
