// The git queue: command lines of the four job kinds, shell quoting, the
// order and limit of running jobs, cancels, the test fail hook, folders that
// cannot be made, the environment every git process gets, the transports it
// may use and the bounds of a run. Git runs for real through bash and the
// recording wrapper of the test shell folder.

#include "assets/git/gitcheckoutjob.h"
#include "assets/git/gitclonejob.h"
#include "assets/git/gitfetchjob.h"
#include "assets/git/gitjobmgr.h"
#include "assets/git/gitrunactivity.h"
#include "assets/git/gitrunlocks.h"
#include "assets/git/gitsubmoduleupdatejob.h"
#include "environment/errors_and_log/logger.h"
#include "environment/platform/liveness.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gitfixture.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// The longest rows last half a minute, which a busy machine may double.
constexpr int kWaitMs = 120000;

// How a job added to the queue ended: whether it completed in time, with
// success, and its output as it completed.
struct JobEnd
{
    bool completed = false;
    bool success = false;
    QString output;
};

JobEnd runToEnd(GitJobMgr& queue, GitJob* job)
{
    JobEnd end;
    QSignalSpy done(job, &GitJob::jobComplete);
    // The spy is the context: nothing writes into `end` once it is returned.
    QObject::connect(job, &GitJob::jobComplete, &done, [&end, job](bool success) {
        end.success = success;
        end.output = job->output();
    });
    queue.addJob(job);
    end.completed = !done.isEmpty() || done.wait(kWaitMs);
    return end;
}

// A job whose command line the test chooses.
class PlainJob : public GitJob
{
public:
    PlainJob(const QDir& dir, const QStringList& rest, NbkCancelToken::ptr_t token = nullptr, int verbosity = 1)
        : GitJob(dir, verbosity, std::move(token))
        , m_rest(rest)
    { }
    QStringList arguments() const override { return commandStart() + m_rest; }

private:
    QStringList m_rest;
};

// A submodule update whose command line the test chooses.
class PlainSubmoduleJob : public GitSubmoduleUpdateJob
{
public:
    PlainSubmoduleJob(const QDir& dir, const QStringList& rest)
        : GitSubmoduleUpdateJob(dir, 1, nullptr, false)
        , m_rest(rest)
    { }
    QStringList arguments() const override { return commandStart() + m_rest; }

private:
    QStringList m_rest;
};

// A git alias that runs `body` in a shell (PATH holds only the shell folder).
QStringList aliasRunning(const QString& body)
{
    return {QStringLiteral("-c"), QStringLiteral("alias.run=!f() { %1; }; f").arg(body), QStringLiteral("run")};
}

// A folder of its own for the running data row.
QString rowFolder(const QTemporaryDir& dir, const QString& prefix)
{
    QString tag = QString::fromLatin1(QTest::currentDataTag());
    for (QChar& c : tag) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    return dir.filePath(prefix + tag);
}

void writeFile(const QString& path, const QByteArray& content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Append));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Leaves the marker `name` at the top of `gitDir` as a run of this program
// leaves it when the program dies: its process and its group gone, its
// reach `scopes`, and its last stamp, half a minute ago, showing each of
// `open` (made now, older than the stamp) held open by the run, named as
// the system names an open file.
void leaveDeadRun(const QString& gitDir, const QString& name, const QVector<GitRunLocks::Scope>& scopes,
                  const QStringList& open)
{
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), QStringList());
    QVERIFY(ended.waitForStarted(kWaitMs));
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished(kWaitMs));
    GitRunLocks::Marker content;
    content.boot = currentBootId();
    content.writerPid = endedPid;
    content.writerStart = 1;
    content.group = endedPid;
    content.scopes = scopes;
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(-30);
    for (const QString& lock : open) {
        writeFile(lock);
        setModified(lock, stamp.addSecs(-10));
        FileId id;
        QVERIFY(fileIdOf(lock, &id));
        content.open.append({QFileInfo(lock).canonicalFilePath(), id});
    }
    const QString path = gitDir + QLatin1Char('/') + GitRunLocks::kMarkerPrefix + name;
    writeFile(path, content.text());
    setModified(path, stamp);
}

// Restores an environment variable when the test is done.
class ScopedVariable
{
public:
    ScopedVariable(const QByteArray& name, const QByteArray& value, bool set = true)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name.constData()))
        , m_old(qgetenv(name.constData()))
    {
        if (set)
            qputenv(name.constData(), value);
        else
            qunsetenv(name.constData());
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name.constData(), m_old);
        else
            qunsetenv(m_name.constData());
    }

private:
    QByteArray m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class tst_GitJobMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void commandLines_data();
    void commandLines();
    void quoting_data();
    void quoting();
    void argumentsReachGitUnchanged();
    void parallelLimit_data();
    void parallelLimit();
    void fiveJobsAtLimitFour();
    void canceledQueuedJobIsDropped();
    void jobAddedTwiceRunsOnce();
    void jobAddedWhileADroppedJobCompletes();
    void queueDroppedFromItsOwnSignal_data();
    void queueDroppedFromItsOwnSignal();
    void failHookReplacesTheCommand();
    void folderThatCannotBeMade();
    void childEnvironment_data();
    void childEnvironment();
    void passwordsStayOutOfTexts_data();
    void passwordsStayOutOfTexts();
    void passwordCutBetweenChunks_data();
    void passwordCutBetweenChunks();
    void transports_data();
    void transports();
    void limitDefaults();
    void limits_data();
    void limits();
    void activitySamples_data();
    void activitySamples();
    void progressUpdatesAreNotKept();
    void locksOfStoppedRuns_data();
    void locksOfStoppedRuns();
    void locksOfDeadRuns_data();
    void locksOfDeadRuns();
    void markerScopes_data();
    void markerScopes();
    void recoveryBounds_data();
    void recoveryBounds();

private:
    std::unique_ptr<GitJobMgr> manager();
    QString m_log;

    QTemporaryDir m_dir;
    QString m_tools;
};

void tst_GitJobMgr::initTestCase()
{
    GitFixture::installShell(m_dir.path());
    m_tools = FixtureInstallation(m_dir.path()).toolsDir();
}

void tst_GitJobMgr::init()
{
    m_log = m_dir.filePath(QStringLiteral("git-%1.log").arg(QString::fromLatin1(QTest::currentTestFunction())));
    QFile::remove(m_log);
    qputenv("FAKE_GIT_LOG", QFile::encodeName(m_log));
    qunsetenv("FAKE_GIT_SLEEP_MS");
}

std::unique_ptr<GitJobMgr> tst_GitJobMgr::manager()
{
    auto result = std::make_unique<GitJobMgr>(nullptr);
    result->setToolsDir(m_tools);
    return result;
}

void tst_GitJobMgr::commandLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("verbosity");
    QTest::addColumn<QString>("source"); // clone source, or the revision
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("expected"); // after "git -C /w"

    // The asset job clones a new asset into a hidden ".<name>.partial" folder
    // beside its final one and moves it into place on success, so in practice
    // the target (and the later steps' folders) name that partial folder.
    QTest::newRow("asset clone, quiet")
        << "clone" << 0 << "https://h/x/lib.git" << QStringList()
        << QStringList {"clone",       "--quiet", "--origin", "arvelle", "--no-checkout", "--", "https://h/x/lib.git",
                        ".lib.partial"};
    QTest::newRow("mirror clone is bare, no remote name")
        << "bare" << 0 << "https://h/x/lib.git" << QStringList()
        << QStringList {"clone", "--bare", "--quiet", "--", "https://h/x/lib.git", ".lib.partial"};
    QTest::newRow("clone of a file URL takes its path")
        << "plainclone" << 1 << "file:///srv/repos/lib.git" << QStringList()
        << QStringList {"clone", "--origin", "arvelle", "--", "/srv/repos/lib.git", ".lib.partial"};
    QTest::newRow("upper-case scheme stays")
        << "plainclone" << 1 << "FILE:///srv/repos/lib.git" << QStringList()
        << QStringList {"clone", "--origin", "arvelle", "--", "FILE:///srv/repos/lib.git", ".lib.partial"};
    const QStringList fetchExtra {"--tags", "--force", "arvelle", "--update-head-ok", "refs/heads/*:refs/heads/*"};
    QTest::newRow("fetch, normal") << "fetch" << 1 << "" << fetchExtra
                                   << (QStringList {"fetch", "--recurse-submodules=no"} + fetchExtra
                                       + QStringList {"--quiet"});
    QTest::newRow("fetch, verbose") << "fetch" << 2 << "" << fetchExtra
                                    << (QStringList {"fetch", "--recurse-submodules=no"} + fetchExtra);
    QTest::newRow("fetch, nothing extra")
        << "fetch" << 0 << "" << QStringList() << QStringList {"fetch", "--recurse-submodules=no", "--quiet"};
    QTest::newRow("checkout, quiet")
        << "checkout" << 0 << "release-v1.0.0" << QStringList {"--force"}
        << QStringList {"-c", "advice.detachedHead=false", "checkout", "--quiet", "release-v1.0.0", "--force", "--"};
    QTest::newRow("checkout, normal") << "checkout" << 1 << "main" << QStringList()
                                      << QStringList {"-c", "advice.detachedHead=false", "checkout", "main", "--"};
    QTest::newRow("checkout, verbose") << "checkout" << 2 << "main" << QStringList {"--force"}
                                       << QStringList {"checkout", "main", "--force", "--"};
    QTest::newRow("submodules from a server")
        << "submodules" << 0 << "" << QStringList() << QStringList {"submodule", "update", "--init"};
    QTest::newRow("submodules from local copies")
        << "localsubmodules" << 0 << "" << QStringList()
        << QStringList {"-c", "protocol.file.allow=always", "submodule", "update", "--init"};
}

void tst_GitJobMgr::commandLines()
{
    QFETCH(QString, kind);
    QFETCH(int, verbosity);
    QFETCH(QString, source);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, expected);
    const QDir dir(QStringLiteral("/w"));
    std::unique_ptr<GitJob> job;
    if (kind.endsWith(QLatin1String("clone")) || kind == QLatin1String("bare")) {
        auto clone = std::make_unique<GitCloneJob>(dir, source, QStringLiteral(".lib.partial"), verbosity, nullptr);
        clone->setBare(kind == QLatin1String("bare"));
        clone->setNoCheckout(kind == QLatin1String("clone"));
        job = std::move(clone);
    } else if (kind == QLatin1String("fetch")) {
        job = std::make_unique<GitFetchJob>(dir, extra, verbosity, nullptr);
    } else if (kind == QLatin1String("checkout")) {
        job = std::make_unique<GitCheckoutJob>(dir, source, extra, verbosity, nullptr);
    } else {
        job = std::make_unique<GitSubmoduleUpdateJob>(dir, verbosity, nullptr, kind.startsWith(QLatin1String("local")));
    }
    QCOMPARE(job->arguments(), QStringList({"git", "-C", "/w"}) + expected);
    QCOMPARE(job->exitCode(), -1);
}

void tst_GitJobMgr::quoting_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain word") << "fetch"
                                << "fetch";
    QTest::newRow("option with =") << "--recurse-submodules=no"
                                   << "--recurse-submodules=no";
    QTest::newRow("config pair") << "protocol.file.allow=always"
                                 << "protocol.file.allow=always";
    QTest::newRow("upper case stays plain") << "HEAD"
                                            << "HEAD";
    QTest::newRow("asterisk") << "refs/heads/*:refs/heads/*"
                              << "\"refs/heads/*:refs/heads/*\"";
    QTest::newRow("space") << "/tmp/my repo"
                           << "\"/tmp/my repo\"";
    QTest::newRow("double quote") << "a\"b"
                                  << "\"a\\\"b\"";
    QTest::newRow("backslash") << "a\\b"
                               << "\"a\\\\b\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("dollar") << "a$(touch x)b"
                            << "\"a\\$(touch x)b\"";
    QTest::newRow("backquote") << "`id`"
                               << "\"\\`id\\`\"";
    QTest::newRow("line feed at the end") << "main\n"
                                          << "\"main\n\"";
}

void tst_GitJobMgr::quoting()
{
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(GitJobMgr::quoteArguments({argument}), QStringList {quoted});
    QCOMPARE(GitJobMgr::commandText({QStringLiteral("git"), argument}), QStringLiteral("git ") + quoted);
}

void tst_GitJobMgr::argumentsReachGitUnchanged()
{
    auto queue = manager();
    const QDir work(m_dir.filePath(QStringLiteral("unchanged")));
    const QStringList hostile {"a$(touch x)b", "$HOME", "`touch y`", "line\nfeed; touch z", "main\n", "it's"};
    auto* job = new PlainJob(work, QStringList {"rev-parse", "--sq-quote"} + hostile);
    QSignalSpy complete(job, &GitJob::jobComplete);
    queue->addJob(job);
    QVERIFY(complete.wait(kWaitMs));
    QCOMPARE(complete.first().first().toBool(), true);
    const QVector<GitCall> calls = readGitLog(m_log);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().arguments, (QStringList {"-C", work.absolutePath(), "rev-parse", "--sq-quote"} + hostile));
    for (const char* name : {"x", "y", "z"}) {
        QVERIFY(!QFileInfo::exists(work.filePath(QLatin1String(name))));
        QVERIFY(!QFileInfo::exists(QLatin1String(name)));
    }
}

void tst_GitJobMgr::parallelLimit_data()
{
    QTest::addColumn<int>("ideal");
    QTest::addColumn<int>("limit");
    QTest::newRow("unknown") << -1 << 1;
    QTest::newRow("none") << 0 << 1;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("sixteen") << 16 << 4;
}

void tst_GitJobMgr::parallelLimit()
{
    QFETCH(int, ideal);
    QFETCH(int, limit);
    QCOMPARE(GitJobMgr::parallelLimit(ideal), limit);
}

void tst_GitJobMgr::fiveJobsAtLimitFour()
{
    auto queue = manager();
    queue->setMaxParallel(4);
    qputenv("FAKE_GIT_SLEEP_MS", "1500");
    QVector<QSignalSpy*> started;
    QVector<QSignalSpy*> completed;
    for (int i = 0; i < 5; ++i) {
        auto* job = new PlainJob(QDir(m_dir.path()), {QStringLiteral("--version")});
        started.append(new QSignalSpy(job, &GitJob::jobStarted));
        completed.append(new QSignalSpy(job, &GitJob::jobComplete));
        queue->addJob(job);
    }
    QCOMPARE(queue->runningCount(), 4);
    QVERIFY(queue->hasQueuedJobs());
    QCOMPARE(started.at(4)->count(), 0);
    QVERIFY(completed.at(0)->wait(kWaitMs));
    QCOMPARE(started.at(4)->count(), 1);
    QVERIFY(!queue->hasQueuedJobs());
    QTRY_VERIFY_WITH_TIMEOUT(completed.at(4)->count() == 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(queue->runningCount(), 0, kWaitMs);
    qDeleteAll(started);
    qDeleteAll(completed);
}

void tst_GitJobMgr::canceledQueuedJobIsDropped()
{
    auto queue = manager();
    queue->setMaxParallel(1);
    qputenv("FAKE_GIT_SLEEP_MS", "500");
    const auto token = std::make_shared<NbkCancelToken>();
    QStringList order;
    auto* first = new PlainJob(QDir(m_dir.path()), {QStringLiteral("--version")});
    auto* canceled
        = new PlainJob(QDir(m_dir.path()),
                       {QStringLiteral("rev-parse"), QStringLiteral("--sq-quote"), QStringLiteral("dropped")}, token);
    auto* last = new PlainJob(QDir(m_dir.path()),
                              {QStringLiteral("rev-parse"), QStringLiteral("--sq-quote"), QStringLiteral("last")});
    QSignalSpy canceledStarted(canceled, &GitJob::jobStarted);
    QSignalSpy canceledDone(canceled, &GitJob::jobComplete);
    QSignalSpy lastDone(last, &GitJob::jobComplete);
    QString output;
    int exitCode = 0;
    connect(canceled, &GitJob::jobComplete, this, [&] {
        output = canceled->output();
        exitCode = canceled->exitCode();
    });
    for (GitJob* job : {static_cast<GitJob*>(first), static_cast<GitJob*>(canceled), static_cast<GitJob*>(last)})
        queue->addJob(job);
    token->cancel();
    QVERIFY(lastDone.wait(kWaitMs));
    QCOMPARE(canceledDone.count(), 1);
    QCOMPARE(canceledDone.first().first().toBool(), false);
    QCOMPARE(canceledStarted.count(), 0);
    QCOMPARE(output, QStringLiteral("Operation canceled"));
    QCOMPARE(exitCode, -1);
    const QVector<GitCall> calls = readGitLog(m_log);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.last().arguments.last(), QStringLiteral("last"));
}

void tst_GitJobMgr::jobAddedTwiceRunsOnce()
{
    auto queue = manager();
    queue->setMaxParallel(1);
    qputenv("FAKE_GIT_SLEEP_MS", "300");
    auto* first = new PlainJob(QDir(m_dir.path()), {QStringLiteral("--version")});
    auto* twice = new PlainJob(QDir(m_dir.path()), {QStringLiteral("--version")});
    QSignalSpy done(twice, &GitJob::jobComplete);
    queue->addJob(first);
    queue->addJob(twice);
    queue->addJob(twice);
    QVERIFY(done.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(queue->runningCount(), 0, kWaitMs);
    QCOMPARE(done.count(), 1);
    QCOMPARE(readGitLog(m_log).size(), 2);
}

void tst_GitJobMgr::jobAddedWhileADroppedJobCompletes()
{
    // The dropped job's handler adds a job while the queue is being swept:
    // every job still completes once, in order.
    auto queue = manager();
    queue->setMaxParallel(1);
    qputenv("FAKE_GIT_SLEEP_MS", "300");
    const auto token = std::make_shared<NbkCancelToken>();
    const QDir dir(m_dir.path());
    const auto named = [&](const char* name, NbkCancelToken::ptr_t jobToken = nullptr) {
        return new PlainJob(dir, {QStringLiteral("rev-parse"), QStringLiteral("--sq-quote"), QLatin1String(name)},
                            std::move(jobToken));
    };
    auto* running = named("running");
    auto* dropped = named("dropped", token);
    auto* waiting = named("waiting");
    auto* added = named("added");
    QSignalSpy droppedDone(dropped, &GitJob::jobComplete);
    QSignalSpy waitingDone(waiting, &GitJob::jobComplete);
    QSignalSpy addedDone(added, &GitJob::jobComplete);
    connect(dropped, &GitJob::jobComplete, this, [&] { queue->addJob(added); });
    queue->addJob(running);
    queue->addJob(dropped);
    queue->addJob(waiting);
    token->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(waitingDone.count() + addedDone.count() == 2, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(queue->runningCount(), 0, kWaitMs);
    QCOMPARE(droppedDone.count(), 1);
    QCOMPARE(droppedDone.first().first().toBool(), false);
    QCOMPARE(waitingDone.count(), 1);
    QCOMPARE(addedDone.count(), 1);
    QStringList order;
    for (const GitCall& call : readGitLog(m_log))
        order << call.arguments.last();
    QCOMPARE(order, (QStringList {"running", "waiting", "added"}));
}

void tst_GitJobMgr::queueDroppedFromItsOwnSignal_data()
{
    QTest::addColumn<QString>("signal"); // whose direct handler drops the queue's last owner and its logger
    QTest::newRow("end step of the first run") << "finish step";
    QTest::newRow("completion of the first run") << "complete";
    QTest::newRow("start of the second run") << "starting";
    QTest::newRow("start step of the second run") << "start step";
    QTest::newRow("completion of a canceled job swept after the first run") << "canceled";
}

// An owner destroyed with everything it holds from a direct handler of the
// queue's own signals, as an environment may be: the rest of the queue's
// frame touches nothing freed (the sanitizer build tells) and starts no
// further git run.
void tst_GitJobMgr::queueDroppedFromItsOwnSignal()
{
    QFETCH(QString, signal);
    auto logger = std::make_unique<Logger>();
    auto queue = std::make_shared<GitJobMgr>(logger.get());
    queue->setToolsDir(m_tools);
    queue->setMaxParallel(1);
    qputenv("FAKE_GIT_SLEEP_MS", "300");
    const QDir dir(m_dir.path());
    const auto token = std::make_shared<NbkCancelToken>();
    const auto named = [&](const char* name, NbkCancelToken::ptr_t jobToken = nullptr) {
        return new PlainJob(dir, {QStringLiteral("rev-parse"), QStringLiteral("--sq-quote"), QLatin1String(name)},
                            std::move(jobToken));
    };
    auto* first = named("first");
    auto* second = named("second", signal == QLatin1String("canceled") ? token : nullptr);
    auto* third = named("third");
    bool dropped = false;
    const auto drop = [&] {
        if (dropped)
            return;
        dropped = true;
        queue.reset();
        logger.reset();
    };
    if (signal == QLatin1String("finish step")) {
        connect(queue.get(), &GitJobMgr::finishStep, this, [&](int, const QString& step, bool) {
            if (step.contains(QLatin1String("first")))
                drop();
        });
    } else if (signal == QLatin1String("complete")) {
        connect(first, &GitJob::jobComplete, this, drop);
    } else if (signal == QLatin1String("starting")) {
        connect(second, &GitJob::startingGitCommand, this, drop);
    } else if (signal == QLatin1String("start step")) {
        connect(queue.get(), &GitJobMgr::startStep, this, [&](int, const QString& step) {
            if (step.contains(QLatin1String("second")))
                drop();
        });
    } else {
        connect(second, &GitJob::jobComplete, this, drop);
    }
    queue->addJob(first);
    queue->addJob(second);
    queue->addJob(third);
    token->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(dropped, kWaitMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList runs;
    for (const GitCall& call : readGitLog(m_log))
        runs << call.arguments.last();
    QCOMPARE(runs, QStringList {"first"});
}

void tst_GitJobMgr::failHookReplacesTheCommand()
{
    auto queue = manager();
    queue->setFailAtRunningCount(0);
    auto* job = new PlainJob(QDir(m_dir.path()), {QStringLiteral("--version")});
    const QString expected = GitJobMgr::displayCommandText(job->arguments());
    QSignalSpy finished(job, &GitJob::finishedGitCommand);
    const JobEnd end = runToEnd(*queue, job);
    QVERIFY(end.completed);
    QCOMPARE(end.success, false);
    const QString& output = end.output;
    QVERIFY2(output.contains(QStringLiteral("FORCED-FAIL-COMMAND")), qPrintable(output));
    QCOMPARE(finished.first().first().toString(), expected);
    QVERIFY(readGitLog(m_log).isEmpty());
}

void tst_GitJobMgr::folderThatCannotBeMade()
{
    auto queue = manager();
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QDir work(blocker.fileName() + QStringLiteral("/repo"));
    auto* job = new PlainJob(work, {QStringLiteral("--version")});
    QSignalSpy started(job, &GitJob::jobStarted);
    QSignalSpy done(job, &GitJob::jobComplete);
    QString output;
    int exitCode = 0;
    connect(job, &GitJob::jobComplete, this, [&] {
        output = job->output();
        exitCode = job->exitCode();
    });
    queue->addJob(job);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(started.count(), 0);
    QCOMPARE(exitCode, -1);
    QCOMPARE(output, QStringLiteral("could not create git target directory '%1'").arg(work.absolutePath()));
    QCOMPARE(queue->runningCount(), 0);
    QTest::qWait(0);
    QCOMPARE(done.count(), 1);
}

void tst_GitJobMgr::childEnvironment_data()
{
    QTest::addColumn<QStringList>("preset"); // NAME=value, or NAME alone to unset
    QTest::addColumn<int>("proxyType");
    QTest::addColumn<QStringList>("expected"); // NAME=value of the child, "unset" for none

    const QStringList defaults {"http_proxy",
                                "https_proxy",
                                "GIT_TERMINAL_PROMPT",
                                "SHELLOPTS",
                                "GIT_HTTP_LOW_SPEED_LIMIT",
                                "GIT_HTTP_LOW_SPEED_TIME",
                                "GIT_ALLOW_PROTOCOL",
                                "GIT_CONFIG_PARAMETERS"};
    const QString refusals = "'protocol.ext.allow=never' 'protocol.fd.allow=never' 'protocol.ftp.allow=never' "
                             "'protocol.ftps.allow=never' 'protocol.file.allow=never'";
    QTest::newRow("defaults") << (defaults + QStringList {"SHELLOPTS=braceexpand:errexit"})
                              << int(QNetworkProxy::NoProxy)
                              << QStringList {"GIT_TERMINAL_PROMPT=0",
                                              "SHELLOPTS=unset",
                                              "http_proxy=unset",
                                              "https_proxy=unset",
                                              "GIT_HTTP_LOW_SPEED_LIMIT=1",
                                              "GIT_HTTP_LOW_SPEED_TIME=60",
                                              "GIT_ALLOW_PROTOCOL=unset",
                                              "GIT_CONFIG_PARAMETERS=" + refusals,
                                              "PATH=<bin>"};
    QTest::newRow("own values stay") << (defaults + QStringList {"GIT_TERMINAL_PROMPT=1", "GIT_HTTP_LOW_SPEED_TIME=2"})
                                     << int(QNetworkProxy::NoProxy)
                                     << QStringList {"GIT_TERMINAL_PROMPT=1", "GIT_HTTP_LOW_SPEED_LIMIT=1",
                                                     "GIT_HTTP_LOW_SPEED_TIME=2"};
    QTest::newRow("application proxy when both unset")
        << defaults << int(QNetworkProxy::HttpProxy)
        << QStringList {"http_proxy=http://us%20er:p%40ss@proxy.invalid:3128",
                        "https_proxy=http://us%20er:p%40ss@proxy.invalid:3128"};
    QTest::newRow("socks proxy") << defaults << int(QNetworkProxy::Socks5Proxy)
                                 << QStringList {"http_proxy=socks5://us%20er:p%40ss@proxy.invalid:3128"};
    QTest::newRow("own transport list narrows the allowed ones")
        << (defaults + QStringList {"GIT_ALLOW_PROTOCOL=https:ext:fd"}) << int(QNetworkProxy::NoProxy)
        << QStringList {"GIT_ALLOW_PROTOCOL=https"};
    QTest::newRow("own configuration items come before the refusals")
        << (defaults + QStringList {"GIT_CONFIG_PARAMETERS='protocol.ext.allow=always'"}) << int(QNetworkProxy::NoProxy)
        << QStringList {"GIT_CONFIG_PARAMETERS='protocol.ext.allow=always' " + refusals};
    QTest::newRow("http_proxy set: nothing touched")
        << (defaults + QStringList {"http_proxy=http://mine.invalid:1"}) << int(QNetworkProxy::HttpProxy)
        << QStringList {"http_proxy=http://mine.invalid:1", "https_proxy=unset"};
}

void tst_GitJobMgr::childEnvironment()
{
    QFETCH(QStringList, preset);
    QFETCH(int, proxyType);
    QFETCH(QStringList, expected);
    std::vector<std::unique_ptr<ScopedVariable>> variables;
    for (const QString& entry : preset) {
        const QByteArray name = entry.section(QLatin1Char('='), 0, 0).toLatin1();
        variables.push_back(std::make_unique<ScopedVariable>(name, entry.section(QLatin1Char('='), 1).toUtf8(),
                                                             entry.contains(QLatin1Char('='))));
    }
    const QNetworkProxy old = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::ProxyType(proxyType),
                                                     QStringLiteral("proxy.invalid"), 3128, QStringLiteral("us er"),
                                                     QStringLiteral("p@ss")));
    auto queue = manager();
    auto* job = new PlainJob(QDir(m_dir.path()), {QStringLiteral("--version")});
    QSignalSpy done(job, &GitJob::jobComplete);
    queue->addJob(job);
    const bool finished = done.wait(kWaitMs);
    QNetworkProxy::setApplicationProxy(old);
    QVERIFY(finished);
    const QVector<GitCall> calls = readGitLog(m_log);
    QCOMPARE(calls.size(), 1);
    for (const QString& entry : expected) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        QString value = entry.section(QLatin1Char('='), 1);
        value.replace(QStringLiteral("<bin>"), m_tools + QStringLiteral("/nimbar-shell/bin"));
        QCOMPARE(calls.first().environment.value(name), value);
    }
}

void tst_GitJobMgr::passwordsStayOutOfTexts_data()
{
    // Passwords with the characters the shell quoting escapes and with "%",
    // as a URL argument holds them (fully encoded, as the asset job and the
    // content store give them) and as typed.
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("encoded");
    for (const char* password : {"s3cret", "pa$word9", "pa\"word9", "pa\\word9", "pa`word9", "pa%word9", "pa%41w"}) {
        QTest::addRow("%s, encoded", password) << QString::fromLatin1(password) << true;
        QTest::addRow("%s, as typed", password) << QString::fromLatin1(password) << false;
    }
}

void tst_GitJobMgr::passwordsStayOutOfTexts()
{
    QFETCH(QString, password);
    QFETCH(bool, encoded);
    QUrl url(QStringLiteral("http://127.0.0.1:1/x.git"));
    url.setUserName(QStringLiteral("alice"));
    url.setPassword(password, QUrl::DecodedMode);
    const QString argument = encoded ? url.toString(QUrl::FullyEncoded)
                                     : QStringLiteral("http://alice:%1@127.0.0.1:1/x.git").arg(password);
    const QUrl parsed(argument, QUrl::TolerantMode);
    const QStringList arguments {"git", "clone", "--", argument, "x"};
    // Every form the password may take in a text: as typed, decoded,
    // encoded, and each of these as the shell quoting writes it.
    QStringList forms;
    for (QString form : {password, url.password(QUrl::FullyEncoded), url.password(QUrl::PrettyDecoded),
                         parsed.password(QUrl::FullyEncoded), parsed.password(QUrl::PrettyDecoded),
                         parsed.password(QUrl::FullyDecoded)}) {
        forms << form;
        form.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        for (const char* special : {"\"", "`", "$"})
            form.replace(QLatin1String(special), QLatin1Char('\\') + QLatin1String(special));
        forms << form;
    }
    forms.removeDuplicates();
    const auto leaks = [&](const QString& text) {
        QStringList found;
        for (const QString& form : qAsConst(forms)) {
            if (text.contains(form))
                found << form;
        }
        return found.isEmpty() ? QString() : found.join(QStringLiteral(", ")) + QStringLiteral(" in ") + text;
    };

    const QString shown = GitJobMgr::displayCommandText(arguments);
    QVERIFY2(leaks(shown).isEmpty(), qPrintable(leaks(shown)));
    QVERIFY(shown.contains(QStringLiteral("alice@127.0.0.1:1/x.git")));
    const QString runnerLike
        = QStringLiteral("command 'bash -c %1'\n  child process exited with error code 128\n"
                         "fatal: '%2' and '%3' failed")
              .arg(GitJobMgr::commandText(arguments), argument, parsed.toString(QUrl::PrettyDecoded));
    const QString cleaned = GitJobMgr::withoutPasswords(runnerLike, arguments);
    QVERIFY2(leaks(cleaned).isEmpty(), qPrintable(leaks(cleaned)));
    QVERIFY(cleaned.contains(QStringLiteral("alice@127.0.0.1:1/x.git")));

    // A clone that fails for real: its output holds the failure text with
    // the quoted command line, its signals the command text.
    auto queue = manager();
    auto* job = new PlainJob(QDir(m_dir.path()),
                             {QStringLiteral("clone"), QStringLiteral("--"), argument, QStringLiteral("never")});
    QStringList texts;
    QObject::connect(job, &GitJob::startingGitCommand, [&](const QString& text) { texts << text; });
    QObject::connect(job, &GitJob::finishedGitCommand, [&](const QString& text, bool) { texts << text; });
    QObject::connect(job, &GitJob::standardErrorReady, [&](const QString& text) { texts << text; });
    QObject::connect(job, &GitJob::jobComplete, [&](bool) { texts << job->output(); });
    QObject::connect(queue.get(), &GitJobMgr::startStep, [&](int, const QString& text) { texts << text; });
    QObject::connect(queue.get(), &GitJobMgr::finishStep, [&](int, const QString& text, bool) { texts << text; });
    QSignalSpy done(job, &GitJob::jobComplete);
    queue->addJob(job);
    QVERIFY(done.wait(kWaitMs));
    QCOMPARE(done.first().first().toBool(), false);
    const QString all = texts.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("exited with error code")), qPrintable(all));
    QVERIFY2(leaks(all).isEmpty(), qPrintable(leaks(all)));
}

void tst_GitJobMgr::passwordCutBetweenChunks_data()
{
    QTest::addColumn<int>("descriptor");
    QTest::newRow("standard output") << 1;
    QTest::newRow("standard error") << 2;
}

void tst_GitJobMgr::passwordCutBetweenChunks()
{
    // Git writes a URL with its password in two pieces, a pause between
    // them, so that they arrive as two chunks; neither the job's output nor
    // what it relays holds the password.
    QFETCH(int, descriptor);
    const QString url = QStringLiteral("http://alice:s3cret@127.0.0.1:1/x.git");
    const QString script = QStringLiteral("alias.run=!f() { printf 'fatal: http://alice:s3c' >&%1; /bin/sleep 0.5; "
                                          "printf 'ret@127.0.0.1:1/x.git failed\\n' >&%1; }; f")
                               .arg(descriptor);
    auto queue = manager();
    auto* job = new PlainJob(QDir(m_dir.path()), {QStringLiteral("-c"), script, QStringLiteral("run"), url});
    QStringList relayed;
    connect(job, &GitJob::standardOutReady, this, [&](const QString& text) { relayed << text; });
    connect(job, &GitJob::standardErrorReady, this, [&](const QString& text) { relayed << text; });
    const JobEnd end = runToEnd(*queue, job);
    QVERIFY(end.completed);
    QVERIFY(end.success);
    const QString expected = QStringLiteral("fatal: http://alice@127.0.0.1:1/x.git failed\n");
    QCOMPARE(relayed.join(QString()), expected);
    QCOMPARE(end.output, expected);
}

void tst_GitJobMgr::transports_data()
{
    // Only the network transports and, where the job asks for it, local
    // paths may be used, however much the user's configuration allows
    // (items in the environment, which win over the configuration files);
    // and what the user's configuration ($HOME/.gitconfig) denies stays denied.
    QTest::addColumn<QString>("source"); // <marker>: a file the command would make; <bare>: a local repository
    QTest::addColumn<bool>("allowFile");
    QTest::addColumn<QStringList>("environmentItems");
    QTest::addColumn<QStringList>("homeItems");
    QTest::addColumn<QString>("error"); // in the job's output; empty for success
    const QStringList allowAll {"protocol.allow=always", "protocol.ext.allow=always", "protocol.file.allow=always"};
    QTest::newRow("command transport") << "ext::/usr/bin/touch <marker>" << false << allowAll << QStringList()
                                       << "transport 'ext' not allowed";
    QTest::newRow("command transport where local paths are allowed")
        << "ext::/usr/bin/touch <marker>" << true << allowAll << QStringList() << "transport 'ext' not allowed";
    QTest::newRow("ftp") << "ftp://127.0.0.1:1/x.git" << false << allowAll << QStringList()
                         << "transport 'ftp' not allowed";
    QTest::newRow("local path not asked for")
        << "<bare>" << false << allowAll << QStringList() << "transport 'file' not allowed";
    QTest::newRow("local path asked for") << "<bare>" << true << allowAll << QStringList() << "";
    QTest::newRow("git:// denied by the user's configuration")
        << "git://127.0.0.1:1/x.git" << false << QStringList() << QStringList {"protocol.git.allow=never"}
        << "transport 'git' not allowed";
    QTest::newRow("git:// outside the user's short list")
        << "git://127.0.0.1:1/x.git" << false << QStringList()
        << QStringList {"protocol.allow=never", "protocol.https.allow=always"} << "transport 'git' not allowed";
    QTest::newRow("local path asked for, denied by the user's configuration")
        << "<bare>" << true << QStringList() << QStringList {"protocol.file.allow=never"}
        << "transport 'file' not allowed";
}

void tst_GitJobMgr::transports()
{
    QFETCH(QString, source);
    QFETCH(bool, allowFile);
    QFETCH(QStringList, environmentItems);
    QFETCH(QStringList, homeItems);
    QFETCH(QString, error);
    // No blanks: the command transport splits its text at them.
    const QString folder = m_dir.filePath(QStringLiteral("transports/")
                                          + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(QDir().mkpath(folder));
    const QString marker = folder + QStringLiteral("/ran");
    const QString bare = folder + QStringLiteral("/source.git");
    GitFixture::git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), bare}, folder);
    source.replace(QStringLiteral("<marker>"), marker).replace(QStringLiteral("<bare>"), bare);
    const QString home = folder + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home));
    for (const QString& item : homeItems) {
        GitFixture::git({QStringLiteral("config"), QStringLiteral("--file"), home + QStringLiteral("/.gitconfig"),
                         item.section(QLatin1Char('='), 0, 0), item.section(QLatin1Char('='), 1)},
                        folder);
    }
    std::vector<std::unique_ptr<ScopedVariable>> variables;
    variables.push_back(std::make_unique<ScopedVariable>("HOME", QFile::encodeName(home)));
    variables.push_back(std::make_unique<ScopedVariable>("XDG_CONFIG_HOME", QByteArray(), false));
    variables.push_back(
        std::make_unique<ScopedVariable>("GIT_CONFIG_COUNT", QByteArray::number(environmentItems.size())));
    for (int i = 0; i < environmentItems.size(); ++i) {
        const QString& item = environmentItems.at(i);
        variables.push_back(std::make_unique<ScopedVariable>("GIT_CONFIG_KEY_" + QByteArray::number(i),
                                                             item.section(QLatin1Char('='), 0, 0).toUtf8()));
        variables.push_back(std::make_unique<ScopedVariable>("GIT_CONFIG_VALUE_" + QByteArray::number(i),
                                                             item.section(QLatin1Char('='), 1).toUtf8()));
    }

    auto queue = manager();
    auto* job = new GitCloneJob(QDir(folder), source, QStringLiteral("clone"), 0, nullptr);
    job->setAllowFileProtocol(allowFile);
    const JobEnd end = runToEnd(*queue, job);
    QVERIFY(end.completed);
    QCOMPARE(end.success, error.isEmpty());
    const QString& output = end.output;
    QVERIFY2(output.contains(error), qPrintable(output));
    QVERIFY(!QFileInfo::exists(marker));
}

void tst_GitJobMgr::limitDefaults()
{
    // A stalled server ends its job within two minutes; a long transfer
    // that keeps moving has hours.
    auto queue = manager();
    QCOMPARE(queue->stallLimit(), 90 * 1000);
    QCOMPARE(queue->timeLimit(), 2 * 60 * 60 * 1000);
    QCOMPARE(queue->outputLimit(), qint64(16 * 1024 * 1024));
    QCOMPARE(GitJob::kKeptOutputChars, 64 * 1024);
}

void tst_GitJobMgr::limits_data()
{
    // What git does (a git alias, or a clone from a git:// server that
    // accepts and never answers), the limits in ms and bytes (0: none), and
    // the text the job's output ends with, empty for success.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<qint64>("outputBytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("git writing nothing") << "silent" << 1500 << 0 << qint64(0)
                                         << "the no-progress limit of 1500 ms was exceeded";
    // The server row's git must connect within the limit, on a busy machine too.
    QTest::newRow("server that never answers")
        << "server" << 5000 << 0 << qint64(0) << "the no-progress limit of 5000 ms was exceeded";
    // The rows of runs that keep moving have a no-progress limit of 10 s, far
    // above any silence a loaded machine causes, and last three times that.
    // A step every 0.2 s for 30 s: only a gap of 50 steps would cut it.
    QTest::newRow("slow but moving") << "moving" << 10000 << 0 << qint64(0) << "";
    // Work that prints and writes nothing, as while git resolves the
    // deltas of a big pack.
    QTest::newRow("silent but computing") << "computing" << 10000 << 0 << qint64(0) << "";
    // A run that never ends and keeps moving. The time limit is three times
    // the no-progress limit, so its text shows that moving output kept the
    // run alive past the no-progress limit, however fast the machine steps.
    QTest::newRow("moving past the time limit")
        << "moving forever" << 10000 << 30000 << qint64(0) << "the time limit of 30000 ms was exceeded";
    QTest::newRow("endless output") << "flood" << 0 << 0 << qint64(65536)
                                    << "the output limit of 65536 bytes was exceeded";
}

void tst_GitJobMgr::limits()
{
    QFETCH(QString, kind);
    QFETCH(int, stallMs);
    QFETCH(int, timeMs);
    QFETCH(qint64, outputBytes);
    QFETCH(QString, error);
    QTcpServer server;
    QList<QTcpSocket*> held;
    QStringList rest;
    const auto alias = [](const QString& body) {
        return QStringList {QStringLiteral("-c"), QStringLiteral("alias.run=!f() { %1; }; f").arg(body),
                            QStringLiteral("run")};
    };
    const QString moving
        = QStringLiteral("i=0; while [ $i -lt %1 ]; do echo step $i; i=$((i+1)); /bin/sleep 0.2; done");
    if (kind == QLatin1String("silent"))
        rest = alias(QStringLiteral("/bin/sleep 60"));
    if (kind == QLatin1String("moving"))
        rest = alias(moving.arg(150));
    if (kind == QLatin1String("moving forever"))
        rest = alias(QStringLiteral("i=0; while :; do echo step $i; i=$((i+1)); /bin/sleep 0.2; done"));
    if (kind == QLatin1String("computing"))
        rest = alias(QStringLiteral("/bin/bash -c 'end=$((SECONDS + 31)); while [ $SECONDS -lt $end ]; do :; done'"));
    if (kind == QLatin1String("flood"))
        rest = alias(QStringLiteral("/usr/bin/yes | /usr/bin/head -c 20000000"));
    if (kind == QLatin1String("server")) {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                held.append(socket);
        });
        rest = QStringList {QStringLiteral("clone"), QStringLiteral("--quiet"),
                            QStringLiteral("git://127.0.0.1:%1/x.git").arg(server.serverPort()),
                            QStringLiteral("never")};
    }
    auto queue = manager();
    queue->setStallLimit(stallMs);
    queue->setTimeLimit(timeMs);
    queue->setOutputLimit(outputBytes);
    auto* job = new PlainJob(QDir(m_dir.filePath(QStringLiteral("limits"))), rest);
    const JobEnd end = runToEnd(*queue, job);
    QVERIFY(end.completed);
    QCOMPARE(end.success, error.isEmpty());
    const QString& output = end.output;
    // A silent success has no output at all, which ends with no text.
    QVERIFY2(error.isEmpty() || output.trimmed().endsWith(error), qPrintable(output.right(2000)));
    QVERIFY(output.size() <= GitJob::kKeptOutputChars);
    if (kind == QLatin1String("moving"))
        QVERIFY2(output.contains(QStringLiteral("step 149")), qPrintable(output));
    if (kind == QLatin1String("moving forever"))
        QVERIFY2(output.contains(QStringLiteral("step 1\n")), qPrintable(output));
    if (kind == QLatin1String("server"))
        QCOMPARE(held.size(), 1);
    qDeleteAll(held);
}

void tst_GitJobMgr::activitySamples_data()
{
    // The repository a job writes into below a work folder, how it looks
    // first (the folders and files made, a file's size after a colon) and
    // what the run does next; whether the sample of its work changes.
    QTest::addColumn<QString>("repository");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("changes");
    const QStringList clone {"lib/.git/HEAD:23", "lib/.git/objects/pack/"};
    QTest::newRow("a clone's target comes into being") << "lib" << QStringList() << QStringList {"lib/"} << true;
    QTest::newRow("a pack arrives in a clone")
        << "lib" << clone << QStringList {"lib/.git/objects/pack/tmp_pack_x:4096"} << true;
    QTest::newRow("the arriving pack grows") << "lib" << (clone + QStringList {"lib/.git/objects/pack/tmp_pack_x:4096"})
                                             << QStringList {"lib/.git/objects/pack/tmp_pack_x:8192"} << true;
    QTest::newRow("a pack grows in a bare mirror")
        << "mirror.git" << QStringList {"mirror.git/HEAD:23", "mirror.git/objects/pack/tmp_pack_x:100"}
        << QStringList {"mirror.git/objects/pack/tmp_pack_x:200"} << true;
    QTest::newRow("a submodule's clone grows")
        << "lib"
        << (clone + QStringList {"lib/.git/modules/a/HEAD:23", "lib/.git/modules/a/objects/pack/tmp_pack_y:10"})
        << QStringList {"lib/.git/modules/a/objects/pack/tmp_pack_y:20"} << true;
    QTest::newRow("a nested submodule named with a slash")
        << "lib"
        << (clone
            + QStringList {"lib/.git/modules/a/HEAD:23", "lib/.git/modules/a/modules/x/y/HEAD:23",
                           "lib/.git/modules/a/modules/x/y/objects/pack/tmp_pack_z:10"})
        << QStringList {"lib/.git/modules/a/modules/x/y/objects/pack/tmp_pack_z:30"} << true;
    QTest::newRow("the index is written")
        << "lib" << (clone + QStringList {"lib/.git/index:100"}) << QStringList {"lib/.git/index:150"} << true;
    // The work folder holds other assets, whose own runs are theirs.
    QTest::newRow("another asset in the work folder")
        << "lib" << (clone + QStringList {"other/.git/HEAD:23", "other/.git/objects/pack/tmp_pack_x:10"})
        << QStringList {"other/.git/objects/pack/tmp_pack_x:20", "third/"} << false;
    QTest::newRow("nothing happens") << "lib" << clone << QStringList() << false;
}

void tst_GitJobMgr::activitySamples()
{
    QFETCH(QString, repository);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, changes);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const auto make = [&](const QStringList& entries) {
        for (const QString& entry : entries) {
            const QString path = work.filePath(entry.section(QLatin1Char(':'), 0, 0));
            if (path.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path));
                continue;
            }
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write(QByteArray(entry.section(QLatin1Char(':'), 1).toInt(), 'x')) >= 0);
        }
    };
    make(before);
    const QString path = work.filePath(repository);
    const QByteArray first = gitRunActivity(path, 0);
    QCOMPARE(gitRunActivity(path, 0), first);
    make(after);
    QCOMPARE(gitRunActivity(path, 0) != first, changes);
}

void tst_GitJobMgr::progressUpdatesAreNotKept()
{
    // Each update ends in a carriage return and is replaced by the next; the
    // last one stays when the run ends on it.
    auto queue = manager();
    const QString script
        = QStringLiteral("alias.run=!f() { printf 'Receiving: 1%%\\rReceiving: 50%%\\rReceiving: 100%%, done.\\n' >&2; "
                         "/bin/sleep 0.2; printf 'Resolving: 10%%\\r' >&2; /bin/sleep 0.2; printf 'Resolving: 20%%\\r' "
                         ">&2; exit 3; }; f");
    auto* job = new PlainJob(QDir(m_dir.path()), {QStringLiteral("-c"), script, QStringLiteral("run")}, nullptr, 0);
    QStringList relayed;
    connect(job, &GitJob::standardErrorReady, this, [&](const QString& text) { relayed << text; });
    const JobEnd end = runToEnd(*queue, job);
    QVERIFY(end.completed);
    QCOMPARE(end.success, false);
    const QString& output = end.output;
    const QString lines = QStringLiteral("Receiving: 100%, done.\nResolving: 20%\n");
    QCOMPARE(relayed.join(QString()), lines);
    QVERIFY2(output.startsWith(lines + QStringLiteral("command ")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("exited with error code 3")), qPrintable(output));
}

void tst_GitJobMgr::locksOfStoppedRuns_data()
{
    // The run makes lock files in its git folder and holds them open, as a
    // git that writes them does, or closes them again, as git does before a
    // hook; then it ends as `end` says, while `beside` works in the
    // repository. A lock that was there before it is never its own; the
    // markers of the run go in every case.
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("submodules");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("beside");
    QTest::addColumn<bool>("removed");
    QTest::newRow("time limit") << "time" << false << false << "" << true;
    QTest::newRow("output limit") << "output" << false << false << "" << true;
    QTest::newRow("no-progress limit") << "stall" << false << false << "" << true;
    QTest::newRow("cancel, interrupt ignored") << "cancel" << false << false << "" << true;
    QTest::newRow("manager destroyed") << "destroyed" << false << false << "" << true;
    QTest::newRow("manager destroyed in a submodule update") << "destroyed" << true << false << "" << true;
    // Any of them may be the lock of a run of a second instance that lives.
    QTest::newRow("time limit beside a live run of a second instance")
        << "time" << false << false << "live run" << false;
    // Git closes a lock before it runs a hook; with no other process in the
    // repository, no one else may own it.
    QTest::newRow("time limit, the locks closed") << "time" << false << true << "" << true;
    QTest::newRow("manager destroyed, the locks closed") << "destroyed" << false << true << "" << true;
    QTest::newRow("manager destroyed in a submodule update, the locks closed")
        << "destroyed" << true << true << "" << true;
    QTest::newRow("time limit, the locks closed, beside a live run of a second instance")
        << "time" << false << true << "live run" << false;
    // Another process that works in the repository may take any lock there,
    // or own one it closed, as the user's "git commit" that waits for its editor.
    QTest::newRow("time limit beside a shell in the work tree") << "time" << false << false << "shell" << false;
    QTest::newRow("cancel beside a file of the git folder held open")
        << "cancel" << false << false << "open file" << false;
    QTest::newRow("time limit, the locks closed, beside a shell in the work tree")
        << "time" << false << true << "shell" << false;
    // Only git knows whether its own end left a lock on purpose or another
    // git made one meanwhile.
    QTest::newRow("git ends by itself") << "fails" << false << false << "" << false;
}

void tst_GitJobMgr::locksOfStoppedRuns()
{
    QFETCH(QString, end);
    QFETCH(bool, submodules);
    QFETCH(bool, closed);
    QFETCH(QString, beside);
    QFETCH(bool, removed);
    const QString repository = rowFolder(m_dir, QStringLiteral("stopped-"));
    GitFixture::git({QStringLiteral("init"), QStringLiteral("--quiet"), repository}, m_dir.path());
    const QString gitDir = repository + QStringLiteral("/.git");
    writeFile(gitDir + QStringLiteral("/packed-refs.lock"));
    QStringList made {gitDir + QStringLiteral("/HEAD.lock"), gitDir + QStringLiteral("/refs/heads/main.lock")};
    if (submodules) {
        writeFile(gitDir + QStringLiteral("/modules/m/HEAD"), "ref: refs/heads/main\n");
        GitFixture::git({QStringLiteral("init"), QStringLiteral("--quiet"), QStringLiteral("own")}, repository);
        writeFile(repository + QStringLiteral("/.gitmodules"),
                  "[submodule \"m\"]\n\tpath = m\n\turl = https://h/m.git\n"
                  "[submodule \"own\"]\n\tpath = own\n\turl = https://h/own.git\n");
        made << gitDir + QStringLiteral("/modules/m/index.lock") << repository + QStringLiteral("/own/.git/index.lock");
    }
    // A second instance that runs git in the repository meanwhile, or a
    // process of the user's there.
    QProcess second;
    QString secondMarker;
    if (beside == QLatin1String("shell")) {
        QVERIFY(QDir().mkpath(repository + QStringLiteral("/src")));
        second.setWorkingDirectory(repository + QStringLiteral("/src"));
    }
    if (beside == QLatin1String("open file")) {
        second.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec 3<'%1/config'; exec /bin/sleep 600").arg(gitDir)});
        QVERIFY(second.waitForStarted(kWaitMs));
    }
    if (beside == QLatin1String("shell") || beside == QLatin1String("live run")) {
        second.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        QVERIFY(second.waitForStarted(kWaitMs));
    }
    if (beside == QLatin1String("live run")) {
        GitRunLocks::Marker content;
        content.boot = currentBootId();
        content.writerPid = second.processId();
        content.writerStart = processStartTime(content.writerPid);
        content.group = ::getpgrp();
        content.scopes.append({QFileInfo(gitDir).canonicalFilePath(), false});
        secondMarker = QFileInfo(gitDir).canonicalFilePath() + QLatin1Char('/') + GitRunLocks::kMarkerPrefix
            + QStringLiteral("2-1");
        writeFile(secondMarker, content.text());
    }
    const QString flag = repository + QStringLiteral(".made");
    QString tail = QStringLiteral("/bin/sleep 600");
    if (end == QLatin1String("output"))
        tail = QStringLiteral("/usr/bin/yes | /usr/bin/head -c 20000000; /bin/sleep 600");
    if (end == QLatin1String("fails"))
        tail = QStringLiteral("exit 1");
    // Each process the shell starts holds what it opened.
    QString make = QStringLiteral("exec");
    for (int i = 0; i < made.size(); ++i)
        make += QStringLiteral(" %1>>'%2'").arg(i + 3).arg(made.at(i));
    if (closed)
        make = QStringLiteral("/usr/bin/touch ") + made.join(QLatin1Char(' '));
    const QStringList rest = aliasRunning(QStringLiteral("%1; /usr/bin/touch %2; %3").arg(make, flag, tail));

    const ScopedVariable ignoreInterrupt("FAKE_GIT_IGNORE_INT", "1", end == QLatin1String("cancel"));
    // A project may hold the queue past the end of the environment whose
    // logger it was given: the logger goes first.
    auto logger = std::make_unique<Logger>();
    auto queue = std::make_unique<GitJobMgr>(logger.get());
    queue->setToolsDir(m_tools);
    queue->setStallLimit(end == QLatin1String("stall") ? 3000 : 0);
    queue->setTimeLimit(end == QLatin1String("time") ? 6000 : 0);
    queue->setOutputLimit(end == QLatin1String("output") ? 65536 : 0);
    queue->setUseProcessGroups(true);
    const auto token = std::make_shared<NbkCancelToken>();
    GitJob* job = submodules ? static_cast<GitJob*>(new PlainSubmoduleJob(QDir(repository), rest))
                             : new PlainJob(QDir(repository), rest, token);
    QSignalSpy done(job, &GitJob::jobComplete);
    queue->addJob(job);
    if (end == QLatin1String("destroyed") || end == QLatin1String("cancel")) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(flag), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!GitRunLocks::markerFiles(gitDir).isEmpty(), kWaitMs);
        if (end == QLatin1String("cancel")) {
            token->cancel();
        } else {
            QTest::ignoreMessage(QtWarningMsg, "~GitJobMgr called with active job");
            logger.reset();
            queue.reset();
        }
    }
    if (queue) {
        QVERIFY(done.count() == 1 || done.wait(kWaitMs));
        QCOMPARE(done.first().first().toBool(), false);
    }
    // Each lock was made before the run ended.
    QVERIFY(QFileInfo::exists(flag));
    for (const QString& lock : made)
        QVERIFY2(QFileInfo::exists(lock) != removed, qPrintable(lock));
    QVERIFY(QFileInfo::exists(gitDir + QStringLiteral("/packed-refs.lock")));
    QCOMPARE(GitRunLocks::markerFiles(gitDir), secondMarker.isEmpty() ? QStringList() : QStringList {secondMarker});
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        QVERIFY(second.waitForFinished(kWaitMs));
    }
}

void tst_GitJobMgr::locksOfDeadRuns_data()
{
    // A marker as a run of this program leaves it when the program dies,
    // and a lock in the repository's git folder. The lock goes only when the
    // marker proves it the leftover of that dead run.
    //   writer: the program's process: gone, alive, or its number taken by a
    //           later process ("reused"), or this process with the run ended
    //   group:  the run's process group: gone or with a live member
    //   lock:   older or younger than the marker's last stamp, there when the
    //           run started ("held"), or older and in a submodule's git
    //           folder that the run updated or did not update
    //   marker: of this boot, of an earlier one, none, damaged, or of this
    //           boot beside the marker of a live run of a second instance
    //   open:   what the marker records as held open by the run at its last
    //           stamp: this lock, nothing (a lock another git made and closed,
    //           or a marker of an older version), or a file that has been
    //           replaced by the lock since
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("open");
    QTest::addColumn<bool>("removed");
    QTest::newRow("program and run gone") << "gone"
                                          << "gone"
                                          << "older"
                                          << "this boot"
                                          << "lock" << true;
    QTest::newRow("program still runs") << "alive"
                                        << "gone"
                                        << "older"
                                        << "this boot"
                                        << "lock" << false;
    QTest::newRow("program's number taken by a later process") << "reused"
                                                               << "gone"
                                                               << "older"
                                                               << "this boot"
                                                               << "lock" << true;
    QTest::newRow("a process of the run is left") << "gone"
                                                  << "alive"
                                                  << "older"
                                                  << "this boot"
                                                  << "lock" << false;
    QTest::newRow("lock younger than the last stamp") << "gone"
                                                      << "gone"
                                                      << "younger"
                                                      << "this boot"
                                                      << "lock" << false;
    QTest::newRow("lock there before the run") << "gone"
                                               << "gone"
                                               << "held"
                                               << "this boot"
                                               << "lock" << false;
    QTest::newRow("run of this process that ended here") << "this process"
                                                         << "gone"
                                                         << "older"
                                                         << "this boot"
                                                         << "lock" << true;
    QTest::newRow("booted since") << "alive"
                                  << "alive"
                                  << "older"
                                  << "earlier boot"
                                  << "lock" << true;
    QTest::newRow("no marker") << "gone"
                               << "gone"
                               << "older"
                               << "none"
                               << "lock" << false;
    QTest::newRow("damaged marker") << "gone"
                                    << "gone"
                                    << "older"
                                    << "damaged"
                                    << "lock" << false;
    QTest::newRow("in a submodule the run updated") << "gone"
                                                    << "gone"
                                                    << "older in updated modules"
                                                    << "this boot"
                                                    << "lock" << true;
    QTest::newRow("in a submodule the run left alone") << "gone"
                                                       << "gone"
                                                       << "older in modules"
                                                       << "this boot"
                                                       << "lock" << false;
    // Only a lock the dead run held open shows itself its own.
    QTest::newRow("not held open by the run") << "gone"
                                              << "gone"
                                              << "older"
                                              << "this boot"
                                              << "nothing" << false;
    QTest::newRow("held open by the run, replaced since") << "gone"
                                                          << "gone"
                                                          << "older"
                                                          << "this boot"
                                                          << "replaced" << false;
    QTest::newRow("a live run of a second instance covers it") << "gone"
                                                               << "gone"
                                                               << "older"
                                                               << "beside a live run"
                                                               << "lock" << false;
}

void tst_GitJobMgr::locksOfDeadRuns()
{
    QFETCH(QString, writer);
    QFETCH(QString, group);
    QFETCH(QString, lock);
    QFETCH(QString, marker);
    QFETCH(QString, open);
    QFETCH(bool, removed);
    const QString repository = rowFolder(m_dir, QStringLiteral("dead-"));
    GitFixture::git({QStringLiteral("init"), QStringLiteral("--quiet"), repository}, m_dir.path());
    const QString gitDir = QFileInfo(repository + QStringLiteral("/.git")).canonicalFilePath();

    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), QStringList());
    QVERIFY(ended.waitForStarted(kWaitMs));
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished(kWaitMs));
    QProcess alive;
    alive.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    QVERIFY(alive.waitForStarted(kWaitMs));
    const qint64 alivePid = alive.processId();
    const qint64 aliveStart = processStartTime(alivePid);
    QVERIFY(aliveStart >= 0);

    GitRunLocks::Marker content;
    content.boot = marker == QLatin1String("earlier boot") ? QStringLiteral("00000000-0000-0000-0000-000000000000")
                                                           : currentBootId();
    content.writerPid = writer == QLatin1String("gone") ? endedPid : alivePid;
    content.writerStart = writer == QLatin1String("reused") ? aliveStart + 1000 : aliveStart;
    if (writer == QLatin1String("this process")) {
        content.writerPid = QCoreApplication::applicationPid();
        content.writerStart = processStartTime(content.writerPid);
    }
    content.group = group == QLatin1String("gone") ? endedPid : ::getpgrp();
    content.scopes.append({gitDir, lock == QLatin1String("older in updated modules")});
    const bool inModules = lock.endsWith(QLatin1String("modules"));
    if (inModules)
        writeFile(gitDir + QStringLiteral("/modules/m/HEAD"), "ref: refs/heads/main\n");
    const QString lockPath
        = gitDir + (inModules ? QStringLiteral("/modules/m/index.lock") : QStringLiteral("/HEAD.lock"));
    if (lock == QLatin1String("held"))
        content.held << lockPath;
    writeFile(lockPath);
    FileId lockId;
    QVERIFY(fileIdOf(lockPath, &lockId));
    if (open != QLatin1String("nothing"))
        content.open.append({lockPath, lockId});
    if (open == QLatin1String("replaced")) {
        // Made before the old one goes, so the system cannot give it the old one's number.
        writeFile(lockPath + QStringLiteral(".new"));
        QVERIFY(QFile::remove(lockPath));
        QVERIFY(QFile::rename(lockPath + QStringLiteral(".new"), lockPath));
    }
    const QString markerPath = gitDir + QLatin1Char('/') + GitRunLocks::kMarkerPrefix + QStringLiteral("1-1");
    QByteArray text = content.text();
    if (marker == QLatin1String("damaged"))
        text.chop(4);
    if (marker != QLatin1String("none"))
        writeFile(markerPath, text);
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(-30);
    setModified(lockPath, lock == QLatin1String("younger") ? stamp.addSecs(10) : stamp.addSecs(-10));
    if (marker != QLatin1String("none"))
        setModified(markerPath, stamp);
    // A second instance runs git in the repository now.
    const QString secondPath = gitDir + QLatin1Char('/') + GitRunLocks::kMarkerPrefix + QStringLiteral("2-1");
    if (marker == QLatin1String("beside a live run")) {
        GitRunLocks::Marker second;
        second.boot = currentBootId();
        second.writerPid = alivePid;
        second.writerStart = aliveStart;
        second.group = ::getpgrp();
        second.scopes.append({gitDir, false});
        writeFile(secondPath, second.text());
    }

    const GitRunLocks::Recovery recovery = GitRunLocks::recover(repository);
    QCOMPARE(recovery.removed, removed ? QStringList {lockPath} : QStringList());
    QCOMPARE(recovery.refused, removed ? QStringList() : QStringList {lockPath});
    QCOMPARE(QFileInfo::exists(lockPath), !removed);
    // The marker of a dead run goes with it, unless a lock it shows its own
    // stays; any other marker stays.
    if (marker != QLatin1String("none") && marker != QLatin1String("damaged")) {
        const bool dead = group == QLatin1String("gone") && writer != QLatin1String("alive");
        const bool provesAKeptLock = marker == QLatin1String("beside a live run");
        QCOMPARE(QFileInfo::exists(markerPath), !(dead || marker == QLatin1String("earlier boot")) || provesAKeptLock);
    }
    if (marker == QLatin1String("beside a live run"))
        QVERIFY(QFileInfo::exists(secondPath));
    alive.kill();
    QVERIFY(alive.waitForFinished(kWaitMs));
}

void tst_GitJobMgr::markerScopes_data()
{
    // A dead run's marker names a folder as its scope and shows a lock
    // there held open by the run. Only a git folder of the repository is a
    // place the run could make locks in; any other may hold the user's files.
    QTest::addColumn<QString>("scope"); // below the work tree
    QTest::addColumn<QString>("lock"); // in the scope
    QTest::addColumn<bool>("removed");
    QTest::newRow("the repository's git folder") << ".git"
                                                 << "HEAD.lock" << true;
    QTest::newRow("a submodule's git folder below its modules") << ".git/modules/m"
                                                                << "index.lock" << true;
    QTest::newRow("a submodule's own git folder") << "own/.git"
                                                  << "index.lock" << true;
    QTest::newRow("a folder of the work tree") << "sub"
                                               << "data.lock" << false;
    QTest::newRow("a folder of the git folder that is none") << ".git/refs"
                                                             << "data.lock" << false;
    QTest::newRow("the git folder named through a link") << "link"
                                                         << "HEAD.lock" << false;
}

void tst_GitJobMgr::markerScopes()
{
    QFETCH(QString, scope);
    QFETCH(QString, lock);
    QFETCH(bool, removed);
    const QString repository = rowFolder(m_dir, QStringLiteral("scopes-"));
    GitFixture::git({QStringLiteral("init"), QStringLiteral("--quiet"), repository}, m_dir.path());
    GitFixture::git({QStringLiteral("init"), QStringLiteral("--quiet"), QStringLiteral("own")}, repository);
    GitFixture::git(
        {QStringLiteral("init"), QStringLiteral("--quiet"), QStringLiteral("--bare"), QStringLiteral(".git/modules/m")},
        repository);
    QVERIFY(QDir().mkpath(repository + QStringLiteral("/sub")));
    QVERIFY(QFile::link(repository + QStringLiteral("/.git"), repository + QStringLiteral("/link")));
    const QString root = QFileInfo(repository).canonicalFilePath();
    const QString gitDir = root + QStringLiteral("/.git");
    const QString lockPath = root + QLatin1Char('/') + scope + QLatin1Char('/') + lock;
    leaveDeadRun(gitDir, QStringLiteral("1-1"), {{root + QLatin1Char('/') + scope, true}}, {lockPath});
    const QString named = QFileInfo(lockPath).canonicalFilePath();

    const GitRunLocks::Recovery recovery = GitRunLocks::recover(repository);
    QCOMPARE(recovery.removed, removed ? QStringList {named} : QStringList());
    QCOMPARE(QFileInfo::exists(lockPath), !removed);
}

void tst_GitJobMgr::recoveryBounds_data()
{
    // Dead runs' markers over a git folder with many loose refs: one of them
    // shows HEAD.lock its run's, and index.lock is no run's. However many
    // scope lines and markers name the folder, it is walked once; a walk that
    // could not see all (refs nested past the bound) proves nothing.
    QTest::addColumn<int>("markers");
    QTest::addColumn<int>("scopeLines"); // in each marker
    QTest::addColumn<bool>("nestedPastTheBound");
    QTest::newRow("one marker of 100 scope lines") << 1 << 100 << false;
    QTest::newRow("100 markers") << 100 << 1 << false;
    QTest::newRow("refs nested past the bound") << 1 << 1 << true;
}

void tst_GitJobMgr::recoveryBounds()
{
    QFETCH(int, markers);
    QFETCH(int, scopeLines);
    QFETCH(bool, nestedPastTheBound);
    constexpr int kRefs = 2000;
    const QString repository = rowFolder(m_dir, QStringLiteral("bounds-"));
    GitFixture::git({QStringLiteral("init"), QStringLiteral("--quiet"), repository}, m_dir.path());
    const QString gitDir = QFileInfo(repository + QStringLiteral("/.git")).canonicalFilePath();
    const QByteArray commit(40, '1');
    for (int i = 0; i < kRefs; ++i)
        writeFile(gitDir + QStringLiteral("/refs/heads/b%1").arg(i), commit + '\n');
    if (nestedPastTheBound)
        writeFile(gitDir + QStringLiteral("/refs/heads") + QString(QStringLiteral("/n")).repeated(30), commit + '\n');
    const QString headLock = gitDir + QStringLiteral("/HEAD.lock");
    const QString indexLock = gitDir + QStringLiteral("/index.lock");
    writeFile(indexLock);
    for (int i = 0; i < markers; ++i) {
        QVector<GitRunLocks::Scope> scopes;
        for (int line = 0; line < scopeLines; ++line)
            scopes.append({gitDir, line % 2 == 1});
        leaveDeadRun(gitDir, QStringLiteral("1-%1").arg(i), scopes, i == 0 ? QStringList {headLock} : QStringList());
    }

    const GitRunLocks::Recovery recovery = GitRunLocks::recover(repository);
    QCOMPARE(recovery.removed, nestedPastTheBound ? QStringList() : QStringList {headLock});
    QCOMPARE(recovery.refused, (nestedPastTheBound ? QStringList {headLock, indexLock} : QStringList {indexLock}));
    QCOMPARE(QFileInfo::exists(headLock), nestedPastTheBound);
    QVERIFY(QFileInfo::exists(indexLock));
    // The refs once, with what else the git folder holds.
    QVERIFY2(recovery.entries < kRefs + 200, qPrintable(QString::number(recovery.entries)));
    // Every marker stays where the walk could not see all.
    QCOMPARE(GitRunLocks::markerFiles(gitDir).size(), nestedPastTheBound ? markers : 0);
}

QTEST_GUILESS_MAIN(tst_GitJobMgr)
#include "tst_gitjobmgr.moc"
