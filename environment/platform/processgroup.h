#pragma once

#include <QVector>
#include <QtGlobal>

#include <functional>

class QProcess;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Process groups let a cancel reach a child and everything it started, not
// just the direct child. Windows and POSIX do this differently, so the
// difference stays behind these few functions.

// Parent side, before the process is started: when wanted() answers true at
// the moment the child is created, the child gets a process group of its
// own. On Windows this is the CreateProcess flag; on POSIX the child does it
// itself (see enterNewProcessGroupInChild).
void requestNewProcessGroup(QProcess& process, std::function<bool()> wanted);

// Child side, between fork and exec: makes the child the leader of a new
// process group whose id is its own process id. Only async-signal-safe calls
// are made here. Does nothing where the parent side does the work.
void enterNewProcessGroupInChild();

// Asks every process of the group to quit: the console break on Windows,
// SIGINT on POSIX. Returns false when the request could not be sent.
bool sendConsoleBreak(qint64 groupId);

// Whether any process, a zombie included, is still in the group. Once none
// is, the number is free and may come back as another, unrelated group.
// Always false on Windows, where nothing addresses a group by number after
// the break.
bool processGroupExists(qint64 groupId);

// Ends whatever is left of the group for good: SIGKILL on POSIX, and only
// while the group still has a member. Windows has no group kill without a
// job object, so there this does nothing and the caller kills the child
// through QProcess.
void killProcessGroup(qint64 groupId);

// The live processes of the group `groupId` (a zombie included), at most
// `maxMembers`: its leader, whose number the group has, and the members
// among its descendants, found through the system's lists of children, so
// that the cost does not grow with the number of processes on the system.
// Where there are no such lists, or the leader has ended, every process is
// looked at. `complete`, when given, is false when the bound was met or the
// processes could not be listed. Empty on Windows.
QVector<qint64> processGroupMembers(qint64 groupId, int maxMembers, bool* complete = nullptr);

// What the processes of a group have done so far: their processor time
// (with that of the children they have waited for, in clock ticks) and the
// bytes their read and write calls moved (files, pipes, sockets). A member
// that works moves them whether or not it prints anything; one that only
// waits leaves them as they are. `known` is false where the system does not
// tell (only Linux does, through /proc) or when no process is left in the
// group. The members are those processGroupMembers finds, a bounded number;
// `complete` tells that both counts of each of all of them were read.
struct ProcessGroupWork
{
    bool known = false;
    bool complete = false;
    int members = 0;
    qint64 cpuTicks = 0;
    qint64 ioBytes = 0;
};
ProcessGroupWork processGroupWork(qint64 groupId);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
