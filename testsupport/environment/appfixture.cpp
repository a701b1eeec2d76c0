/*
 * Writes a small make-based application on disk for tests of the app-info query and reads back the
 * log of make runs. Each writer builds a map of answer variables, adjusts it for the chosen Fault,
 * and passes it to writeMakefile, which rewrites common.mk before writing the Makefile of the
 * target folder. All files go through FixtureInstallation rooted at the application folder, and
 * runs() reads the lines the common.mk rule appends, one per run.
 */
#include "testsupport/environment/appfixture.h"

#include "testsupport/environment/fixtureinstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The order in which project answers are printed; a name the answer lacks, such as
// NBK_DISABLED_COMPONENTS without extra, is skipped.
const QStringList kProjectOrder {
    "NBK_TYPE",        "NBK_QUERY",          "NBK_TOOLS_MAKE",
    "NBK_DEVICE",      "NBK_ADDITIONAL_DEVICES", "NBK_SEARCH",
    "NBK_TARGET",      "NBK_APP_NAME",       "NBK_LIBS",
    "NBK_DEPS",        "NBK_WKS_SHARED_NAME", "NBK_WKS_SHARED_DIR",
    "NBK_FLOW_VERSION", "NBK_TOOLS_DIR",     "NBK_IGNORE_EARLY_ACCESS_PACKS",
    "NBK_CORE_TYPE",   "NBK_CORE_NAME",      "NBK_CORE_CONFIG",
    "NBK_BUILD_SUPPORT", "NBK_GLOBAL_DIR",   "NBK_APP_PATH",
    "NBK_DEVICE_PROGRAM_IDS", "NBK_TOOLCHAIN", "NBK_COMPONENTS",
    "NBK_DISABLED_COMPONENTS", "NBK_CONFIG"};

} // namespace

// The application folder and the log are made absolute; the log path is written into common.mk,
// which make reads from the project folders too, so all runs append to one file.
AppFixture::AppFixture(const QString& appDir, const QString& toolsDir, const QString& runLog)
    : m_appDir(QDir(appDir).absolutePath())
    , m_toolsDir(toolsDir)
    , m_runLog(QFileInfo(runLog).absoluteFilePath())
{ }

QString AppFixture::writeFile(const QString& path, const QByteArray& content) const
{
    // path is relative to the application folder.
    return FixtureInstallation(m_appDir).writeFile(path, content);
}

void AppFixture::writeCommon() const
{
    // The values given on make's command line, in a fixed order: a sort would
    // split values that hold blanks.
    writeFile(QStringLiteral("common.mk"),
              "# Written by AppFixture: logs each run of make get_app_info.\n"
              "NBK_RUN_LOG := "
                  + m_runLog.toUtf8()
                  + "\n"
                    "nbk_values = $(strip $(foreach v,VX_PROTOCOL NBK_QUERY TOOLCHAIN TARGET,"
                    "$(if $(filter command line,$(origin $(v))),$(v)=$($(v)))))\n"
                    "nbk_log_run = $(file >>$(NBK_RUN_LOG),run $(CURDIR) | goals=$(MAKECMDGOALS) | "
                    "values=$(nbk_values) | PATH=$(PATH) | VX_TOOLS_PATHS=$(VX_TOOLS_PATHS))\n");
}

void AppFixture::writeMakefile(const QString& folder, const QString& includePath, const QMap<QString, QString>& answer,
                               const QStringList& order, Fault fault) const
{
    // Writing common.mk with every Makefile means the run-log rule exists whichever writer runs
    // first.
    writeCommon();
    QByteArray text = "# Written by AppFixture: answers make get_app_info.\n";
    // The error comes before the include, so make fails while reading the file, before answering.
    if (fault == MakeError)
        text += "$(error broken make file)\n";
    // ?= lets TOOLCHAIN and TARGET given on make's command line win over these defaults; the
    // include path is relative to the Makefile's own folder.
    text += "TOOLCHAIN ?= GCC_ARM\nTARGET ?= KIT1\ninclude " + includePath.toUtf8()
        + "\n\n.PHONY: get_app_info\nget_app_info:\n\t$(nbk_log_run)\n";
    // Names from order come first, then any other answer key in QMap's sorted key order, so an
    // extra "NBK_X" follows NBK_CONFIG.
    QStringList names = order;
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it) {
        if (!names.contains(it.key()))
            names.append(it.key());
    }
    for (const QString& name : qAsConst(names)) {
        // Only names present in the answer are printed, so removing a key in a fault drops its
        // line.
        if (answer.contains(name))
            text += "\t$(info " + name.toUtf8() + '=' + answer.value(name).toUtf8() + ")\n";
    }
    // The Hang and Flood lines follow the answers, so make prints every answer before stalling or
    // flooding.
    if (fault == Hang)
        text += "\t@trap '' INT; /bin/sleep 300\n";
    else if (fault == Flood)
        text += "\t@/usr/bin/yes NBK_FLOOD=y\n";
    writeFile(folder + QStringLiteral("/Makefile"), text);
}

void AppFixture::writeApplication(const QString& projects, Fault fault) const
{
    // "$(NBK_QUERY)" echoes back whatever value make received; QueryTwo and BadType replace the
    // values instead.
    QMap<QString, QString> answer {{"NBK_TYPE", fault == BadType ? "BOGUS" : "APPLICATION"},
                                   {"NBK_PROJECTS", projects},
                                   {"NBK_QUERY", fault == QueryTwo ? "2" : "$(NBK_QUERY)"},
                                   {"NBK_TOOLS_DIR", m_toolsDir},
                                   {"NBK_BUILD_SUPPORT", "OK"}};
    // MissingName removes NBK_BUILD_SUPPORT from the application's answer.
    if (fault == MissingName)
        answer.remove(QStringLiteral("NBK_BUILD_SUPPORT"));
    writeMakefile(QStringLiteral("."), QStringLiteral("common.mk"), answer,
                  {"NBK_TYPE", "NBK_PROJECTS", "NBK_QUERY", "NBK_TOOLS_DIR", "NBK_BUILD_SUPPORT"}, fault);
}

QMap<QString, QString> AppFixture::projectVariables(const QString& name) const
{
    return {{"NBK_TYPE", "PROJECT"},
            {"NBK_QUERY", "$(NBK_QUERY)"},
            {"NBK_TOOLS_MAKE", "FALSE"},
            {"NBK_DEVICE", "DEV1"},
            {"NBK_ADDITIONAL_DEVICES", ""},
            {"NBK_SEARCH", ""},
            {"NBK_TARGET", "$(TARGET)"},
            {"NBK_APP_NAME", name},
            {"NBK_LIBS", "libs"},
            {"NBK_DEPS", "deps"},
            {"NBK_WKS_SHARED_NAME", "shared"},
            {"NBK_WKS_SHARED_DIR", ".."},
            {"NBK_FLOW_VERSION", "2"},
            {"NBK_TOOLS_DIR", m_toolsDir},
            {"NBK_IGNORE_EARLY_ACCESS_PACKS", "FALSE"},
            {"NBK_CORE_TYPE", "CM4"},
            {"NBK_CORE_NAME", "CM4"},
            {"NBK_CORE_CONFIG", ""},
            {"NBK_BUILD_SUPPORT", "OK"},
            {"NBK_GLOBAL_DIR", m_appDir + QStringLiteral("/global")},
            {"NBK_APP_PATH", ""},
            {"NBK_DEVICE_PROGRAM_IDS", ""},
            {"NBK_TOOLCHAIN", "$(TOOLCHAIN)"},
            {"NBK_COMPONENTS", ""},
            {"NBK_CONFIG", "Debug"}};
}

void AppFixture::writeProject(const QString& name, const QMap<QString, QString>& extra, Fault fault) const
{
    // extra is applied first and the fault after it, so a fault overrides any extra value for the
    // same name.
    QMap<QString, QString> answer = projectVariables(name);
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        answer.insert(it.key(), it.value());
    if (fault == QueryTwo)
        answer.insert(QStringLiteral("NBK_QUERY"), QStringLiteral("2"));
    else if (fault == BadType)
        answer.insert(QStringLiteral("NBK_TYPE"), QStringLiteral("BOGUS"));
    else if (fault == MissingName)
        answer.remove(QStringLiteral("NBK_DEVICE"));
    // The project folder lies one level down, hence the include of "../common.mk".
    writeMakefile(name, QStringLiteral("../common.mk"), answer, kProjectOrder, fault);
}

void AppFixture::writeCombined(const QMap<QString, QString>& extra, Fault fault) const
{
    // The project name is the last component of the application folder.
    QMap<QString, QString> answer = projectVariables(QFileInfo(m_appDir).fileName());
    answer.insert(QStringLiteral("NBK_TYPE"), QStringLiteral("COMBINED"));
    answer.insert(QStringLiteral("NBK_WKS_SHARED_DIR"), QStringLiteral("."));
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        answer.insert(it.key(), it.value());
    writeMakefile(QStringLiteral("."), QStringLiteral("common.mk"), answer, kProjectOrder, fault);
}

void AppFixture::writeUntyped(const QMap<QString, QString>& extra) const
{
    // The names make files used before the typed protocol.
    QMap<QString, QString> answer {{"TARGET_DEVICE", "DEV1"},
                                   {"SEARCH", ""},
                                   {"TARGET", "$(TARGET)"},
                                   {"TOOLCHAIN", "$(TOOLCHAIN)"},
                                   {"COMPONENTS", ""},
                                   {"APP_NAME", QFileInfo(m_appDir).fileName()},
                                   {"VX_GETLIBS_PATH", "libs"},
                                   {"VX_GETLIBS_DEPS_PATH", "deps"},
                                   {"VX_GETLIBS_SHARED_NAME", "shared"},
                                   {"VX_GETLIBS_SHARED_PATH", "."},
                                   {"VX_TOOLS_PATH", m_toolsDir},
                                   {"VX_GETLIBS_GLOBAL_PATH", m_appDir + QStringLiteral("/global")}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        answer.insert(it.key(), it.value());
    writeMakefile(QStringLiteral("."), QStringLiteral("common.mk"), answer, QStringList(), NoFault);
}

QString AppFixture::writeBsp(const QString& name) const
{
    const QString folder = QStringLiteral("bsps/TARGET_") + name;
    writeFile(folder + QStringLiteral("/bsp.mk"), "# BSP " + name.toUtf8() + "\n");
    writeFile(folder + QStringLiteral("/props.json"), "{\"core\": {\"id\": \"TARGET_" + name.toUtf8() + "\"}}\n");
    // cleanPath collapses any "." or ".." in the joined absolute path.
    return QDir::cleanPath(m_appDir + QLatin1Char('/') + folder);
}

QStringList AppFixture::runs() const
{
    QFile file(m_runLog);
    // A missing log, as when make never ran, gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The final line end leaves an empty last element, which is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
