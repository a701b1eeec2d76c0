/*
 * Builds, inside a temporary directory, a project tree with source, configuration and kit files,
 * installs a tool on disk there, and creates a matching Tool object. The constructor prepares only
 * files and the tool. fill() must run before project or app are used, and each call replaces both.
 */
#pragma once

// A small project (filled without make: its answer is handed over as
// AppEnvironment's overrides) and a tool whose program is the fake
// "toolprog", shared by the macro and program tests.

#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/packs_and_tools/tool.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace programtest {

using namespace tessaro::nbk::nbkqueryapi;

// Creates any missing parent folders and writes the content, which is an empty file by default. If
// the file cannot be opened, qFatal aborts the test run.
inline void writeFile(const QString& path, const QByteArray& content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

struct ProgramFixture
{
    // Must stay declared first: root is initialised from it, and members are initialised in
    // declaration order.
    QTemporaryDir dir;
    // Resolves symbolic links in the temporary path; every other path is built from this one.
    QString root = QDir(dir.path()).canonicalPath();
    QString proj = root + QStringLiteral("/app/proj");
    // Lies under tools_3.1, the folder that fill() passes as NBK_TOOLS_DIR.
    QString toolDir = root + QStringLiteral("/tools_3.1/gen");
    std::shared_ptr<AppInfo> app;
    std::shared_ptr<ProjectInfo> project;
    std::shared_ptr<Tool> tool;

    ProgramFixture()
    {
        // Each file is written empty, and its subfolders are created as needed.
        for (const char* file : {"src/main.c", "src/util.c", "cfg/design.cfg", "TARGET_KIT1/bsp.mk",
                                 "TARGET_KIT1/kit.c", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab.x"})
            writeFile(proj + QLatin1Char('/') + QLatin1String(file));
        writeFile(proj + QStringLiteral("/TARGET_KIT1/props.json"), "{}");
        FixtureInstallation(root).addToolWithFakePrograms(
            toolDir, FixtureInstallation::toolJson(QStringLiteral("gen-tool"), QStringLiteral("gen-tool"),
                                                   QStringLiteral("1.0"),
                                                   {FixtureInstallation::programJson(QStringLiteral("gen"),
                                                                                     QStringLiteral("gen-prog"),
                                                                                     QStringLiteral("bin/gen"))}));
        // Built directly rather than read from disk, with the same name, version and folder as the
        // JSON written above.
        tool = std::make_shared<Tool>(ToolOrigin(), QStringLiteral("gen-tool"), QStringLiteral("gen-tool"),
                                      Version("1.0"), QDir(toolDir));
    }

    // Fills `project` from a complete answer plus `answer`.
    void fill(const QMap<QString, QString>& answer = {})
    {
        // A complete answer: NBK_TARGET KIT1 matches the TARGET_KIT1 folder, and
        // NBK_DEVICE_PROGRAM_IDS names gen-tool.
        QMap<QString, QString> full {{"NBK_TYPE", "PROJECT"}, {"NBK_QUERY", "1"}, {"NBK_TOOLS_MAKE", "FALSE"},
                                     {"NBK_DEVICE", "DEV1"}, {"NBK_SEARCH", ""}, {"NBK_TARGET", "KIT1"},
                                     {"NBK_APP_NAME", "proj"}, {"NBK_LIBS", "libs"}, {"NBK_DEPS", "deps"},
                                     {"NBK_WKS_SHARED_NAME", "shared"}, {"NBK_WKS_SHARED_DIR", ".."},
                                     {"NBK_TOOLS_DIR", root + "/tools_3.1"}, {"NBK_GLOBAL_DIR", root + "/global"},
                                     {"NBK_COMPONENTS", "A"}, {"NBK_ADDITIONAL_DEVICES", "D2 D3"},
                                     {"NBK_MPN_LIST", "M1 M2"}, {"NBK_DEVICE_PROGRAM_IDS", "gen-tool"}};
        // insert replaces entries with the same key, so answer overrides these defaults and adds
        // any new keys.
        for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
            full.insert(it.key(), it.value());
        // Errors and log entries from loading are local and are discarded when fill() returns.
        QueryAPIErrorList errors;
        Logger logger;
        AppEnvironment environment(&logger, &errors, 60000, false, nullptr, QDir(root));
        environment.load(QDir(proj), full);
        app = std::make_shared<AppInfo>(nullptr);
        project = std::make_shared<ProjectInfo>(app, QDir(proj), 2, false);
        // The project is added to the app before it is filled.
        app->addProject(project);
        environment.fillProjectInfo(project);
    }
};

} // namespace programtest
