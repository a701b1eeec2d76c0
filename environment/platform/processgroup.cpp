#include "environment/platform/processgroup.h"

#include "environment/platform/proctable.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <signal.h>
#include <unistd.h>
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

ProcessGroupWork processGroupWork(qint64 groupId)
{
    ProcessGroupWork work;
    if (groupId <= 1)
        return work;
    // Linux has no list of a group's members: every process is looked at.
    forEachProcess([&work, groupId](qint64 pid) {
        ProcStat stat;
        if (readProcStat(pid, &stat) != ProcPresence::Live || stat.group != groupId)
            return true;
        ++work.members;
        work.cpuTicks += stat.cpuTicks;
        const qint64 bytes = processIoBytes(pid);
        if (bytes > 0)
            work.ioBytes += bytes;
        return true;
    });
    work.known = work.members > 0;
    return work;
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
