// Feeds arbitrary text to the macro evaluator, in the context of a small
// fixture project and tool (made once, below the system's temporary folder).
// APPINFO is overridden so that no temporary file is left per input. Beyond
// crashes it checks the evaluator's contract: a failure leaves one line of
// error text per failing sequence, success leaves none.

#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/packs_and_tools/tool.h"
#include "environment/programs/macroevaluator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Made once per process through a static, it holds a temporary tree with a project "proj" below
// "app" and a tool, both filled from a fixed variable map rather than from a real make run.
struct Fixture
{
    // The folder is removed when this is destroyed; as the fixture is a static it lives until the
    // process ends.
    QTemporaryDir dir;
    std::shared_ptr<AppInfo> app;
    std::shared_ptr<ProjectInfo> project;
    std::shared_ptr<Tool> tool;

    Fixture()
    {
        const QString proj = dir.path() + QStringLiteral("/app/proj");
        for (const char* file : {"src/main.c", "src/util.c", "cfg/design.cfg", "TARGET_KIT1/bsp.mk",
                                 "TARGET_KIT1/props.json", "TARGET_KIT1/kit.c"}) {
            const QString path = proj + QLatin1Char('/') + QLatin1String(file);
            QDir().mkpath(QFileInfo(path).path());
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            // The ".json" file gets "{}" so that it reads as an empty object; every other file is
            // left empty.
            out.write(QByteArray(file).endsWith(".json") ? "{}" : "");
        }
        QueryAPIErrorList errors;
        Logger logger;
        AppEnvironment environment(&logger, &errors, 60000, false, nullptr, QDir(dir.path()));
        // The map describes a PROJECT with target KIT1 and device DEV1, matching the "TARGET_KIT1"
        // folder written above; the tools and global folders both point at the temporary root.
        QMap<QString, QString> answer {{"NBK_TYPE", "PROJECT"}, {"NBK_QUERY", "1"}, {"NBK_TOOLS_MAKE", "FALSE"},
                                       {"NBK_DEVICE", "DEV1"}, {"NBK_SEARCH", ""}, {"NBK_TARGET", "KIT1"},
                                       {"NBK_APP_NAME", "proj"}, {"NBK_LIBS", "libs"}, {"NBK_DEPS", "deps"},
                                       {"NBK_WKS_SHARED_NAME", "shared"}, {"NBK_WKS_SHARED_DIR", ".."},
                                       {"NBK_TOOLS_DIR", dir.path()}, {"NBK_GLOBAL_DIR", dir.path()},
                                       {"NBK_COMPONENTS", "A B"}, {"NBK_ADDITIONAL_DEVICES", "D2 D3"},
                                       {"NBK_MPN_LIST", "M1 M2"}};
        environment.load(QDir(proj), answer);
        app = std::make_shared<AppInfo>(nullptr);
        project = std::make_shared<ProjectInfo>(app, QDir(proj), 2, false);
        app->addProject(project);
        environment.fillProjectInfo(project);
        // The tool's folder is the project's "src", one of the folders created above.
        tool = std::make_shared<Tool>(ToolOrigin(), QStringLiteral("t"), QStringLiteral("T"), Version("1.0"),
                                      QDir(proj + QStringLiteral("/src")));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QCoreApplication keeps references to argc and argv, so they are statics that outlive it; it
    // is built before the fixture on the first call.
    static int argc = 1;
    static char name[] = "fuzz_macroevaluator";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static Fixture fixture;

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // Each input runs twice: once with the fixture's project and once with a null project, so
    // macros are also met with no project context.
    for (ProjectInfo* project : {fixture.project.get(), static_cast<ProjectInfo*>(nullptr)}) {
        MacroEvaluator evaluator(nullptr, project);
        evaluator.overrides().insert(QStringLiteral("APPINFO"), QStringLiteral("@appinfo"));
        QString result;
        QString errors;
        const MacroEvaluator::EvalStatus status = evaluator.evaluate(fixture.tool, text, result, errors);
        const bool failed = status != MacroEvaluator::SUCCESS;
        // A failure must leave text ending in a newline, and success must leave none at all:
        // success with "\n" aborts, and so does failure with "bad" and no newline.
        if (failed != errors.endsWith(QLatin1Char('\n')) || (!failed && !errors.isEmpty())) {
            std::fprintf(stderr, "status and error text disagree\n");
            std::abort();
        }
    }
    return 0;
}
