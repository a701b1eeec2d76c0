// Measures the packs and tools load of a synthetic installation (N tools
// spread over the tools folder, 10 packs and 10 external folders) beside a
// bare read and JSON parse of the same props files in the same run.

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "environment/packs_and_tools/packscanner.h"
#include "environment/packs_and_tools/tooldb.h"
#include "environment/packs_and_tools/toolscanner.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

constexpr int kPacks = 10;
constexpr int kExternal = 10;
constexpr int kRuns = 7;

// A props file of typical size: make variables, properties and two programs.
// No "//" comments, so that the baseline's plain parse reads the whole file.
QByteArray propsText(int index)
{
    const QByteArray id = "tool-" + QByteArray::number(index);
    return "{\n"
           "  \"core\": {\"id\": \""
        + id + "\", \"name\": \"Tool " + QByteArray::number(index) + "\", \"version\": \"1.2."
        + QByteArray::number(index % 7)
        + "\"},\n"
          "  \"opt\": {\n"
          "    \"tool\": {\"make-vars\": {\"TOOL_HOME\": \"$$TOOLDIR$$\", \"FLAG\": {\"windows\": \"-w\", \"linux\": "
          "\"-l\"}}},\n"
          "    \"props\": {\"docs\": \"https://example.invalid/docs\", \"weight\": 3, \"gui\": true},\n"
          "    \"programs\": [\n"
          "      {\"id\": \""
        + id + "-gui\", \"short-name\": \"" + id
        + "-gui\", \"display-name\": \"GUI\",\n"
          "       \"type\": \"project\", \"exe\": \"bin/gui\", \"icon\": \"icon.png\",\n"
          "       \"priority-extensions\": [\".cfg\"], \"extensions\": [\".c\", \".h\", \".mk\"],\n"
          "       \"open-file\": \"$$FILE$$\", \"new-file\": \"--new $$FILE$$\",\n"
          "       \"make-vars\": {\"GUI\": \"bin/gui\"}, \"compat\": {\"open\": {\"args\": \"--open\"}},\n"
          "       \"code-gen\": [{\"name\": \"gen\", \"sources\": [\"a.cfg\"], \"outputs\": [\"a.c\", \"a.h\"],\n"
          "                     \"args\": \"--gen $$FILE$$\", \"passes\": [\"1\"]}]},\n"
          "      {\"id\": \""
        + id + "-cli\", \"short-name\": \"" + id
        + "-cli\", \"display-name\": \"CLI\",\n"
          "       \"type\": \"none\", \"cmd-make-target\": \"run\"}\n"
          "    ]\n"
          "  }\n"
          "}\n";
}

struct Installation
{
    QStringList propsFiles;
};

// Half of the tools in the tools folder, a quarter spread over the packs,
// a quarter over the external folders (listed by nbkprops.json).
Installation build(const FixtureInstallation& fixture, int tools)
{
    Installation result;
    // The three shares always sum to tools because the remainder goes to the external folders: 50
    // tools give 25 in the tools folder, 12 in packs and 13 external; 200 give 100, 50 and 50.
    const int inToolsFolder = tools / 2;
    const int inPacks = tools / 4;
    const int inExternal = tools - inToolsFolder - inPacks;
    // Each tool gets its props file plus an empty bin/gui.exe and icon.png beside it, and its
    // props path is recorded for the baseline parse.
    auto addProps = [&](const QString& folder, int index) {
        const QString path = fixture.writeFile(folder + QStringLiteral("/props.json"), propsText(index));
        fixture.writeFile(folder + QStringLiteral("/bin/gui.exe"), QByteArray());
        fixture.writeFile(folder + QStringLiteral("/icon.png"), QByteArray());
        result.propsFiles << path;
    };
    // index runs on across all three loops, so folder names t0 to t(n-1) and the ids written into
    // the props never repeat between the tools folder, packs and external folders.
    int index = 0;
    for (int i = 0; i < inToolsFolder; ++i, ++index)
        addProps(fixture.toolsDir() + QStringLiteral("/t%1").arg(index), index);
    for (int p = 0; p < kPacks; ++p) {
        const QString pack = fixture.packDir(QStringLiteral("pack%1").arg(p));
        fixture.addContentPack(fixture.userRegistryDir(), QStringLiteral("pack%1.json").arg(p),
                               QStringLiteral("feature%1").arg(p), QStringLiteral("guid%1").arg(p),
                               QStringLiteral("Pack %1").arg(p), QStringLiteral("1.0"), pack);
        // The pack tools are dealt round-robin: pack p takes tools p, p+kPacks and so on of the
        // pack share, so 12 pack tools give packs 0 and 1 two each and the others one.
        for (int i = p; i < inPacks; i += kPacks, ++index)
            addProps(pack + QStringLiteral("/tools/t%1").arg(index), index);
    }
    for (int e = 0; e < kExternal; ++e) {
        const QString folder = fixture.root() + QStringLiteral("/ext%1").arg(e);
        QJsonArray listed;
        // External tools are dealt the same way, and each folder's listed paths are relative to
        // that folder; a folder that gets no tool, when inExternal is below kExternal, still
        // writes an nbkprops.json with an empty prop_files array.
        for (int i = e; i < inExternal; i += kExternal, ++index) {
            addProps(folder + QStringLiteral("/t%1").arg(index), index);
            listed.append(QStringLiteral("t%1/props.json").arg(index));
        }
        fixture.writeJson(folder + QStringLiteral("/nbkprops.json"),
                          QJsonObject {{QStringLiteral("prop_files"), listed}});
        // Each external folder is registered by a JSON file holding only its path, in the same
        // registry folder that loadOnce scans.
        fixture.writeJson(fixture.userRegistryDir() + QStringLiteral("/ext%1.json").arg(e),
                          QJsonObject {{QStringLiteral("path"), folder}});
    }
    return result;
}

void goal(const char* name, double figure, double limit)
{
    // Lower figures are better: the goal counts as met when figure is at most limit.
    std::printf("goal %s: %.2f against %.2f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

qint64 median(std::vector<qint64> values)
{
    // values is taken by value, so sorting leaves the caller's vector alone; each vector here
    // holds kRuns entries, and with 7 the middle index is 3.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The whole NBK_PACKS + TOOLS scan; returns the tool count.
int loadOnce(const FixtureInstallation& fixture, qint64& ns, qint64& packNs)
{
    // The timer starts before the logger and databases are built, so their construction is part of
    // the load figure.
    QElapsedTimer timer;
    timer.start();
    Logger logger;
    QueryAPIErrorList errors;
    auto packs = std::make_shared<NimbarraPackDb>();
    auto tools = std::make_shared<ToolDb>();
    QStringList external;
    // The registry scan must come first: it fills the pack database and the external folder list
    // that the tool scan below takes.
    PackScanner(&logger, &errors, packs, &external).scanDirectory(QDir(fixture.userRegistryDir()));
    // packNs marks the end of the registry part; ns below keeps counting from the same start, so
    // the load figure includes the registry time.
    packNs = timer.nsecsElapsed();
    ToolScanner(&logger, &errors, tools)
        .scanInstallation(QDir(fixture.toolsDir()), Version(QStringLiteral("3.1")), packs.get(), external);
    ns = timer.nsecsElapsed();
    // Errors are only printed; a run is rejected only through the tool count that main compares
    // with n.
    if (!errors.isEmpty())
        std::fprintf(stderr, "unexpected: %s\n", errors.first().what());
    return tools->count();
}

// Baseline: open, read and JSON-parse each recorded props file and count those that give an
// object, with no directory walk or registry scan; main requires the count to equal n, else it
// exits with 3.
int parseOnce(const Installation& installation, qint64& ns)
{
    QElapsedTimer timer;
    timer.start();
    int objects = 0;
    for (const QString& path : installation.propsFiles) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && QJsonDocument::fromJson(file.readAll()).isObject())
            ++objects;
    }
    ns = timer.nsecsElapsed();
    return objects;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("%6s %12s %14s %12s %8s %14s\n", "tools", "load ms", "(registry ms)", "parse ms", "ratio",
                "load us/tool");
    double ratio200 = 0;
    double perTool200 = 0;
    double perTool800 = 0;
    // Three installation sizes; only 200 and 800 feed the goals below.
    for (int n : {50, 200, 800}) {
        // Each size gets a fresh temporary folder, removed when the iteration ends, so no files
        // from the previous size remain.
        QTemporaryDir dir;
        if (!dir.isValid())
            return 1;
        FixtureInstallation fixture(dir.path());
        const Installation installation = build(fixture, n);

        std::vector<qint64> loads;
        std::vector<qint64> registries;
        std::vector<qint64> parses;
        // Load and parse alternate within each run, so a busy machine weighs on both alike.
        for (int run = 0; run < kRuns; ++run) {
            qint64 ns = 0;
            qint64 packNs = 0;
            if (loadOnce(fixture, ns, packNs) != n)
                return 2;
            loads.push_back(ns);
            registries.push_back(packNs);
            if (parseOnce(installation, ns) != n)
                return 3;
            parses.push_back(ns);
        }
        const double load = median(loads) / 1e6;
        const double registry = median(registries) / 1e6;
        const double parse = median(parses) / 1e6;
        // The ratio column is load over parse and the last column is microseconds per tool, e.g. a
        // 40 ms load of 200 tools prints 200.0.
        std::printf("%6d %12.2f %14.2f %12.2f %8.2f %14.1f\n", n, load, registry, parse, parse > 0 ? load / parse : 0.0,
                    load * 1000.0 / n);
        if (n == 200) {
            // The first goal compares the full load at 200 tools with the bare parse of the same
            // files, allowed up to 3 times.
            ratio200 = parse > 0 ? load / parse : 0.0;
            perTool200 = load / n;
        }
        if (n == 800)
            perTool800 = load / n;
    }
    std::printf("\n");
    goal("tools_vs_bare_read_parse_200", ratio200, 3.0);
    // The scaling goal divides the per-tool load at 800 by that at 200, e.g. 0.24 ms against 0.20
    // ms gives 1.2, met against 1.3; it reads 0 when the 200 figure is zero.
    goal("tools_per_tool_800_vs_200", perTool200 > 0 ? perTool800 / perTool200 : 0.0, 1.3);
    return 0;
}
