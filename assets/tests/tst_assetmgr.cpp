// Asset jobs and the asset manager against real git: repositories served by
// a git:// server and over smart HTTP, git run through bash and the
// recording wrapper of the test shell folder. Every run waits for exactly one
// allAssetsComplete and leaves no git process behind.

#include "assets/assetjob.h"
#include "assets/assetmgr.h"
#include "assets/assetrequest.h"
#include "assets/git/gitcheckoutjob.h"
#include "assets/git/gitjobmgr.h"
#include "assets/git/gitrunlocks.h"
#include "assets/localrepopath.h"
#include "assets/sources/appsourcegit.h"
#include "assets/sources/bspsourcegit.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/platform/liveness.h"
#include "environment/platform/proctable.h"
#include "manifests/manifestdbmaker.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gitdaemon.h"
#include "testsupport/environment/gitfixture.h"
#include "testsupport/environment/gittestbed.h"
#include "testsupport/environment/groupbuilder.h"
#include "testsupport/environment/httpfakeserver.h"
#include "testsupport/environment/rawnames.h"
#include "testsupport/environment/throttlingrelay.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Upper bound for each wait on a signal, file or process in these tests. Two minutes is long
// enough for a loaded machine and short enough that a hung fetch fails the test instead of
// blocking it.
constexpr int kWaitMs = 120000;

// One project's folders below a test folder.
struct Folders
{
    // All six paths derive from `base`, so each test case gets its own tree, and only `local` lies
    // inside the project. With base "/r/t", `local` is "/r/t/project/libs" and `lcs` is
    // "/r/t/lcs"; the tests place store mirrors under lcs's "git/".
    explicit Folders(const QString& base)
        : project(base + QStringLiteral("/project"))
        , local(base + QStringLiteral("/project/libs"))
        , shared(base + QStringLiteral("/shared"))
        , lcs(base + QStringLiteral("/lcs"))
        , offline(base + QStringLiteral("/offline"))
        , global(base + QStringLiteral("/global"))
    { }
    QString project, local, shared, lcs, offline, global;
};

// A git queue and an asset manager for one fetch, and what they signalled.
struct AssetRun
{
    // Members are built in declaration order. `errors` comes first, since the manager is given its
    // address; then `git`, then the manager that receives it; then the spies on the manager's
    // signals. `db` stays null for runs that fetch plain URLs, and `managerSignals` passes a
    // manifest so "nbk:" references resolve.
    AssetRun(const QString& tools, const Folders& folders, int mode, std::shared_ptr<ManifestDb> db = nullptr)
        : git(std::make_shared<GitJobMgr>(nullptr))
        , assets(std::make_unique<AssetMgr>(nullptr, &errors, std::move(db), git, folders.project, folders.local,
                                            folders.shared, folders.lcs, folders.offline, folders.global))
        , all(assets.get(), &AssetMgr::allAssetsComplete)
        , started(assets.get(), &AssetMgr::startingGitCommand)
        , finished(assets.get(), &AssetMgr::finishedGitCommand)
    {
        // The queue runs git from the test bed's tools folder. Its recording wrapper writes each
        // call to the log file that `init` names.
        git->setToolsDir(tools);
        // The mode as these tests use it: 0 takes content from the offline folder, 1 from the
        // network, and 2 from the local content store's mirrors, with the network for URLs that
        // have no mirror.
        assets->setOperatingMode(mode);
        connect();
    }
    void connect()
    {
        // The manager is the context object of both lambdas, so the connections go with it and no
        // lambda runs after the manager is destroyed. `jobErrors` keeps completion order, so
        // `value(0)` is the text of the first job to finish.
        QObject::connect(assets.get(), &AssetMgr::assetComplete, assets.get(),
                         [this](bool, AssetJob* job) { jobErrors << job->error(); });
        QObject::connect(assets.get(), &AssetMgr::verboseOutput, assets.get(),
                         [this](int, const QString& text) { verbose << text; });
    }
    // A line "url#commit#location" is split at '#', and `QStringList::value` gives an empty string
    // for a missing part. The result is whether the manager accepted the request; `managerSignals`
    // shows that a second location for the same manifest asset is refused.
    bool request(const QString& line, int verbosity = 0, NbkCancelToken::ptr_t token = nullptr)
    {
        const QStringList parts = line.split(QLatin1Char('#'));
        return assets->requestAsset(
            AssetRequest::fromReferenceParts(parts.value(0), parts.value(1), parts.value(2), true), verbosity,
            std::move(token));
    }
    // Fetches and waits for the one completion; its success.
    bool fetch()
    {
        assets->fetchAssets();
        // A completion emitted inside `fetchAssets` is already in the spy, so the wait only
        // happens when it has not come yet. A timeout counts as failure.
        if (all.isEmpty() && !all.wait(kWaitMs))
            return false;
        // Lets queued events run once more, so that a second completion following the first is
        // counted before the check.
        QTest::qWait(0);
        // Success needs exactly one completion carrying true. Two completions fail even if both
        // are true.
        return all.count() == 1 && all.first().first().toBool();
    }

    // Declared first so it is built before the manager that is given its address and destroyed
    // after it.
    QueryAPIErrorList errors;
    std::shared_ptr<GitJobMgr> git;
    std::unique_ptr<AssetMgr> assets;
    // `started` and `finished` record one entry per git command the queue runs; `endToEnd`
    // requires their counts to match.
    QSignalSpy all;
    QSignalSpy started;
    QSignalSpy finished;
    QStringList jobErrors;
    QStringList verbose;
};

// Calls `limit` as the run's first git command, the fetch, ends: a limit
// meant for the checkout that follows never races the fetch on a busy
// machine.
void limitTheCheckout(AssetRun& run, const std::function<void(GitJobMgr&)>& limit)
{
    // Members die in reverse order, so the manager goes before the queue. The pointer is therefore
    // valid whenever the lambda, connected with the manager as context, can run.
    GitJobMgr* const git = run.git.get();
    // Shared, so every copy of the lambda that the connection stores sees the same flag. After the
    // first `finishedGitCommand`, later ones change nothing.
    auto fetched = std::make_shared<bool>(false);
    QObject::connect(run.assets.get(), &AssetMgr::finishedGitCommand, run.assets.get(), [git, limit, fetched] {
        if (!*fetched) {
            *fetched = true;
            limit(*git);
        }
    });
}

QString head(const QString& repository)
{
    // The checked-out commit as a bare hash with its newline trimmed, for comparison with the
    // fixture's commits.
    return GitFixture::git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, repository).trimmed();
}

QString remoteUrl(const QString& repository, const QString& remote)
{
    // `tryGit` does not fail the test, so a remote that does not exist gives an empty string;
    // `endToEnd` relies on that for arvelle-offline.
    QString output;
    GitFixture::tryGit({QStringLiteral("remote"), QStringLiteral("get-url"), remote}, repository, &output);
    return output.trimmed();
}

QStringList partialFolders(const QString& folder)
{
    // The hidden work folders are named ".<asset>.partial". The Hidden flag is needed because
    // their names start with a dot. Every failing path expects none to be left.
    return QDir(folder).entryList({QStringLiteral(".*.partial")}, QDir::AllEntries | QDir::Hidden);
}

// A hook that runs while git holds HEAD.lock to move HEAD: it touches `flag`,
// then runs `action` (a hook that takes its time).
void holdHeadLock(const QString& repository, const QString& flag, const QString& action)
{
    // git runs a reference-transaction hook with the transaction state as its argument and the
    // updates on standard input. At "prepared" the ref locks are taken, so a line ending in "
    // HEAD" means HEAD.lock exists while the action runs.
    const QString path = repository + QStringLiteral("/.git/hooks/reference-transaction");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile hook(path);
    QVERIFY(hook.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hook.write(QStringLiteral("#!/bin/sh\n"
                              "updates=$(/bin/cat)\n"
                              "case \"$1:$updates\" in\n"
                              "prepared:*\" HEAD\") /usr/bin/touch '%1'; %2 ;;\n"
                              "esac\n")
                   .arg(flag, action)
                   .toUtf8());
    hook.close();
    // git skips hooks that are not executable, so without this bit nothing would hold the lock.
    QVERIFY(hook.setPermissions(hook.permissions() | QFile::ExeOwner | QFile::ExeUser));
}

// The user's "git commit -a" in a repository, whose editor waits until the
// commit is released (ten minutes at most). It ends with the object.
struct UserCommit
{
    // The user's git, started outside any queue with the editor script in its environment.
    QProcess process;
    QString editing; // made once the editor waits and git holds index.lock
    QString done;

    // Starts it in `repository`, its editor and flags in `folder`.
    void start(const QString& repository, const QString& folder)
    {
        editing = folder + QStringLiteral("/editing");
        done = folder + QStringLiteral("/edited");
        const QString editor = folder + QStringLiteral("/editor");
        QFile script(editor);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The editor touches `editing`, then polls for `done` every 0.1 s for at most 6000 rounds.
        // It then writes the commit message into the file git passes as $1.
        script.write(QStringLiteral("#!/bin/sh\n/usr/bin/touch '%1'\n"
                                    "i=0; while [ ! -e '%2' ] && [ $i -lt 6000 ]; do /bin/sleep 0.1; i=$((i+1)); done\n"
                                    "echo 'A change of the user' > \"$1\"\n")
                         .arg(editing, done)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        // GIT_EDITOR makes git run the script instead of an interactive editor; the rest of the
        // environment is inherited.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GIT_EDITOR"), editor);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(repository);
        // The identity is given with -c so the commit works without a configured user. -a stages
        // the tracked file that the test edits.
        process.start(QStringLiteral("/usr/bin/git"),
                      {QStringLiteral("-c"), QStringLiteral("user.name=User"), QStringLiteral("-c"),
                       QStringLiteral("user.email=user@example.invalid"), QStringLiteral("commit"),
                       QStringLiteral("--quiet"), QStringLiteral("-a")});
        QVERIFY(process.waitForStarted(kWaitMs));
    }
    // Lets the editor end; whether the commit then succeeded.
    bool finish()
    {
        // Creating `done` ends the editor's loop. The commit then counts only if git exits
        // normally with code 0.
        QFile(done).open(QIODevice::WriteOnly);
        return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }
    ~UserCommit()
    {
        // Letting the editor finish lets the user's git remove its own index.lock. Kill comes only
        // when that fails, so no row leaves the process running.
        if (process.state() != QProcess::NotRunning && !finish())
            process.kill();
    }
};

// The processes that hold the file `path` open.
QList<qint64> holdersOf(const QString& path)
{
    // Walks every process and keeps those whose open files include `path`. `readOpenFiles` is
    // narrowed by the file name, and the exact path comparison then drops same-named locks of
    // other repositories.
    QList<qint64> holders;
    forEachProcess([&](qint64 pid) {
        QVector<OpenFile> files;
        readOpenFiles(pid, QFile::encodeName(QFileInfo(path).fileName()), 4096, &files);
        if (std::any_of(files.cbegin(), files.cend(), [&path](const OpenFile& file) { return file.path == path; }))
            holders << pid;
        return true;
    });
    return holders;
}

// The lock files and run markers in the git folder of `repository`.
QStringList locksAndMarkers(const QString& repository)
{
    // What a finished run must leave empty when nothing else works in the repository. The
    // killed-checkout rows expect this list empty; `userCommitBesideAStoppedRun` expects only the
    // user's index.lock.
    const QString gitDir = repository + QStringLiteral("/.git");
    return GitRunLocks::lockFiles({gitDir, true}, nullptr) + GitRunLocks::markerFiles(gitDir);
}

// Helper mode: checks out `revision` in `repository` through a git queue of
// its own, as a second instance of the program does; ends with the checkout
// or after ten minutes.
const char* const kHoldCheckoutMode = "--checkout-in-second-program";

// Runs in a child process started by `lockOfADeadProgram`. argv[2] is the tools folder, argv[3]
// the repository and argv[4] the revision; `main` calls this only with exactly five arguments.
int checkoutInSecondProgram(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A queue of its own, in another process, so the lock is held by a git that no queue of the
    // test process started.
    GitJobMgr queue(nullptr);
    queue.setToolsDir(QString::fromLocal8Bit(argv[2]));
    // The job checks out with --force, and its completion quits the event loop.
    auto* job = new GitCheckoutJob(QDir(QString::fromLocal8Bit(argv[3])), QString::fromLocal8Bit(argv[4]),
                                   {QStringLiteral("--force")}, 0, nullptr);
    QObject::connect(job, &GitJob::jobComplete, &app, &QCoreApplication::quit);
    QTimer::singleShot(600000, &app, &QCoreApplication::quit);
    queue.addJob(job);
    return app.exec();
}

} // namespace

// Each private slot below is a Qt Test function. A _data slot feeds rows to the function of the
// same name, and init and cleanup run around every row.
class tst_AssetMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void endToEnd();
    void jobOutcomes_data();
    void jobOutcomes();
    void localContentMirror();
    void managerSignals();
    void submodulePathsLeadingOut_data();
    void submodulePathsLeadingOut();
    void submoduleFoldersLinkedOutLater_data();
    void submoduleFoldersLinkedOutLater();
    void faults_data();
    void faults();
    void templateSourceTextsHideThePassword();
    void silentGitServer();
    void slowTransfers_data();
    void slowTransfers();
    void quietJobsRelayNoPhaseLines();
    void localChanges_data();
    void localChanges();
    void killedCheckoutRecovers_data();
    void killedCheckoutRecovers();
    void lockOfAnotherGitIsKept_data();
    void lockOfAnotherGitIsKept();
    void lockOfADeadProgram_data();
    void lockOfADeadProgram();
    void userCommitBesideAStoppedRun_data();
    void userCommitBesideAStoppedRun();
    void managerDestroyedWhileGitRuns();

private:
    // A test case's folders lie under runs/ in the temporary folder, so they go away with `m_dir`.
    QString base(const QString& name) const { return m_dir.filePath(QStringLiteral("runs/") + name); }
    QString testBase() const;
    QString fetchLib(const Folders& folders) const;

    // Deleted together with every run's folders when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_log;
    QString m_pids;
    // Fixture repositories, git daemon and tools folder, shared by all test functions and set up
    // once in `initTestCase`.
    GitTestBed m_bed;
    // Smart HTTP server over the same fixture repositories. It is a pointer so that it starts
    // after the bed exists and can be destroyed in `cleanupTestCase`.
    std::unique_ptr<HttpFakeServer> m_http;
};

void tst_AssetMgr::initTestCase()
{
    // QSignalSpy can only record arguments of registered types, and `assetComplete` carries an
    // AssetJob*.
    qRegisterMetaType<AssetJob*>("AssetJob*");
    QVERIFY(m_bed.setUp(m_dir.path()));
    // "grown" is the library whose later tag adds files; `localChanges` uses it for untracked
    // files that are in the way.
    m_bed.fixture->buildGrowingLibrary(QStringLiteral("grown"));
    m_http = std::make_unique<HttpFakeServer>(m_dir.path());
    // The server answers /git/<name>.git from the fixture root, so `jobOutcomes` reaches lib.git
    // as /git/lib.git.
    m_http->setGitHttpBackend(m_bed.fixture->root());
    QVERIFY2(m_http->start(), qPrintable(m_http->errorText()));
}

void tst_AssetMgr::cleanupTestCase()
{
    // Here a fault of the server at its end still fails the run.
    m_http.reset();
}

QString tst_AssetMgr::testBase() const
{
    return base(currentTestCaseName());
}

// lib.git fetched at release-v1.0.0 into the local folder's "lib", as the
// lock rows start; what went wrong, empty when the fetch succeeded.
QString tst_AssetMgr::fetchLib(const Folders& folders) const
{
    // Mode 1 fetches from the daemon. The lock tests call this first, so that their later update
    // is a checkout of an existing asset.
    AssetRun run(m_bed.tools, folders, 1);
    if (!run.request(m_bed.daemon->url(QStringLiteral("lib.git")) + QStringLiteral("#release-v1.0.0#$$LOCAL$$/lib")))
        return QStringLiteral("request refused");
    // An empty string means success. On failure the text carries the job errors for the QVERIFY2
    // message.
    return run.fetch() ? QString() : QStringLiteral("fetch failed: ") + run.jobErrors.join('\n');
}

void tst_AssetMgr::init()
{
    // Each test case gets its own log and pid file next to its folders, named after the test case.
    m_log = testBase() + QStringLiteral(".log");
    m_pids = testBase() + QStringLiteral(".pids");
    // runs/ does not exist before the first test case writes into it.
    QDir().mkpath(QFileInfo(m_log).absolutePath());
    // Set in the environment, which every git the queues start inherits, so the wrapper writes to
    // these files.
    qputenv("FAKE_GIT_LOG", QFile::encodeName(m_log));
    qputenv("FAKE_GIT_PIDFILE", QFile::encodeName(m_pids));
}

void tst_AssetMgr::cleanup()
{
    // Variables a test may have set are cleared so they do not reach the next test's git.
    qunsetenv("FAKE_GIT_SLEEP_MS");
    qunsetenv("FAKE_GIT_IGNORE_INT");
    qunsetenv("GIT_HTTP_LOW_SPEED_TIME");
    // Retries for up to 20 s; a git still running after that fails the test that started it.
    QTRY_VERIFY_WITH_TIMEOUT(runningGitPids(m_pids).isEmpty(), 20000);
}

void tst_AssetMgr::endToEnd()
{
    const Folders folders(testBase());
    const QString libUrl = m_bed.daemon->url(QStringLiteral("lib.git"));
    const QString parentUrl = m_bed.daemon->url(QStringLiteral("parent.git"));
    // Two reference files with one line each, as a project keeps them. $$LOCAL$$ resolves below
    // the local folder and $$ASSET_REPO$$ below the shared one, as the head checks further down
    // show.
    QDir().mkpath(folders.project + QStringLiteral("/deps"));
    const QString deps = folders.project + QStringLiteral("/deps/");
    QFile libFile(deps + QStringLiteral("lib.nbk"));
    QVERIFY(libFile.open(QIODevice::WriteOnly));
    libFile.write((libUrl + QStringLiteral("#release-v1.0.0#$$LOCAL$$/lib\n")).toUtf8());
    libFile.close();
    QFile sharedFile(deps + QStringLiteral("lib-shared.nbk"));
    QVERIFY(sharedFile.open(QIODevice::WriteOnly));
    sharedFile.write((libUrl + QStringLiteral("#main#$$ASSET_REPO$$/lib/main\n")).toUtf8());
    sharedFile.close();

    AssetRun run(m_bed.tools, folders, 1);
    QueryAPIErrorList readErrors;
    // Errors from reading the reference files land in `readErrors`, kept apart from the run's list
    // so the test can require none.
    for (const QString& file : {QStringLiteral("lib.nbk"), QStringLiteral("lib-shared.nbk")})
        QVERIFY(run.assets->requestAsset(AssetRequest::readReferenceFile(deps + file, true, &readErrors), 0, nullptr));
    QVERIFY(run.request(parentUrl + QStringLiteral("#release-v1.0.0#$$LOCAL$$/parent")));
    // On failure the message shows both the jobs' texts and the manager's error list.
    QVERIFY2(run.fetch(), qPrintable(run.jobErrors.join('\n') + errorLines(run.errors).join('\n')));
    QVERIFY(readErrors.isEmpty());

    const QString lib = folders.local + QStringLiteral("/lib");
    const QString parent = folders.local + QStringLiteral("/parent");
    QCOMPARE(head(lib), m_bed.fixture->commitOf(QStringLiteral("lib"), QStringLiteral("release-v1.0.0")));
    QCOMPARE(head(folders.shared + QStringLiteral("/lib/main")),
             m_bed.fixture->commitOf(QStringLiteral("lib"), QStringLiteral("main")));
    QCOMPARE(head(parent), m_bed.fixture->commitOf(QStringLiteral("parent"), QStringLiteral("release-v1.0.0")));
    // In mode 1 the asset has only the network remote named arvelle; `remoteUrl` gives an empty
    // string for the missing offline remote.
    QCOMPARE(remoteUrl(lib, QStringLiteral("arvelle")), libUrl);
    QCOMPARE(remoteUrl(lib, QStringLiteral("arvelle-offline")), QString());
    // Files of the nested submodule a/a1 and of b show that the submodule updates reached two
    // levels.
    QVERIFY(QFileInfo::exists(parent + QStringLiteral("/a/a1/a1.txt")));
    QVERIFY(QFileInfo::exists(parent + QStringLiteral("/b/b.txt")));
    QVERIFY(partialFolders(folders.local).isEmpty());

    // The queue's own commands for the parent; git cloned b and a1 itself.
    // Until the move into place the steps work in the hidden partial folder.
    const QString partial = folders.local + QStringLiteral("/.parent.partial");
    QVector<QStringList> parentCalls;
    // Keeps only the recorded calls that name parent in some argument; lib's clone and checkout
    // drop out.
    for (const GitCall& call : readGitLog(m_log)) {
        if (call.arguments.join(' ').contains(QStringLiteral("parent")))
            parentCalls.append(call.arguments);
    }
    // Expected order: a clone without checkout into the partial folder, a forced checkout of the
    // tag, then one submodule update per level. The second update runs inside "a" for its own
    // submodule a1.
    QCOMPARE(parentCalls,
             (QVector<QStringList> {
                 {"-C", folders.local, "clone", "--quiet", "--origin", "arvelle", "--no-checkout", "--", parentUrl,
                  ".parent.partial"},
                 {"-C", partial, "-c", "advice.detachedHead=false", "checkout", "--quiet", "release-v1.0.0", "--force",
                  "--"},
                 {"-C", partial, "submodule", "update", "--init"},
                 {"-C", partial + QStringLiteral("/a"), "submodule", "update", "--init"},
             }));
    // Each git command the queue started also reported its end.
    QCOMPARE(run.started.count(), run.finished.count());

    // To a tag whose ".gitmodules" drops b: fetch, b's registration goes, checkout, a updated.
    QFile::remove(m_log);
    AssetRun again(m_bed.tools, folders, 1);
    QVERIFY(again.request(parentUrl + QStringLiteral("#release-v1.1.0#$$LOCAL$$/parent")));
    QVERIFY2(again.fetch(), qPrintable(again.jobErrors.join('\n')));
    QCOMPARE(head(parent), m_bed.fixture->commitOf(QStringLiteral("parent"), QStringLiteral("release-v1.1.0")));
    QString registered;
    // Submodule registrations live in the repository's config as submodule.<name>.* keys. b's must
    // be gone after the move, and a's must remain.
    GitFixture::tryGit({QStringLiteral("config"), QStringLiteral("--get-regexp"), QStringLiteral("^submodule\\.")},
                       parent, &registered);
    QVERIFY2(!registered.contains(QStringLiteral("submodule.b.")), qPrintable(registered));
    QVERIFY(registered.contains(QStringLiteral("submodule.a.")));
    QStringList commands;
    // `mid(2, 4)` skips "-C <dir>" and keeps the next four arguments. The fetch call, for example,
    // yields "fetch --recurse-submodules=no --tags --force".
    for (const GitCall& call : readGitLog(m_log))
        commands << call.arguments.mid(2, 4).join(' ');
    QCOMPARE(
        commands,
        (QStringList {"fetch --recurse-submodules=no --tags --force", "-c advice.detachedHead=false checkout --quiet",
                      "submodule update --init", "submodule update --init"}));
}

void tst_AssetMgr::jobOutcomes_data()
{
    // Lines are "url#commit#location" with U for the git:// base URL, P for
    // it with a user name and password, and H
    // for the smart HTTP one (a success there is checked out at the commit and
    // was fetched from that server); setup
    // prepares the target folder; error is a text the job's error holds
    // (%1 the target folder), empty for success.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("gitRuns");

    QTest::newRow("empty target folder is cloned into") << "U/lib.git#release-v1.1.0#$$LOCAL$$/lib"
                                                        << "empty" << 1 << "" << true;
    // A plain empty file named .git: the folder counts as an asset, no git runs, and the file is
    // checked to survive.
    QTest::newRow("folder of only .git is an asset, not removed")
        << "U/lib.git#release-v1.1.0#$$LOCAL$$/lib"
        << "dotgit" << 1 << "Failed to open Git repository" << false;
    QTest::newRow("folder without .git") << "U/lib.git#main#$$LOCAL$$/lib"
                                         << "file inside" << 1
                                         << "the asset target path '%1' exists, is a directory, but is not a git repo"
                                         << false;
    // No QDir listing shows these names; the folder is the user's all the same.
    QTest::newRow("folder of only a file whose name does not read")
        << "U/lib.git#main#$$LOCAL$$/lib"
        << "unreadable file inside" << 1 << "the asset target path '%1' exists, is a directory, but is not a git repo"
        << false;
    QTest::newRow("folder of only a folder whose name does not read")
        << "U/lib.git#main#$$LOCAL$$/lib"
        << "unreadable folder inside" << 1 << "the asset target path '%1' exists, is a directory, but is not a git repo"
        << false;
    QTest::newRow("target is a file") << "U/lib.git#main#$$LOCAL$$/lib"
                                      << "file" << 1 << "the asset target path '%1' exists and is not a directory"
                                      << false;
    QTest::newRow("work folder under a regular file")
        << "U/lib.git#main#$$LOCAL$$/lib"
        << "libs is a file" << 1 << "could not create git target directory" << false;
    QTest::newRow("truncated HEAD") << "U/lib.git#main#$$LOCAL$$/lib"
                                    << "truncated head" << 1 << "not a git repository" << true;
    // Rows that put an option or ".." into the URL, commit, name or location are refused before
    // any git runs.
    QTest::newRow("URL as an option") << "--upload-pack=touch /tmp/x#main#$$LOCAL$$/lib"
                                      << "" << 1 << "the asset 'lib' names an unsafe URL '--upload-pack=touch /tmp/x'"
                                      << false;
    QTest::newRow("commit as an option") << "U/lib.git#--output=x#$$LOCAL$$/lib"
                                         << "" << 1 << "the asset 'lib' names an unsafe commit '--output=x'" << false;
    QTest::newRow("commit climbing") << "U/lib.git#../../x#$$ASSET_REPO$$/lib/../../x"
                                     << "" << 1 << "the asset '..' names an unsafe commit '../../x'" << false;
    QTest::newRow("name as an option") << "U/lib.git#main#$$LOCAL$$/-lib"
                                       << "" << 1 << "the asset '-lib' names an unsafe name '-lib'" << false;
    QTest::newRow("location climbing") << "U/lib.git#main#$$LOCAL$$/x/../../lib"
                                       << "" << 1 << "the asset 'lib' names an unsafe location 'x/../../lib'" << false;
    // lib is a symbolic link to a clone outside the libs folder. It is refused even though its
    // target is a git repository, and the link stays.
    QTest::newRow("link out of the libs folder")
        << "U/lib.git#main#$$LOCAL$$/lib"
        << "link out" << 1 << "the asset 'lib' names an unsafe location 'lib'" << false;
    // Mode 0 rows read only the offline folder; the "offline copy" setup places a bare clone where
    // the URL maps to.
    QTest::newRow("offline copy missing")
        << "U/lib.git#main#$$LOCAL$$/lib"
        << "" << 0 << "Offline content directory not found for 'lib' (U/lib.git)" << false;
    QTest::newRow("offline copy without the commit")
        << "U/lib.git#nope#$$LOCAL$$/lib"
        << "offline copy" << 0 << "Revision 'nope' of 'lib' not found in offline content directory." << false;
    QTest::newRow("offline copy") << "U/lib.git#release-v2.0.0#$$LOCAL$$/lib"
                                  << "offline copy" << 0 << "" << true;
    // Its folder is named from the URL without the password.
    QTest::newRow("offline copy of a URL with a password") << "P/lib.git#release-v2.0.0#$$LOCAL$$/lib"
                                                           << "offline copy" << 0 << "" << true;
    // The token is cancelled before `fetchAssets`, so the job fails without running git.
    QTest::newRow("canceled before start")
        << "U/lib.git#main#$$LOCAL$$/lib"
        << "canceled" << 1 << "Failed to load 'U/lib.git': Operation canceled" << false;
    QTest::newRow("clone over smart HTTP") << "H/lib.git#release-v1.1.0#$$LOCAL$$/lib"
                                           << "" << 1 << "" << true;
    QTest::newRow("fetch over smart HTTP") << "H/lib.git#release-v2.0.0#$$LOCAL$$/lib"
                                           << "http clone of release-v1.0.0 only" << 1 << "" << true;
    // version.txt names a file of the work tree, not a revision. git runs and fails, and the asset
    // stays at release-v1.0.0.
    QTest::newRow("commit naming a file of the work tree")
        << "U/lib.git#version.txt#$$LOCAL$$/lib"
        << "clone at release-v1.0.0" << 1 << "invalid reference: version.txt" << true;
    // localsub's submodule points at a local path. The refusal text comes from git, so git does
    // run.
    QTest::newRow("local path submodules refused from a server") << "U/localsub.git#main#$$LOCAL$$/localsub"
                                                                 << "" << 1 << "transport 'file' not allowed" << true;
}

void tst_AssetMgr::jobOutcomes()
{
    QFETCH(QString, line);
    QFETCH(QString, setup);
    QFETCH(int, mode);
    QFETCH(QString, error);
    QFETCH(bool, gitRuns);
    const QString folder = testBase();
    Folders folders(folder);
    const QString base = m_bed.daemon->baseUrl();
    // Tested before the replacements below, which would hide the H prefix.
    const bool overHttp = line.startsWith(QLatin1String("H/"));
    // Replaces only the "H": "H/lib.git" becomes "<server URL>/git/lib.git".
    if (overHttp)
        line.replace(0, 1, m_http->url(QStringLiteral("/git")).toString());
    line.replace(QStringLiteral("U/"), base + QLatin1Char('/'));
    // P rows put a user name and a password into the daemon URL, right after "://".
    line.replace(QStringLiteral("P/"),
                 QString(base).replace(QStringLiteral("://"), QStringLiteral("://alice:pa$word9@")) + QLatin1Char('/'));
    // The URL part of the line, kept to name the offline folder and to compare the remote later.
    const QUrl lineUrl(line.section(QLatin1Char('#'), 0, 0), QUrl::TolerantMode);
    // Expected texts also use U/, so they need the same base URL.
    error.replace(QStringLiteral("U/"), base + QLatin1Char('/'));
    const QString target = folders.local + QStringLiteral("/lib");
    QDir().mkpath(folders.local);
    // The "empty" setup leaves the target as an empty folder, which the job clones into.
    if (setup == QLatin1String("empty"))
        QDir().mkpath(target);
    if (setup == QLatin1String("dotgit") || setup == QLatin1String("file inside")) {
        QDir().mkpath(target);
        // Opening for writing creates an empty file: .git for the dotgit setup, x.txt for the
        // "file inside" setup.
        QFile file(target + (setup == QLatin1String("dotgit") ? QStringLiteral("/.git") : QStringLiteral("/x.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The user's file, under a name that does not read or in a folder of such a name.
    const QByteArray unreadableFile
        = setup == QLatin1String("unreadable folder inside") ? "dir\377/mine.h" : "raw\377.h";
    if (setup.startsWith(QLatin1String("unreadable"))) {
        QVERIFY(QDir().mkpath(target));
        if (setup == QLatin1String("unreadable folder inside"))
            QVERIFY(makeRawFolder(rawPath(target, "dir\377")));
        QVERIFY(writeRawFile(rawPath(target, unreadableFile), "mine\n"));
    }
    if (setup == QLatin1String("file")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (setup == QLatin1String("libs is a file")) {
        // libs becomes a regular file, so creating the target folder beneath it fails.
        QDir(folders.local).removeRecursively();
        QFile file(folders.local);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (setup == QLatin1String("truncated head")) {
        GitFixture::git(
            {QStringLiteral("clone"), QStringLiteral("-q"), m_bed.fixture->barePath(QStringLiteral("lib")), target},
            folder);
        // Opening with Truncate leaves .git/HEAD empty, which git then rejects as not a
        // repository.
        QFile headFile(target + QStringLiteral("/.git/HEAD"));
        QVERIFY(headFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    if (setup == QLatin1String("clone at release-v1.0.0")) {
        GitFixture::git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--origin"),
                         QStringLiteral("arvelle"), m_bed.fixture->barePath(QStringLiteral("lib")), target},
                        folder);
        // The clone's remote points at the daemon so the job's fetch goes there, while the work
        // tree stays at release-v1.0.0.
        GitFixture::git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("arvelle"),
                         base + QStringLiteral("/lib.git")},
                        target);
        GitFixture::git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("release-v1.0.0")}, target);
    }
    if (setup == QLatin1String("link out")) {
        const QString outside = folder + QStringLiteral("/outside");
        GitFixture::git(
            {QStringLiteral("clone"), QStringLiteral("-q"), m_bed.fixture->barePath(QStringLiteral("lib")), outside},
            folder);
        // The target becomes a symbolic link to a full clone outside libs.
        QVERIFY(QFile::link(outside, target));
    }
    if (setup == QLatin1String("offline copy")) {
        QString repository = lineUrl.toString(QUrl::RemovePassword);
        for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
            repository.replace(c, QLatin1Char('_'));
        GitFixture::git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"),
                         m_bed.fixture->barePath(QStringLiteral("lib")),
                         folders.offline + QStringLiteral("/git/") + repository + QStringLiteral("/lib")},
                        folder);
    }
    if (setup == QLatin1String("http clone of release-v1.0.0 only")) {
        // Without the later tags and commits, so that the job has to fetch them.
        GitFixture::git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--origin"),
                         QStringLiteral("arvelle"), QStringLiteral("--single-branch"), QStringLiteral("--no-tags"),
                         QStringLiteral("--branch"), QStringLiteral("release-v1.0.0"),
                         m_http->url(QStringLiteral("/git/lib.git")).toString(), target},
                        folder);
        QVERIFY(!GitFixture::git({QStringLiteral("rev-list"), QStringLiteral("--all")}, target)
                     .contains(m_bed.fixture->commitOf(QStringLiteral("lib"), QStringLiteral("release-v2.0.0"))));
    }
    // Every row passes a token; only the canceled row cancels it, before the request.
    auto token = std::make_shared<NbkCancelToken>();
    if (setup == QLatin1String("canceled"))
        token->cancel();
    // Counting from here lets the HTTP check below see only this run's requests on the shared
    // server.
    const int requestsBefore = m_http->requests().size();

    AssetRun run(m_bed.tools, folders, mode);
    QVERIFY(run.request(line, 0, token));
    const bool success = run.fetch();
    // Every row gives exactly one completion, whether it succeeds or fails.
    QCOMPARE(run.all.count(), 1);
    QCOMPARE(success, error.isEmpty());
    if (!error.isEmpty()) {
        if (error.contains(QLatin1String("%1")))
            error = error.arg(target);
        QVERIFY2(run.jobErrors.value(0).contains(error), qPrintable(run.jobErrors.join('\n')));
        // A failing row leaves exactly one entry in the manager's error list and no partial
        // folder.
        QCOMPARE(run.errors.size(), 1);
        QVERIFY(partialFolders(folders.local).isEmpty());
    }
    // Only git calls write the log, so its emptiness tells whether any git ran.
    QCOMPARE(!readGitLog(m_log).isEmpty(), gitRuns);
    if (setup == QLatin1String("dotgit"))
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/.git")));
    if (setup.startsWith(QLatin1String("unreadable")))
        QCOMPARE(readRawFile(rawPath(target, unreadableFile)), QByteArray("mine\n"));
    // After a failing checkout the existing clone keeps its previous commit.
    if (setup == QLatin1String("clone at release-v1.0.0") && !error.isEmpty())
        QCOMPARE(head(target), m_bed.fixture->commitOf(QStringLiteral("lib"), QStringLiteral("release-v1.0.0")));
    if (setup == QLatin1String("link out"))
        QVERIFY(QFileInfo(target).isSymLink());
    if (overHttp && error.isEmpty()) {
        const QString commit = line.section(QLatin1Char('#'), 1, 1);
        QCOMPARE(head(target), m_bed.fixture->commitOf(QStringLiteral("lib"), commit));
        // The POST to upload-pack shows that the objects came over smart HTTP.
        QVERIFY(m_http->requests().mid(requestsBefore).contains(QStringLiteral("POST /git/lib.git/git-upload-pack")));
    }
    if (setup == QLatin1String("offline copy") && error.isEmpty()) {
        QCOMPARE(head(target), m_bed.fixture->commitOf(QStringLiteral("lib"), QStringLiteral("release-v2.0.0")));
        // Both sides drop the password, so the check holds whether or not the remote keeps it.
        QCOMPARE(QUrl(remoteUrl(target, QStringLiteral("arvelle"))).toString(QUrl::RemovePassword),
                 lineUrl.toString(QUrl::RemovePassword));
    }
}

void tst_AssetMgr::localContentMirror()
{
    // Mode 2 takes a new asset from the store's bare mirror and an existing
    // one fetches from it; a URL without mirror goes to the network.
    const Folders folders(testBase());
    const QString url = m_bed.daemon->url(QStringLiteral("lib.git"));
    // The mirror goes where the manager looks for it: lcs/git/ followed by `localRepoPath` of the
    // URL.
    const QString mirror = folders.lcs + QStringLiteral("/git/") + localRepoPath(QUrl(url));
    GitFixture::git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"),
                     m_bed.fixture->barePath(QStringLiteral("lib")), mirror},
                    m_dir.path());
    {
        AssetRun run(m_bed.tools, folders, 2);
        QVERIFY(run.request(url + QStringLiteral("#release-v1.0.0#$$LOCAL$$/lib")));
        QVERIFY2(run.fetch(), qPrintable(run.jobErrors.join('\n')));
    }
    const QString lib = folders.local + QStringLiteral("/lib");
    // The asset keeps the network URL as arvelle and the mirror as arvelle-offline.
    QCOMPARE(remoteUrl(lib, QStringLiteral("arvelle")), url);
    QCOMPARE(remoteUrl(lib, QStringLiteral("arvelle-offline")), mirror);
    // Clone calls end in "-- <source>" at indices 7 and 8, after -C, the folder, clone, --quiet,
    // --origin, arvelle and --no-checkout. The source is therefore the mirror.
    QCOMPARE(readGitLog(m_log).first().arguments.mid(7, 2), (QStringList {"--", mirror}));
    {
        AssetRun run(m_bed.tools, folders, 2);
        QVERIFY(run.request(url + QStringLiteral("#release-v1.1.0#$$LOCAL$$/lib")));
        QVERIFY2(run.fetch(), qPrintable(run.jobErrors.join('\n')));
    }
    QCOMPARE(head(lib), m_bed.fixture->commitOf(QStringLiteral("lib"), QStringLiteral("release-v1.1.0")));
    const QVector<GitCall> calls = readGitLog(m_log);
    // The call before the last names arvelle-offline: the second update took its new commit from
    // the mirror.
    QVERIFY(calls.at(calls.size() - 2).arguments.contains(QStringLiteral("arvelle-offline")));

    // b.git has no mirror. The verbose text reports that, the call before the last names the
    // daemon URL, and the last call's third argument is "-c", the checkout's pattern.
    AssetRun network(m_bed.tools, folders, 2);
    QVERIFY(network.request(m_bed.daemon->url(QStringLiteral("b.git")) + QStringLiteral("#main#$$LOCAL$$/b")));
    QVERIFY(network.fetch());
    QVERIFY(network.verbose.join('\n').contains(QStringLiteral("Offline content directory not found for 'b'")));
    QCOMPARE(readGitLog(m_log).last().arguments.mid(2, 1), QStringList {"-c"});
    QVERIFY(
        readGitLog(m_log).at(readGitLog(m_log).size() - 2).arguments.contains(m_bed.daemon->url(QStringLiteral("b.git"))));
}

void tst_AssetMgr::managerSignals()
{
    const Folders folders(testBase());
    {
        AssetRun run(m_bed.tools, folders, 1);
        QStringList order;
        QObject::connect(run.assets.get(), &AssetMgr::startStep,
                         [&](int level, const QString&) { order << QStringLiteral("start %1").arg(level); });
        QObject::connect(run.assets.get(), &AssetMgr::finishStep, [&](int level, const QString&, bool ok) {
            order << QStringLiteral("finish %1 %2").arg(level).arg(ok);
        });
        QObject::connect(run.assets.get(), &AssetMgr::allAssetsComplete,
                         [&](bool ok) { order << QStringLiteral("all %1").arg(ok); });
        // With no request, `fetchAssets` completes before it returns, so the comparison right
        // after it already sees the whole sequence at the base level.
        run.assets->setBaseStepLevel(5);
        // The queue's step level is three above the manager's base: 5 gives 8.
        QCOMPARE(run.git->stepLevel(), 8);
        run.assets->fetchAssets();
        QCOMPARE(order, (QStringList {"start 5", "finish 5 1", "all 1"}));
    }

    // A manifest with one group, SENSOR_LIB, at release-v1.0.0. The lower-case request below still
    // resolves to it.
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    QVERIFY(db->addGroup(buildGroup(fields({{"id", "SENSOR_LIB"},
                                            {"uri", m_bed.daemon->url(QStringLiteral("lib.git"))},
                                            {"commits", QStringList {"release-v1.0.0"}}})))
                .isEmpty());
    AssetRun run(m_bed.tools, folders, 1, db);
    QStringList levels;
    // Summary lines are skipped so that only per-step levels remain. Both a successful and a
    // failed step are expected at level 1.
    QObject::connect(run.assets.get(), &AssetMgr::finishStep, [&](int level, const QString& text, bool ok) {
        if (!text.startsWith(QStringLiteral("Successfully processed"))
            && !text.startsWith(QStringLiteral("Failed to process")))
            levels << QStringLiteral("%1 %2").arg(level).arg(ok);
    });
    QVERIFY(run.request(QStringLiteral("nbk:sensor_lib#release-v1.0.0#$$LOCAL$$/sensor")));
    // The same manifest asset at a second location is refused at request time and adds no job.
    QVERIFY(!run.request(QStringLiteral("nbk:sensor_lib#release-v1.0.0#$$LOCAL$$/other")));
    QVERIFY(run.request(m_bed.daemon->url(QStringLiteral("missing.git")) + QStringLiteral("#main#$$LOCAL$$/missing")));
    // An unknown manifest ID is accepted here and fails only during the fetch.
    QVERIFY(run.request(QStringLiteral("nbk:nothing#v1#$$LOCAL$$/nothing")));
    QSignalSpy each(run.assets.get(), &AssetMgr::assetComplete);
    QVERIFY(!run.fetch());
    // The three accepted requests give three completions, and the run as a whole fails while the
    // sensor library is still checked out.
    QCOMPARE(each.count(), 3);
    QVERIFY(QFileInfo::exists(folders.local + QStringLiteral("/sensor/version.txt")));
    // Error texts carry their severity prefix. The unknown ID's error is expected first, of three.
    const QStringList errors = typedErrorTexts(run.errors);
    QVERIFY(errors.first().startsWith(QStringLiteral(
        "ERROR:count not fetch asset 'nbk:nothing', an asset with this ID does not exist in the manifest")));
    QCOMPARE(errors.size(), 3);
    QVERIFY(run.verbose.contains(QStringLiteral("Requested asset 'sensor'.")));
    QVERIFY(run.verbose.contains(
        QStringLiteral("Requested asset '%1' (not in manifest).").arg(m_bed.daemon->url(QStringLiteral("missing.git")))));
    QVERIFY(levels.contains(QStringLiteral("1 1")));
    QVERIFY(levels.contains(QStringLiteral("1 0")));
}

void tst_AssetMgr::submodulePathsLeadingOut_data()
{
    // A repository commits a symbolic link and names it, or a folder below
    // it, as a submodule path; "outside" is an unrelated repository with
    // submodules of its own that git must never enter.
    QTest::addColumn<QString>("link"); // link in the repository -> its target
    QTest::addColumn<QString>("path"); // the submodule path ".gitmodules" names
    QTest::newRow("submodule folder is a link out") << "link -> outside"
                                                    << "link";
    QTest::newRow("submodule below a linked folder") << "dir -> outside"
                                                     << "dir/a";
    QTest::newRow("submodule folder is a link inside") << "link -> inner"
                                                       << "link";
}

void tst_AssetMgr::submodulePathsLeadingOut()
{
    QFETCH(QString, link);
    QFETCH(QString, path);
    const Folders folders(testBase());
    // outside is a clone of parent, with submodules of its own; its parent.txt is checked at the
    // end to show it was left alone.
    const QString outside = testBase() + QStringLiteral("/outside");
    GitFixture::git(
        {QStringLiteral("clone"), QStringLiteral("-q"), m_bed.fixture->barePath(QStringLiteral("parent")), outside},
        m_dir.path());
    const QString work = testBase() + QStringLiteral("/hostile-work");
    GitFixture::git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"), work},
                    m_dir.path());
    // inner is a real folder inside the repository, the target for the "link inside" row.
    QVERIFY(QDir().mkpath(work + QStringLiteral("/inner")));
    QFile inner(work + QStringLiteral("/inner/inner.txt"));
    QVERIFY(inner.open(QIODevice::WriteOnly));
    inner.close();
    const QString linkTarget = link.section(QStringLiteral(" -> "), 1);
    // "outside" resolves to the absolute clone path, while "inner" stays relative, so that link
    // points inside the work tree.
    QVERIFY(QFile::link(linkTarget == QLatin1String("outside") ? outside : linkTarget,
                        work + QLatin1Char('/') + link.section(QStringLiteral(" -> "), 0, 0)));
    QFile modules(work + QStringLiteral("/.gitmodules"));
    QVERIFY(modules.open(QIODevice::WriteOnly));
    // Only .gitmodules names the submodule; no gitlink is committed for it.
    modules.write(QStringLiteral("[submodule \"sub\"]\n\tpath = %1\n\turl = %2\n")
                      .arg(path, m_bed.daemon->url(QStringLiteral("a.git")))
                      .toUtf8());
    modules.close();
    GitFixture::git({QStringLiteral("add"), QStringLiteral("-A")}, work);
    GitFixture::git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("links")},
                    work);
    const QString bare = testBase() + QStringLiteral("/hostile.git");
    // The asset is fetched from this bare clone by its local path.
    GitFixture::git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), work, bare},
                    m_dir.path());

    AssetRun run(m_bed.tools, folders, 1);
    QVERIFY(run.request(bare + QStringLiteral("#main#$$LOCAL$$/hostile")));
    QVERIFY(!run.fetch());
    // The error names the path inside the hidden partial folder. In the second row, for example,
    // that is ".../libs/.hostile.partial/dir/a".
    const QString named = folders.local + QStringLiteral("/.hostile.partial/") + path;
    QVERIFY2(run.jobErrors.value(0).contains(named), qPrintable(run.jobErrors.join('\n')));
    // a.txt would appear there had git cloned the submodule through the link.
    QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/a/a.txt")));
    // No recorded git call names outside in any argument.
    for (const GitCall& call : readGitLog(m_log))
        QVERIFY2(!call.arguments.join(' ').contains(outside), qPrintable(call.arguments.join(' ')));
    QVERIFY(partialFolders(folders.local).isEmpty());
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/parent.txt")));
}

void tst_AssetMgr::submoduleFoldersLinkedOutLater_data()
{
    // The asset names the submodule "a" and, in ".gitmodules" alone, one more
    // path (`path`) that leads inside while "a" is still empty. "linker"
    // commits the link "inner" to the folder of "b", a clone of parent that
    // git must never enter; "deeper" has "linker" as its submodule "x". With
    // `topLink` the asset itself commits the link "l" to "a".
    QTest::addColumn<QString>("submodule"); // what "a" is: linker or deeper
    QTest::addColumn<bool>("topLink");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("mode");
    QTest::newRow("link made by a submodule") << "linker" << false << "a/inner/b" << 1;
    QTest::newRow("link two levels down") << "deeper" << false << "a/x/inner/b" << 1;
    QTest::newRow("through a link of the asset itself") << "linker" << true << "l/inner/b" << 1;
    // Here the URLs of the submodules of "b" would be rewritten to the store's.
    QTest::newRow("link made by a submodule, local content") << "linker" << false << "a/inner/b" << 2;
}

void tst_AssetMgr::submoduleFoldersLinkedOutLater()
{
    QFETCH(QString, submodule);
    QFETCH(bool, topLink);
    QFETCH(QString, path);
    QFETCH(int, mode);
    const QString base = testBase();
    const Folders folders(base);
    const QString outside = base + QStringLiteral("/outside");
    // victim, a clone of parent inside outside, is the repository that the links lead to.
    const QString victim = outside + QStringLiteral("/b");
    GitFixture::git(
        {QStringLiteral("clone"), QStringLiteral("-q"), m_bed.fixture->barePath(QStringLiteral("parent")), victim},
        m_dir.path());
    const auto commitAll = [](const QString& work) {
        GitFixture::git({QStringLiteral("add"), QStringLiteral("-A")}, work);
        GitFixture::git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")},
                        work);
    };
    const auto startRepository = [&](const QString& name) {
        const QString work = base + QStringLiteral("/work/") + name;
        GitFixture::git(
            {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"), work},
            m_dir.path());
        return work;
    };
    const auto makeBare = [&](const QString& work) {
        // A bare clone named after the work folder: work/linker becomes <base>/linker.git.
        const QString bare = base + QLatin1Char('/') + QFileInfo(work).fileName() + QStringLiteral(".git");
        GitFixture::git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), work, bare},
                        m_dir.path());
        return bare;
    };
    const auto addSubmodule = [](const QString& work, const QString& url, const QString& name) {
        // git refuses local-path submodules unless protocol.file.allow permits them; here it is
        // allowed for this command only.
        GitFixture::git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"),
                         QStringLiteral("submodule"), QStringLiteral("add"), QStringLiteral("-q"), url, name},
                        work);
    };

    const QString linker = startRepository(QStringLiteral("linker"));
    // linker commits inner as an absolute link to outside. Once linker is checked out as "a",
    // a/inner/b is the clone of parent.
    QVERIFY(QFile::link(outside, linker + QStringLiteral("/inner")));
    commitAll(linker);
    QString submoduleBare = makeBare(linker);
    if (submodule == QLatin1String("deeper")) {
        const QString deeper = startRepository(QStringLiteral("deeper"));
        // deeper holds linker as its submodule x, which moves the link one level down:
        // a/x/inner/b.
        addSubmodule(deeper, submoduleBare, QStringLiteral("x"));
        commitAll(deeper);
        submoduleBare = makeBare(deeper);
    }
    const QString asset = startRepository(QStringLiteral("asset"));
    addSubmodule(asset, submoduleBare, QStringLiteral("a"));
    if (topLink)
        QVERIFY(QFile::link(QStringLiteral("a"), asset + QStringLiteral("/l")));
    QFile modules(asset + QStringLiteral("/.gitmodules"));
    // The extra entry is appended to the .gitmodules that `submodule add` wrote. It has no
    // gitlink, and its path lies inside only while "a" is still empty.
    QVERIFY(modules.open(QIODevice::Append));
    modules.write(QStringLiteral("[submodule \"vs\"]\n\tpath = %1\n\turl = %2\n")
                      .arg(path, m_bed.daemon->url(QStringLiteral("a.git")))
                      .toUtf8());
    modules.close();
    commitAll(asset);
    QString url = makeBare(asset);
    // In mode 2 the daemon URL only names the asset; its content exists only in the store mirror
    // at lcs/git/<localRepoPath>.
    if (mode == 2) {
        // Taken from its store mirror; the URL only names it.
        url = m_bed.daemon->url(QStringLiteral("asset.git"));
        GitFixture::git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), asset,
                         folders.lcs + QStringLiteral("/git/") + localRepoPath(QUrl(url))},
                        m_dir.path());
    }

    AssetRun run(m_bed.tools, folders, mode);
    QVERIFY(run.request(url + QStringLiteral("#main#$$LOCAL$$/asset")));
    QVERIFY(!run.fetch());
    const QString partial = folders.local + QStringLiteral("/.asset.partial");
    // For the first row, ".../libs/.asset.partial/a/inner/b" is reported as a symbolic link or as
    // lying outside ".../libs/.asset.partial".
    const QString expected
        = QStringLiteral("the submodule folder '%1/%2' is a symbolic link or does not lie inside the repository '%1'")
              .arg(partial, path);
    QVERIFY2(run.jobErrors.value(0).contains(expected), qPrintable(run.jobErrors.join('\n')));
    QVERIFY(partialFolders(folders.local).isEmpty());
    // Nothing ran in "b", nor changed its files or its configuration.
    for (const GitCall& call : readGitLog(m_log))
        QVERIFY2(!call.dir.startsWith(outside), qPrintable(call.dir + QLatin1Char(' ') + call.arguments.join(' ')));
    QVERIFY(!QFileInfo::exists(victim + QStringLiteral("/a/a.txt")));
    // b's work tree is unchanged, and its local config gained no submodule keys.
    QCOMPARE(GitFixture::git({QStringLiteral("status"), QStringLiteral("--porcelain")}, victim), QString());
    const QString configuration
        = GitFixture::git({QStringLiteral("config"), QStringLiteral("--list"), QStringLiteral("--local")}, victim);
    QVERIFY2(!configuration.contains(QStringLiteral("submodule.")), qPrintable(configuration));
}

void tst_AssetMgr::faults_data()
{
    // Clones over smart HTTP with a password in the URL. The server holds
    // its first answer after the headers, stalls or cuts an answer to a
    // git-upload-pack post, or refuses the credentials; kill and cancel come
    // while git waits.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("error");
    // With stallAfter 0 the server holds the answer right after its headers, which keeps git
    // waiting on info/refs for the kill and cancel rows.
    const QJsonObject held {{QStringLiteral("stallAfter"), 0}};
    QTest::newRow("git killed mid-clone") << "kill"
                                          << "info/refs" << held << "crashed";
    QTest::newRow("cancel mid-clone, git ignoring SIGINT") << "cancel"
                                                           << "info/refs" << held << "";
    QTest::newRow("stalled server") << "stall"
                                    << "git-upload-pack" << QJsonObject {{QStringLiteral("stallAfter"), 64}}
                                    << "Operation too slow";
    QTest::newRow("answer cut off") << "cut"
                                    << "git-upload-pack" << QJsonObject {{QStringLiteral("cutAfter"), 64}}
                                    << "transfer closed";
    QTest::newRow("server refuses the password")
        << "401"
        << "info/refs"
        << QJsonObject {{QStringLiteral("status"), 401},
                        {QStringLiteral("headers"),
                         QJsonObject {{QStringLiteral("WWW-Authenticate"), QStringLiteral("Basic realm=\"x\"")}}}}
        << "Authentication failed";
}

void tst_AssetMgr::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, path);
    QFETCH(QJsonObject, answer);
    QFETCH(QString, error);
    const Folders folders(testBase());
    QDir().mkpath(folders.local);
    // Each row gets a server of its own, so its scenario never reaches the shared `m_http`.
    HttpFakeServer server(m_dir.path());
    server.setGitHttpBackend(m_bed.fixture->root());
    // Maps the row's path under /git/lib.git/ to the list holding its one answer.
    server.setScenario({{QStringLiteral("/git/lib.git/") + path, QJsonArray {answer}}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    if (fault == QLatin1String("stall"))
        qputenv("GIT_HTTP_LOW_SPEED_TIME", "2");
    if (fault == QLatin1String("cancel"))
        qputenv("FAKE_GIT_IGNORE_INT", "1");
    QUrl url = server.url(QStringLiteral("/git/lib.git"));
    url.setUserName(QStringLiteral("user"));
    // A password in the URL; every text gathered below is searched for it.
    url.setPassword(QStringLiteral("s3cret"));
    const auto token = std::make_shared<NbkCancelToken>();
    AssetRun run(m_bed.tools, folders, 1);
    run.git->setUseProcessGroups(true);
    QStringList texts;
    // startStep and verboseOutput share the (level, text) signature, so one lambda collects both.
    for (auto signal : {&AssetMgr::startStep, &AssetMgr::verboseOutput})
        QObject::connect(run.assets.get(), signal, [&](int, const QString& text) { texts << text; });
    QObject::connect(run.assets.get(), &AssetMgr::finishStep, [&](int, const QString& text, bool) { texts << text; });
    QObject::connect(run.assets.get(), &AssetMgr::standardErrorReady, [&](const QString& text) { texts << text; });
    // Verbosity 2 gives the most detailed texts used in these tests, and all of them must hide the
    // password.
    QVERIFY(run.request(url.toString() + QStringLiteral("#main#$$LOCAL$$/lib"), 2, token));
    QElapsedTimer timer;
    run.assets->fetchAssets();
    if (fault == QLatin1String("kill") || fault == QLatin1String("cancel")) {
        // Waits until the partial folder exists, a git runs and the server has seen info/refs, so
        // the row's action hits a clone in progress.
        QTRY_VERIFY_WITH_TIMEOUT(!partialFolders(folders.local).isEmpty() && !runningGitPids(m_pids).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(server.hits(QStringLiteral("/git/lib.git/info/refs")) > 0, 20000);
        timer.start();
        // The first pid in the wrapper's pid file is killed outright with SIGKILL.
        if (fault == QLatin1String("kill"))
            ::kill(runningGitPids(m_pids).first().toInt(), SIGKILL);
        else
            token->cancel();
    } else {
        timer.start();
    }
    QVERIFY(run.all.wait(kWaitMs));
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(run.all.count(), 1);
    QCOMPARE(run.all.first().first().toBool(), false);
    QVERIFY2(run.jobErrors.value(0).contains(error), qPrintable(run.jobErrors.join('\n')));
    // Neither the asset folder nor a partial folder remains, whatever the row did.
    QVERIFY(!QFileInfo::exists(folders.local + QStringLiteral("/lib")));
    QVERIFY(partialFolders(folders.local).isEmpty());
    // The fault came from the server's answer, not from a refused connection.
    QVERIFY2(server.requests().contains(QStringLiteral("GET /git/lib.git/info/refs")),
             qPrintable(server.requests().join('\n')));
    if (path == QLatin1String("git-upload-pack"))
        QVERIFY(server.requests().contains(QStringLiteral("POST /git/lib.git/git-upload-pack")));
    // A cancel gives git half a second to stop before its group is killed;
    // a stall ends by git's low-speed limit (2 s here), a refusal at once.
    if (fault != QLatin1String("kill"))
        QVERIFY2(elapsed < 20000, qPrintable(QString::number(elapsed)));
    if (fault == QLatin1String("stall"))
        QVERIFY2(elapsed >= 1500, qPrintable(QString::number(elapsed)));
    // Logged for reading timings on slow machines; the checks above hold the limits.
    qInfo("%s: the fetch ended %lld ms after the fault: %s", qPrintable(fault), elapsed,
          qPrintable(run.jobErrors.join('\n')));

    // The started spy's first argument is the command's text, which must hide the password too.
    for (const auto& arguments : run.started)
        texts << arguments.first().toString();
    texts += errorLines(run.errors);
    texts += run.jobErrors;
    QVERIFY2(!texts.join('\n').contains(QStringLiteral("s3cret")), qPrintable(texts.join('\n')));
    // The user name stays: URLs are shown with the user and without the password.
    QVERIFY(texts.join('\n').contains(QStringLiteral("user@127.0.0.1")));
}

void tst_AssetMgr::templateSourceTextsHideThePassword()
{
    // A template item whose URL holds a password, cloned from a port where
    // nothing listens: neither the failure nor a display text shows it.
    const Folders folders(testBase());
    // Port 1 has no listener, so the clone fails at once without a server.
    QUrl url(QStringLiteral("http://127.0.0.1:1/tpl.git"));
    url.setUserName(QStringLiteral("alice"));
    // DecodedMode keeps '%' literal in the password, so its encoded form differs from the decoded
    // one.
    url.setPassword(QStringLiteral("pa$wo%rd9"), QUrl::DecodedMode);
    const auto group = buildGroup(
        fields({{"id", "TPL"}, {"uri", url.toString(QUrl::FullyEncoded)}, {"commits", QStringList {"main"}}}));
    const auto item = group->itemByCommit(QStringLiteral("main"));
    QVERIFY(item);
    QueryAPIErrorList errors;
    auto git = std::make_shared<GitJobMgr>(nullptr);
    git->setToolsDir(m_bed.tools);
    // Project, local and shared stay empty, because the template goes to the absolute folder that
    // `acquire` names.
    auto assets = std::make_shared<AssetMgr>(nullptr, &errors, nullptr, git, QString(), QString(), QString(),
                                             folders.lcs, folders.offline, folders.global);
    AppSourceGit source(&errors, item, assets);
    QStringList texts;
    QObject::connect(&source, &AppSource::streamStdout, [&](const QString& text) { texts << text; });
    QSignalSpy acquired(&source, &AppSource::appAcquired);
    QVERIFY(source.acquire(QDir(folders.project), nullptr));
    // `appAcquired` may already have come inside `acquire`; otherwise it is awaited.
    QVERIFY(acquired.count() == 1 || acquired.wait(kWaitMs));
    QCOMPARE(acquired.first().first().toBool(), false);

    // What every text may show: the URL with the user name and without the password.
    const QString shown = QStringLiteral("http://alice@127.0.0.1:1/tpl.git");
    const QStringList lines = errorLines(errors);
    QVERIFY2(lines.join('\n').contains(QStringLiteral("error cloning git asset '%1'-").arg(shown)),
             qPrintable(lines.join('\n')));
    QCOMPARE(source.displayText(), shown);
    // BspSourceGit's text is built from the same item, with the BSP name in parentheses.
    QCOMPARE(BspSourceGit(&errors, item, QStringLiteral("KIT")).displayText(), shown + QStringLiteral(" (KIT)"));
    texts += lines;
    const QString all = texts.join('\n');
    // The password is searched for as typed, with '$' escaped for a shell, with '%'
    // percent-encoded, and with both characters percent-encoded.
    for (const QString& form :
         {QStringLiteral("pa$wo%rd9"), QStringLiteral("pa\\$wo%rd9"), QStringLiteral("pa$wo%25rd9"),
          QStringLiteral("pa\\$wo%25rd9"), QStringLiteral("pa%24wo%25rd9")})
        QVERIFY2(!all.contains(form), qPrintable(form + QStringLiteral(" in ") + all));
}

void tst_AssetMgr::silentGitServer()
{
    // A git:// server that accepts and never answers; git has no limit of
    // its own there. The queue's no-progress limit, shortened, ends it.
    const Folders folders(testBase());
    QTcpServer server;
    QList<QTcpSocket*> held;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Connections are accepted and kept open, so git gets no data and never sees the socket close.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            held.append(socket);
    });
    AssetRun run(m_bed.tools, folders, 1);
    // 5000 ms instead of the queue's usual limit, so the test ends within seconds.
    run.git->setStallLimit(5000);
    QVERIFY(run.request(QStringLiteral("git://127.0.0.1:%1/lib.git#main#$$LOCAL$$/lib").arg(server.serverPort())));
    QVERIFY(!run.fetch());
    // Exactly one connection reached the server.
    QCOMPARE(held.size(), 1);
    const QStringList errors = typedErrorTexts(run.errors);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("ERROR:"))
                 && errors.first().contains(QStringLiteral("the no-progress limit of 5000 ms was exceeded")),
             qPrintable(errors.join('\n')));
    QVERIFY(partialFolders(folders.local).isEmpty());
    // The accepted sockets are freed here.
    qDeleteAll(held);
}

void tst_AssetMgr::slowTransfers_data()
{
    // At verbosity 0 over a slow server (a quiet git, silent for several
    // times the no-progress limit while bytes keep arriving): a new asset
    // over git:// and smart HTTP, an existing one fetching a new commit
    // (unpacked as loose objects), and a submodule update cloning a new
    // submodule and fetching the new commit of an existing one.
    QTest::addColumn<QString>("kind");
    QTest::newRow("clone over git://") << "clone";
    QTest::newRow("clone over smart HTTP") << "http";
    QTest::newRow("fetch of an existing asset") << "fetch";
    QTest::newRow("submodule update cloning") << "submodule clone";
    QTest::newRow("submodule update fetching") << "submodule fetch";
}

void tst_AssetMgr::slowTransfers()
{
    QFETCH(QString, kind);
    const Folders folders(testBase());
    const QString root = testBase() + QStringLiteral("/repos");
    // Each row gets a repository root of its own, served by its own daemon, so bulky commits never
    // reach other tests.
    GitFixture fixture(root);
    fixture.buildSmall(QStringLiteral("bulky"));
    const bool later = kind == QLatin1String("fetch") || kind == QLatin1String("submodule fetch");
    // Clone rows need the bulky commit before the transfer; fetch rows add it after the asset
    // exists.
    if (!later)
        fixture.addBulkyCommit(QStringLiteral("bulky"), SlowTransfer::kBytes);
    GitDaemon daemon(root);
    QVERIFY(daemon.start());
    std::unique_ptr<HttpFakeServer> http;
    if (kind == QLatin1String("http")) {
        http = std::make_unique<HttpFakeServer>(testBase());
        http->setGitHttpBackend(root);
        QVERIFY2(http->start(), qPrintable(http->errorText()));
    }
    // The relay forwards to the HTTP server or to the daemon in chunks of kChunkBytes every
    // kIntervalMs, which stretches the transfer.
    ThrottlingRelay relay(http ? http->port() : daemon.port(), SlowTransfer::kChunkBytes, SlowTransfer::kIntervalMs);
    QVERIFY(relay.start());
    const QString slowUrl
        = (http ? QStringLiteral("http://127.0.0.1:%1/git/bulky.git") : QStringLiteral("git://127.0.0.1:%1/bulky.git"))
              .arg(relay.port());
    QString line = slowUrl + QStringLiteral("#bulky#$$LOCAL$$/bulky");
    QString bulky = folders.local + QStringLiteral("/bulky");
    if (kind == QLatin1String("fetch")) {
        // The asset at "small", fetching from the slow server; the bulky commit comes later.
        GitFixture::git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--origin"),
                         QStringLiteral("arvelle"), fixture.barePath(QStringLiteral("bulky")), bulky},
                        testBase());
        GitFixture::git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("arvelle"), slowUrl},
                        bulky);
        fixture.addBulkyCommit(QStringLiteral("bulky"), SlowTransfer::kBytes);
    }
    if (kind.startsWith(QLatin1String("submodule"))) {
        // holder has bulky as a submodule whose URL is the slow relay. The line pins holder's main
        // commit, and the checked folder becomes the submodule.
        fixture.buildHolder(QStringLiteral("holder"), QStringLiteral("bulky"), slowUrl);
        line = daemon.url(QStringLiteral("holder.git")) + QLatin1Char('#')
            + fixture.commitOf(QStringLiteral("holder"), QStringLiteral("main")) + QStringLiteral("#$$LOCAL$$/holder");
        bulky = folders.local + QStringLiteral("/holder/bulky");
    }
    if (kind == QLatin1String("submodule fetch")) {
        // The holder and its submodule at "small" first; then the holder
        // moves the submodule to the bulky commit, which its update fetches.
        AssetRun first(m_bed.tools, folders, 1);
        QVERIFY(first.request(line, 0));
        QVERIFY2(first.fetch(), qPrintable(first.jobErrors.join('\n')));
        fixture.addBulkyCommit(QStringLiteral("bulky"), SlowTransfer::kBytes);
        fixture.moveSubmodule(QStringLiteral("holder"), QStringLiteral("bulky"), QStringLiteral("bulky"),
                              QStringLiteral("moved"));
        // Same URL and location, new commit: "<url>#<sha>#$$LOCAL$$/holder" becomes
        // "<url>#moved#$$LOCAL$$/holder".
        line = line.section(QLatin1Char('#'), 0, 0) + QStringLiteral("#moved#") + line.section(QLatin1Char('#'), 2);
    }
    // The first run's bytes are subtracted so the check counts only this run's transfer.
    const qint64 relayedBefore = relay.relayedBytes();

    AssetRun run(m_bed.tools, folders, 1);
    // The shortened no-progress limit is what the transfer must not trip while bytes keep
    // arriving.
    run.git->setStallLimit(SlowTransfer::kStallLimitMs);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(run.request(line, 0));
    QVERIFY2(run.fetch(), qPrintable(run.jobErrors.join('\n')));
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(head(bulky), fixture.commitOf(QStringLiteral("bulky"), QStringLiteral("bulky")));
    // The bytes came through the relay, so the transfer lasted far longer than the limit.
    QVERIFY2(relay.relayedBytes() - relayedBefore >= SlowTransfer::kBytes,
             qPrintable(QString::number(relay.relayedBytes())));
    // At least three limits long, so the run outlasted the no-progress limit several times without
    // being ended.
    QVERIFY2(elapsed >= 3 * SlowTransfer::kStallLimitMs, qPrintable(QString::number(elapsed)));
    qInfo("%s: %lld bytes through the relay in %lld ms", qPrintable(kind), relay.relayedBytes(), elapsed);
}

void tst_AssetMgr::quietJobsRelayNoPhaseLines()
{
    // At verbosity 0 git's phase and progress lines ("remote: Counting
    // objects: 100% (6/6), done.", "Receiving objects", "Updating files")
    // reach no text: a clone, a checkout, a fetch and submodule updates.
    const Folders folders(testBase());
    QStringList relayed;
    // Each call uses a new run but the same folders, so the second line updates the lib that the
    // first line cloned.
    const auto fetch = [&](const QString& line) {
        AssetRun run(m_bed.tools, folders, 1);
        QObject::connect(run.assets.get(), &AssetMgr::standardErrorReady,
                         [&](const QString& text) { relayed << text; });
        QObject::connect(run.assets.get(), &AssetMgr::standardOutReady, [&](const QString& text) { relayed << text; });
        // What went wrong, empty when the fetch succeeded.
        if (!run.request(line, 0))
            return QStringLiteral("request refused: ") + line;
        if (run.fetch())
            return QString();
        return QStringLiteral("fetch of %1 failed (%2 completions):\n%3\n%4\nrelayed:\n%5")
            .arg(line)
            .arg(run.all.count())
            .arg(run.jobErrors.join(QLatin1Char('\n')), errorLines(run.errors).join(QLatin1Char('\n')),
                 relayed.join(QString()));
    };
    // A clone, an update of the existing lib to release-v2.0.0, and a clone of parent with its
    // submodules.
    for (const QString& line :
         {m_bed.daemon->url(QStringLiteral("lib.git")) + QStringLiteral("#release-v1.0.0#$$LOCAL$$/lib"),
          m_bed.daemon->url(QStringLiteral("lib.git")) + QStringLiteral("#release-v2.0.0#$$LOCAL$$/lib"),
          m_bed.daemon->url(QStringLiteral("parent.git")) + QStringLiteral("#release-v1.0.0#$$LOCAL$$/parent")}) {
        const QString failure = fetch(line);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    const QString all = relayed.join(QString());
    // Matches any of git's phase names and the "NN% (" of its progress counts.
    const QRegularExpression phase(
        QStringLiteral("Enumerating objects|Counting objects|Compressing objects|Total \\d|Receiving objects|"
                       "Resolving deltas|Updating files|Checking out files|\\d+% \\("));
    QVERIFY2(!phase.match(all).hasMatch(), qPrintable(all));
}

void tst_AssetMgr::localChanges_data()
{
    // An asset fetched at `first` gets files written by hand (`edited`,
    // separated by commas), then is fetched at `second`: a file written by
    // hand is never discarded; the update fails naming the files (`error`,
    // %1 the asset's folder) when the checkout would discard them.
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("error");
    QTest::newRow("already at the commit") << "lib"
                                           << "release-v1.0.0"
                                           << "src/f0.c"
                                           << "release-v1.0.0"
                                           << "";
    QTest::newRow("a file the move changes") << "lib"
                                             << "release-v1.0.0"
                                             << "src/f1.c"
                                             << "release-v1.1.0"
                                             << "src/f1.c";
    QTest::newRow("a file the move leaves alone") << "lib"
                                                  << "release-v1.0.0"
                                                  << "src/f0.c"
                                                  << "release-v1.1.0"
                                                  << "src/f0.c";
    QTest::newRow("in a submodule, already at the commit") << "parent"
                                                           << "release-v1.0.0"
                                                           << "a/a.txt"
                                                           << "release-v1.0.0"
                                                           << "";
    QTest::newRow("in a submodule the move leaves alone") << "parent"
                                                          << "release-v1.0.0"
                                                          << "a/a.txt"
                                                          << "release-v1.1.0"
                                                          << "";
    // New files by hand (grown's release-v1.1.0 adds src/new.c): one where
    // the new commit puts a file would be overwritten.
    QTest::newRow("an untracked file where the move puts one")
        << "grown"
        << "release-v1.0.0"
        << "src/new.c"
        << "release-v1.1.0"
        << "the asset 'grown' in '%1' has untracked files that checking out 'release-v1.1.0' would overwrite: "
           "src/new.c";
    QTest::newRow("an untracked file the move leaves alone") << "grown"
                                                             << "release-v1.0.0"
                                                             << "src/other.c"
                                                             << "release-v1.1.0"
                                                             << "";
    QTest::newRow("an edited file and an untracked one in the way")
        << "grown"
        << "release-v1.0.0"
        << "src/a.c,src/new.c"
        << "release-v1.1.0"
        << "would discard: src/a.c\nthe asset 'grown' in '%1' has untracked files that checking out "
           "'release-v1.1.0' would overwrite: src/new.c";
}

void tst_AssetMgr::localChanges()
{
    QFETCH(QString, asset);
    QFETCH(QString, first);
    QFETCH(QString, edited);
    QFETCH(QString, second);
    QFETCH(QString, error);
    const Folders folders(testBase());
    const QString url = m_bed.daemon->url(asset + QStringLiteral(".git"));
    const QString target = folders.local + QLatin1Char('/') + asset;
    {
        AssetRun run(m_bed.tools, folders, 1);
        QVERIFY(run.request(url + QLatin1Char('#') + first + QStringLiteral("#$$LOCAL$$/") + asset));
        QVERIFY2(run.fetch(), qPrintable(run.jobErrors.join('\n')));
    }
    // Each path in `edited` is overwritten by hand; a path that did not exist becomes an untracked
    // file.
    for (const QString& path : edited.split(QLatin1Char(','))) {
        QFile file(target + QLatin1Char('/') + path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("edited by hand\n");
    }
    // Only the second run's calls remain in the log.
    QFile::remove(m_log);

    AssetRun run(m_bed.tools, folders, 1);
    QVERIFY(run.request(url + QLatin1Char('#') + second + QStringLiteral("#$$LOCAL$$/") + asset));
    // The update succeeds exactly when no error is expected.
    QCOMPARE(run.fetch(), error.isEmpty());
    if (error.contains(QLatin1String("%1")))
        error = error.arg(target);
    // For a success `error` is empty, and contains("") holds for any text, including an empty
    // value(0).
    QVERIFY2(run.jobErrors.value(0).contains(error), qPrintable(run.jobErrors.join('\n')));
    // Every hand-written file keeps its content, whether the update failed or not.
    for (const QString& path : edited.split(QLatin1Char(','))) {
        QFile file(target + QLatin1Char('/') + path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("edited by hand\n"));
    }
    // A refused update leaves HEAD at `first`.
    QCOMPARE(head(target), m_bed.fixture->commitOf(asset, error.isEmpty() ? second : first));
    // At the requested commit nothing is checked out again.
    if (first == second) {
        for (const GitCall& call : readGitLog(m_log))
            QVERIFY2(!call.arguments.contains(QStringLiteral("checkout")), qPrintable(call.arguments.join(' ')));
    }
}

void tst_AssetMgr::killedCheckoutRecovers_data()
{
    // How the checkout of an existing asset is ended while git holds a
    // lock: the manager goes while the smudge filter of the last file waits
    // (index.lock, held open; a work tree half at the new commit), or a
    // limit ends it while a reference-transaction hook waits as HEAD moves
    // (HEAD.lock, which git has written and closed by then).
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("hold");
    QTest::newRow("manager destroyed") << "destroyed"
                                       << "filter";
    QTest::newRow("time limit") << "time"
                                << "hook";
    QTest::newRow("output limit") << "output"
                                  << "hook";
    // The interrupt that comes first lets git remove its locks itself.
    QTest::newRow("no-progress limit") << "stall"
                                       << "hook";
    // No process holds the lock open as the run ends; with no other process
    // in the repository, it is still the run's to remove.
    QTest::newRow("time limit, the lock closed") << "time"
                                                 << "hook";
}

void tst_AssetMgr::killedCheckoutRecovers()
{
    // Whatever ended it, the run leaves no lock behind, held open or
    // closed, and the next update completes the checkout.
    QFETCH(QString, stop);
    QFETCH(QString, hold);
    const Folders folders(testBase());
    const QString url = m_bed.daemon->url(QStringLiteral("lib.git"));
    const QString target = folders.local + QStringLiteral("/lib");
    const QString fetched = fetchLib(folders);
    QVERIFY2(fetched.isEmpty(), qPrintable(fetched));
    const QString flag = testBase() + QStringLiteral("/holding");
    QFile attributes(target + QStringLiteral("/.git/info/attributes"));
    // For the output row the wait first writes 50,000,000 bytes to standard error, far beyond the
    // 65536-byte output limit, then sleeps like the others.
    const QString wait = stop == QLatin1String("output")
        ? QStringLiteral("/usr/bin/yes | /usr/bin/head -c 50000000 >&2; /bin/sleep 600")
        : QStringLiteral("/bin/sleep 600");
    if (hold == QLatin1String("filter")) {
        // A smudge filter that touches `flag`, waits, then passes the content through cat.
        // .git/info/attributes applies it to version.txt only.
        GitFixture::git({QStringLiteral("config"), QStringLiteral("filter.slow.smudge"),
                         QStringLiteral("/usr/bin/touch %1; %2; /bin/cat").arg(flag, wait)},
                        target);
        QVERIFY(attributes.open(QIODevice::WriteOnly));
        attributes.write("version.txt filter=slow\n");
        attributes.close();
    } else {
        // Otherwise the reference-transaction hook holds HEAD.lock.
        holdHeadLock(target, flag, wait);
    }
    {
        // Held by pointer so the destroyed row can delete the manager while git waits.
        auto run = std::make_unique<AssetRun>(m_bed.tools, folders, 1);
        // Far above a busy machine's silences and its time to reach the filter or hook.
        limitTheCheckout(*run, [&stop](GitJobMgr& git) {
            if (stop == QLatin1String("stall"))
                git.setStallLimit(15000);
            if (stop == QLatin1String("time"))
                git.setTimeLimit(30000);
            if (stop == QLatin1String("output"))
                git.setOutputLimit(65536);
        });
        QVERIFY(run->request(url + QStringLiteral("#release-v2.0.0#$$LOCAL$$/lib")));
        run->assets->fetchAssets();
        // The flag exists once git has reached the filter or the hook, so the lock is in place.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(flag), kWaitMs);
        // Git holds index.lock open as the filter waits, and has closed
        // HEAD.lock as the hook waits (the output limit may have ended the
        // run already).
        const QString lock = QFileInfo(target + QStringLiteral("/.git/")
                                       + (hold == QLatin1String("filter") ? QStringLiteral("index.lock")
                                                                          : QStringLiteral("HEAD.lock")))
                                 .canonicalFilePath();
        // The output row may have ended before the lock could be looked at.
        if (stop != QLatin1String("output")) {
            QVERIFY(!lock.isEmpty());
            // A filter wait keeps index.lock open in git; a hook wait leaves HEAD.lock closed,
            // with no holder.
            QCOMPARE(holdersOf(lock).isEmpty(), hold == QLatin1String("hook"));
        }
        if (stop == QLatin1String("destroyed")) {
            // The queue is kept past the manager. The manager goes first, and the queue is then
            // destroyed with its job still running, which logs the expected warning.
            std::shared_ptr<GitJobMgr> git = run->git;
            run.reset();
            QTest::ignoreMessage(QtWarningMsg, "~GitJobMgr called with active job");
            git.reset();
        } else {
            QVERIFY(!run->all.isEmpty() || run->all.wait(kWaitMs));
            QCOMPARE(run->all.first().first().toBool(), false);
            // The error text of each limit contains " limit ".
            QVERIFY2(run->jobErrors.value(0).contains(QStringLiteral(" limit ")),
                     qPrintable(run->jobErrors.join('\n')));
        }
    }
    // The run removed every lock and marker, and HEAD stayed at release-v1.0.0.
    QVERIFY2(locksAndMarkers(target).isEmpty(), qPrintable(locksAndMarkers(target).join('\n')));
    QCOMPARE(head(target), m_bed.fixture->commitOf(QStringLiteral("lib"), QStringLiteral("release-v1.0.0")));
    // The filter and the hook are removed so the next update is not held.
    if (attributes.exists())
        QVERIFY(attributes.remove());
    QFile::remove(target + QStringLiteral("/.git/hooks/reference-transaction"));

    AssetRun run(m_bed.tools, folders, 1);
    QVERIFY(run.request(url + QStringLiteral("#release-v2.0.0#$$LOCAL$$/lib")));
    QVERIFY2(run.fetch(), qPrintable(run.jobErrors.join('\n')));
    // The next update reaches release-v2.0.0, leaves no locks or markers, and leaves a clean work
    // tree.
    QCOMPARE(head(target), m_bed.fixture->commitOf(QStringLiteral("lib"), QStringLiteral("release-v2.0.0")));
    QCOMPARE(locksAndMarkers(target), QStringList());
    QString status;
    QVERIFY(GitFixture::tryGit({QStringLiteral("status"), QStringLiteral("--porcelain")}, target, &status));
    QCOMPARE(status, QString());
}

void tst_AssetMgr::lockOfAnotherGitIsKept_data()
{
    // A lock that was there before this program's run, as the user's own
    // git holds it: the update stops before any git command and names it.
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("lock"); // in the asset folder
    QTest::newRow("index") << "lib"
                           << ".git/index.lock";
    QTest::newRow("HEAD") << "lib"
                          << ".git/HEAD.lock";
    QTest::newRow("a branch") << "lib"
                              << ".git/refs/heads/main.lock";
    QTest::newRow("configuration") << "lib"
                                   << ".git/config.lock";
    QTest::newRow("index of a submodule") << "parent"
                                          << ".git/modules/a/index.lock";
}

void tst_AssetMgr::lockOfAnotherGitIsKept()
{
    QFETCH(QString, asset);
    QFETCH(QString, lock);
    const Folders folders(testBase());
    const QString url = m_bed.daemon->url(asset + QStringLiteral(".git"));
    const QString target = folders.local + QLatin1Char('/') + asset;
    {
        AssetRun run(m_bed.tools, folders, 1);
        QVERIFY(run.request(url + QStringLiteral("#release-v1.0.0#$$LOCAL$$/") + asset));
        QVERIFY2(run.fetch(), qPrintable(run.jobErrors.join('\n')));
    }
    // An empty lock file, as if another git held it; the submodule row places it under
    // .git/modules/a.
    const QString path = target + QLatin1Char('/') + lock;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile::remove(m_log);

    AssetRun run(m_bed.tools, folders, 1);
    QVERIFY(run.request(url + QStringLiteral("#release-v1.1.0#$$LOCAL$$/") + asset));
    QVERIFY(!run.fetch());
    // The error names the lock by its canonical path, and the asset folder where no git may be
    // working.
    QCOMPARE(typedErrorTexts(run.errors),
             QStringList {QStringLiteral("ERROR:there was an error retreiving the asset '%1' commit 'release-v1.1.0' - "
                                         "the git lock file '%2' is held or was left by another process; it may be "
                                         "removed when no git works in '%3'")
                              .arg(url, QFileInfo(path).canonicalFilePath(), target)});
    // The lock stays, no git ran, and HEAD is unchanged.
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(readGitLog(m_log).isEmpty());
    QCOMPARE(head(target), m_bed.fixture->commitOf(asset, QStringLiteral("release-v1.0.0")));
}

void tst_AssetMgr::lockOfADeadProgram_data()
{
    // A second program checks the asset out while its git holds a lock:
    // HEAD.lock, closed while a hook waits as HEAD moves, or index.lock,
    // held open while a smudge filter waits; or, while that hook waits, the
    // user's "git commit -a" takes index.lock and waits for its editor. Then
    // the program dies (killed) or not, and its git is killed, ends by
    // itself or runs on. Only a lock that the program saw its own git hold
    // open is its to remove once both are gone: a closed lock may as well
    // be another git's.
    QTest::addColumn<QString>("hold");
    QTest::addColumn<bool>("killProgram");
    QTest::addColumn<bool>("killGit");
    QTest::addColumn<bool>("recovered");
    QTest::newRow("program and its git alive") << "hook" << false << false << false;
    QTest::newRow("program killed, its git still running") << "hook" << true << false << false;
    QTest::newRow("program and its git killed") << "filter" << true << true << true;
    QTest::newRow("program and its git killed, the lock closed") << "hook" << true << true << false;
    QTest::newRow("a commit of the user took index.lock, program killed") << "user" << true << false << false;
}

void tst_AssetMgr::lockOfADeadProgram()
{
    QFETCH(QString, hold);
    QFETCH(bool, killProgram);
    QFETCH(bool, killGit);
    QFETCH(bool, recovered);
    const Folders folders(testBase());
    const QString url = m_bed.daemon->url(QStringLiteral("lib.git"));
    const QString target = folders.local + QStringLiteral("/lib");
    const QString fetched = fetchLib(folders);
    QVERIFY2(fetched.isEmpty(), qPrintable(fetched));
    const QString flag = testBase() + QStringLiteral("/holding");
    const QString release = testBase() + QStringLiteral("/release");
    // Each wait of the row's own processes ends after ten minutes at the latest.
    const QString waitForRelease
        = QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 6000 ]; do /bin/sleep 0.1; i=$((i+1)); done")
              .arg(release);
    QFile attributes(target + QStringLiteral("/.git/info/attributes"));
    if (hold == QLatin1String("filter")) {
        GitFixture::git({QStringLiteral("config"), QStringLiteral("filter.slow.smudge"),
                         QStringLiteral("/usr/bin/touch %1; /bin/sleep 600; /bin/cat").arg(flag)},
                        target);
        QVERIFY(QDir().mkpath(QFileInfo(attributes).path()));
        QVERIFY(attributes.open(QIODevice::WriteOnly));
        attributes.write("version.txt filter=slow\n");
        attributes.close();
    } else {
        // Only the user row's hook waits for `release`, which the test creates later; the other
        // hook rows sleep ten minutes.
        holdHeadLock(target, flag, hold == QLatin1String("user") ? waitForRelease : QStringLiteral("/bin/sleep 600"));
    }

    // Whatever the row leaves running ends with the row.
    struct SecondProgram
    {
        QProcess process;
        qint64 group = 0;
        // `group > 1` guards kill(-group): a group of 0 would signal this test's own process
        // group, and 1 every process.
        ~SecondProgram()
        {
            process.kill();
            process.waitForFinished(kWaitMs);
            if (group > 1)
                ::kill(-static_cast<pid_t>(group), SIGKILL);
        }
    } second;
    // The test binary starts itself in helper mode, and main routes the five arguments to
    // `checkoutInSecondProgram`.
    second.process.start(
        QCoreApplication::applicationFilePath(),
        {QString::fromLatin1(kHoldCheckoutMode), m_bed.tools, target, QStringLiteral("release-v2.0.0")});
    QVERIFY(second.process.waitForStarted(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(flag), kWaitMs);
    // The helper's git is the only one the pid file lists. Its process group is the one killed
    // later.
    const QStringList pids = runningGitPids(m_pids);
    QCOMPARE(pids.size(), 1);
    second.group = ::getpgid(static_cast<pid_t>(pids.first().toLongLong()));
    QVERIFY(second.group > 1);

    // The user's commit, its editor open, while the program's git waits.
    UserCommit user;
    if (hold == QLatin1String("user")) {
        user.start(target, testBase());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(user.editing), kWaitMs);
    }
    const QString lock = QFileInfo(target
                                   + (hold == QLatin1String("hook") ? QStringLiteral("/.git/HEAD.lock")
                                                                    : QStringLiteral("/.git/index.lock")))
                             .canonicalFilePath();
    QVERIFY(!lock.isEmpty());
    // The program stamps its marker on after the lock was made.
    QStringList markers;
    // Waits until there is exactly one marker and it is more than 500 ms newer than the lock.
    QTRY_VERIFY_WITH_TIMEOUT((markers = GitRunLocks::markerFiles(target + QStringLiteral("/.git"))).size() == 1
                                 && QFileInfo(markers.first()).lastModified()
                                     > QFileInfo(lock).lastModified().addMSecs(500),
                             kWaitMs);
    // Killing the helper leaves its git running unless `killGit` kills the group too.
    if (killProgram) {
        second.process.kill();
        QVERIFY(second.process.waitForFinished(kWaitMs));
    }
    if (killGit)
        ::kill(-static_cast<pid_t>(second.group), SIGKILL);
    if (hold == QLatin1String("user")) {
        // The program's git ends by itself and removes its own HEAD.lock.
        QFile(release).open(QIODevice::WriteOnly);
    }
    // Waits until no process of the group is left, whether it was killed or ended by itself.
    if (killGit || hold == QLatin1String("user"))
        QTRY_VERIFY_WITH_TIMEOUT(processGroupIsGone(second.group), kWaitMs);
    // In every row the lock is still on disk before the update.
    QVERIFY(QFileInfo::exists(lock));
    QFile::remove(target + QStringLiteral("/.git/hooks/reference-transaction"));
    if (attributes.exists())
        QVERIFY(attributes.remove());

    AssetRun run(m_bed.tools, folders, 1);
    QVERIFY(run.request(url + QStringLiteral("#release-v2.0.0#$$LOCAL$$/lib")));
    // Only the filter row recovers: there the program's own git held the lock open, and both are
    // gone.
    QCOMPARE(run.fetch(), recovered);
    if (recovered) {
        // The manager reports the lock it removed in its verbose output.
        QVERIFY2(
            run.verbose.contains(
                QStringLiteral("Removed the lock file '%1' that an interrupted git command left behind").arg(lock)),
            qPrintable(run.verbose.join('\n')));
        QCOMPARE(head(target), m_bed.fixture->commitOf(QStringLiteral("lib"), QStringLiteral("release-v2.0.0")));
        QCOMPARE(locksAndMarkers(target), QStringList());
        return;
    }
    QCOMPARE(run.jobErrors,
             QStringList {QStringLiteral("the git lock file '%1' is held or was left by another process; it may be "
                                         "removed when no git works in '%2'")
                              .arg(lock, target)});
    QVERIFY(QFileInfo::exists(lock));
    // The marker of a run that may still live stays.
    const bool runOver = killProgram && (killGit || hold == QLatin1String("user"));
    QCOMPARE(GitRunLocks::markerFiles(target + QStringLiteral("/.git")), runOver ? QStringList() : markers);
    if (hold == QLatin1String("user")) {
        // The user's git still holds its lock, and takes it away when it ends.
        QCOMPARE(user.process.state(), QProcess::Running);
        user.finish();
        QCOMPARE(user.process.state(), QProcess::NotRunning);
        QVERIFY(!QFileInfo::exists(lock));
    }
}

void tst_AssetMgr::userCommitBesideAStoppedRun_data()
{
    // An update's checkout has moved HEAD and waits in a hook of the user's,
    // holding no lock, when the user's "git commit -a" takes index.lock and
    // waits for its editor; then the program ends the run.
    QTest::addColumn<QString>("stop");
    QTest::newRow("no-progress limit") << "stall";
    QTest::newRow("time limit") << "time";
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("manager destroyed") << "destroyed";
}

void tst_AssetMgr::userCommitBesideAStoppedRun()
{
    // The user's lock stays, the next update fails naming it while the
    // user's git runs, and the user's commit succeeds.
    QFETCH(QString, stop);
    const Folders folders(testBase());
    const QString url = m_bed.daemon->url(QStringLiteral("lib.git"));
    const QString target = folders.local + QStringLiteral("/lib");
    const QString fetched = fetchLib(folders);
    QVERIFY2(fetched.isEmpty(), qPrintable(fetched));
    // The hook shows work until `moving` goes, then waits in silence (ten
    // minutes at most).
    const QString hooked = testBase() + QStringLiteral("/hooked");
    const QString moving = testBase() + QStringLiteral("/moving");
    // `moving` exists from the start, so the hook begins in its busy phase.
    QVERIFY(QFile(moving).open(QIODevice::WriteOnly));
    const QString hookPath = target + QStringLiteral("/.git/hooks/post-checkout");
    QVERIFY(QDir().mkpath(QFileInfo(hookPath).path()));
    QFile hook(hookPath);
    QVERIFY(hook.open(QIODevice::WriteOnly));
    // post-checkout runs after the checkout. It touches `hooked`, prints "waiting" every 0.2 s
    // while `moving` exists (3000 rounds at most), then sleeps in silence.
    hook.write(
        QStringLiteral("#!/bin/sh\n/usr/bin/touch '%1'\n"
                       "i=0; while [ -e '%2' ] && [ $i -lt 3000 ]; do echo waiting; /bin/sleep 0.2; i=$((i+1)); done\n"
                       "exec /bin/sleep 600\n")
            .arg(hooked, moving)
            .toUtf8());
    hook.close();
    QVERIFY(hook.setPermissions(hook.permissions() | QFile::ExeOwner));

    auto run = std::make_unique<AssetRun>(m_bed.tools, folders, 1);
    run->git->setUseProcessGroups(true);
    const auto token = std::make_shared<NbkCancelToken>();
    QVERIFY(run->request(url + QStringLiteral("#release-v2.0.0#$$LOCAL$$/lib"), 0, token));
    UserCommit user;
    // Whether the user's git held its lock as each git command of the run ended.
    QVector<bool> lockedAtEnd;
    // One entry per finished git command: whether the user's editor was waiting, and so index.lock
    // was held, at that moment.
    QObject::connect(run->assets.get(), &AssetMgr::finishedGitCommand, run->assets.get(),
                     [&lockedAtEnd, &user] { lockedAtEnd << QFileInfo::exists(user.editing); });
    // The hook shows work every 0.2 s until `moving` goes, far more often
    // than the no-progress limit; the time limit is far beyond what the
    // user's commit takes to reach its editor on a busy machine.
    limitTheCheckout(*run, [&stop](GitJobMgr& git) {
        if (stop == QLatin1String("stall"))
            git.setStallLimit(15000);
        if (stop == QLatin1String("time"))
            git.setTimeLimit(60000);
    });
    run->assets->fetchAssets();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(hooked), kWaitMs);
    // An edit to a tracked file gives "commit -a" something to commit.
    QFile version(target + QStringLiteral("/version.txt"));
    QVERIFY(version.open(QIODevice::Append));
    version.write("edited by the user\n");
    version.close();
    user.start(target, testBase());
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(user.editing), kWaitMs);
    const QString lock = QFileInfo(target + QStringLiteral("/.git/index.lock")).canonicalFilePath();
    QVERIFY(!lock.isEmpty());

    // Only the stall row removes `moving`, which turns the hook silent so the no-progress limit
    // fires; the time row waits for its 60 s limit.
    if (stop == QLatin1String("stall"))
        QVERIFY(QFile::remove(moving));
    if (stop == QLatin1String("cancel"))
        token->cancel();
    if (stop == QLatin1String("destroyed")) {
        std::shared_ptr<GitJobMgr> git = run->git;
        run.reset();
        QTest::ignoreMessage(QtWarningMsg, "~GitJobMgr called with active job");
        git.reset();
    } else {
        QVERIFY(!run->all.isEmpty() || run->all.wait(kWaitMs));
        QCOMPARE(run->all.first().first().toBool(), false);
        // Two git commands ended, the fetch and the checkout, and the user's lock was in place
        // when the last one ended.
        QCOMPARE(lockedAtEnd.size(), 2);
        QVERIFY(lockedAtEnd.last());
    }
    // Only the user's index.lock remains; the run's markers are gone even though it ended
    // mid-checkout.
    QCOMPARE(locksAndMarkers(target), QStringList {lock});
    QVERIFY(QFile::remove(hookPath));

    AssetRun next(m_bed.tools, folders, 1);
    QVERIFY(next.request(url + QStringLiteral("#release-v2.0.0#$$LOCAL$$/lib")));
    QVERIFY(!next.fetch());
    QCOMPARE(next.jobErrors,
             QStringList {QStringLiteral("the git lock file '%1' is held or was left by another process; it may be "
                                         "removed when no git works in '%2'")
                              .arg(lock, target)});
    // The user's git is still waiting for its editor when the next update refuses.
    QCOMPARE(user.process.state(), QProcess::Running);
    // The commit completes, removes its lock and records the editor's message.
    QVERIFY2(user.finish(), user.process.readAllStandardError().constData());
    QVERIFY(!QFileInfo::exists(lock));
    QCOMPARE(
        GitFixture::git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}, target).trimmed(),
        QStringLiteral("A change of the user"));
}

void tst_AssetMgr::managerDestroyedWhileGitRuns()
{
    const Folders folders(testBase());
    // Makes the wrapper's git run long enough to destroy the manager mid-command; `cleanup` unsets
    // it.
    qputenv("FAKE_GIT_SLEEP_MS", "60000");
    auto run = std::make_unique<AssetRun>(m_bed.tools, folders, 1);
    run->git->setUseProcessGroups(true);
    QVERIFY(run->request(m_bed.daemon->url(QStringLiteral("lib.git")) + QStringLiteral("#main#$$LOCAL$$/lib")));
    run->assets->fetchAssets();
    QTRY_VERIFY_WITH_TIMEOUT(!runningGitPids(m_pids).isEmpty(), 20000);
    std::shared_ptr<GitJobMgr> git = run->git;
    run.reset();
    // The queue still counts the running job after the manager is gone.
    QCOMPARE(git->runningCount(), 1);
    QTest::ignoreMessage(QtWarningMsg, "~GitJobMgr called with active job");
    // Destroying the queue ends its git at once: the pid file lists none, without any retry.
    git.reset();
    QVERIFY(runningGitPids(m_pids).isEmpty());
}

int main(int argc, char** argv)
{
    // Helper mode is checked before any application object exists, since `checkoutInSecondProgram`
    // makes its own.
    if (argc == 5 && qstrcmp(argv[1], kHoldCheckoutMode) == 0)
        return checkoutInSecondProgram(argc, argv);
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_AssetMgr test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_assetmgr.moc"
