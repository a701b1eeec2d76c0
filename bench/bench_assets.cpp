// Fetching N assets through the asset manager (git through bash, at most four
// processes) beside plain git doing the same work at the same parallelism, in
// the same run: new clones from a git:// server on the loopback interface,
// then every asset moved to another tag. Local paths are printed without a goal.
// First, what one sample of a running git job's work costs the manager's
// thread for an asset with 200 submodule git folders, beside a walk over
// every process of the system as the sample made it before.
//
//   bench_assets [N ...]      (default 4 16 64)

#include "assets/assetmgr.h"
#include "assets/assetrequest.h"
#include "assets/git/gitjobmgr.h"
#include "assets/git/gitrunactivity.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/platform/processgroup.h"
#include "environment/platform/proctable.h"
#include "environment/programs/runner.h"
#include "parallelcommands.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gitdaemon.h"
#include "testsupport/environment/gitfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Number of files in the lib0 library that every other library is copied from.
constexpr int kFiles = 300;
// Both the manager's git job limit and the plain git runs use this parallelism, so both sides get
// the same number of processes.
constexpr int kParallel = 4;

// Fetches every asset at `commit` through an asset manager in mode 1; ms.
qint64 runManager(const QString& tools, const QString& project, const QStringList& urls, const QString& commit)
{
    QueryAPIErrorList errors;
    // A new job manager per call, so no jobs or state from an earlier fetch remain.
    auto git = std::make_shared<GitJobMgr>(nullptr);
    git->setToolsDir(tools);
    git->setMaxParallel(kParallel);
    AssetMgr manager(nullptr, &errors, nullptr, git, project, project + QStringLiteral("/libs"), QString(), QString(),
                     QString(), QString());
    for (const QString& url : urls) {
        // Each asset's local path is "$$LOCAL$$/" plus the URL's file name without ".git", so
        // "lib3.git" becomes "$$LOCAL$$/lib3".
        manager.requestAsset(AssetRequest::fromReferenceParts(
                                 url, commit, QStringLiteral("$$LOCAL$$/") + QUrl(url).fileName().chopped(4), true),
                             0, nullptr);
    }
    // The connection is made before fetchAssets. If the fetch completes inside that call, the
    // signal has already set success. A quit issued before exec would not stop a later exec, so
    // exec is entered only while isFetching is still true.
    QEventLoop loop;
    bool success = false;
    QObject::connect(&manager, &AssetMgr::allAssetsComplete, &loop, [&](bool ok) {
        success = ok;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    manager.fetchAssets();
    if (manager.isFetching())
        loop.exec();
    // A failed fetch aborts with the first error's text, or with an empty text if no error was
    // recorded.
    if (!success)
        qFatal("asset fetch failed: %s", errors.isEmpty() ? "" : errors.first().what());
    return timer.elapsed();
}

constexpr int kSubmodules = 200;
constexpr int kSamples = 200;

// The median of `times` ms.
double median(QVector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// The sample for a repository with kSubmodules submodule git folders below
// ".git/modules" (copies of one real submodule's), while a group of three
// processes runs as a job's would.
void benchActivitySample(const QString& base, const QString& libraryBare)
{
    const QString parent = base + QStringLiteral("/parent");
    QDir().mkpath(parent);
    GitFixture::git({QStringLiteral("init"), QStringLiteral("--quiet")}, parent);
    // Git refuses file-transport submodule clones by default, so the add is allowed explicitly
    // here.
    GitFixture::git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"),
                     QStringLiteral("--quiet"), QStringLiteral("add"), libraryBare, QStringLiteral("m0")},
                    parent);
    QVector<QStringList> copies;
    // Copies m0 to m1 through m199, four at a time, giving 200 submodule folders below
    // .git/modules.
    for (int i = 1; i < kSubmodules; ++i) {
        copies.append({QStringLiteral("/bin/cp"), QStringLiteral("-R"), parent + QStringLiteral("/.git/modules/m0"),
                       parent + QStringLiteral("/.git/modules/m%1").arg(i)});
    }
    bench::runParallel(copies, kParallel);

    Runner group;
    group.setCancellable(true);
    // The shell and its two sleeps make a process group of three. That is the count the wait below
    // looks for and the "group 3 " the sample must report.
    group.run(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"), QStringLiteral("/bin/sleep 300 & /bin/sleep 300 & wait")}, false);
    const qint64 groupId = group.processGroupId();
    // A group id of 1 or less means no group of its own was set up, so the bench aborts.
    if (groupId <= 1)
        qFatal("no process group");
    QElapsedTimer starting;
    starting.start();
    // Polls every 10 ms until all three members are seen, and gives up after 30 s.
    while (processGroupWork(groupId).members < 3) {
        if (starting.elapsed() > 30000)
            qFatal("the group's processes did not start");
        QThread::msleep(10);
    }

    QVector<double> sample;
    QVector<double> folders;
    QVector<double> table;
    int processes = 0;
    for (int i = 0; i < kSamples; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The timed sample of the running group.
        const QByteArray run = gitRunActivity(parent, groupId);
        sample << timer.nsecsElapsed() / 1e6;
        if (!run.contains("group 3 "))
            qFatal("the sample misses the run's processes: %s", run.right(200).constData());
        // Where the processes' work cannot be told, the submodules' folders are looked at.
        timer.restart();
        // With group id 0 the same call must reach the submodule folders: the result has to name
        // the last one, "/modules/m199/".
        const QByteArray alone = gitRunActivity(parent, 0);
        folders << timer.nsecsElapsed() / 1e6;
        if (!alone.contains(QStringLiteral("/modules/m%1/").arg(kSubmodules - 1).toUtf8()))
            qFatal("the sample misses submodules");
        // The walk over every process that the sample made before.
        timer.restart();
        processes = 0;
        // Counts only processes still live when read; the callback returns true for every pid.
        forEachProcess([&processes](qint64 pid) {
            ProcStat stat;
            if (readProcStat(pid, &stat) == ProcPresence::Live)
                ++processes;
            return true;
        });
        table << timer.nsecsElapsed() / 1e6;
    }
    // Ends the group's sleeps once all samples are taken.
    group.sendQuitSignal();
    std::printf("activity sample, %d submodule git folders: %.2f ms a sample of a run; %.2f ms with every "
                "submodule's folder looked at; before: walk over all %d processes alone %.2f ms\n",
                kSubmodules, median(sample), median(folders), processes, median(table));
    std::fflush(stdout);
    // Only the sample of a run has a goal; the other two figures are printed for comparison.
    bench::goal(QStringLiteral("activity_sample_ms"), median(sample), 5.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (const QString& argument : app.arguments().mid(1))
        sizes << argument.toInt();
    if (sizes.isEmpty())
        sizes = {4, 16, 64};
    // Set in the bench's own environment, so every git run it starts, including those through the
    // manager, ignores the system git configuration.
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    QTemporaryDir dir;
    GitFixture::installShell(dir.path());
    const QString tools = FixtureInstallation(dir.path()).toolsDir();
    GitFixture fixture(dir.filePath(QStringLiteral("repos")));
    fixture.buildLibrary(QStringLiteral("lib0"), kFiles);
    const int most = *std::max_element(sizes.begin(), sizes.end());
    // Copies lib0 to lib1 through lib(most-1), so the largest size finds as many repositories as
    // it needs.
    for (int i = 1; i < most; ++i)
        fixture.copyRepository(QStringLiteral("lib0"), QStringLiteral("lib%1").arg(i));
    GitDaemon daemon(fixture.root());
    if (!daemon.start())
        qFatal("no git daemon");
    benchActivitySample(dir.filePath(QStringLiteral("sample")), fixture.barePath(QStringLiteral("lib0")));

    for (const int n : sizes) {
        for (const bool local : {false, true}) {
            QStringList urls;
            for (int i = 0; i < n; ++i) {
                const QString name = QStringLiteral("lib%1.git").arg(i);
                // chopped(4) removes ".git", so the bare path is looked up by the plain name, for
                // example "lib3".
                urls << (local ? QUrl::fromLocalFile(fixture.barePath(name.chopped(4))).toString() : daemon.url(name));
            }
            const QString tag
                = QStringLiteral("%1-%2").arg(n).arg(local ? QStringLiteral("local") : QStringLiteral("daemon"));
            const QString bare = dir.filePath(QStringLiteral("bare-") + tag);
            const QString project = dir.filePath(QStringLiteral("project-") + tag);
            QDir().mkpath(bare);

            QVector<QStringList> clones;
            for (int i = 0; i < n; ++i) {
                clones.append({QStringLiteral("/usr/bin/git"), QStringLiteral("-C"), bare, QStringLiteral("clone"),
                               QStringLiteral("--quiet"), QStringLiteral("--branch"), QStringLiteral("release-v1.0.0"),
                               local ? fixture.barePath(QStringLiteral("lib%1").arg(i)) : urls.at(i),
                               QStringLiteral("lib%1").arg(i)});
            }
            const qint64 bareClone = bench::runParallel(clones, kParallel);
            // The manager fetches into its own project folder, after the plain clones have
            // finished.
            const qint64 managerClone = runManager(tools, project, urls, QStringLiteral("release-v1.0.0"));

            QVector<QStringList> retags;
            for (int i = 0; i < n; ++i) {
                const QString repository = bare + QStringLiteral("/lib%1").arg(i);
                // Each plain retag fetches the tags and checks out release-v2.0.0 detached, with
                // the detached-head advice silenced.
                retags.append({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                               QStringLiteral("/usr/bin/git -C '%1' fetch --quiet --tags origin && "
                                              "/usr/bin/git -C '%1' -c advice.detachedHead=false checkout --quiet "
                                              "release-v2.0.0")
                                   .arg(repository)});
            }
            const qint64 bareRetag = bench::runParallel(retags, kParallel);
            // The same project folder as the first fetch, so this call moves the already fetched
            // assets to the new tag.
            const qint64 managerRetag = runManager(tools, project, urls, QStringLiteral("release-v2.0.0"));

            std::printf("%-10s clone: manager %6lld ms, git clone %6lld ms (%.2fx); retag: manager %6lld ms, "
                        "git fetch+checkout %6lld ms (%.2fx)\n",
                        qPrintable(tag), managerClone, bareClone, double(managerClone) / qMax<qint64>(1, bareClone),
                        managerRetag, bareRetag, double(managerRetag) / qMax<qint64>(1, bareRetag));
            std::fflush(stdout);
            // Goals apply to daemon runs only; local runs are printed without one.
            if (!local) {
                bench::goal(QStringLiteral("clone_%1_vs_bare").arg(n),
                            double(managerClone) / qMax<qint64>(1, bareClone), 1.3);
                bench::goal(QStringLiteral("retag_%1_vs_bare").arg(n),
                            double(managerRetag) / qMax<qint64>(1, bareRetag), 1.3);
            }
        }
    }
    return 0;
}
