// The application step through the real make: a cold load of 10 and 50
// projects beside running bash + make get_app_info in the same folders with a
// plain QProcess, a load from the caches beside the cold one, and a
// project's allFiles walk beside a bare QDirIterator over the same tree.
// Rounds alternate measured and baseline runs; each figure is a median.

#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/logger.h"
#include "environment/installation/environmentfactory.h"
#include "environment/installation/inimbarraenv.h"
#include "testsupport/environment/appfixture.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Five rounds give each median a true middle: after sorting, median picks index 2, the third of
// five values.
constexpr int kRounds = 5;

// Environments come from createNimbarraEnv, so the unique_ptr must hand them back through
// destroyNimbarraEnv instead of calling delete.
struct EnvDeleter
{
    void operator()(INimbarraEnv* env) const { destroyNimbarraEnv(env); }
};
using EnvPtr = std::unique_ptr<INimbarraEnv, EnvDeleter>;

// Takes the values by copy, so sorting leaves the caller's vector alone. With an even count it
// returns the upper of the two middle values. It needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lower figures are better, and a figure equal to its limit counts as met: 1.2 against 1.5 prints
// "met".
void goal(const char* name, double figure, double limit)
{
    std::printf("goal %s: %.3f against %.3f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

EnvPtr environment(const QString& tools)
{
    QByteArray program("bench");
    QByteArray argument = "@TEST_TOOLS_DIR=" + tools.toLocal8Bit();
    // argv points into the two QByteArrays, so they must outlive the call to createNimbarraEnv.
    char* argv[] = {program.data(), argument.data()};
    return EnvPtr(createNimbarraEnv(0, 2, argv));
}

// Each call builds a fresh environment, so no loaded state carries over from earlier rounds. Only
// the synchronous load is on the clock, not the creation. A failed load aborts the bench. The
// loaded AppInfo is handed out after the clock stops.
double loadMs(const QString& tools, const QString& app, std::shared_ptr<const AppInfo>* info = nullptr)
{
    EnvPtr env = environment(tools);
    QElapsedTimer clock;
    clock.start();
    if (!env->loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::APP_INFO, QDir(app)))
        qFatal("the application did not load");
    const double ms = clock.nsecsElapsed() / 1e6;
    if (info)
        *info = env->appInfo();
    return ms;
}

// What the load costs at least: bash and make in every folder, one by one.
double bareMakeMs(const QString& tools, const QStringList& folders)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PATH is replaced rather than extended, so bash finds make and the other tools only in the
    // fixture's shell bin.
    environment.insert("PATH", tools + "/nimbar-shell/bin");
    environment.insert("VX_TOOLS_PATHS", tools);
    QElapsedTimer clock;
    clock.start();
    for (const QString& folder : folders) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder);
        // Under bash -c, "make" becomes $0 and the remaining words become $@, so each folder runs
        // make get_app_info VX_PROTOCOL=2 NBK_QUERY=1.
        process.start(tools + "/nimbar-shell/bin/bash",
                      {"--norc", "--noprofile", "-c", "make \"$@\"", "make", "get_app_info", "VX_PROTOCOL=2",
                       "NBK_QUERY=1"});
        // Waiting with no timeout keeps the folders strictly one after another. The output is read
        // and dropped.
        process.waitForFinished(-1);
        process.readAllStandardOutput();
    }
    return clock.nsecsElapsed() / 1e6;
}

struct Figures
{
    double cold = 0;
    double bare = 0;
    double cached = 0;
    // Set when the fixture's run log grew during the cached loads, which means make still ran
    // despite the caches.
    bool makeRanCached = false;
};

Figures measureApplication(int projects)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    FixtureInstallation(root).createShellBin(FixtureInstallation::ShellMake::SystemMake);
    const QString tools = root + "/tools_3.1";
    AppFixture app(root + "/app", tools, root + "/run.log");
    QStringList names;
    // The application folder comes first, followed by one folder per project. With 10 projects,
    // the bare figure therefore runs make 11 times.
    QStringList folders {app.appDir()};
    for (int i = 0; i < projects; ++i) {
        names << QStringLiteral("p%1").arg(i);
        app.writeProject(names.last());
        app.writeFile(names.last() + "/source/main.c", "");
        folders << app.appDir() + "/" + names.last();
    }
    // The application lists its projects space-separated, for example "p0 p1 p2".
    app.writeApplication(names.join(' '));

    std::vector<double> cold;
    std::vector<double> bare;
    // Cold loads and bare make runs alternate within each round, so drift over the run affects
    // both alike.
    for (int round = 0; round < kRounds; ++round) {
        cold.push_back(loadMs(tools, app.appDir()));
        bare.push_back(bareMakeMs(tools, folders));
    }
    std::shared_ptr<const AppInfo> info;
    // This load is untimed. It only provides the AppInfo whose application cache and per-project
    // .nbkqueryapi files the cached loads then find.
    loadMs(tools, app.appDir(), &info);
    info->writeCache();
    for (const auto& project : info->projects())
        project->dataSet()->writeToFile(project->projectDir().filePath(".nbkqueryapi"));
    // The run count is taken after the caches are written, so only the cached loads' runs are
    // compared.
    const int runsBefore = app.runs().size();
    std::vector<double> cached;
    for (int round = 0; round < kRounds; ++round)
        cached.push_back(loadMs(tools, app.appDir()));
    Figures figures;
    figures.cold = median(cold);
    figures.bare = median(bare);
    figures.cached = median(cached);
    figures.makeRanCached = app.runs().size() != runsBefore;
    return figures;
}

struct WalkFigures
{
    double walk = 0;
    double iterator = 0;
};

WalkFigures measureWalk(int files)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString proj = root + "/proj";
    for (int i = 0; i < files; ++i) {
        // Files 0 to 99 land in d0/e0, and every hundred starts a new folder. File 2345, for
        // example, goes to proj/d2/e3/f2345.c. The folder is made only for the first file of each
        // hundred.
        const QString folder = QStringLiteral("%1/d%2/e%3").arg(proj).arg(i / 1000).arg((i / 100) % 10);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/f%2.c").arg(folder).arg(i));
        // Opening the file write-only creates it empty; it closes when the QFile goes out of
        // scope.
        file.open(QIODevice::WriteOnly);
    }
    QueryAPIErrorList errors;
    Logger logger;
    AppEnvironment environment(&logger, &errors, 60000, false, nullptr, QDir(root));
    environment.load(QDir(proj), {{"NBK_TYPE", "COMBINED"}, {"NBK_QUERY", "1"}, {"NBK_DEVICE", "D"},
                                  {"NBK_SEARCH", ""}, {"NBK_TARGET", "K"}, {"NBK_APP_NAME", "proj"},
                                  {"NBK_LIBS", "libs"}, {"NBK_DEPS", "deps"}, {"NBK_WKS_SHARED_NAME", "s"},
                                  {"NBK_WKS_SHARED_DIR", ".."}, {"NBK_TOOLS_DIR", root}, {"NBK_GLOBAL_DIR", root}});
    auto app = std::make_shared<AppInfo>(nullptr);
    auto project = std::make_shared<ProjectInfo>(app, QDir(proj), 2, true);
    environment.fillProjectInfo(project);

    std::vector<double> walks;
    std::vector<double> iterators;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        // Both walks cover the same tree. The iterator counts plain and hidden files in every
        // subfolder, and any difference from the walk's count aborts the bench.
        const int found = project->allFiles(true, &errors).size();
        walks.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        int counted = 0;
        QDirIterator it(proj, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++counted;
        }
        iterators.push_back(clock.nsecsElapsed() / 1e6);
        if (found != counted)
            qFatal("the walk found %d files, the iterator %d", found, counted);
    }
    return {median(walks), median(iterators)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::printf("%9s %10s %10s %8s %10s %8s\n", "projects", "cold ms", "bare ms", "ratio", "cached ms", "ratio");
    Figures small;
    Figures large;
    // The first ratio is cold against bare make; the second is cached against cold.
    for (int projects : {10, 50}) {
        const Figures f = measureApplication(projects);
        std::printf("%9d %10.1f %10.1f %8.2f %10.1f %8.3f%s\n", projects, f.cold, f.bare, f.cold / f.bare, f.cached,
                    f.cached / f.cold, f.makeRanCached ? "  (make ran!)" : "");
        (projects == 10 ? small : large) = f;
    }
    std::printf("%9s %10s %12s %8s\n", "files", "walk ms", "iterator ms", "ratio");
    WalkFigures walkSmall;
    WalkFigures walkLarge;
    for (int files : {10000, 50000}) {
        const WalkFigures w = measureWalk(files);
        std::printf("%9d %10.1f %12.1f %8.2f\n", files, w.walk, w.iterator, w.walk / w.iterator);
        (files == 10000 ? walkSmall : walkLarge) = w;
    }
    goal("appinfo_cold_vs_bare", large.cold / large.bare, 1.5);
    // Per-project cost should stay nearly flat. For example, 500 ms for 50 projects gives 10 ms
    // each, and 80 ms for 10 gives 8 ms each, for a ratio of 1.25, which is met.
    goal("appinfo_per_project_50_vs_10", (large.cold / 50) / (small.cold / 10), 1.3);
    // If make ran during the cached loads, the figure is forced to 1.0, which misses the 0.2
    // limit.
    goal("appinfo_cached_vs_cold", large.makeRanCached ? 1.0 : large.cached / large.cold, 0.2);
    goal("allfiles_vs_iterator", walkLarge.walk / walkLarge.iterator, 3.0);
    // Per-file cost at 50,000 files against 10,000, computed the same way as the per-project
    // figure.
    goal("allfiles_per_file_50k_vs_10k", (walkLarge.walk / 50000) / (walkSmall.walk / 10000), 1.3);
    return 0;
}
