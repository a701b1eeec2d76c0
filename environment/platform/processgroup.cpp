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

QVector<qint64> processGroupMembers(qint64, int, bool* complete)
{
    if (complete)
        *complete = false;
    return {};
}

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

namespace {

// A git run nests a few levels: the shell, git, a helper or a hook and
// what that starts.
constexpr int kMaxTreeDepth = 32;
// The processes whose work one sample adds up.
constexpr int kMaxSampledMembers = 256;

bool isMember(qint64 pid, qint64 groupId)
{
    ProcStat stat;
    return readProcStat(pid, &stat) == ProcPresence::Live && stat.group == groupId;
}

// The members found from the leader down; false when the leader is no live
// member or the lists of children cannot be read.
bool membersFromLeader(qint64 groupId, int maxMembers, QVector<qint64>* members, bool* complete)
{
    ProcStat leader;
    if (readProcStat(groupId, &leader) != ProcPresence::Live || leader.group != groupId || leader.state == 'Z')
        return false;
    QVector<qint64> level {groupId};
    for (int depth = 0; !level.isEmpty(); ++depth) {
        QVector<qint64> next;
        for (const qint64 pid : qAsConst(level)) {
            if (members->size() == maxMembers) {
                *complete = false;
                return true;
            }
            members->append(pid);
            if (depth == kMaxTreeDepth) {
                *complete = false;
                continue;
            }
            QVector<qint64> children;
            if (!readProcChildren(pid, maxMembers, &children)) {
                if (pid == groupId)
                    return false;
                // A member that ended meanwhile has no children left.
                continue;
            }
            // One that left the group (a daemon of its own) is no longer the run's.
            for (const qint64 child : qAsConst(children)) {
                if (isMember(child, groupId))
                    next.append(child);
            }
        }
        level = next;
    }
    return true;
}

} // namespace

QVector<qint64> processGroupMembers(qint64 groupId, int maxMembers, bool* complete)
{
    QVector<qint64> members;
    bool whole = true;
    if (groupId > 1 && !membersFromLeader(groupId, maxMembers, &members, &whole)) {
        members.clear();
        whole = true;
        // Linux has no list of a group's members: every process is looked at.
        const bool listed = forEachProcess([&](qint64 pid) {
            if (!isMember(pid, groupId))
                return true;
            if (members.size() == maxMembers) {
                whole = false;
                return false;
            }
            members.append(pid);
            return true;
        });
        whole = whole && listed;
    }
    if (complete)
        *complete = whole && groupId > 1;
    return members;
}

ProcessGroupWork processGroupWork(qint64 groupId)
{
    ProcessGroupWork work;
    bool complete = false;
    for (const qint64 pid : processGroupMembers(groupId, kMaxSampledMembers, &complete)) {
        ProcStat stat;
        if (readProcStat(pid, &stat) != ProcPresence::Live || stat.group != groupId)
            continue;
        ++work.members;
        work.cpuTicks += stat.cpuTicks;
        const qint64 bytes = processIoBytes(pid);
        if (bytes >= 0)
            work.ioBytes += bytes;
        else
            complete = false;
    }
    work.known = work.members > 0;
    work.complete = work.known && complete;
    return work;
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
