#pragma once

#include <QByteArray>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A sample of what a git run has done so far, for telling a run that works
// quietly (a transfer with "--quiet", the resolving of a big pack's deltas,
// a long checkout) from one that waits for a server that never answers. Two
// samples differ whenever the run worked in between, whatever it printed.
//
// It holds the state of the few places git grows while objects arrive in
// `repository` (the repository the run writes into, which may not exist
// yet): the repository folder, its git folder with "objects", the index and
// the entries of "objects/pack" where an arriving pack grows. Where the
// system tells (Linux), it also holds the processor time and the bytes read
// and written by the processes of `processGroupId`, found from the group's
// leader, which cover every transport, the unpacking of loose objects, a
// checkout and whatever the run writes into submodules. Where that cannot
// be told in full, the sample holds the same places of each submodule's git
// folder below "modules", a bounded number of them. Loose objects are not
// looked at, so the cost does not grow with the repository; it is paid on
// the manager's thread.
QByteArray gitRunActivity(const QString& repository, qint64 processGroupId);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
