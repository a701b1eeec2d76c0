#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>

class QTimer;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class GitJob;
class GitOperations;
class GitRunLocks;
class Logger;
class Runner;

// The single queue through which the environment library runs git; one per
// environment object, shared with the content managers.
//
// Each job runs as "<tools>/nimbar-shell/bin/bash -c '<quoted git command>'",
// at most `maxParallel()` at a time, in the order added. It holds the
// process's repository library (`gitOperations()`), which starts libgit2 at
// its first open.
//
//     auto job = new GitCloneJob(parent, url, name, 0, token);
//     connect(job, &GitJob::jobComplete, owner, [=](bool ok) { ... job->output() ... });
//     manager->addJob(job); // the manager owns and later deletes it
class GitJobMgr : public QObject, public std::enable_shared_from_this<GitJobMgr>
{
    Q_OBJECT

public:
    // `logger` is not owned.
    explicit GitJobMgr(Logger* logger, QObject* parent = nullptr);
    ~GitJobMgr() override;

    void setToolsDir(const QString& toolsDir) { mToolsDir = toolsDir; }
    const QString& toolsDir() const { return mToolsDir; }

    // Children in process groups of their own, interruptible through the
    // jobs' cancel tokens; the environment sets it when its cancel mode is 1.
    void setUseProcessGroups(bool use) { mUseProcessGroups = use; }
    bool useProcessGroups() const { return mUseProcessGroups; }

    // Test hook: the job started while exactly this many jobs run fails; -1 is off.
    void setFailAtRunningCount(int32_t count) { mFailAtRunningCount = count; }
    int32_t failAtRunningCount() const { return mFailAtRunningCount; }

    // Level of the manager's step signals; the asset manager sets its own + 3.
    void setStepLevel(int32_t level) { mStepLevel = level; }
    int32_t stepLevel() const { return mStepLevel; }

    // The processor's ideal thread count clamped to 1..4.
    static int32_t parallelLimit(int idealThreadCount);
    int32_t maxParallel() const { return mMaxParallel; }
    void setMaxParallel(int32_t limit) { mMaxParallel = limit; }
    int32_t runningCount() const { return mRunningCount; }

    // Bounds of every git run, for all transports; 0 turns one off. A run
    // that shows no sign of work for `stallLimitMs`, that takes longer than
    // `timeLimitMs` in all, or that writes more than `outputLimitBytes` on
    // one channel is stopped with everything it started, and its job fails
    // with a text naming the limit. Signs of work are output and, as git
    // prints nothing while a quiet transfer moves, the growth of the
    // repository the job writes into and the work of its processes (see
    // gitRunActivity), sampled a few times within the limit.
    static constexpr int kDefaultStallLimitMs = 90 * 1000;
    static constexpr int kDefaultTimeLimitMs = 2 * 60 * 60 * 1000;
    static constexpr qint64 kDefaultOutputLimitBytes = 16 * 1024 * 1024;
    void setStallLimit(int milliseconds) { mStallLimitMs = milliseconds; }
    int stallLimit() const { return mStallLimitMs; }
    void setTimeLimit(int milliseconds) { mTimeLimitMs = milliseconds; }
    int timeLimit() const { return mTimeLimitMs; }
    void setOutputLimit(qint64 bytes) { mOutputLimitBytes = bytes; }
    qint64 outputLimit() const { return mOutputLimitBytes; }

    GitOperations* gitOperations() const { return mGitOperations.get(); }

    // Takes ownership; a job already queued is not queued again.
    void addJob(GitJob* job);
    bool hasQueuedJobs() const { return !mJobQueue.isEmpty(); }
    // Whether a running job works in `folder` or below it.
    bool hasRunningJobIn(const QString& folder) const;
    void processQueue();

    void logStartStep(int level, const QString& text);
    void logFinishStep(int level, const QString& text, bool success);
    void logVerboseOutput(int level, const QString& text);

    // Quotes each argument for bash: a plain one ([-a-z0-9_+,./:=]+, any
    // case) stays; any other is put in double quotes with a backslash before
    // every backslash, double quote, backquote and dollar sign, so that bash
    // expands nothing in it and a line feed stays part of it.
    static QStringList quoteArguments(const QStringList& arguments);
    static QString commandText(const QStringList& arguments);
    // The command text as logs and messages show it: URLs without password.
    static QString displayCommandText(const QStringList& arguments);
    // `text` with the password of every URL among `arguments` taken out of
    // the user info it stands in, whether written as in the argument, decoded,
    // encoded, or as the shell quoting of the command line writes any of these.
    static QString withoutPasswords(const QString& text, const QStringList& arguments);

    static QString proxyUrl(const QNetworkProxy& proxy);
    // GIT_ALLOW_PROTOCOL of a child whose environment already names a list
    // (`preset`, when `presetSet`): of the network transports, and "file"
    // when `allowFile`, the ones that list names as well.
    static QString allowedProtocols(const QString& preset, bool presetSet, bool allowFile);
    // Leaves a child the network transports git, http, https and ssh, and
    // local paths when `allowFile`: the other transports git brings ("ext"
    // runs a command) are refused by configuration items placed after all
    // the user's own (GIT_CONFIG_PARAMETERS, which git reads last), so git
    // still applies every refusal of the user's configuration. A list the
    // user set in GIT_ALLOW_PROTOCOL, which makes git ignore that
    // configuration, is narrowed instead (allowedProtocols).
    static void restrictTransports(QProcessEnvironment& environment, bool allowFile);
    // The environment of every git child, from `system` (see processQueue).
    static QProcessEnvironment childEnvironment(const QProcessEnvironment& system, const QString& toolsDir,
                                                const QNetworkProxy& applicationProxy);

signals:
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);

private:
    struct RunningJob
    {
        GitJob* job;
        Runner* runner;
        QTimer* activityTimer; // samples the run's work; null without a no-progress limit
        int stallLimitMs;
        QElapsedTimer sinceActivity; // since the last sign of work
        QByteArray activity; // the last sample of gitRunActivity
        bool stalled;
        // The forms of the passwords of the job's URLs, and how many
        // characters of a stream wait for more, so that no password cut in
        // two by the chunks git's output arrives in escapes their removal.
        QStringList secrets;
        int secretHold;
        QString outputCarry; // standard output not yet passed on
        QString errorCarry; // standard error after its last complete line
    };

    // Holds a queue that shared pointers own over a stretch of its own code
    // that emits signals: a handler may drop its last owner (an environment
    // destroyed from a step signal) while the rest of the stretch still uses
    // it. Such a queue starts nothing more and ends with the outermost frame.
    class Frame
    {
    public:
        explicit Frame(GitJobMgr* manager);
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        // Whether only the frames on the call stack still hold the queue.
        bool orphaned() const;

    private:
        std::shared_ptr<GitJobMgr> mKeep; // released after the count is lowered
        GitJobMgr* mManager;
    };

    RunningJob* runningEntry(GitJob* job);
    void startJob(GitJob* job);
    // A job that leaves before its run starts: its entry, runner and count go.
    void dropUnstarted(GitJob* job, Runner* runner);
    // Samples the run's work; one that showed none for the no-progress
    // limit is stopped.
    void checkActivity(GitJob* job);
    void runnerDone(GitJob* job, Runner* runner, bool success, bool started);
    void processStandardOutReady(GitJob* job, const QString& text);
    void relayStandardOut(GitJob* job, const QString& text);
    // Standard error goes to the job by whole lines. Git's progress updates
    // (texts ending in a carriage return, each replaced by the next) count
    // as progress but are neither kept nor relayed, as a terminal keeps none
    // of them either; the last one is, when the run ends on it.
    void processStandardErrorReady(GitJob* job, const QString& text);
    void relayStandardError(GitJob* job, const QString& text);
    static QString progressFreeLines(QString& carry, const QString& text, const QStringList& secrets, int hold);
    static QString finalLine(QString& carry);

    Logger* mLogger;
    QVector<GitJob*> mJobQueue;
    QVector<RunningJob> mRunningJobs;
    QString mToolsDir;
    int32_t mFailAtRunningCount = -1;
    int32_t mRunningCount = 0;
    int32_t mMaxParallel = 1;
    bool mUseProcessGroups = false;
    int32_t mStepLevel = 0;
    int mStallLimitMs = kDefaultStallLimitMs;
    int mTimeLimitMs = kDefaultTimeLimitMs;
    qint64 mOutputLimitBytes = kDefaultOutputLimitBytes;
    std::unique_ptr<GitOperations> mGitOperations;
    // The lock files of the runs; see GitRunLocks.
    std::unique_ptr<GitRunLocks> mRunLocks;
    int mFrames = 0; // Frame objects on the call stack
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
