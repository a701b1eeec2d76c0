#include "environment/platform/liveness.h"

#include "environment/platform/processgroup.h"

#ifndef Q_OS_WIN
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

#ifdef Q_OS_WIN

QString currentBootId()
{
    return QString();
}

qint64 processStartTime(qint64)
{
    return -1;
}

bool processIsGone(qint64, qint64)
{
    return false;
}

bool processGroupIsGone(qint64)
{
    return false;
}

#else

namespace {

enum class Presence { Gone, Live, Unknown };

struct ProcessStat
{
    qint64 group = 0;
    qint64 startTime = -1;
};

// A small file of the process table, whole; false when it cannot be read,
// with `missing` telling that it is not there at all.
bool readProcFile(const QByteArray& path, QByteArray* content, bool* missing)
{
    *missing = false;
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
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
        *missing = size < 0 && readError == ESRCH;
        return false;
    }
    *content = QByteArray(buffer, static_cast<int>(size));
    return true;
}

// The state, group and start time of `pid` from "/proc/<pid>/stat". The
// command name stands in parentheses and may hold blanks and parentheses of
// its own, so the fields are counted from the last closing one.
Presence readProcessStat(qint64 pid, ProcessStat* stat)
{
    if (pid <= 0)
        return Presence::Unknown;
    QByteArray line;
    bool missing = false;
    if (!readProcFile("/proc/" + QByteArray::number(pid) + "/stat", &line, &missing))
        return missing ? Presence::Gone : Presence::Unknown;
    const int nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return Presence::Unknown;
    // From the state on: state, parent, group, ..., start time (the 20th).
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    if (fields.size() < 20 || fields.at(0).isEmpty())
        return Presence::Unknown;
    const char state = fields.at(0).at(0);
    if (state == 'Z' || state == 'X' || state == 'x')
        return Presence::Gone;
    bool groupRead = false;
    bool startRead = false;
    stat->group = fields.at(2).toLongLong(&groupRead);
    stat->startTime = fields.at(19).toLongLong(&startRead);
    return groupRead && startRead ? Presence::Live : Presence::Unknown;
}

bool isProcessNumber(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QString currentBootId()
{
    QByteArray id;
    bool missing = false;
    if (!readProcFile("/proc/sys/kernel/random/boot_id", &id, &missing))
        return QString();
    return QString::fromLatin1(id.trimmed());
}

qint64 processStartTime(qint64 pid)
{
    ProcessStat stat;
    return readProcessStat(pid, &stat) == Presence::Live ? stat.startTime : -1;
}

bool processIsGone(qint64 pid, qint64 startTime)
{
    ProcessStat stat;
    switch (readProcessStat(pid, &stat)) {
    case Presence::Gone:
        return true;
    case Presence::Live:
        // The number names a process that started at another time: ours ended.
        return stat.startTime != startTime;
    case Presence::Unknown:
        break;
    }
    return false;
}

bool processGroupIsGone(qint64 groupId)
{
    if (groupId <= 1)
        return false;
    if (!processGroupExists(groupId))
        return true;
    // Members remain, perhaps only zombies that nobody reaped: a look at
    // each process tells. No process can join a group whose members have
    // all ended, so what is seen here stays true.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool listed = false;
    for (const QString& entry : entries) {
        if (!isProcessNumber(entry))
            continue;
        listed = true;
        ProcessStat stat;
        switch (readProcessStat(entry.toLongLong(), &stat)) {
        case Presence::Gone:
            break;
        case Presence::Live:
            if (stat.group == groupId)
                return false;
            break;
        case Presence::Unknown:
            return false;
        }
    }
    return listed;
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
