#include "environment/platform/proctable.h"

#ifndef Q_OS_WIN
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QFile>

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

bool readProcChildren(qint64, int, QVector<qint64>*)
{
    return false;
}

bool readOpenFiles(qint64, const QByteArray&, int, QVector<OpenFile>*)
{
    return false;
}

FolderUse otherProcessesIn(const QStringList&, qint64, int, int)
{
    return FolderUse::Unknown;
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

namespace {

// Calls `visit` with each number named in the folder `path` (processes,
// threads, descriptors) until it returns false; false when it cannot be listed.
bool forEachNumberIn(const QByteArray& path, const std::function<bool(qint64)>& visit)
{
    DIR* folder = opendir(path.constData());
    if (!folder)
        return false;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long long number = std::strtoll(entry->d_name, &end, 10);
        if (number < 0 || *end != '\0' || entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        if (!visit(number))
            break;
    }
    closedir(folder);
    return true;
}

} // namespace

bool readProcChildren(qint64 pid, int maxChildren, QVector<qint64>* children)
{
    if (pid <= 0)
        return false;
    const QByteArray task = "/proc/" + QByteArray::number(pid) + "/task/";
    bool listed = false;
    const bool tasks = forEachNumberIn(task, [&](qint64 tid) {
        // A thread that has just ended has no list any more; the others still tell.
        int fd = -1;
        do {
            fd = ::open((task + QByteArray::number(tid) + "/children").constData(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return true;
        listed = true;
        // "pid pid ...": a number cut at the end of one read goes on in the next.
        QByteArray text;
        const auto take = [&](int end) {
            for (const QByteArray& word : text.left(end).split(' ')) {
                const qint64 child = word.toLongLong();
                if (child > 0 && children->size() < maxChildren)
                    children->append(child);
            }
            text.remove(0, end + 1);
        };
        char buffer[4096];
        ssize_t size = 0;
        while (children->size() < maxChildren) {
            do {
                size = ::read(fd, buffer, sizeof buffer);
            } while (size < 0 && errno == EINTR);
            if (size <= 0) {
                take(text.size());
                break;
            }
            text.append(buffer, static_cast<int>(size));
            const int end = text.lastIndexOf(' ');
            if (end >= 0)
                take(end);
        }
        ::close(fd);
        return children->size() < maxChildren;
    });
    return tasks && listed;
}

namespace {

// Where the link `link` of /proc leads; false when it cannot be read, with
// errno telling why.
bool readProcLink(const QByteArray& link, QByteArray* target)
{
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer);
    if (size >= static_cast<ssize_t>(sizeof buffer))
        errno = ENAMETOOLONG;
    if (size <= 0 || size >= static_cast<ssize_t>(sizeof buffer))
        return false;
    *target = QByteArray(buffer, static_cast<int>(size));
    return true;
}

} // namespace

bool readOpenFiles(qint64 pid, const QByteArray& suffix, int maxDescriptors, QVector<OpenFile>* files)
{
    if (pid <= 0)
        return false;
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd/";
    int seen = 0;
    return forEachNumberIn(folder, [&](qint64 descriptor) {
        if (++seen > maxDescriptors)
            return false;
        const QByteArray link = folder + QByteArray::number(descriptor);
        QByteArray path;
        if (!readProcLink(link, &path) || !path.startsWith('/'))
            return true;
        // A removed file reads as "<path> (deleted)" and so ends otherwise.
        if (!path.endsWith(suffix))
            return true;
        // The link leads to the open file itself, whatever became of its path.
        struct stat info;
        if (::stat(link.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return true;
        OpenFile file;
        file.path = QFile::decodeName(path);
        file.id.device = static_cast<qint64>(info.st_dev);
        file.id.inode = static_cast<qint64>(info.st_ino);
        files->append(file);
        return true;
    });
}

namespace {

bool liesIn(const QByteArray& path, const QVector<QByteArray>& folders)
{
    for (const QByteArray& folder : folders) {
        if (path.startsWith(folder) && (path.size() == folder.size() || path.at(folder.size()) == '/'))
            return true;
    }
    return false;
}

// Whether `pid` is a process of the user `user` that runs with another
// user's rights (started through sudo, su or another set-user-ID program):
// its real user ID is `user` and one of its effective, saved or file system
// IDs is not. Every process shows these IDs, whoever may read the rest.
bool runsWithOtherRights(qint64 pid, uid_t user)
{
    QByteArray status;
    if (!readProcFile("/proc/" + QByteArray::number(pid) + "/status", &status))
        return false;
    const int at = status.indexOf("\nUid:");
    if (at < 0)
        return false;
    const int end = status.indexOf('\n', at + 1);
    const QList<QByteArray> ids = status.mid(at + 5, end < 0 ? -1 : end - at - 5).simplified().split(' ');
    if (ids.size() != 4)
        return false;
    bool read = false;
    if (ids.first().toULongLong(&read) != user || !read)
        return false;
    for (int i = 1; i < ids.size(); ++i) {
        if (ids.at(i).toULongLong(&read) != user || !read)
            return true;
    }
    return false;
}

} // namespace

FolderUse otherProcessesIn(const QStringList& folders, qint64 exceptGroup, int maxProcesses, int maxDescriptors)
{
    QVector<QByteArray> names;
    for (const QString& folder : folders) {
        QByteArray name = QFile::encodeName(folder);
        // Without its final separators: "/" becomes "", which every absolute path continues.
        while (name.endsWith('/'))
            name.chop(1);
        if (folder.startsWith(QLatin1Char('/')))
            names.append(name);
    }
    const qint64 self = ::getpid();
    const uid_t user = ::getuid();
    int processes = 0;
    int descriptors = 0;
    FolderUse use = FolderUse::Unused;
    const bool listed = forEachProcess([&](qint64 pid) {
        if (++processes > maxProcesses) {
            use = FolderUse::Unknown;
            return false;
        }
        ProcStat stat;
        if (pid == self
            || (exceptGroup > 1 && readProcStat(pid, &stat) == ProcPresence::Live && stat.group == exceptGroup))
            return true;
        // A read refused (not one of a process that has ended) hides where
        // the process works: unsure for one the user started with another
        // user's rights, elsewhere for any other.
        const auto refused = [&] {
            if ((errno == EACCES || errno == EPERM) && runsWithOtherRights(pid, user))
                use = FolderUse::Unknown;
        };
        const QByteArray base = "/proc/" + QByteArray::number(pid) + '/';
        QByteArray target;
        if (readProcLink(base + "cwd", &target)) {
            if (liesIn(target, names))
                use = FolderUse::Used;
        } else {
            refused();
        }
        if (use != FolderUse::Unused)
            return false;
        const QByteArray fd = base + "fd/";
        const bool descriptorsListed = forEachNumberIn(fd, [&](qint64 descriptor) {
            if (++descriptors > maxDescriptors) {
                use = FolderUse::Unknown;
                return false;
            }
            // A removed file reads as "<path> (deleted)": it still lies there.
            if (readProcLink(fd + QByteArray::number(descriptor), &target)) {
                if (liesIn(target, names))
                    use = FolderUse::Used;
            } else {
                refused();
            }
            return use == FolderUse::Unused;
        });
        if (!descriptorsListed)
            refused();
        return use == FolderUse::Unused;
    });
    return listed ? use : FolderUse::Unknown;
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
