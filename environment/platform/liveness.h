#pragma once

#include <QString>
#include <QtGlobal>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Whether processes of an earlier run, perhaps of another instance of this
// program or of one that has died, can still be working. An answer that a
// process is gone is proof; every doubt (no process table to read, no
// permission, a system without these notions) answers that it may still run.

// The id of the system's current boot, which start times count from; empty
// where the system gives none.
QString currentBootId();

// The start time of the live process `pid` in clock ticks since boot; -1
// when no live process has that number (a zombie has ended) or it cannot be
// told.
qint64 processStartTime(qint64 pid);

// True only when no live process has the number `pid` with the start time
// `startTime`: none has the number, it is a zombie, or the number now names
// a later process.
bool processIsGone(qint64 pid, qint64 startTime);

// True only when no process of the group `groupId` can run any more: the
// group is empty or holds only zombies, which write nothing.
bool processGroupIsGone(qint64 groupId);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
