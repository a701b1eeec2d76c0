#include "environment/platform/processgroup.h"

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

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
