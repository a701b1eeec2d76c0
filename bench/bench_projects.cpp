// Making applications and committing project changes beside the bare work
// they stand on, in the same run:
//
//   create: a folder template of N files and a folder BSP, no library, made
//           by the environment's creator; beside it a plain copy of both
//           trees, the same two "make get_app_info" runs and an atomic write
//           of each file the creation writes.
//   commit: a commit adding 8 libraries (local repositories of 200 files);
//           beside it the same git command lines four at a time, one make run
//           and the same atomic writes. A commit without changes is printed.
//
//   bench_projects [N ...]      (default 100 1000 10000)

#include "assets/assetrequest.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/atomicfile.h"
#include "environment/installation/foldertrees.h"
#include "parallelcommands.h"
#include "projects/changes/projectchangemgr.h"
#include "projects/creator/iapplicationcreator.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gitfixture.h"
#include "testsupport/environment/projectfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// kLimit is the ratio given as the goal's limit for both the creation and the commit.
constexpr int kLibraries = 8;
constexpr int kLibraryFiles = 200;
constexpr int kParallel = 4;
constexpr double kLimit = 1.5;

// "make get_app_info" as the environment runs it, in `folder`; ms.
qint64 runMake(const QString& tools, const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    QProcess make;
    make.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), tools + QStringLiteral("/nimbar-shell/bin"));
    make.setProcessEnvironment(environment);
    make.start(tools + QStringLiteral("/nimbar-shell/bin/bash"),
               {"--norc", "--noprofile", "-c", "make get_app_info VX_PROTOCOL=2 NBK_QUERY=1"});
    if (!make.waitForFinished(600000) || make.exitCode() != 0)
        qFatal("make failed in %s: %s", qPrintable(folder), make.readAllStandardError().constData());
    return timer.elapsed();
}

// Atomic writes of `paths` with the bytes of files of the same names in `like`; ms.
qint64 writeLike(const QStringList& paths, const QString& like)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : paths) {
        QFile source(like + QLatin1Char('/') + QFileInfo(path).fileName());
        const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray(512, 'x');
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString reason;
        if (!writeFileAtomically(path, bytes, &reason))
            qFatal("write failed: %s", qPrintable(reason));
    }
    return timer.elapsed();
}

// Sorts a copy and takes the upper middle for an even count; callers always pass one or three
// values.
qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Only createApplication is timed, not the creation of the environment or the creator; a fresh
// environment per call keeps rounds apart.
qint64 create(ProjectFixture& fixture, const QString& templateDir, const QString& bspDir, const QString& target)
{
    ProjectFixture::EnvPtr env = fixture.createEnv();
    const auto creator = env->createApplicationCreator(true, nullptr, 0);
    QElapsedTimer timer;
    timer.start();
    if (!creator->createApplication(QDir(templateDir), QDir(bspDir), QDir(target), QStringLiteral("app"), QString()))
        qFatal("creation failed: %s", env->errors().isEmpty() ? "" : env->errors().last().what());
    return timer.elapsed();
}

void benchCreate(ProjectFixture& fixture, const QString& root, int files)
{
    const QString tag = QString::number(files);
    const QString templateDir = root + QStringLiteral("/create-") + tag + QStringLiteral("/template");
    fixture.writeTemplate(templateDir);
    QFile::remove(templateDir + QStringLiteral("/deps/B.nbk")); // no library
    const FixtureInstallation tree(templateDir);
    // N files of 2 KB, 100 per folder: 1000 files go into d0 to d9, 10000 into d0 to d99.
    for (int i = 0; i < files; ++i)
        tree.writeFile(QStringLiteral("source/d%1/f%2.c").arg(i / 100).arg(i), QByteArray(2048, 'c'));
    const QString bspDir = root + QStringLiteral("/create-") + tag + QStringLiteral("/bsp/TARGET_KIT_A");
    const FixtureInstallation bsp(bspDir);
    bsp.writeFile("bsp.mk", "# BSP KIT_A\n");
    bsp.writeFile("props.json", "{\"core\": {\"id\": \"TARGET_KIT_A\"}}\n");

    // The machine is shared: both sides run in turn, and the medians count.
    const int rounds = files >= 10000 ? 1 : 3;
    QVector<qint64> creations;
    QVector<qint64> baselines;
    for (int round = 0; round < rounds; ++round) {
        // Each round writes to its own made and bare folders, so no round finds an earlier round's
        // output.
        const QString made = root + QStringLiteral("/create-%1/made%2").arg(tag).arg(round);
        creations << create(fixture, templateDir, bspDir, made);
        const QString app = made + QStringLiteral("/app");

        const QString bare = root + QStringLiteral("/create-%1/bare%2").arg(tag).arg(round);
        QElapsedTimer timer;
        timer.start();
        // The BSP lands under bsps/TARGET_KIT_A of the copy; any copy failure aborts.
        if (!copyDirectory(QDir(templateDir), QDir(bare), false)
            || !copyDirectory(QDir(bspDir), QDir(bare + QStringLiteral("/bsps/TARGET_KIT_A")), true))
            qFatal("copy failed");
        qint64 baseline = timer.elapsed();
        baseline += runMake(fixture.toolsDir(), bare);
        baseline += runMake(fixture.toolsDir(), bare);
        // The bytes come from this round's creator output in app/libs, so the creation must run
        // first; nbk.mk is listed and written twice.
        baseline += writeLike({bare + "/libs/nbk.mk", bare + "/libs/nbk.mk", bare + "/libs/app.mk",
                               bare + "/.nbkqueryapi"},
                              app + QStringLiteral("/libs"));
        baselines << baseline;
    }
    const qint64 creation = median(creations);
    const qint64 baseline = median(baselines);
    // qMax keeps the divisor at least 1 ms: 1800 ms against 1200 ms prints 1.50x, and a 0 ms
    // baseline divides by 1.
    std::printf("create %5d files: creator %6lld ms, copy + 2 make runs + writes %6lld ms (%.2fx)\n", files, creation,
                baseline, double(creation) / qMax<qint64>(1, baseline));
    std::fflush(stdout);
    bench::goal(QStringLiteral("create_%1_vs_bare").arg(files), double(creation) / qMax<qint64>(1, baseline), kLimit);
}

void benchCommit(ProjectFixture& fixture, const QString& root)
{
    // Libraries L0 to L7 are built here; barePath gives the repository path that both the requests
    // and the git baseline use.
    GitFixture libraries(root + QStringLiteral("/libraries"));
    for (int i = 0; i < kLibraries; ++i)
        libraries.buildLibrary(QStringLiteral("L%1").arg(i), kLibraryFiles);
    const QString app = root + QStringLiteral("/commit/app");
    fixture.writeApplication(app, 2);
    ProjectFixture::EnvPtr env = fixture.createEnv();
    if (!ProjectFixture::loadApplication(*env, app))
        qFatal("application load failed");
    // The change manager works on the first project of the loaded application.
    auto manager = env->createProjectChangeMgr(env->appInfo()->projects().first(), 0);
    for (int i = 0; i < kLibraries; ++i) {
        const QString name = QStringLiteral("L%1").arg(i);
        // Each library is referenced by the file URL of its repository, the tag release-v1.0.0 and
        // the path $$LOCAL$$/L<i>.
        manager->addAsset(AssetRequest::fromReferenceParts(QUrl::fromLocalFile(libraries.barePath(name)).toString(),
                                                           QStringLiteral("release-v1.0.0"),
                                                           QStringLiteral("$$LOCAL$$/") + name, true),
                          false);
    }
    // Where the commit's time goes: its fetch, then the rest (second stage, make, files).
    QElapsedTimer timer;
    // Set when a finished step's text begins with Fetched all assets. It reads the shared timer,
    // so it holds ms since that commit began; if no such step comes, it stays 0 and the rest is
    // the whole commit.
    qint64 fetched = 0;
    QObject::connect(manager.get(), &ProjectChangeMgr::finishStep, manager.get(),
                     [&](int, const QString& step, bool) {
                         if (step.startsWith(QLatin1String("Fetched all assets")))
                             fetched = timer.elapsed();
                     });
    timer.start();
    if (!manager->commit(true, nullptr))
        qFatal("commit failed: %s", env->errors().isEmpty() ? "" : env->errors().last().what());
    const qint64 commit = timer.elapsed();
    // Copied now because the second commit may set fetched again; if it emits no such step, the
    // printed second fetch repeats the first commit's value.
    const qint64 firstFetch = fetched;
    timer.restart();
    if (!manager->commit(true, nullptr))
        qFatal("commit without changes failed");
    const qint64 unchanged = timer.elapsed();

    const QString bare = root + QStringLiteral("/commit/bare");
    QVector<QStringList> fetches;
    for (int i = 0; i < kLibraries; ++i) {
        const QString target = bare + QStringLiteral("/libs/L%1").arg(i);
        // For each library, one shell line clones without checkout from the target's parent folder
        // with the remote named arvelle, then checks out the tag with force; paths are
        // single-quoted.
        fetches.append({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("/usr/bin/git -C '%1' clone --quiet --origin arvelle --no-checkout '%2' '%3' && "
                                       "/usr/bin/git -C '%3' -c advice.detachedHead=false checkout --quiet "
                                       "release-v1.0.0 --force")
                            .arg(QFileInfo(target).absolutePath(), libraries.barePath(QStringLiteral("L%1").arg(i)),
                                 target)});
    }
    // The libs folder must exist before git runs with -C in it.
    QDir().mkpath(bare + QStringLiteral("/libs"));
    const qint64 gitOnly = bench::runParallel(fetches, kParallel);
    // The clone figure from runParallel, four at once, starts the baseline; the ms of make and the
    // writes are added to it.
    qint64 baseline = gitOnly;
    copyDirectory(QDir(app), QDir(bare + QStringLiteral("/app")), false);
    QFile::remove(bare + QStringLiteral("/app/.nbkqueryapi"));
    baseline += runMake(fixture.toolsDir(), bare + QStringLiteral("/app"));
    // The writes are eight deps/L<i>.nbk files, the makefiles, .nbkqueryapi and
    // locking_commit.log. Names missing from app/libs get 512 'x' bytes.
    QStringList writes;
    for (int i = 0; i < kLibraries; ++i)
        writes << bare + QStringLiteral("/deps/L%1.nbk").arg(i);
    writes << bare + "/libs/nbk.mk" << bare + "/libs/nbk.mk" << bare + "/libs/app.mk" << bare + "/.nbkqueryapi"
           << bare + "/deps/locking_commit.log";
    baseline += writeLike(writes, app + QStringLiteral("/libs"));
    // The rest is the first commit minus its fetch; the ratio uses the same 1 ms floor as
    // benchCreate.
    std::printf("commit %d libraries: manager %6lld ms (fetch %lld ms, the rest %lld ms), git four at a time %lld ms "
                "+ make + writes: %6lld ms (%.2fx); commit without changes %lld ms (fetch %lld ms)\n",
                kLibraries, commit, firstFetch, commit - firstFetch, gitOnly, baseline,
                double(commit) / qMax<qint64>(1, baseline), unchanged, fetched);
    std::fflush(stdout);
    bench::goal(QStringLiteral("commit_8_libs_vs_bare"), double(commit) / qMax<qint64>(1, baseline), kLimit);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Each argument is a file count, and one that is not a number becomes 0 files. With no
    // arguments, 100, 1000 and 10000 are run.
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {100, 1000, 10000};
    // Removed when main returns, with everything the runs made in it.
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    // Built once; every creation and the commit share it and its tools.
    ProjectFixture fixture(dir.path());
    fixture.build();
    for (int files : qAsConst(sizes))
        benchCreate(fixture, QDir(dir.path()).canonicalPath(), files);
    // Runs after every size, under the same root but in its own libraries and commit folders.
    benchCommit(fixture, QDir(dir.path()).canonicalPath());
    return 0;
}
