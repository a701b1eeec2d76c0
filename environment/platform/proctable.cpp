#include "environment/platform/proctable.h"

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

#ifdef Q_OS_WIN

bool readProcFile(const QByteArray&, QByteArray*, bool* missing)
{
    if (missing)
        *missing = false;
    return false;
}

ProcPresence readProcStat(qint64, ProcStat*)
{
    return ProcPresence::Unknown;
}

bool forEachProcess(const std::function<bool(qint64)>&)
{
    return false;
}

qint64 processIoBytes(qint64)
{
    return -1;
}

#else

bool readProcFile(const QByteArray& path, QByteArray* content, bool* missing)
{
    if (missing)
        *missing = false;
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT || errno == ESRCH;
        return false;
    }
    char buffer[4096];
    ssize_t size = -1;
    do {
        size = ::read(fd, buffer, sizeof buffer);
    } while (size < 0 && errno == EINTR);
    const int readError = errno;
    ::close(fd);
    if (size <= 0) {
        if (missing)
            *missing = size < 0 && readError == ESRCH;
        return false;
    }
    *content = QByteArray(buffer, static_cast<int>(size));
    return true;
}

ProcPresence readProcStat(qint64 pid, ProcStat* stat)
{
    if (pid <= 0)
        return ProcPresence::Unknown;
    QByteArray line;
    bool missing = false;
    if (!readProcFile("/proc/" + QByteArray::number(pid) + "/stat", &line, &missing))
        return missing ? ProcPresence::Gone : ProcPresence::Unknown;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and ')' of
    // its own, so the fields are counted from the last closing one.
    const int nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return ProcPresence::Unknown;
    char state = 0;
    long long group = 0;
    unsigned long long userTime = 0;
    unsigned long long systemTime = 0;
    long long childUserTime = 0;
    long long childSystemTime = 0;
    unsigned long long startTime = 0;
    if (std::sscanf(line.constData() + nameEnd + 1,
                    " %c %*d %lld %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld %*d %*d %*d %*d %llu", &state,
                    &group, &userTime, &systemTime, &childUserTime, &childSystemTime, &startTime)
        != 7)
        return ProcPresence::Unknown;
    stat->state = state;
    stat->group = group;
    stat->cpuTicks = static_cast<qint64>(userTime + systemTime) + childUserTime + childSystemTime;
    stat->startTime = static_cast<qint64>(startTime);
    return ProcPresence::Live;
}

bool forEachProcess(const std::function<bool(qint64)>& visit)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        if (!visit(pid))
            break;
    }
    closedir(proc);
    return true;
}

qint64 processIoBytes(qint64 pid)
{
    QByteArray text;
    if (!readProcFile("/proc/" + QByteArray::number(pid) + "/io", &text))
        return -1;
    qint64 bytes = 0;
    for (const char* key : {"rchar: ", "wchar: "}) {
        const int at = text.indexOf(key);
        if (at >= 0)
            bytes += std::strtoll(text.constData() + at + std::strlen(key), nullptr, 10);
    }
    return bytes;
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
