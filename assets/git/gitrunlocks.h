#pragma once

#include "environment/platform/filestate.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class GitJob;
class GitOperations;
class Logger;

// Lock files that git runs leave behind, and which of them this program may
// remove.
//
// Git makes "<file>.lock" beside each file it rewrites in a git folder
// (index, HEAD, config, packed-refs, shallow, a ref) and removes it when it
// ends, even on an interrupt; a killed git leaves it, and every later git
// that needs the file fails. A lock may just as well belong to another live
// git (the user's own, an editor's, a second instance of this program), and
// such a lock is never removed. So:
//
// - When this program ends a run itself (a limit, a no-progress stop, a
//   cancel, the manager going), it reads just before the stop which lock
//   files the run's processes hold open. Once no process of the run is
//   left, the locks in the run's scope that were not there when it started
//   go, whether held open at the stop or closed (git closes HEAD.lock
//   before the hooks that run as HEAD moves); but none that replaced one
//   held open at the stop, none that a run of a second instance that may
//   still live covers, and none at all while another process works in the
//   repository or its git folder, or while the look at the other processes
//   cannot tell (see removeOwnLocks and otherProcessesIn).
// - While a run lives, a marker in its git folder names this program's
//   process and the run's process group and lists the locks already there;
//   the program stamps it every second with the locks that the run's
//   processes hold open then (git holds a lock open while it writes it).
//   When the program dies mid-run the marker stays, and a later update
//   removes a lock only as the leftover of that dead run: see recover().
// - Any other lock stays, and the update that meets it fails naming it. A
//   lock that no process holds open may still be taken: "git commit" closes
//   its index lock while the editor runs, and works in the work tree.
class GitRunLocks
{
public:
    // Where a run may make lock files: the top of `gitDir` and its "refs"
    // folder, and with `withModules` the same in every git folder below its
    // "modules" folder (the submodules git cloned).
    struct Scope
    {
        QString gitDir;
        bool withModules = false;
    };

    // A lock file that a process of a run held open.
    struct OpenLock
    {
        QString path;
        FileId id;
        bool operator==(const OpenLock& other) const { return path == other.path && id == other.id; }
    };

    // What a run's marker says. `writerPid` and `writerStart` name the
    // process of this program that ran it, `boot` the boot they count from,
    // `group` the run's process group, `held` the locks there before it,
    // `open` the locks that processes of the run held open at its last
    // stamp (the modification time of the marker file). A marker without
    // `open` lines, as older versions write it, proves no lock the run's.
    struct Marker
    {
        qint64 writerPid = 0;
        qint64 writerStart = -1;
        QString boot;
        qint64 group = 0;
        QVector<Scope> scopes;
        QStringList held;
        QVector<OpenLock> open;

        QByteArray text() const;
        // False for a text that is not a whole marker.
        static bool parse(const QByteArray& text, Marker* marker);
    };

    // What recover() did with the locks of a repository.
    struct Recovery
    {
        QStringList removed; // leftovers of a dead run of this program, now gone
        QStringList refused; // locks another process may hold; left in place
        int entries = 0; // the folder entries its walks looked at, all together
    };

    // Markers are named "nbk-git-run-<process id>-<number>" at the top of a
    // git folder: git reads no such file, and no work tree shows it.
    static const QString kMarkerPrefix;
    static constexpr int kHeartbeatMs = 1000;
    // How long the end of a stopped run waits for its last processes.
    static constexpr int kGoneWaitMs = 5000;

    // `logger` (not owned) gets a line for each lock removed.
    explicit GitRunLocks(Logger* logger);
    ~GitRunLocks();
    GitRunLocks(const GitRunLocks&) = delete;
    GitRunLocks& operator=(const GitRunLocks&) = delete;

    // No more log lines. The manager's destructor calls it first: a project
    // may hold the queue past the end of the environment whose logger it was
    // given.
    void forgetLogger() { mLogger = nullptr; }
    // The manager's moments of a run: before its process starts (the locks
    // already there), once it has started as the process group `groupId`
    // (0: no group of its own, or no start), just before this program
    // interrupts or kills it (the locks its processes hold open then), and
    // when it has ended; `stoppedHere` when this program ended it. Answers
    // the locks removed.
    void runStarting(const GitJob* job, GitOperations* operations);
    void runStarted(const GitJob* job, qint64 groupId);
    void runStopping(const GitJob* job);
    QStringList runEnded(const GitJob* job, bool stoppedHere);

    // The locks in the git folder of `repository` (its modules included, and
    // the folders the markers there name): each that a dead run of this
    // program left is removed, every other is refused. A lock counts as such
    // a leftover only when a marker shows all of this:
    // - the program's process that wrote it has ended: no live process has
    //   its number with its start time, or the system has booted since;
    // - no process of the run's group is left;
    // - the lock lies where the run could make it (the marker's git folders
    //   that are the repository's: its own, or a submodule's below its
    //   "modules" folder or in the work tree) and was not there when the run
    //   started;
    // - a process of the run held this very file open at the marker's last
    //   stamp, and the lock is older than that stamp: a file made since, at
    //   the same path, is younger, whatever number the system gave it;
    // and no marker of a run that may still live covers it.
    // Markers of dead runs are removed. Each folder is walked once, however
    // many markers name it, and all walks share one bound of entries and
    // time: past it, or where a walk could not see all, every lock is
    // refused and every marker stays.
    static Recovery recover(const QString& repository);

    // The lock files of `scope` (absolute paths); `complete` false when the
    // walk met one of its bounds (depth, entries) or a folder it could not read.
    static QStringList lockFiles(const Scope& scope, bool* complete);
    // The markers at the top of `gitDir` and of the git folders below its
    // "modules" folder.
    static QStringList markerFiles(const QString& gitDir);

private:
    struct Run
    {
        QString repository;
        bool withModules = false;
        QStringList ownGitDirs; // submodules with a git folder of their own
        QSet<QString> before;
        bool complete = false;
        qint64 group = 0;
        QString marker;
        Marker written; // what the marker file says
        QVector<OpenLock> atStop; // held open by its processes as this program stopped it
    };

    QVector<Scope> scopesOf(const Run& run) const;
    // The locks in `scopes` that the run's processes hold open now.
    static QVector<OpenLock> openLocks(const Run& run, const QVector<Scope>& scopes);
    // The end of a run this program stopped, all of whose processes are
    // gone: the locks in its scope that were not there when it started go,
    // each still the file seen once they were gone and, where the run held
    // one open at the stop, the file it held; none that a run that may
    // still live covers, and none while another process works in the
    // repository or its git folder (its current folder, or a file it holds
    // open, there; see otherProcessesIn). A doubt keeps them all. Answers
    // those removed.
    QStringList removeOwnLocks(const Run& run) const;
    void stamp();

    Logger* mLogger;
    QHash<const GitJob*, Run> mRuns;
    QTimer mHeartbeat;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
