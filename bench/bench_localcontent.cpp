// The local content store and the global content manager, each beside a bare
// pass over the same data in the same run:
//   mirrors   downloadRepos of N repositories (each naming one submodule) from
//             a git:// server on the loopback interface, beside "git clone
//             --bare" of the same repositories at the same parallelism; then
//             again with every mirror present, beside "git fetch"
//   scans     setGlobalDirectory, the submodule scan of one mirror, newVersions
//             and deleteAllRepos at three sizes: the per-item time at the
//             largest size against the middle one
//
//   bench_localcontent [N ...]      (mirror counts, default 4 16 64)

#include "assets/git/gitjobmgr.h"
#include "assets/git/gitoperations.h"
#include "assets/localcontent/localcontentstorage.h"
#include "assets/localrepopath.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/downloadmanager.h"
#include "manifests/globalcontentmgr.h"
#include "manifests/manifestdbmaker.h"
#include "parallelcommands.h"
#include "testsupport/environment/gitdaemon.h"
#include "testsupport/environment/gitfixture.h"
#include "testsupport/environment/gittestbed.h"
#include "testsupport/environment/groupbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// The same count limits the store's git queue and the bare git runs of bench::runParallel, so each
// clone and fetch ratio compares the two sides at equal concurrency.
constexpr int kParallel = 4;
// Used by best() and longestStall(): each keeps the smallest of this many runs, so a run slowed by
// other work on the machine drops out.
constexpr int kRepeats = 3;

// The best of kRepeats runs of `work` (each after `prepare`), in ms.
double best(const std::function<void()>& prepare, const std::function<void()>& work)
{
    // Starting at 1e300 lets the first run's time always replace it. nsecsElapsed() / 1e6 keeps
    // fractions of a millisecond, e.g. 2,500,000 ns gives 2.5 ms.
    double fastest = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}

// The longest time the event loop went without turning while `work` ran, in
// ms, the best of kRepeats runs.
double longestStall(const std::function<void()>& work)
{
    // A zero-interval timer fires once each time the event loop turns, so the largest gap between
    // two firings is the longest stall. It fires only while `work` spins a loop of its own, as
    // Store::run does. If `work` never turns the loop, the figure is 0.
    double shortest = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(0);
        // The timer and this connection end with each iteration, so firings of one run never reach
        // the next run's `last` or `longest`.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start();
        // Reset just before `work`, so the time spent setting up the timer is not counted as a
        // stall. Example: ticks at 0, 0.1 and 5.1 ms give a longest stall of 5.0 ms.
        last = clock.nsecsElapsed();
        work();
        shortest = std::min(shortest, longest / 1e6);
    }
    return shortest;
}

// One store in `root` with its own git queue.
struct Store
{
    // `lcs` is built in the body, after the git queue is set up, because it takes the addresses of
    // `errors` and `downloads`. It is declared last, so it is destroyed before the members it
    // points to.
    Store(const QString& tools, const QString& root)
        : git(std::make_shared<GitJobMgr>(nullptr))
        , downloads(nullptr)
    {
        git->setToolsDir(tools);
        git->setMaxParallel(kParallel);
        lcs = std::make_unique<LocalContentStorage>(nullptr, &errors, Version(QStringLiteral("3.1")), QDir(root),
                                                    &downloads, git);
        bool loaded = false;
        // `loaded` is tested straight after load() with no event loop turning, so loadComplete
        // must come before load() returns. A signal that comes later, or one carrying false, is
        // fatal.
        QObject::connect(lcs.get(), &ILocalContentStorage::loadComplete, [&](bool ok) { loaded = ok; });
        lcs->load(nullptr);
        if (!loaded)
            qFatal("the store did not load");
    }
    // Runs one operation that ends in updateComplete; fatal when it fails.
    void run(const std::function<void()>& start)
    {
        QEventLoop loop;
        bool done = false;
        bool success = false;
        const auto connection = QObject::connect(lcs.get(), &ILocalContentStorage::updateComplete, &loop, [&](bool ok) {
            done = true;
            success = ok;
            loop.quit();
        });
        start();
        if (!done)
            loop.exec();
        // Disconnecting keeps a later operation on the same store from calling this lambda after
        // `loop`, `done` and `success` are gone.
        QObject::disconnect(connection);
        if (!success)
            qFatal("store operation failed: %s", errors.isEmpty() ? "" : errors.first().what());
    }

    QueryAPIErrorList errors;
    std::shared_ptr<GitJobMgr> git;
    DownloadManager downloads;
    std::unique_ptr<LocalContentStorage> lcs;
};

// The store mirrors N groups, each one repository m<i> on the daemon. The bare side clones those
// plus a1, the submodule they name, so both sides handle N+1 repositories.
void mirrors(const QString& tools, const QTemporaryDir& dir, GitDaemon& daemon, int n)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    QVector<QUrl> urls;
    QStringList all; // every repository mirrored, the submodule too
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("m%1").arg(i);
        const QUrl url(daemon.url(name + QStringLiteral(".git")));
        urls << url;
        all << url.toString();
        db->addGroup(buildGroup(fields({{"id", name}, {"uri", url}, {"commits", QStringList {"main"}}})));
    }
    // Makes the bare side's count match the store, which also mirrors the submodule.
    all << daemon.url(QStringLiteral("a1.git"));
    const QString root = dir.filePath(QStringLiteral("lcs-%1").arg(n));
    const QString bare = dir.filePath(QStringLiteral("bare-%1").arg(n));
    QDir().mkpath(bare);

    QVector<QStringList> clones;
    QVector<QStringList> fetches;
    // Clone and fetch both target the same r<i>.git folder, so each bare fetch runs in the
    // repository its clone made. Each fetch forces the branches and tags from origin into it.
    for (int i = 0; i < all.size(); ++i) {
        const QString target = bare + QStringLiteral("/r%1.git").arg(i);
        clones.append({QStringLiteral("/usr/bin/git"), QStringLiteral("clone"), QStringLiteral("--bare"),
                       QStringLiteral("--quiet"), all.at(i), target});
        fetches.append({QStringLiteral("/usr/bin/git"), QStringLiteral("-C"), target, QStringLiteral("fetch"),
                        QStringLiteral("--quiet"), QStringLiteral("--tags"), QStringLiteral("--force"),
                        QStringLiteral("origin"), QStringLiteral("refs/heads/*:refs/heads/*")});
    }
    // The bare clones are timed first, before the store exists. The store's first downloadRepos
    // then starts from an empty root, so it clones.
    const qint64 bareClone = bench::runParallel(clones, kParallel);
    Store store(tools, root);
    QElapsedTimer timer;
    timer.start();
    // The timer spans the whole call, including the wait in Store::run for updateComplete.
    store.run([&] { store.lcs->downloadRepos(urls, db, nullptr); });
    const qint64 storeClone = timer.elapsed();

    const qint64 bareFetch = bench::runParallel(fetches, kParallel);
    timer.restart();
    // The same URLs again, now with every mirror present: this is the fetch figure.
    store.run([&] { store.lcs->downloadRepos(urls, db, nullptr); });
    const qint64 storeFetch = timer.elapsed();

    // qMax(1, …) avoids dividing by zero when the bare side took under 1 ms. Example: store 520 ms
    // against bare 400 ms gives 1.30, exactly at the 1.3 limit.
    const double cloneRatio = double(storeClone) / qMax<qint64>(1, bareClone);
    const double fetchRatio = double(storeFetch) / qMax<qint64>(1, bareFetch);
    std::printf("mirrors %3d (+1 submodule): clone: store %6lld ms, git clone --bare %6lld ms (%.2fx); "
                "fetch: store %6lld ms, git fetch %6lld ms (%.2fx)\n",
                n, storeClone, bareClone, cloneRatio, storeFetch, bareFetch, fetchRatio);
    std::fflush(stdout);
    bench::goal(QStringLiteral("mirrors_clone_vs_bare_%1").arg(n), cloneRatio, 1.3);
    bench::goal(QStringLiteral("mirrors_fetch_vs_bare_%1").arg(n), fetchRatio, 1.3);
}

// Prints the three sizes and the goal: per-item time at the largest size against the middle one.
void linear(const QString& name, const QVector<int>& sizes, const QVector<double>& ms, const QVector<double>& bareMs)
{
    for (int i = 0; i < sizes.size(); ++i) {
        std::printf("%-22s %6d items: %9.2f ms (%7.2f us/item), bare pass %9.2f ms (%7.2f us/item)\n", qPrintable(name),
                    sizes.at(i), ms.at(i), 1000.0 * ms.at(i) / sizes.at(i), bareMs.at(i),
                    1000.0 * bareMs.at(i) / sizes.at(i));
    }
    std::fflush(stdout);
    const double large = ms.at(2) / sizes.at(2);
    const double middle = ms.at(1) / sizes.at(1);
    bench::goal(name, large / middle, 1.3);
}

void makeFolder(const QString& path)
{
    // mkpath also creates missing parent folders, and it succeeds when the folder already exists.
    // A refill over an existing tree therefore passes.
    if (!QDir().mkpath(path))
        qFatal("cannot make %s", qPrintable(path));
}

// The bare pass counts every folder below `folder`, at any depth. The count is thrown away;
// Q_UNUSED only silences the unused-variable warning.
double dirIteratorPass(const QString& folder)
{
    return best([] {},
                [&] {
                    int count = 0;
                    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
                    while (it.hasNext()) {
                        it.next();
                        ++count;
                    }
                    Q_UNUSED(count)
                });
}

// Each size is a number of versions: size / 10 groups of ten commits. Folders are laid out as
// global/[v1/]repo<g>/<commit>; for example, size 100 has group 0 at
// global/v1/repo0/release-v1.0.0.
void globalDirScan(const QTemporaryDir& dir)
{
    const QVector<int> sizes {100, 1000, 10000};
    QVector<double> ms;
    QVector<double> bareMs;
    // One git queue serves the managers of every size and every run.
    auto git = std::make_shared<GitJobMgr>(nullptr);
    for (const int size : sizes) {
        // Groups of ten versions; every tenth group's versions have a prefix.
        auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
        const QString global = dir.filePath(QStringLiteral("global-%1").arg(size));
        for (int g = 0; g < size / 10; ++g) {
            const QString repository = QStringLiteral("repo%1").arg(g);
            // Groups 0, 10, 20 and so on get the "v1" prefix, so the scan must also find versions
            // one folder deeper.
            const QString prefix = g % 10 == 0 ? QStringLiteral("v1") : QString();
            QStringList commits;
            for (int c = 0; c < 10; ++c)
                commits << QStringLiteral("release-v%1.0.0").arg(c + 1);
            db->addGroup(buildGroup(fields({{"id", QStringLiteral("G%1").arg(g)},
                                            {"uri", QUrl(QStringLiteral("https://h/x/%1.git").arg(repository))},
                                            {"prefix", prefix},
                                            {"commits", commits}})));
            for (const QString& commit : qAsConst(commits))
                makeFolder(global + QLatin1Char('/') + (prefix.isEmpty() ? QString() : prefix + QLatin1Char('/'))
                           + repository + QLatin1Char('/') + commit);
        }
        std::size_t found = 0;
        ms << best([] {},
                   [&] {
                       // The manager is built inside the timed work, so each run starts with no
                       // earlier scan, and its construction is counted too.
                       GlobalContentMgr manager(nullptr, db, git, QDir(dir.path()));
                       manager.setGlobalDirectory(QDir(global));
                       found = manager.availableAssets().size();
                   });
        // Every version folder must be counted as an available asset. A fast scan that misses
        // folders would otherwise look like a good figure.
        if (found != std::size_t(size))
            qFatal("the scan found %zu of %d versions", found, size);
        bareMs << dirIteratorPass(global);
    }
    linear(QStringLiteral("globaldir_scan_linear"), sizes, ms, bareMs);
}

void submoduleScan(const QString& tools, const QTemporaryDir& dir, GitFixture& fixture, GitDaemon& daemon)
{
    // One mirror of "a" whose commit carries many tags, each a wanted
    // commit; every one names the submodule a1, mirrored in the same run.
    const QVector<int> sizes {10, 100, 1000};
    // The mirror gets as many tags as the largest size needs, once, and every smaller size uses a
    // subset of them.
    const int most = sizes.last();
    const QString sha = fixture.commitOf(QStringLiteral("a"), QStringLiteral("main"));
    QVector<double> ms;
    QVector<double> bareMs;
    const QUrl url(daemon.url(QStringLiteral("a.git")));
    const QString root = dir.filePath(QStringLiteral("lcs-scan"));
    Store store(tools, root);
    // The mirrors first, so every timed run fetches.
    auto first = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    first->addGroup(buildGroup(fields({{"id", "a"}, {"uri", url}, {"commits", QStringList {"main"}}})));
    // The first download, wanting only "main", creates the mirror. The timed runs after it
    // therefore fetch instead of clone.
    store.run([&] { store.lcs->downloadRepos({url}, first, nullptr); });
    const QString mirror = root + QStringLiteral("/git/") + localRepoPath(url);
    // Appends "<sha> refs/tags/scan<i>" lines straight to packed-refs, without running git. Each
    // tag points at the main commit of "a", so every wanted commit names the same submodule.
    QFile packed(mirror + QStringLiteral("/packed-refs"));
    if (!packed.open(QIODevice::Append))
        qFatal("cannot add tags");
    for (int i = 0; i < most; ++i)
        packed.write(QStringLiteral("%1 refs/tags/scan%2\n").arg(sha).arg(i).toLatin1());
    packed.close();

    const auto timedRun = [&](int count) {
        auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
        QStringList commits {"main"};
        for (int i = 0; i < count; ++i)
            commits << QStringLiteral("scan%1").arg(i);
        db->addGroup(buildGroup(fields({{"id", "a"}, {"uri", url}, {"commits", commits}})));
        // The scan reads every wanted commit in one piece on the store's
        // thread once the mirror's fetch ended: the event loop's longest
        // stall is the scan, which the run's wall time drowns in the fetches.
        return longestStall([&] { store.run([&] { store.lcs->downloadRepos({url}, db, nullptr); }); });
    };
    // The same run with only "main" wanted: the stall without the scan.
    const double fetchOnly = timedRun(0);
    for (const int size : sizes) {
        // Only the stall beyond the baseline is kept. The 0.001 ms floor keeps the figure
        // positive, so linear() never divides by zero. Example: 12.0 − 11.5 gives 0.5 ms; 11.4 −
        // 11.5 gives 0.001.
        ms << qMax(0.001, timedRun(size) - fetchOnly);
        QueryAPIErrorList errors;
        // The repository is opened outside the timed work, so the bare figure is only the
        // readGitmodules calls, one per tag.
        const std::unique_ptr<GitRepository> repository = store.git->gitOperations()->open(QDir(mirror), &errors);
        bareMs << best([] {},
                       [&] {
                           for (int i = 0; i < size; ++i)
                               repository->readGitmodules(QStringLiteral("scan%1").arg(i), &errors);
                       });
    }
    std::printf("submodule scan: the longest stall of the event loop in a run that wants only \"main\" is %.2f ms; "
                "the figures below are the stalls beyond it\n",
                fetchOnly);
    linear(QStringLiteral("submodule_scan_linear"), sizes, ms, bareMs);
}

// Each group offers ten versions, and the store already holds the first five of them. newVersions
// should then return one entry per group, size / 10 in all.
void newVersions(const QString& tools, const QTemporaryDir& dir)
{
    const QVector<int> sizes {100, 1000, 10000};
    QVector<double> ms;
    QVector<double> bareMs;
    for (const int size : sizes) {
        // Groups of ten versions; the store holds the first half of each.
        Store store(tools, dir.filePath(QStringLiteral("lcs-new-%1").arg(size)));
        auto offer = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
        auto held = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
        QStringList texts;
        for (int g = 0; g < size / 10; ++g) {
            QStringList commits;
            for (int c = 0; c < 10; ++c)
                commits << QStringLiteral("release-v%1.%2.0").arg(c + 1).arg(g);
            texts += commits;
            const QString id = QStringLiteral("G%1").arg(g);
            const QUrl uri(QStringLiteral("https://h/x/r%1.git").arg(g));
            offer->addGroup(buildGroup(fields({{"id", id}, {"uri", uri}, {"commits", commits}})));
            // mid(0, 5) keeps the first five commits: the versions the store already holds.
            held->addGroup(buildGroup(fields({{"id", id}, {"uri", uri}, {"commits", QVariant(commits.mid(0, 5))}})));
            store.lcs->addGroup(held->findGroup(id), held);
        }
        std::size_t groups = 0;
        ms << best([] {}, [&] { groups = store.lcs->newVersions(offer).size(); });
        if (groups != std::size_t(size / 10))
            qFatal("newVersions missed groups");
        // The bare pass puts all `size` commit names into a hash set.
        bareMs << best([] {},
                       [&] {
                           QSet<QString> set;
                           for (const QString& text : qAsConst(texts))
                               set.insert(text);
                       });
    }
    linear(QStringLiteral("newversions_linear"), sizes, ms, bareMs);
}

// Each size fills git/<40-digit number>/r.git/objects and times deleteAllRepos emptying it.
void deleteAll(const QString& tools, const QTemporaryDir& dir)
{
    const QVector<int> sizes {100, 1000, 10000};
    QVector<double> ms;
    QVector<double> bareMs;
    for (const int size : sizes) {
        const QString root = dir.filePath(QStringLiteral("lcs-del-%1").arg(size));
        const QString git = root + QStringLiteral("/git");
        Store store(tools, root);
        const auto fill = [&] {
            for (int i = 0; i < size; ++i)
                makeFolder(QStringLiteral("%1/%2/r.git/objects").arg(git).arg(i, 40, 10, QLatin1Char('0')));
        };
        // Filled once before the bare pass so that it walks the full tree. After that, best()
        // refills before every run, because each run deletes everything.
        fill();
        bareMs << dirIteratorPass(git);
        ms << best(fill, [&] { store.run([&] { store.lcs->deleteAllRepos(nullptr); }); });
        // Checked after the last run: deleteAllRepos must leave the git folder empty.
        if (!QDir(git).isEmpty())
            qFatal("deleteAllRepos left folders");
    }
    linear(QStringLiteral("deleteall_linear"), sizes, ms, bareMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    // Each argument becomes one mirror count; text that is not a number becomes 0.
    for (const QString& argument : app.arguments().mid(1))
        sizes << argument.toInt();
    if (sizes.isEmpty())
        sizes = {4, 16, 64};
    // GIT_CONFIG_NOSYSTEM tells git to skip the system-wide configuration, so both sides run git
    // with the same settings.
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    QTemporaryDir dir;
    GitTestBed bed;
    if (!bed.setUp(dir.path()))
        qFatal("no git daemon");
    const QString tools = bed.tools;
    GitFixture& fixture = *bed.fixture;
    GitDaemon& daemon = *bed.daemon;
    // Copies "a" to m0 through m<most−1> once. Every mirrors(n) then finds the repositories it
    // names, because n ≤ most.
    const int most = *std::max_element(sizes.begin(), sizes.end());
    for (int i = 0; i < most; ++i)
        fixture.copyRepository(QStringLiteral("a"), QStringLiteral("m%1").arg(i));

    for (const int n : sizes)
        mirrors(tools, dir, daemon, n);
    globalDirScan(dir);
    submoduleScan(tools, dir, fixture, daemon);
    newVersions(tools, dir);
    deleteAll(tools, dir);
    return 0;
}
