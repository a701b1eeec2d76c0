#pragma once

#include "environment/platform/filestate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <functional>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The process table as Linux shows it in /proc, for the platform layer's
// questions about processes (liveness, the work of a process group). On a
// system without /proc every read fails, which the callers take as "cannot
// be told".

enum class ProcPresence { Gone, Live, Unknown };

// What "/proc/<pid>/stat" says of a process.
struct ProcStat
{
    char state = 0;
    qint64 group = 0;
    // Processor time with that of the children it has waited for, in clock ticks.
    qint64 cpuTicks = 0;
    // Clock ticks since boot.
    qint64 startTime = -1;
};

// A small /proc file, whole (the kernel hands one over in a single read);
// false when it cannot be read, with `missing` telling that it is not there.
bool readProcFile(const QByteArray& path, QByteArray* content, bool* missing = nullptr);

// The stat of `pid`: Gone when no process has that number, Unknown when it
// cannot be read or parsed. A zombie is Live here, with state 'Z'.
ProcPresence readProcStat(qint64 pid, ProcStat* stat);

// Calls `visit` with the number of every process in the table until it
// returns false; false when the table cannot be listed.
bool forEachProcess(const std::function<bool(qint64 pid)>& visit);

// The bytes the read and write calls of `pid` moved (files, pipes, sockets);
// -1 when it cannot be read.
qint64 processIoBytes(qint64 pid);

// The children of `pid`, those of each of its threads, as the system lists
// them: a look at a few small files in place of the whole table. False when
// they cannot be listed (the process is gone, or the system keeps no such
// list); at most `maxChildren` are taken.
bool readProcChildren(qint64 pid, int maxChildren, QVector<qint64>* children);

// A file a process holds open: the path it has now (a removed file has
// none) and what it is.
struct OpenFile
{
    QString path;
    FileId id;
};

// The files `pid` holds open whose path ends in `suffix`, of its first
// `maxDescriptors` descriptors; false when they cannot be listed (gone, no
// permission, no /proc).
bool readOpenFiles(qint64 pid, const QByteArray& suffix, int maxDescriptors, QVector<OpenFile>* files);

enum class FolderUse { Unused, Used, Unknown };

// Whether a process works in one of `folders` (absolute paths with every
// link resolved, as the system names them): its current folder, or a file
// it holds open, lies in one of them. This program's own process and the
// members of the group `exceptGroup` are not looked at. Unknown when the
// table cannot be listed, or past `maxProcesses` processes or past
// `maxDescriptors` descriptors over all of them, or when the system refuses
// to show where a process of this user (its real user ID) works that runs
// with another user's rights (one started through sudo or su, or another
// set-user-ID program). Any other process whose folder and descriptors
// cannot be read counts as working elsewhere: such are the processes of
// other users and the user's own that made themselves unreadable (the
// agents that keep keys), some of which run on every system, while the
// user's own programs are readable; one that ends meanwhile works nowhere.
FolderUse otherProcessesIn(const QStringList& folders, qint64 exceptGroup, int maxProcesses, int maxDescriptors);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
