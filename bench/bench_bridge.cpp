// The bridge's services for configurators inside an application:
// - VxPathUtils::forEachFile over the devices of a library of 2,000 and
//   20,000 files beside a bare QDirIterator with the same filters; rounds
//   alternate measured and baseline runs, each figure is a median;
// - 10,000 calls each of components() and currentMpnList() on a loaded
//   application of 50 projects with the context unchanged: no load and no
//   make run may follow the first.

#include "app_framework/bridge/vxnbkenv.h"
#include "app_framework/utilities/vxpathutils.h"
#include "environment/installation/inimbarraenv.h"
#include "testsupport/environment/appfixture.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/toolkit/bridgeapplication.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace nimbar::config_toolkit;
using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Seven rounds give seven measured and seven baseline figures, and with an odd count the median is
// the fourth value after sorting.
constexpr int kRounds = 7;
constexpr int kCalls = 10000;
constexpr int kProjects = 50;

// Takes the values by copy so sorting leaves the caller's vector alone; for an even count it
// returns the upper of the two middle values, and every caller passes a non-empty vector.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void goal(const char* name, double figure, double limit)
{
    // Prints "met" when the figure is at most the limit, so 1.2 against 1.5 is met, while a limit
    // of 0 is met only by a figure of exactly 0.
    std::printf("goal %s: %.3f against %.3f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

// A library of `files` files below devices/, 100 to a folder, one in four a ".txt".
QString buildLibrary(const QString& root, int files)
{
    // The folder name carries the file count, so lib2000 and lib20000 sit side by side under one
    // root without mixing their files.
    const QString library = root + QStringLiteral("/lib%1").arg(files);
    for (int i = 0; i < files; ++i) {
        const QString folder = library + QStringLiteral("/devices/group%1/sub").arg(i / 100);
        // The folder is made once per group of 100, at its first index: files 200 to 299 all land
        // in group2/sub, made when i is 200.
        if (i % 100 == 0)
            QDir().mkpath(folder);
        // Every fourth index gets ".txt", so 2,000 files hold 500 ".txt" and 1,500 ".xml", and
        // both walks, filtered to xml, visit the 1,500.
        QFile file(folder + QStringLiteral("/device%1.%2").arg(i).arg(i % 4 == 0 ? "txt" : "xml"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
    return library;
}

struct WalkFigures
{
    double utilsMs;
    double iteratorMs;
};

WalkFigures walk(const QString& library)
{
    VxPathUtilsData data;
    // The utilities come from a scan of the library root, while the baseline below walks its
    // devices/ folder directly with the same xml filter.
    data.scanSupportLibrary(QDir(library), QStringLiteral("lib"), VxVersion(1, 2));
    const VxPathUtils utils(std::move(data));
    std::vector<double> measured;
    std::vector<double> baseline;
    // Both walks add file sizes here so their work has a result; the files are empty, so it stays
    // 0.
    qint64 sink = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        // Within each round the measured walk runs first and the baseline right after, so both see
        // the same state of the file cache.
        utils.forEachFile(Devices, {QStringLiteral("xml")}, [&sink](const QFileInfo& file) { sink += file.size(); });
        measured.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        QDirIterator files(library + QStringLiteral("/devices"), {QStringLiteral("*.xml")},
                           QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            sink += files.fileInfo().size();
        }
        baseline.push_back(clock.nsecsElapsed() / 1e6);
    }
    // Sizes are never negative, so this never prints; it only keeps sink in use.
    if (sink < 0)
        std::printf("%lld\n", static_cast<long long>(sink));
    return {median(measured), median(baseline)};
}

int measure(const QString& base, const AppFixture& app);

} // namespace

int main(int argc, char** argv)
{
    // Turns off debug and info output of the LOCAL category so logging stays out of the timings.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=false\nLOCAL.info=false"));
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary folder");
    const QString base = QDir(root.path()).canonicalPath();

    // The application of 50 projects, made before the bridge exists.
    FixtureInstallation installation(base);
    installation.buildStandard();
    installation.createShellBin(FixtureInstallation::ShellMake::SystemMake);
    const AppFixture app(base + QStringLiteral("/app"), installation.toolsDir(), base + QStringLiteral("/run.log"));
    QStringList names;
    for (int i = 0; i < kProjects; ++i) {
        // Names are padded to two digits, proj00 to proj49, which is why proj37 exists for the
        // document path below.
        const QString name = QStringLiteral("proj%1").arg(i, 2, 10, QLatin1Char('0'));
        names << name;
        // Each project lists three components and two MPNs, so the per-call counts printed later
        // should read 3 and 2.
        app.writeProject(name, {{"NBK_COMPONENTS", "A B C"}, {"NBK_MPN_LIST", "M1 M2"}});
        app.writeFile(name + QStringLiteral("/src/main.c"), "");
    }
    app.writeApplication(names.join(QLatin1Char(' ')));
    const QString response = base + QStringLiteral("/env.rsp");
    vxtest::writeResponseFile(installation, response);
    qputenv("TEST_SETTINGS_FILE", QFile::encodeName(base + QStringLiteral("/settings.json")));

    // main returns whatever runInBridgeApplication returns, and measure runs inside it with the
    // response file written above.
    Q_UNUSED(argc)
    return vxtest::runInBridgeApplication(response, argv[0], [&] { return measure(base, app); });
}

namespace {

int measure(const QString& base, const AppFixture& app)
{
    // forEachFile beside the bare iterator.
    const WalkFigures small = walk(buildLibrary(base, 2000));
    const WalkFigures large = walk(buildLibrary(base, 20000));
    std::printf("forEachFile 2,000 files: %.2f ms, QDirIterator %.2f ms\n", small.utilsMs, small.iteratorMs);
    std::printf("forEachFile 20,000 files: %.2f ms, QDirIterator %.2f ms\n", large.utilsMs, large.iteratorMs);
    // Above 1 means forEachFile is slower than the bare iterator on 20,000 files; the goal allows
    // up to 1.5.
    const double ratio = large.utilsMs / large.iteratorMs;
    // Cost per file at 20,000 over cost per file at 2,000: 20 ms and 2 ms give 0.001 over 0.001,
    // which is 1.0, while growth per file pushes it above 1.
    const double perFile = (large.utilsMs / 20000) / (small.utilsMs / 2000);

    // The cached context.
    VxNbkEnv* bridge = VxNbkEnv::instance();
    // Directory and document are set before the first appInfo, so that first load uses proj37 as
    // the current project.
    VxNbkEnv::setApplicationDirectory(app.appDir());
    VxNbkEnv::setDocumentPath(app.appDir() + QStringLiteral("/proj37/src/main.c"));
    QElapsedTimer clock;
    clock.start();
    if (!bridge->appInfo())
        qFatal("the application did not load");
    std::printf("first load of %d projects: %.1f ms\n", kProjects, clock.nsecsElapsed() / 1e6);
    int loads = 0;
    // Connected only after the first load, so only loads made during the call loops are counted,
    // and only steps of level 0 count as loads.
    QObject::connect(bridge, &VxNbkEnv::startStep, [&loads](int level) {
        if (level == 0)
            ++loads;
    });
    // Make runs recorded before the loops; subtracting this below leaves only the runs made during
    // the 20,000 calls.
    const int runsBefore = app.runs().size();

    clock.restart();
    int components = 0;
    for (int i = 0; i < kCalls; ++i)
        components += VxNbkEnv::components().value().size();
    // Nanoseconds divided by 1,000 and by 10,000 calls: a total of 50,000,000 ns gives 5 us per
    // call.
    const double componentsUs = clock.nsecsElapsed() / 1e3 / kCalls;
    clock.restart();
    int mpns = 0;
    for (int i = 0; i < kCalls; ++i)
        mpns += VxNbkEnv::currentMpnList().size();
    const double mpnUs = clock.nsecsElapsed() / 1e3 / kCalls;
    const int runs = app.runs().size() - runsBefore;
    std::printf("components(): %.2f us per call (%d components); currentMpnList(): %.2f us per call (%d MPNs)\n",
                componentsUs, components / kCalls, mpnUs, mpns / kCalls);
    std::printf("loads %d, make runs %d during %d calls\n", loads, runs, 2 * kCalls);

    goal("foreachfile_vs_iterator", ratio, 1.5);
    goal("foreachfile_per_file_20k_vs_2k", perFile, 1.3);
    // With a limit of 0, any single load or make run during the calls misses this goal.
    goal("cached_context_loads", loads + runs, 0);
    return 0;
}

} // namespace
