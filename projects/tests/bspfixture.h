/*
 * Builds the shared ground for BSP model tests. BspInstallation's constructor sets up a standard
 * installation with fake tool programs, loads those tools into its environment after adding them,
 * and then fills and attaches a manifest database in which the BSP item depends on the library
 * item. writeTemplate lays out a template folder whose device family, chosen through
 * deviceParameters' MPN-to-family map, selects which file lists apply, and whose dependency file
 * names the same library URL the database uses. logLines and otherLineBytes read results back from
 * the fake tool's log and from a model's makefile lines.
 */
#pragma once

// What the BSP model tests stand on: the standard installation with the fake
// "bsptool" as the pack's "dravik-cli" and as two configurators, its tools
// loaded into a FixtureEnvironment, a manifest database with a library of
// releases and a BSP that depends on it, and a template asset.

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/itemkey.h"
#include "manifests/manifestdbmaker.h"
#include "projects/bsp/bspdatamodel.h"
#include "testsupport/environment/fixtureenvironment.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/groupbuilder.h"
#include "testsupport/environment/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCodec>

#include <memory>

namespace bsptest {

using namespace tessaro::nbk::nbkqueryapi;

// Creates the parent folders first. A failed open or a short write ends the test run through
// qFatal, so no test goes on with a half-written fixture file.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The template's dependency file and the manifest group "lib-a" both use this string, so the two
// name the same repository.
inline QString libUrl()
{
    return QStringLiteral("https://git.example.invalid/x/lib-a.git");
}

// The template: "family" F1 (MPN1) or F2 (MPN2); a component question whose
// options bring "radio.c"; a define question; one dependency on lib-a.
inline void writeTemplate(const QString& folder)
{
    // Both families share init.lst and the component and define sets, and differ only in their
    // files list, which maps f1.h or f2.h to family.h. Both radio options map their source to
    // radio.c.
    const QDir dir(folder);
    writeBytes(dir.filePath("props.json"), R"({"opt":{"props":{
  "TemplateData":{"udd_key":"family",
    "F1":{"files_init":"init.lst","files":"f1.lst","deps":"base","components":"comp","defines":"defs"},
    "F2":{"files_init":"init.lst","files":"f2.lst","deps":"base","components":"comp","defines":"defs"}},
  "dependency_sets":{"base":["deps/lib-a.nbkx"]},
  "component_sets":{"comp":[{"display":"Radio","options":[
    {"name":"RADIO_A","display":"A","files":"radio_a.lst"},{"name":"RADIO_B","display":"B","files":"radio_b.lst"}]}]},
  "define_sets":{"defs":[{"display":"Clock","options":[{"define":"CLK_FAST","value":"1","files":"fast.lst"}]}]}}}})");
    // Each line pairs a file under src with the name it gets; kit.c appears here and again in both
    // family lists.
    writeBytes(dir.filePath("init.lst"),
               "src/bsp.mk:bsp.mk\nsrc/props.json:props.json\n"
               "src/design.nimbar:config/design.nimbar\nsrc/kit.c:kit.c\n"
               "src/readme.txt:readme.txt\n");
    writeBytes(dir.filePath("f1.lst"), "src/kit.c:kit.c\nsrc/f1.h:family.h\n");
    writeBytes(dir.filePath("f2.lst"), "src/kit.c:kit.c\nsrc/f2.h:family.h\n");
    writeBytes(dir.filePath("radio_a.lst"), "src/radio_a.c:radio.c\n");
    writeBytes(dir.filePath("radio_b.lst"), "src/radio_b.c:radio.c\n");
    writeBytes(dir.filePath("fast.lst"), "src/fast.h:clock.h\n");
    // $$TARGET_MPN$$ appears in four files, twice on readme.txt's one line.
    writeBytes(dir.filePath("src/bsp.mk"), "DEVICE:=$$TARGET_MPN$$\nBSP_COMPONENTS:=\n");
    writeBytes(dir.filePath("src/props.json"),
               R"({"core":{"kept":true},"opt":{"props":{"capabilities":["cap_a"],"chips":{"mcu":"$$TARGET_MPN$$"}}}})");
    writeBytes(dir.filePath("src/design.nimbar"), "<design device=\"$$TARGET_MPN$$\"/>\n");
    writeBytes(dir.filePath("src/kit.c"), "int kit;\n");
    writeBytes(dir.filePath("src/readme.txt"), "For $$TARGET_MPN$$ and $$TARGET_MPN$$.\n");
    writeBytes(dir.filePath("src/f1.h"), "#define FAMILY 1\n");
    writeBytes(dir.filePath("src/f2.h"), "#define FAMILY 2\n");
    writeBytes(dir.filePath("src/radio_a.c"), "int radio_a;\n");
    writeBytes(dir.filePath("src/radio_b.c"), "int radio_b;\n");
    writeBytes(dir.filePath("src/fast.h"), "#define FAST 1\n");
    // The commit after the URL, latest-v1.X, is the same one the BSP item depends on in the
    // database.
    writeBytes(dir.filePath("deps/lib-a.nbkx"),
               (libUrl() + "#latest-v1.X#$$ASSET_REPO$$/lib-a/latest-v1.X\n").toUtf8());
}

// The keys are device MPNs; each maps the template's udd_key "family" to one of its TemplateData
// entries.
inline QMap<QString, QHash<QString, QString>> deviceParameters()
{
    return {{QStringLiteral("MPN1"), {{QStringLiteral("family"), QStringLiteral("F1")}}},
            {QStringLiteral("MPN2"), {{QStringLiteral("family"), QStringLiteral("F2")}}}};
}

// Members are built in declaration order: root is the canonical path of dir, and installation is
// built on root, so this order must be kept.
struct BspInstallation
{
    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    FixtureInstallation installation {root};
    FixtureEnvironment env;
    std::shared_ptr<ManifestDbMaker> db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));

    BspInstallation()
    {
        installation.buildStandard();
        // The database's dravik-cli is the pack's 2.1.0.
        installation.addToolWithFakePrograms(
            installation.packDir(QStringLiteral("techpack-a")) + QStringLiteral("/tools/dravik"),
            FixtureInstallation::toolJson(
                QStringLiteral("dravik"), QStringLiteral("dravik"), QStringLiteral("2.1.0"),
                {FixtureInstallation::programJson(QStringLiteral("dravik-cli"), QStringLiteral("dravik-cli"),
                                                  QStringLiteral("bin/dravik-cli"))}),
            bsptoolPath());
        // Two configurator entries are written, one of type "bsp" and one of type "project",
        // differing only in id, short-name, type and exe.
        const QString configurators = installation.toolsDir() + QStringLiteral("/cfg");
        installation.writeFile(configurators + QStringLiteral("/abc.png"), "png");
        QJsonObject bsp {{"id", "abc-edit-id"},
                         {"short-name", "abc-edit"},
                         {"display-name", "ABC Editor"},
                         {"type", "bsp"},
                         {"exe", "bin/abc-edit"},
                         {"icon", "abc.png"},
                         {"priority-extensions", QJsonArray {"abc"}},
                         {"extensions", QJsonArray {"abc"}},
                         {"open-file", "--open $$FINDFILE:*.abc:bsp:file$$ --project $$PROJECT_DIR$$ $$MPN_LIST_OPT$$"},
                         {"new-file",
                          "--new $$FINDFILE:*.abc:bsp:file$$ --project $$PROJECT_DIR$$ "
                          "$$CFGARGS:x:in.cfg:out.cfg:--in:--out:all$$"}};
        QJsonObject project = bsp;
        project.insert("id", "prj-edit-id");
        project.insert("short-name", "prj-edit");
        project.insert("type", "project");
        project.insert("exe", "bin/prj-edit");
        installation.addToolWithFakePrograms(configurators,
                                             FixtureInstallation::toolJson(QStringLiteral("cfg"), QStringLiteral("cfg"),
                                                                           QStringLiteral("1.0.0"), {bsp, project}),
                                             bsptoolPath());
        // Runs after every addToolWithFakePrograms call, so the environment sees the pack tool and
        // both configurators.
        env.loadTools(installation);

        // lib-a offers four commits; the BSP group kit-id offers one.
        db->addGroup(buildGroup(
            fields({{"id", "lib-a"},
                    {"uri", libUrl()},
                    {"commits", QStringList {"latest-v1.X", "release-v1.0.0", "release-v1.2.0", "release-v2.0.0"}}})));
        db->addGroup(buildGroup(fields({{"kind", "bsp"},
                                        {"id", "kit-id"},
                                        {"uri", "https://git.example.invalid/x/TARGET_KIT.git"},
                                        {"commits", QStringList {"release-v1.0.0"}}})));
        // Ties the BSP's only release to lib-a's latest-v1.X.
        db->addDependency(ItemKey(QStringLiteral("kit-id"), QStringLiteral("release-v1.0.0")),
                          ItemKey(QStringLiteral("lib-a"), QStringLiteral("latest-v1.X")));
        env.setManifestDb(db);
    }

    static QString bsptoolPath() { return sentreltest::readableInput(QStringLiteral(SENTREL_BSPTOOL_PATH)); }
    // Builds an absolute path below the canonical installation root.
    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }
};

// The lines of the fake tool's log, without blank ones.
inline QStringList logLines(const QString& path)
{
    // Returns an empty list when the log cannot be opened. removeAll also drops the empty piece
    // after a final newline.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// The makefile lines that are not assignments of `name`, as bytes the way
// the model writes them: UTF-8 when the bytes it read (`read`) were UTF-8,
// else Latin-1. A file can turn UTF-8 when an edit drops its only other
// bytes, so its lines are compared as bytes, not as text.
inline QList<QByteArray> otherLineBytes(const BSPDataModel& model, const QString& name, const QByteArray& read)
{
    // MIB 106 is UTF-8. The state counts invalid bytes and any incomplete sequence left at the
    // end.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QTextCodec::codecForMib(106)->toUnicode(read.constData(), read.size(), &state);
    // UTF-8 only when both counts are zero; a single byte that is not valid UTF-8 makes the lines
    // be written as Latin-1.
    const bool utf8 = state.invalidChars == 0 && state.remainingChars == 0;
    QSet<int> own;
    for (const MakefileAssignment& assignment : model.makefileAssignments().value(name))
        own.insert(assignment.line);
    QList<QByteArray> lines;
    for (int i = 0; i < model.makefileLines().size(); ++i) {
        if (!own.contains(i))
            lines.append(utf8 ? model.makefileLines().at(i).toUtf8() : model.makefileLines().at(i).toLatin1());
    }
    return lines;
}

} // namespace bsptest
