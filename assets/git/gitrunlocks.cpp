#include "assets/git/gitrunlocks.h"

#include "assets/git/gitjob.h"
#include "assets/git/gitoperations.h"
#include "assets/git/gitsubmoduleupdatejob.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierror.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/foldertrees.h"
#include "environment/platform/liveness.h"
#include "environment/platform/processgroup.h"
#include "environment/platform/proctable.h"
#include "environment/platform/regularfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

const QString GitRunLocks::kMarkerPrefix = QStringLiteral("nbk-git-run-");

namespace {

// Bounds of the walks of one look at a git folder, all walks together:
// refs nest a few levels, and a repository with many loose refs has tens of
// thousands of them at most.
constexpr int kMaxDepth = 24;
constexpr int kMaxEntries = 200000;
constexpr int kMaxWalkMs = 10000;
constexpr int kMaxSubmodules = 1000;
constexpr int kMaxMarkers = 256;
constexpr qint64 kMaxMarkerBytes = 1024 * 1024;
// Bounds of a stamp's look at what a run's processes hold open.
constexpr int kMaxRunProcesses = 256;
constexpr int kMaxDescriptors = 4096;
constexpr int kMaxOpenLocks = 1024;
// Bounds of the look at the other processes of the system when a stopped
// run ends: past them, each of them may work in the repository.
constexpr int kMaxOtherProcesses = 100000;
constexpr int kMaxOtherDescriptors = 1000000;

const QByteArray kMarkerHeader = "nbk-git-run 1";

// The system stamps a file it writes from a clock that lags the one a
// stamp set from here reads by up to a tick: a lock counts as older than a
// marker's stamp only by more than that.
constexpr qint64 kStampMarginMs = 100;

// The markers of runs that are going on in this process, whichever manager
// runs them.
QMutex& liveMarkersMutex()
{
    static QMutex mutex;
    return mutex;
}

QSet<QString>& liveMarkers()
{
    static QSet<QString> markers;
    return markers;
}

void setLive(const QString& marker, bool live)
{
    QMutexLocker locker(&liveMarkersMutex());
    if (live)
        liveMarkers().insert(marker);
    else
        liveMarkers().remove(marker);
}

bool isLive(const QString& marker)
{
    QMutexLocker locker(&liveMarkersMutex());
    return liveMarkers().contains(marker);
}

// The path with every link in it resolved, so that the same file always has
// the same name here; the path itself when it does not exist.
QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

// The git folder of `repository`, canonical; empty when there is none or
// its ".git" is a link, which would lead the walk elsewhere.
QString gitFolder(const QString& repository)
{
    if (QFileInfo(QDir(repository).filePath(QStringLiteral(".git"))).isSymLink())
        return QString();
    const QString gitDir = GitJob::gitDirOf(repository);
    if (gitDir.isEmpty() || !QFileInfo(gitDir).isDir())
        return QString();
    return canonical(gitDir);
}

// Where in a git folder a walk stands: its top, below "refs", or below
// "modules" until the next git folder.
enum class Place { Top, Refs, Modules };

// What the walks of one look may spend, all of them together.
struct Budget
{
    int entries = 0;
    QDeadlineTimer deadline {kMaxWalkMs};
    bool spent = false;

    // Counts an entry; false once the budget is spent.
    bool take()
    {
        if (++entries > kMaxEntries || ((entries & 63) == 0 && deadline.hasExpired()))
            spent = true;
        return !spent;
    }
};

struct Walk
{
    Budget* budget = nullptr;
    bool withModules = false;
    QStringList locks;
    QStringList markers;
    bool complete = true;

    void visit(const QString& folder, Place place, int depth)
    {
        const QFileInfo self(folder);
        if (!self.isReadable()) {
            complete = false;
            return;
        }
        const QFileInfoList list = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& info : list) {
            if (!budget->take()) {
                complete = false;
                return;
            }
            const QString name = info.fileName();
            const QString path = info.filePath();
            const bool lockName = name.endsWith(QLatin1String(".lock"));
            if (info.isSymLink()) {
                // Never entered; a link with a lock's name is a lock git finds.
                if (place != Place::Modules && lockName)
                    locks << path;
                continue;
            }
            if (info.isDir()) {
                Place next = Place::Refs;
                if (place == Place::Top) {
                    if (name == QLatin1String("modules") && withModules)
                        next = Place::Modules;
                    else if (name != QLatin1String("refs"))
                        continue;
                } else if (place == Place::Modules) {
                    next = QFileInfo(path + QStringLiteral("/HEAD")).isFile() ? Place::Top : Place::Modules;
                }
                if (depth >= kMaxDepth) {
                    complete = false;
                    continue;
                }
                visit(path, next, depth + 1);
                if (budget->spent)
                    return;
                continue;
            }
            if (place == Place::Modules)
                continue;
            if (lockName)
                locks << path;
            else if (place == Place::Top && name.startsWith(GitRunLocks::kMarkerPrefix))
                markers << path;
        }
    }
};

Walk walk(const GitRunLocks::Scope& scope, Budget* budget)
{
    Walk result;
    result.budget = budget;
    result.withModules = scope.withModules;
    if (QFileInfo(scope.gitDir).isDir())
        result.visit(canonical(scope.gitDir), Place::Top, 0);
    return result;
}

// The walks of one look at a repository: each git folder is walked once,
// with its modules, however many scopes and markers name it, and one budget
// bounds them all.
class Walks
{
public:
    // The locks in the canonical git folder `folder`, with those below its
    // "modules" folder when `withModules`.
    QStringList locks(const QString& folder, bool withModules)
    {
        const Walk& done = of(folder);
        if (withModules)
            return done.locks;
        // A walk without them enters no "modules" folder at the top.
        const QString modules = folder + QStringLiteral("/modules/");
        QStringList locks;
        for (const QString& lock : done.locks) {
            if (!lock.startsWith(modules))
                locks << lock;
        }
        return locks;
    }
    QStringList markers(const QString& folder) { return of(folder).markers; }
    // Whether every walk saw all it was to see.
    bool complete() const { return mComplete && !mBudget.spent; }
    void setIncomplete() { mComplete = false; }
    bool expired() const { return mBudget.spent || mBudget.deadline.hasExpired(); }
    int entries() const { return mBudget.entries; }

private:
    const Walk& of(const QString& folder)
    {
        auto found = mDone.constFind(folder);
        if (found == mDone.cend()) {
            const Walk done = walk(GitRunLocks::Scope {folder, true}, &mBudget);
            mComplete = mComplete && done.complete;
            found = mDone.insert(folder, done);
        }
        return found.value();
    }

    Budget mBudget;
    QHash<QString, Walk> mDone;
    bool mComplete = true;
};

// Whether `folder` has what git looks for in a git folder.
bool isGitDir(const QString& folder)
{
    return QFileInfo(folder + QStringLiteral("/HEAD")).isFile()
        && QFileInfo(folder + QStringLiteral("/objects")).isDir()
        && QFileInfo(folder + QStringLiteral("/refs")).isDir();
}

// Whether `folder`, as a marker names it, is a git folder of the repository
// `root` whose git folder is `gitDir`: that one, a submodule's below its
// "modules" folder, or a submodule's own ".git" in the work tree; each a
// real folder, reached through no link, that is a git folder. Any other
// folder may hold files of the user's whose names end in ".lock".
bool isGitFolderOf(const QString& folder, const QString& root, const QString& gitDir)
{
    const QString path = QDir::cleanPath(folder);
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isDir() || canonical(path) != path)
        return false;
    if (path == gitDir)
        return true;
    if (!isGitDir(path))
        return false;
    if (path.startsWith(gitDir + QStringLiteral("/modules/")))
        return true;
    return QFileInfo(path).fileName() == QLatin1String(".git") && path.startsWith(root + QLatin1Char('/'))
        && !path.startsWith(gitDir + QLatin1Char('/'));
}

QByteArray encoded(const QString& path)
{
    return QUrl::toPercentEncoding(path, "/");
}

QString decoded(const QByteArray& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

qint64 modifiedMs(const QFileInfo& info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

bool waitUntilGone(qint64 group)
{
    // The group was killed: only the system's bookkeeping is left to end.
    QDeadlineTimer deadline(GitRunLocks::kGoneWaitMs);
    while (!processGroupIsGone(group)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// A marker found in a git folder, and what it proves.
struct FoundMarker
{
    QString path;
    GitRunLocks::Marker marker;
    qint64 stamp = 0;
    bool dead = false;
    QSet<QString> held;
    QSet<QString> reach; // the locks its run could have made
    QHash<QString, FileId> open; // held open by the run at the last stamp

    // Whether `lock`, the file `id` last modified at `modified`, is the
    // leftover of this marker's dead run.
    bool proves(const QString& lock, const FileId& id, qint64 modified) const
    {
        const auto found = open.constFind(lock);
        return dead && found != open.cend() && found.value() == id && reach.contains(lock) && !held.contains(lock)
            && modified + kStampMarginMs < stamp;
    }
};

bool readMarker(const QString& path, GitRunLocks::Marker* marker, qint64* stamp)
{
    QFile file(path);
    if (!openRegularFileForReading(file) || file.size() > kMaxMarkerBytes)
        return false;
    *stamp = modifiedMs(QFileInfo(path));
    return GitRunLocks::Marker::parse(file.read(kMaxMarkerBytes), marker);
}

// Whether the process of this program that wrote `marker` has ended, and
// with it every process of its run.
bool runIsOver(const QString& path, const GitRunLocks::Marker& marker)
{
    const QString boot = currentBootId();
    if (boot.isEmpty() || marker.boot.isEmpty())
        return false;
    if (marker.boot != boot)
        return true;
    const qint64 self = QCoreApplication::applicationPid();
    // A run of this very process is over once no manager here runs it.
    const bool writerGone = marker.writerPid == self && marker.writerStart == processStartTime(self)
        ? !isLive(path)
        : processIsGone(marker.writerPid, marker.writerStart);
    return writerGone && processGroupIsGone(marker.group);
}

// The markers at `paths` that are whole, each with the locks in its reach
// (only git folders of the repository `root` with the git folder `gitDir`,
// walked through `walks`); every lock found that `seen` lacks is added to it
// and to `locks`. Markers left unread past a bound make `walks` incomplete:
// one of them may cover a lock.
QVector<FoundMarker> readMarkers(const QStringList& paths, const QString& root, const QString& gitDir, Walks& walks,
                                 QStringList* locks, QSet<QString>* seen)
{
    QVector<FoundMarker> markers;
    QHash<QString, bool> gitFolders; // each folder a scope names, and whether it is one of the repository's
    for (int i = 0; i < paths.size(); ++i) {
        if (i == kMaxMarkers || walks.expired()) {
            walks.setIncomplete();
            break;
        }
        const QString& path = paths.at(i);
        FoundMarker found;
        found.path = path;
        if (!readMarker(path, &found.marker, &found.stamp))
            continue;
        found.dead = runIsOver(path, found.marker);
        found.held = QSet<QString>(found.marker.held.cbegin(), found.marker.held.cend());
        for (const GitRunLocks::OpenLock& lock : qAsConst(found.marker.open))
            found.open.insert(lock.path, lock.id);
        QSet<QString> named;
        for (const GitRunLocks::Scope& scope : qAsConst(found.marker.scopes)) {
            const QString folder = QDir::cleanPath(scope.gitDir);
            if (named.contains(QLatin1Char(scope.withModules ? '1' : '0') + folder))
                continue;
            named.insert(QLatin1Char(scope.withModules ? '1' : '0') + folder);
            // Only git folders of this repository: a marker names no other place.
            auto known = gitFolders.constFind(folder);
            if (known == gitFolders.cend())
                known = gitFolders.insert(folder, isGitFolderOf(folder, root, gitDir));
            if (!known.value())
                continue;
            for (const QString& lock : walks.locks(folder, scope.withModules)) {
                found.reach.insert(lock);
                if (!seen->contains(lock)) {
                    seen->insert(lock);
                    locks->append(lock);
                }
            }
        }
        markers.append(found);
    }
    return markers;
}

bool insideScopes(const QString& path, const QVector<GitRunLocks::Scope>& scopes)
{
    return std::any_of(scopes.cbegin(), scopes.cend(), [&path](const GitRunLocks::Scope& scope) {
        return path.startsWith(scope.gitDir + QLatin1Char('/'));
    });
}

QString newMarkerPath(const QString& gitDir, qint64 writerPid)
{
    static std::atomic<quint64> serial {0};
    return gitDir + QLatin1Char('/') + GitRunLocks::kMarkerPrefix + QString::number(writerPid) + QLatin1Char('-')
        + QString::number(++serial);
}

// A file of the run's own, made new (an existing name or a link there is
// refused) and not synced to the disk: it must outlive this program, not
// the system, and one cut short reads as no marker, which recovers nothing.
// A sync would cost a git run a few milliseconds more than the git command
// itself, and a stamp that changes what the marker says as much again.
// With `time` valid, that is its modification time.
bool writeMarker(const QString& path, const QByteArray& text, const QDateTime& time = QDateTime())
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(text) == text.size() && file.flush()
        && (!time.isValid() || file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    if (!written)
        QFile::remove(path);
    return written;
}

bool setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)
        && file.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace

QByteArray GitRunLocks::Marker::text() const
{
    QByteArray text = kMarkerHeader + '\n';
    text += "writer " + QByteArray::number(writerPid) + ' ' + QByteArray::number(writerStart) + '\n';
    text += "boot " + encoded(boot) + '\n';
    text += "group " + QByteArray::number(group) + '\n';
    for (const Scope& scope : scopes)
        text += "scope " + QByteArray(scope.withModules ? "1 " : "0 ") + encoded(scope.gitDir) + '\n';
    for (const QString& lock : held)
        text += "held " + encoded(lock) + '\n';
    for (const OpenLock& lock : open) {
        text += "open " + QByteArray::number(lock.id.device) + ' ' + QByteArray::number(lock.id.inode) + ' '
            + encoded(lock.path) + '\n';
    }
    text += "end\n";
    return text;
}

bool GitRunLocks::Marker::parse(const QByteArray& text, Marker* marker)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 6 || lines.first() != kMarkerHeader || !lines.last().isEmpty()
        || lines.at(lines.size() - 2) != "end")
        return false;
    Marker result;
    bool writer = false;
    bool group = false;
    for (int i = 1; i < lines.size() - 2; ++i) {
        const QList<QByteArray> words = lines.at(i).split(' ');
        const QByteArray& key = words.first();
        bool read = true;
        if (key == "writer" && words.size() == 3) {
            bool start = false;
            result.writerPid = words.at(1).toLongLong(&read);
            result.writerStart = words.at(2).toLongLong(&start);
            writer = read && start && result.writerPid > 0 && result.writerStart >= 0;
        } else if (key == "boot" && words.size() == 2) {
            result.boot = decoded(words.at(1));
        } else if (key == "group" && words.size() == 2) {
            result.group = words.at(1).toLongLong(&read);
            group = read && result.group > 1;
        } else if (key == "scope" && words.size() == 3 && (words.at(1) == "0" || words.at(1) == "1")) {
            result.scopes.append(Scope {decoded(words.at(2)), words.at(1) == "1"});
        } else if (key == "held" && words.size() == 2) {
            result.held << decoded(words.at(1));
        } else if (key == "open" && words.size() == 4) {
            OpenLock lock;
            bool inode = false;
            lock.id.device = words.at(1).toLongLong(&read);
            lock.id.inode = words.at(2).toLongLong(&inode);
            lock.path = decoded(words.at(3));
            if (!read || !inode || lock.id.device < 0 || lock.id.inode < 0 || lock.path.isEmpty())
                return false;
            result.open.append(lock);
        } else {
            return false;
        }
    }
    if (!writer || !group || result.boot.isEmpty() || result.scopes.isEmpty())
        return false;
    *marker = result;
    return true;
}

GitRunLocks::GitRunLocks(Logger* logger)
    : mLogger(logger)
{
    mHeartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&mHeartbeat, &QTimer::timeout, &mHeartbeat, [this] { stamp(); });
}

GitRunLocks::~GitRunLocks()
{
    // A run still listed here was never ended: its marker stays for a later
    // update to judge, and no longer counts as live.
    for (const Run& run : qAsConst(mRuns)) {
        if (!run.marker.isEmpty())
            setLive(run.marker, false);
    }
}

QStringList GitRunLocks::lockFiles(const Scope& scope, bool* complete)
{
    Budget budget;
    const Walk result = walk(scope, &budget);
    if (complete)
        *complete = result.complete;
    return result.locks;
}

QStringList GitRunLocks::markerFiles(const QString& gitDir)
{
    Budget budget;
    return walk(Scope {gitDir, true}, &budget).markers;
}

QVector<GitRunLocks::Scope> GitRunLocks::scopesOf(const Run& run) const
{
    QVector<Scope> scopes;
    const QString gitDir = gitFolder(run.repository);
    if (!gitDir.isEmpty())
        scopes.append(Scope {gitDir, run.withModules});
    for (const QString& own : run.ownGitDirs)
        scopes.append(Scope {own, false});
    return scopes;
}

void GitRunLocks::runStarting(const GitJob* job, GitOperations* operations)
{
    Run run;
    run.repository = canonical(job->repositoryPath());
    // Only a submodule update writes into the submodules' git folders; the
    // other commands leave them alone.
    run.withModules = qobject_cast<const GitSubmoduleUpdateJob*>(job) != nullptr;
    if (run.withModules && operations
        && QFileInfo(QDir(run.repository).filePath(QStringLiteral(".gitmodules"))).isFile()) {
        QueryAPIErrorList scratch;
        if (const auto repository = operations->open(QDir(run.repository), &scratch)) {
            const QVector<SubmoduleInfo> submodules = repository->submodules();
            for (int i = 0; i < submodules.size() && i < kMaxSubmodules; ++i) {
                const QString folder = QDir(run.repository).filePath(submodules.at(i).path);
                const QFileInfo dotGit(QDir(folder).filePath(QStringLiteral(".git")));
                if (dotGit.isDir() && !dotGit.isSymLink() && resolvesInside(folder, run.repository))
                    run.ownGitDirs << canonical(dotGit.filePath());
            }
        }
    }
    run.complete = true;
    for (const Scope& scope : scopesOf(run)) {
        bool complete = false;
        for (const QString& lock : lockFiles(scope, &complete))
            run.before.insert(lock);
        run.complete = run.complete && complete;
    }
    mRuns.insert(job, run);
}

void GitRunLocks::runStarted(const GitJob* job, qint64 groupId)
{
    const auto found = mRuns.find(job);
    if (found == mRuns.end())
        return;
    Run& run = found.value();
    run.group = groupId;
    // Without its own group nothing could show that all of the run's
    // processes have ended; without the locks already there, which are its own.
    const QString gitDir = gitFolder(run.repository);
    if (groupId <= 1 || !run.complete || gitDir.isEmpty())
        return;
    Marker marker;
    marker.writerPid = QCoreApplication::applicationPid();
    marker.writerStart = processStartTime(marker.writerPid);
    marker.boot = currentBootId();
    marker.group = groupId;
    marker.scopes = scopesOf(run);
    marker.held = run.before.values();
    std::sort(marker.held.begin(), marker.held.end());
    const QByteArray text = marker.text();
    if (marker.writerStart < 0 || marker.boot.isEmpty() || text.size() > kMaxMarkerBytes)
        return;
    const QString path = newMarkerPath(gitDir, marker.writerPid);
    if (!writeMarker(path, text))
        return;
    run.marker = path;
    run.written = marker;
    setLive(path, true);
    if (!mHeartbeat.isActive())
        mHeartbeat.start();
}

void GitRunLocks::runStopping(const GitJob* job)
{
    const auto found = mRuns.find(job);
    if (found == mRuns.end() || found->group <= 1)
        return;
    Run& run = found.value();
    for (const OpenLock& lock : openLocks(run, scopesOf(run))) {
        if (!run.atStop.contains(lock))
            run.atStop.append(lock);
    }
}

QStringList GitRunLocks::runEnded(const GitJob* job, bool stoppedHere)
{
    const auto found = mRuns.find(job);
    if (found == mRuns.end())
        return {};
    const Run run = found.value();
    mRuns.erase(found);
    if (!run.marker.isEmpty())
        setLive(run.marker, false);
    if (std::none_of(mRuns.cbegin(), mRuns.cend(), [](const Run& other) { return !other.marker.isEmpty(); }))
        mHeartbeat.stop();

    QStringList removed;
    if (stoppedHere) {
        // Nothing goes while a process of the run may still write; the
        // marker then stays, for a later update to judge.
        if (run.group <= 1 || !run.complete || !waitUntilGone(run.group)) {
            logMessage(mLogger, QueryAPIError::SeverityDebug, 0,
                       QStringLiteral("The lock files of the stopped git command in '%1' are left: its processes "
                                      "may still run")
                           .arg(run.repository));
            return removed;
        }
        removed = removeOwnLocks(run);
    }
    if (!run.marker.isEmpty())
        QFile::remove(run.marker);
    return removed;
}

QStringList GitRunLocks::removeOwnLocks(const Run& run) const
{
    QStringList removed;
    const QString gitDir = gitFolder(run.repository);
    const QVector<Scope> scopes = scopesOf(run);
    Walks walks;
    // A run that may still live, of a second instance or of another
    // manager here, may hold any lock in its reach.
    QStringList others;
    QSet<QString> listed;
    for (const Scope& scope : scopes) {
        for (const QString& marker : walks.markers(scope.gitDir)) {
            if (marker != run.marker && !listed.contains(marker)) {
                listed.insert(marker);
                others << marker;
            }
        }
    }
    QStringList reach;
    QSet<QString> seen;
    QSet<QString> covered;
    for (const FoundMarker& other : readMarkers(others, run.repository, gitDir, walks, &reach, &seen)) {
        if (!other.dead)
            covered.unite(other.reach);
    }
    QSet<QString> inScopes;
    for (const Scope& scope : scopes) {
        for (const QString& lock : walks.locks(scope.gitDir, scope.withModules))
            inScopes.insert(lock);
    }
    if (!walks.complete())
        return removed;
    // The locks made since the run started, each the file seen now that all
    // of the run's processes are gone. One the run held open at the stop
    // must still be that file: one made at its path since is another's.
    QStringList paths = inScopes.values();
    std::sort(paths.begin(), paths.end());
    QVector<OpenLock> made;
    for (const QString& path : qAsConst(paths)) {
        const QFileInfo info(path);
        FileId id;
        if (run.before.contains(path) || covered.contains(path) || info.isSymLink() || !info.isFile()
            || !fileIdOf(path, &id))
            continue;
        const auto held = std::find_if(run.atStop.cbegin(), run.atStop.cend(),
                                       [&path](const OpenLock& lock) { return lock.path == path; });
        if (held == run.atStop.cend() || held->id == id)
            made.append(OpenLock {path, id});
    }
    if (made.isEmpty())
        return removed;
    // Whoever works in the repository, such as the user's git (whose "git
    // commit" closes its lock while the editor runs), may own any lock
    // there, open or closed, and may take one at any moment. With no one
    // there, a lock is the run's leftover or that of a git that has ended.
    // The look comes after the locks were seen: a git that starts later
    // finds such a lock in its way and makes no file at its path.
    QStringList folders {run.repository};
    if (!gitDir.isEmpty())
        folders << gitDir;
    if (otherProcessesIn(folders, run.group, kMaxOtherProcesses, kMaxOtherDescriptors) != FolderUse::Unused)
        return removed;
    for (const OpenLock& lock : qAsConst(made)) {
        // Still the file seen before the look at the other processes.
        FileId id;
        if (!fileIdOf(lock.path, &id) || id != lock.id || !QFile::remove(lock.path))
            continue;
        removed << lock.path;
        logMessage(
            mLogger, QueryAPIError::SeverityDebug, 0,
            QStringLiteral("Removed the lock file '%1' that the stopped git command left behind").arg(lock.path));
    }
    return removed;
}

QVector<GitRunLocks::OpenLock> GitRunLocks::openLocks(const Run& run, const QVector<Scope>& scopes)
{
    QVector<OpenLock> open;
    for (const qint64 pid : processGroupMembers(run.group, kMaxRunProcesses)) {
        QVector<OpenFile> files;
        readOpenFiles(pid, QByteArrayLiteral(".lock"), kMaxDescriptors, &files);
        for (const OpenFile& file : qAsConst(files)) {
            const OpenLock lock {file.path, file.id};
            if (open.size() < kMaxOpenLocks && insideScopes(file.path, scopes) && !run.before.contains(file.path)
                && !open.contains(lock))
                open.append(lock);
        }
    }
    std::sort(open.begin(), open.end(), [](const OpenLock& a, const OpenLock& b) { return a.path < b.path; });
    return open;
}

void GitRunLocks::stamp()
{
    for (Run& run : mRuns) {
        if (run.marker.isEmpty())
            continue;
        // Taken before the look: what was open then is older than the stamp.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QVector<OpenLock> open = openLocks(run, run.written.scopes);
        if (open == run.written.open) {
            setModified(run.marker, now);
            continue;
        }
        // A new marker replaces the old one, so that a reader finds either whole.
        Marker marker = run.written;
        marker.open = open;
        const QByteArray text = marker.text();
        const QString path = newMarkerPath(QFileInfo(run.marker).path(), marker.writerPid);
        // Without it the old marker keeps its last stamp: what it lists was
        // open then, not now.
        if (text.size() > kMaxMarkerBytes || !writeMarker(path, text, now))
            continue;
        setLive(path, true);
        setLive(run.marker, false);
        QFile::remove(run.marker);
        run.marker = path;
        run.written = marker;
    }
}

GitRunLocks::Recovery GitRunLocks::recover(const QString& repository)
{
    Recovery recovery;
    const QString root = canonical(repository);
    const QString gitDir = gitFolder(root);
    if (gitDir.isEmpty())
        return recovery;
    Walks walks;
    QStringList locks = walks.locks(gitDir, true);
    QSet<QString> seen(locks.cbegin(), locks.cend());
    const QVector<FoundMarker> markers = readMarkers(walks.markers(gitDir), root, gitDir, walks, &locks, &seen);
    recovery.entries = walks.entries();
    if (!walks.complete()) {
        // What was not seen may cover any lock, or show one another run's:
        // none goes, and every marker stays for a look that sees it all.
        for (const QString& lock : qAsConst(locks)) {
            const QFileInfo info(lock);
            if (info.exists() || info.isSymLink())
                recovery.refused << lock;
        }
        recovery.refused.sort();
        return recovery;
    }

    QSet<QString> provers; // dead markers that prove a lock still there
    for (const QString& lock : qAsConst(locks)) {
        const QFileInfo info(lock);
        FileId id;
        const FoundMarker* prover = nullptr;
        if (info.isFile() && !info.isSymLink() && fileIdOf(lock, &id)) {
            const qint64 modified = modifiedMs(info);
            for (const FoundMarker& found : markers) {
                if (found.proves(lock, id, modified)) {
                    prover = &found;
                    break;
                }
            }
        }
        // A run that may still live may hold it, whatever a dead one shows.
        const bool covered = std::any_of(markers.cbegin(), markers.cend(), [&lock](const FoundMarker& found) {
            return !found.dead && found.reach.contains(lock);
        });
        if (prover && !covered && QFile::remove(lock)) {
            recovery.removed << lock;
            continue;
        }
        if (prover)
            provers.insert(prover->path);
        if (info.exists() || info.isSymLink())
            recovery.refused << lock;
    }
    for (const FoundMarker& found : markers) {
        if (found.dead && !provers.contains(found.path))
            QFile::remove(found.path);
    }
    recovery.removed.sort();
    recovery.refused.sort();
    return recovery;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
