#include "environment/platform/processgroup.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#endif

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

#ifdef Q_OS_WIN

void requestNewProcessGroup(QProcess& process, std::function<bool()> wanted)
{
    process.setCreateProcessArgumentsModifier(
        [wanted = std::move(wanted)](QProcess::CreateProcessArguments* arguments) {
            if (wanted())
                arguments->flags |= CREATE_NEW_PROCESS_GROUP;
        });
}

void enterNewProcessGroupInChild()
{ }

bool sendConsoleBreak(qint64 groupId)
{
    return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(groupId)) != 0;
}

bool processGroupExists(qint64)
{
    return false;
}

void killProcessGroup(qint64)
{ }

ProcessGroupWork processGroupWork(qint64)
{
    return {};
}

#else

void requestNewProcessGroup(QProcess&, std::function<bool()>)
{
    // The child calls setpgid itself after fork (enterNewProcessGroupInChild).
}

void enterNewProcessGroupInChild()
{
    setpgid(0, 0);
}

bool sendConsoleBreak(qint64 groupId)
{
    // A group id of 0 or 1 would address our own group or every process.
    if (groupId <= 1)
        return false;
    return kill(-static_cast<pid_t>(groupId), SIGINT) == 0;
}

bool processGroupExists(qint64 groupId)
{
    if (groupId <= 1)
        return false;
    // EPERM: a member exists but belongs to someone else.
    return kill(-static_cast<pid_t>(groupId), 0) == 0 || errno == EPERM;
}

void killProcessGroup(qint64 groupId)
{
    // An empty group's number may already name a new group of another
    // program: only a group that still has a member is killed.
    if (!processGroupExists(groupId))
        return;
    kill(-static_cast<pid_t>(groupId), SIGKILL);
}

#ifdef Q_OS_LINUX

namespace {

// A small /proc file as one text, which the kernel gives whole in one read;
// empty when the process has gone or does not let us read it.
bool readProcFile(const char* path, char* buffer, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t length = read(fd, buffer, size - 1);
    close(fd);
    if (length <= 0)
        return false;
    buffer[length] = '\0';
    return true;
}

} // namespace

ProcessGroupWork processGroupWork(qint64 groupId)
{
    ProcessGroupWork work;
    if (groupId <= 1)
        return work;
    // Linux has no list of a group's members: every process is looked at.
    DIR* proc = opendir("/proc");
    if (!proc)
        return work;
    char path[300];
    char text[1024];
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        if (!readProcFile(path, text, sizeof text))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and ')'.
        const char* fields = std::strrchr(text, ')');
        long long group = 0;
        unsigned long long userTime = 0;
        unsigned long long systemTime = 0;
        long long childUserTime = 0;
        long long childSystemTime = 0;
        if (!fields
            || std::sscanf(fields + 1, " %*c %*d %lld %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &group,
                           &userTime, &systemTime, &childUserTime, &childSystemTime)
                != 5
            || group != groupId)
            continue;
        ++work.members;
        work.cpuTicks += static_cast<qint64>(userTime + systemTime) + childUserTime + childSystemTime;
        std::snprintf(path, sizeof path, "/proc/%s/io", entry->d_name);
        if (!readProcFile(path, text, sizeof text))
            continue;
        for (const char* key : {"rchar: ", "wchar: "}) {
            if (const char* at = std::strstr(text, key))
                work.ioBytes += std::strtoll(at + std::strlen(key), nullptr, 10);
        }
    }
    closedir(proc);
    work.known = work.members > 0;
    return work;
}

#else

ProcessGroupWork processGroupWork(qint64)
{
    return {};
}

#endif

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
