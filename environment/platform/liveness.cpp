#include "environment/platform/liveness.h"

#include "environment/platform/processgroup.h"
#include "environment/platform/proctable.h"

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

QString currentBootId()
{
    QByteArray id;
    if (!readProcFile("/proc/sys/kernel/random/boot_id", &id))
        return QString();
    return QString::fromLatin1(id.trimmed());
}

namespace {

// A zombie has ended: it writes nothing and waits only to be reaped.
ProcPresence presence(qint64 pid, ProcStat* stat)
{
    const ProcPresence found = readProcStat(pid, stat);
    if (found == ProcPresence::Live && (stat->state == 'Z' || stat->state == 'X' || stat->state == 'x'))
        return ProcPresence::Gone;
    return found;
}

} // namespace

qint64 processStartTime(qint64 pid)
{
    ProcStat stat;
    return presence(pid, &stat) == ProcPresence::Live ? stat.startTime : -1;
}

bool processIsGone(qint64 pid, qint64 startTime)
{
    ProcStat stat;
    switch (presence(pid, &stat)) {
    case ProcPresence::Gone:
        return true;
    case ProcPresence::Live:
        // The number names a process that started at another time: ours ended.
        return stat.startTime != startTime;
    case ProcPresence::Unknown:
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
    bool live = false;
    const bool listed = forEachProcess([&live, groupId](qint64 pid) {
        ProcStat stat;
        switch (presence(pid, &stat)) {
        case ProcPresence::Gone:
            return true;
        case ProcPresence::Live:
            live = stat.group == groupId;
            return !live;
        case ProcPresence::Unknown:
            live = true;
            return false;
        }
        return true;
    });
    return listed && !live;
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
