#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Entries whose names do not read as file names (not UTF-8, such as
// "raw\377.h"): no QDir or QFile reaches them, so tests make and look at
// them by the bytes of their paths.

// The bytes of the path of `name` (bytes, may hold "/") inside `folder`.
inline QByteArray rawPath(const QString& folder, const QByteArray& name)
{
    return QFile::encodeName(folder) + '/' + name;
}

// Writes `content` to the file at `path`, made or emptied; false on failure.
inline bool writeRawFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

inline bool makeRawFolder(const QByteArray& path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

// A symbolic link at `path` holding `target`.
inline bool makeRawLink(const QByteArray& target, const QByteArray& path)
{
    return ::symlink(target.constData(), path.constData()) == 0;
}

// Whether anything, a link that leads nowhere included, is at `path`.
inline bool rawEntryExists(const QByteArray& path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

// The content of the file at `path`; empty when it cannot be read.
inline QByteArray readRawFile(const QByteArray& path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    ssize_t length = 0;
    while ((length = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, int(length));
    ::close(fd);
    return content;
}
