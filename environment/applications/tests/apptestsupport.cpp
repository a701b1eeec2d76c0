/*
 * Test helpers for the application tests. They lay out a fixture application on disk, build a
 * library environment from command-line style arguments, and dump an AppInfo and its projects as
 * text. In the dump the fixture root is replaced by "<root>", so expected output does not depend
 * on the temporary folder. buildStandardApplication writes the files that the environment later
 * reads, so it must run before the environment is created or the application is loaded.
 */
#include "apptestsupport.h"

#include "assets/assetrequest.h"
#include "manifests/assetinstance.h"
#include "manifests/bspinstance.h"

#include <QDir>
#include <QtTest>

#include <algorithm>

namespace apptest {

// Each "@TEST_" argument registers one expected "TESTVAR OVERRIDE: " warning, so the test does not
// fail on that warning once per such argument.
EnvPtr createEnvironment(const QStringList& arguments)
{
    // The encoded bytes live in this list until the call returns; argv only points into them.
    // "prog" stands as argv[0].
    QList<QByteArray> bytes {"prog"};
    for (const QString& argument : arguments) {
        bytes.append(argument.toLocal8Bit());
        if (argument.startsWith(QLatin1String("@TEST_")))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TESTVAR OVERRIDE: ")));
    }
    // No null entry is appended; the count passed is argv.size().
    QVector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.append(argument.data());
    return EnvPtr(createNimbarraEnv(0, argv.size(), argv.data()));
}

// The application, tools and log paths all sit below `root`, the same folder that dumpApplication
// later replaces with "<root>".
AppFixture standardFixture(const QString& root)
{
    return AppFixture(root + QStringLiteral("/app"), root + QStringLiteral("/tools_3.1"),
                      root + QStringLiteral("/run.log"));
}

// Two projects are listed, proj_b before proj_a. Only proj_a gets make variables and content. LWIP
// is both a component and a disabled component, "extra" is an added search folder and "build" is
// ignored.
void buildStandardApplication(const QString& root)
{
    FixtureInstallation(root).createShellBin(FixtureInstallation::ShellMake::SystemMake);
    const AppFixture app = standardFixture(root);
    app.writeApplication(QStringLiteral("proj_b proj_a"));
    app.writeProject(QStringLiteral("proj_a"), {{"NBK_COMPONENTS", "FREERTOS LWIP MBEDTLS"},
                                                {"NBK_DISABLED_COMPONENTS", "LWIP"},
                                                {"NBK_ADDITIONAL_DEVICES", "DEV2 DEV3"},
                                                {"NBK_MPN_LIST", "MPN1 MPN2"},
                                                {"NBK_SEARCH", "extra"},
                                                {"NBK_IGNORE", "build"},
                                                {"NBK_DEVICE_PROGRAM_IDS", "gen-tool"}});
    app.writeProject(QStringLiteral("proj_b"));
    app.writeBsp(QStringLiteral("KIT1"));

    // One file is placed in each kind of folder: source, the added search folder "extra", the
    // ignored "build", and "temp", which the ignore file names.
    app.writeFile("proj_a/source/main.c", "int main(void) { return 0; }\n");
    app.writeFile("proj_a/extra/extra.h", "");
    app.writeFile("proj_a/build/out.o", "");
    app.writeFile("proj_a/temp/scratch.txt", "");
    // The ignore file holds a comment line, a blank-padded entry, a $(SEARCH_lib1) reference and
    // empty lines.
    app.writeFile("proj_a/.vxignore", "# comment line\n   temp   \n$(SEARCH_lib1)/examples\n\n");
    app.writeFile("proj_a/deps/lib1.nbk", "https://example.invalid/lib1#main#$$LOCAL$$/lib1\n");
    // lib1 ignores "docs" but adds back "docs/keep.h" and "src". So keep.h and manual.txt sit in
    // the same ignored folder on opposite sides of the exception.
    app.writeFile("proj_a/libs/lib1/props.json",
                  "{\"core\": {\"id\": \"lib1\", \"version\": \"1.2.0\"},\n"
                  " \"opt\": {\"ignore\": [\"docs\"], \"addme\": [\"docs/keep.h\", \"src\"]}}\n");
    app.writeFile("proj_a/libs/lib1/docs/keep.h", "");
    app.writeFile("proj_a/libs/lib1/docs/manual.txt", "");
    app.writeFile("proj_a/libs/lib1/src/lib1.c", "");
    app.writeFile("proj_a/libs/lib1/examples/demo.c", "");
    // lib2 is placed under $$ASSET_REPO$$. Its props.json under shared/ marks it as configurator
    // support.
    app.writeFile("proj_a/libs/lib2.nbk",
                  "https://example.invalid/lib2#release-v1.0.0#$$ASSET_REPO$$/lib2/release-v1.0.0\n");
    app.writeFile("shared/lib2/release-v1.0.0/props.json",
                  "{\"core\": {\"id\": \"lib2\", \"version\": \"1.0.0\"}, \"configurator_support\": true}\n");
    app.writeFile("proj_b/source/main.c", "");
}

namespace {

// A "-" stands in for an empty list, so every dump line ends in a visible value.
QString listed(const QStringList& items)
{
    return items.isEmpty() ? QStringLiteral("-") : items.join(QStringLiteral(", "));
}

QString files(const FileSet& set)
{
    QStringList paths;
    for (const QFileInfo& entry : set)
        paths << entry.absoluteFilePath();
    return listed(paths);
}

} // namespace

// One line per scalar property and one per request, BSP and instance, in the projects' own order.
// Request lines show name, location kind, commit, direct or indirect, and the resolved asset path.
QString dumpApplication(const AppInfo& app, const QString& root)
{
    QStringList out;
    out << QStringLiteral("dataVersion %1 flowVersion %2").arg(app.dataVersion()).arg(app.flowVersion())
        << QStringLiteral("appDir ") + app.appDir().absolutePath() << QStringLiteral("toolsDir ") + app.toolsDir()
        << QStringLiteral("buildSupport ") + app.buildSupport()
        << QStringLiteral("projects ") + listed(app.projectNames());
    for (const auto& p : app.projects()) {
        out << QStringLiteral("project ") + p->name() + (p->isCombinedProject() ? " combined" : "")
            << QStringLiteral("  appName %1 dataVersion %2 buildSupport %3")
                   .arg(p->appName())
                   .arg(p->dataVersion())
                   .arg(p->buildSupport())
            << QStringLiteral("  projectDir ") + p->projectDir().absolutePath()
            << QStringLiteral("  libsDir ") + p->libsDir().absolutePath()
            << QStringLiteral("  depsDir ") + p->depsDir().absolutePath()
            << QStringLiteral("  bspsDir ") + p->bspsDir().absolutePath()
            << QStringLiteral("  sharedDir ") + p->sharedDir().absolutePath()
            << QStringLiteral("  globalDir ") + p->globalDir().absolutePath()
            << QStringLiteral("  importsDir ") + p->importsDir().absolutePath()
            << QStringLiteral("  appPath ") + (p->appPath().isEmpty() ? "-" : p->appPath())
            << QStringLiteral("  target %1 device %2 toolchain %3 config %4 componentData %5")
                   .arg(p->target(), p->device(), p->toolchain(), p->config(),
                        p->componentDataValid() ? "yes" : "no")
            << QStringLiteral("  additionalDevices ") + listed(p->additionalDevices())
            << QStringLiteral("  mpnList ") + listed(p->mpnList())
            << QStringLiteral("  components ") + listed(p->components())
            << QStringLiteral("  deviceProgramIds ") + listed(p->deviceProgramIds())
            << QStringLiteral("  searchList ") + listed(p->searchList())
            << QStringLiteral("  ignoreList ") + listed(p->ignoreList())
            << QStringLiteral("  searchRoots ") + files(p->searchRoots())
            << QStringLiteral("  ignoreSet ") + files(p->ignoreSet())
            << QStringLiteral("  addmeSet ") + files(p->addmeSet());
        // The QSet has no defined order, so the names are sorted to keep the dump stable.
        QStringList conflicts = p->conflictingAssets().values();
        std::sort(conflicts.begin(), conflicts.end());
        out << QStringLiteral("  conflicts ") + listed(conflicts);
        for (const auto& request : p->assetRequests()) {
            out << QStringLiteral("  request %1 %2 %3 %4 -> %5")
                       .arg(request->name(), request->locationKindName(), request->commit(),
                            request->isDirect() ? "direct" : "indirect", p->assetPath(*request));
        }
        for (const auto& bsp : p->bsps())
            out << QStringLiteral("  bsp %1 %2").arg(bsp->name(), bsp->directoryPath());
        for (const auto& instance : p->assetInstances())
            out << QStringLiteral("  instance %1 %2").arg(instance->directoryPath(), instance->version().text(true));
    }
    QString text = out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The canonical root is replaced first and the root as given second. That way both spellings
    // become "<root>" when they differ, for example when the temporary folder lies behind a link.
    text.replace(QDir(root).canonicalPath(), QStringLiteral("<root>"));
    text.replace(root, QStringLiteral("<root>"));
    return text;
}

} // namespace apptest
