/*
 * Tests ToolScanner on its own: processTool on a single props file, and scanToolsDirectory on
 * either a folder of tool subfolders or an external folder described by nbkprops.json. The JSON
 * texts are assembled from kCore and kProgram so that each row varies one member. Data rows give
 * the file content, the expected return value, whether a tool came out and the exact message
 * lines; placeholders are swapped for the real temporary paths before comparing. No logger is
 * passed, so messages are observed only through the QueryAPIErrorList.
 */
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/packs_and_tools/tool.h"
#include "environment/packs_and_tools/tooldb.h"
#include "environment/packs_and_tools/toolscanner.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// The smallest core block the scanner accepts; a file holding only this yields one tool.
const QByteArray kCore = R"("core": {"id": "t", "name": "T", "version": "1.0"})";
// A program that needs no file on disk (a make target).
const QByteArray kProgram
    = R"({"id": "p", "display-name": "P", "type": "none", "short-name": "p", "cmd-make-target": "b")";

// Wraps an opt value next to kCore; for example, withOpt("[]") gives {"core": {...}, "opt": []}.
QByteArray withOpt(const QByteArray& opt)
{
    return "{" + kCore + R"(, "opt": )" + opt + "}";
}

// Appends members to the open kProgram object, then closes it and the array. For example,
// withProgram(R"(, "exe": "x")") yields a programs array whose single program has both
// cmd-make-target and exe.
QByteArray withProgram(const QByteArray& extraMembers)
{
    return withOpt(R"({"programs": [)" + kProgram + extraMembers + "}]}");
}

} // namespace

class tst_ToolScanner : public QObject
{
    Q_OBJECT

private slots:
    void propsFile_data();
    void propsFile();
    void storedValues();
    void oneFailingToolInAFolder_data();
    void oneFailingToolInAFolder();
    void externalFolder_data();
    void externalFolder();
};

void tst_ToolScanner::propsFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    // result is the return value of processTool, and added says whether it put a tool into the
    // found vector.
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QStringList>("errors"); // <p> stands for the props file path

    const QString pf = "ERROR:ToolsScanner: props file '<p>' ";
    // A missing file is not an error: the call returns true, adds nothing and reports no message.
    QTest::newRow("no file") << QByteArray() << true << false << QStringList();
    QTest::newRow("core only") << "{" + kCore + "}" << true << true << QStringList();
    // Comments are accepted, and the // inside the quoted URL must stay part of the string.
    QTest::newRow("comment and url") << "// a tool\n{" + kCore + R"(, "x": "http://host/p" // note
})" << true << true << QStringList();
    // An object without core fails without producing any message line.
    QTest::newRow("empty object") << QByteArray("{}") << false << false << QStringList();
    QTest::newRow("top-level array") << QByteArray("[]") << false << false
                                     << QStringList {"ERROR:ToolsScanner error when processing '<p>': the JSON file "
                                                     "was empty or did not contain a top-level object"};
    QTest::newRow("unparsable") << QByteArray("{\"core\": ") << false << false
                                << QStringList {"ERROR:ToolsScanner error when processing '<p>': unterminated object"};
    // The parser would keep one of the two values (and leak the other object).
    QTest::newRow("repeated member") << withOpt(R"({"tool": {"a": 1}, "tool": {"b": 2}})") << false << false
                                     << QStringList {"ERROR:ToolsScanner error when processing '<p>': duplicate "
                                                     "member 'opt.tool'"};
    // A backslash followed by a byte beyond ASCII is rejected as an escape sequence.
    QTest::newRow("escaped byte beyond ASCII")
        << "{" + kCore + ", \"x\": \"\\\xc3\xa9\"}" << false << false
        << QStringList {"ERROR:ToolsScanner error when processing '<p>': illegal escape sequence"};
    // Only one message is expected although id is missing too; the name check is the one reported.
    QTest::newRow("core lacks id and name")
        << QByteArray(R"({"core": {"version": "1.0"}})") << false << false
        << QStringList {pf + "error -- does not contain core.name or it is not a string"};
    // A negative or non-numeric version fails, while a single number such as "2" is accepted.
    QTest::newRow("core version -1") << QByteArray(R"({"core": {"id": "t", "name": "T", "version": "-1"}})") << false
                                     << false
                                     << QStringList {pf + "error -- is missing or contains an invalid version string"};
    QTest::newRow("core version abc") << QByteArray(R"({"core": {"id": "t", "name": "T", "version": "abc"}})") << false
                                      << false
                                      << QStringList {pf + "error -- is missing or contains an invalid version string"};
    QTest::newRow("core version 2") << QByteArray(R"({"core": {"id": "t", "name": "T", "version": "2"}})") << true
                                    << true << QStringList();
    QTest::newRow("opt not an object")
        << withOpt("[]") << false << false
        << QStringList {pf + "contains the 'opt' entry, but it is not an object - malformed property file"};
    QTest::newRow("tool not an object") << withOpt(R"({"tool": 1})") << false << false
                                        << QStringList {pf + "contains the 'tool' entry, but it is not an object"};
    // One bad make-var rejects the whole file, even though B is valid.
    QTest::newRow("make-vars: one bad, one good")
        << withOpt(R"({"tool": {"make-vars": {"A": [1], "B": "b"}}})") << false << false
        << QStringList {pf
                        + "the property 'opt.tool.make-vars.A has a value that is neither platform specific, nor a "
                          "string, number, or boolean"};
    QTest::newRow("property as array") << withOpt(R"({"props": {"k": []}})") << false << false
                                       << QStringList {pf
                                                       + "the property 'opt.props.k has a value that is neither "
                                                         "platform specific, nor a string, number, or boolean"};
    QTest::newRow("property platform value not scalar")
        << withOpt(R"({"props": {"k": {"windows": {}}}})") << false << false
        << QStringList {pf + "the property 'opt.props.k.windows' has a value that is not a string, number, or boolean"};
    QTest::newRow("programs not an array")
        << withOpt(R"({"programs": {}})") << false << false
        << QStringList {pf + "contains the 'programs' entry, but it is not an array"};
    // This message counts programs from 1, while the member paths elsewhere use zero-based
    // indices.
    QTest::newRow("second program is a string")
        << withOpt(R"({"programs": [)" + kProgram + R"(}, "x"]})") << false << false
        << QStringList {pf + "entry 2 in the 'programs' array is not an object"};
    QTest::newRow("program lacks short-name")
        << withOpt(R"({"programs": [{"id": "p", "display-name": "P", "type": "none", "cmd-make-target": "b"}]})")
        << false << false << QStringList {pf + "does not contain entry 'opt.programs[0].short-name'"};
    QTest::newRow("id of another type") << withOpt(R"({"programs": [{"id": 1}]})") << false << false
                                        << QStringList {pf
                                                        + "contains entry 'opt.programs[0].id' but it is not a string"};
    // Unlike the other messages, this one carries no props-file prefix.
    QTest::newRow("invalid type") << withOpt(R"({"programs": [{"id": "p", "display-name": "P", "type": "app"}]})")
                                  << false << false
                                  << QStringList {
                                         "ERROR:the property 'opt.programs[0].type' is invalid, must be 'bsp', "
                                         "'project', or 'all', or'none'."};
    QTest::newRow("extension not a string")
        << withProgram(R"(, "extensions": [1])") << false << false
        << QStringList {pf + "entry 'opt.programs[0].extensions[0]' is not a string"};
    QTest::newRow("platforms not an array")
        << withProgram(R"(, "platforms": "windows")") << false << false
        << QStringList {pf + "entry 'opt.programs[0].platforms' exists but is not an array"};
    QTest::newRow("program make-var not a string") << withProgram(R"(, "make-vars": {"M": 1})") << false << false
                                                   << QStringList {pf
                                                                   + "entry 'opt.programs[0].make-vars.M - value is "
                                                                     "not a string' is not a string"};
    QTest::newRow("code-gen not an array")
        << withProgram(R"(, "code-gen": {})") << false << false
        << QStringList {pf + "entry 'opt.programs[0].code-gen' exists but is not an array"};
    QTest::newRow("code-gen element not an object")
        << withProgram(R"(, "code-gen": [1])") << false << false
        << QStringList {pf + "entry 'opt.programs[0].code-gen[0]' is not a JSON object"};
    QTest::newRow("code-gen lacks args") << withProgram(
        R"(, "code-gen": [{"name": "g", "sources": [], "outputs": [], "passes": []}])")
                                         << false << false
                                         << QStringList {pf + "does not contain entry 'opt.programs[0].code-gen.args'"};
    QTest::newRow("compat not an object")
        << withProgram(R"(, "compat": 1)") << false << false
        << QStringList {pf + "contains the 'opt.programs[0].compat' entry, but it is not an object"};
    QTest::newRow("compat open value not a string")
        << withProgram(R"(, "compat": {"open": {"a": "x", "b": 2}})") << false << false
        << QStringList {pf
                        + "the entry 'opt.programs[0].compat.open.b' does "
                          "not have a string value"};
    // Warnings do not fail the file: the tool is still added.
    QTest::newRow("exe with cmd-make-target warns") << withProgram(R"(, "exe": "x")") << true << true
                                                    << QStringList {"WARNING:ToolsScanner: props file '<p>': "
                                                                    "'opt.programs[0].exe' cannot be used with "
                                                                    "'opt.programs[0].cmd-make-target'"};
    // The missing exe and icon files give one warning each, but the tool is kept.
    QTest::newRow("exe and icon missing on disk") << withOpt(
        R"({"programs": [{"id": "p", "display-name": "P", "type": "all", "short-name": "sp", "exe": "bin/x", "icon": "i.png"}]})")
                                                  << true << true
                                                  << QStringList {"WARNING:ToolsScanner: props file '<p>' program 'sp' "
                                                                  "the property 'exe' exists, but the file it "
                                                                  "references does not exist",
                                                                  "WARNING:ToolsScanner: props file '<p>' program 'sp' "
                                                                  "the property 'icon' exists, but the file "
                                                                  "it references does not exist"};
    // With neither exe nor a make target, the expected warning reports exe as referring to a
    // directory.
    QTest::newRow("neither exe nor make target")
        << withOpt(R"({"programs": [{"id": "p", "display-name": "P", "type": "bsp", "short-name": "sp"}]})") << true
        << true
        << QStringList {
               "WARNING:ToolsScanner: props file '<p>' program 'sp' the property 'exe' exists, but the file it "
               "references is a directory"};
}

void tst_ToolScanner::propsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, result);
    QFETCH(bool, added);
    QFETCH(QStringList, errors);

    QTemporaryDir tmp;
    const QString path = tmp.path() + "/t/props.json";
    // A null content writes no file, which gives the "no file" row.
    if (!content.isNull())
        FixtureInstallation(tmp.path()).writeFile(path, content);

    QueryAPIErrorList list;
    ToolScanner scanner(nullptr, &list, std::make_shared<ToolDb>());
    QVector<std::shared_ptr<Tool>> found;
    // found receives at most one tool, which is checked against the added column.
    const bool ok = scanner.processTool(path, ToolOrigin(), found);
    // <p> is swapped for the real file path before comparing.
    QCOMPARE(errorLines(list), errors.replaceInStrings("<p>", path));
    QCOMPARE(ok, result);
    QCOMPARE(found.size(), added ? 1 : 0);
}

void tst_ToolScanner::storedValues()
{
    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    // writeFile returns the path it wrote, which processTool then reads.
    const QString path = fixture.writeFile("t/props.json", withOpt(R"({
        "tool": {"make-vars": {"N": 5, "S": "s", "P": {"windows": "w", "mac": "m"}}},
        "props": {"num": 5, "both": {"windows": true, "linux": "l"}},
        "programs": [{
            "id": "p-id", "display-name": "Prog", "type": "project", "short-name": "p-short",
            "exe": "bin/tool.EXE", "icon": "icons/p.png",
            "platforms": ["windows", "windows"],
            "priority-extensions": [" .c", "c", "h"],
            "extensions": [".mk", "mk", " .x "],
            "file-names": ["Makefile", "Makefile"],
            "open-file": "$$FILE$$", "new-file": "--new",
            "prj-make-targets": ["a", "a"], "app-make-targets": ["b"],
            "make-vars": {"V": "v"},
            "code-gen": [{"name": "g", "sources": ["s"], "outputs": ["o1", "o2"], "args": "-x", "passes": ["1"]}],
            "compat": {"open": {"z": "1", "a": "2"}}
        }, {
            "id": "q", "display-name": "Q", "type": "none", "short-name": "q", "exe": "bin/q.exe"
        }]
    })"));
    // The program's exe "bin/tool.EXE" is stored with ".exe" appended, so the file is created
    // under that name and no missing-file warning appears. The icon and q.exe files are written
    // for the same reason.
    fixture.writeFile("t/bin/tool.EXE.exe", "");
    fixture.writeFile("t/bin/q.exe", "");
    fixture.writeFile("t/icons/p.png", "");

    QueryAPIErrorList list;
    ToolScanner scanner(nullptr, &list, std::make_shared<ToolDb>());
    QVector<std::shared_ptr<Tool>> found;
    ToolOrigin origin;
    origin.name = "Pack";
    origin.kind = ToolOrigin::Pack;
    QVERIFY(scanner.processTool(path, origin, found));
    QCOMPARE(errorLines(list), QStringList());
    QCOMPARE(found.size(), 1);
    const Tool& tool = *found.first();

    QCOMPARE(tool.id(), QStringLiteral("t"));
    QCOMPARE(tool.origin().name, QStringLiteral("Pack"));
    QCOMPARE(tool.directory().path(), tmp.path() + "/t");
    // A numeric make-var counts as present but reads back as empty text.
    QCOMPARE(tool.makeVar("N", "windows"), QString()); // a number gives an empty text
    QVERIFY(tool.hasMakeVar("N", "windows"));
    QCOMPARE(tool.makeVar("S", "linux"), QStringLiteral("s"));
    // A per-platform make-var answers only for the platforms it lists, so linux has no value.
    QCOMPARE(tool.makeVar("P", "windows"), QStringLiteral("w"));
    QCOMPARE(tool.makeVar("P", "mac"), QStringLiteral("m"));
    QVERIFY(!tool.hasMakeVar("P", "linux"));
    QCOMPARE(tool.prop("num", "windows"), QJsonValue(5));
    // prop keeps the JSON type per platform: true for windows and the string for linux.
    QCOMPARE(tool.prop("both", "windows"), QJsonValue(true));
    QCOMPARE(tool.prop("both", "linux"), QJsonValue("l"));

    QCOMPARE(tool.programs().size(), 2);
    const Program& p = *tool.programs().first();
    // Each program's weak tool pointer leads back to the tool that owns it.
    QCOMPARE(p.tool().lock().get(), &tool);
    QCOMPARE(p.id(), QStringLiteral("p-id"));
    QCOMPARE(p.shortName(), QStringLiteral("p-short"));
    QCOMPARE(p.displayName(), QStringLiteral("Prog"));
    QCOMPARE(p.type(), QStringLiteral("project"));
    QCOMPARE(p.exe(), QStringLiteral("bin/tool.EXE.exe"));
    QCOMPARE(p.icon(), QStringLiteral("icons/p.png"));
    // Platforms keep their duplicates as given.
    QCOMPARE(p.platforms(), QStringList({"windows", "windows"}));
    // Extensions lose leading dots and surrounding spaces, then duplicates are dropped: " .c" and
    // "c" collapse to "c", and " .x " becomes "x".
    QCOMPARE(p.priorityExtensions(), QStringList({"c", "h"}));
    QCOMPARE(p.extensions(), QStringList({"mk", "x"}));
    // File names are deduplicated, while the make targets below keep their duplicates.
    QCOMPARE(p.fileNames(), QStringList {"Makefile"});
    QCOMPARE(p.openFile(), QStringLiteral("$$FILE$$"));
    QCOMPARE(p.newFile(), QStringLiteral("--new"));
    QCOMPARE(p.prjMakeTargets(), QStringList({"a", "a"}));
    QCOMPARE(p.appMakeTargets(), QStringList {"b"});
    QCOMPARE(p.makeVars().value("V"), QStringLiteral("v"));
    QCOMPARE(p.codeGenerators().size(), 1);
    QCOMPARE(p.codeGenerators().first()->outputs, QStringList({"o1", "o2"}));
    QCOMPARE(p.codeGenerators().first()->args, QStringLiteral("-x"));
    // The compat-open keys come back sorted, a before z, rather than in file order.
    QCOMPARE(p.compatOpen().keys(), QStringList({"a", "z"}));
    QCOMPARE(tool.programs().at(1)->exe(), QStringLiteral("bin/q.exe"));
}

void tst_ToolScanner::oneFailingToolInAFolder_data()
{
    // keepPartial decides whether the good tools of a folder survive one broken tool.
    QTest::addColumn<bool>("keepPartial");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("keep partial") << true << QStringList {"a", "c"};
    QTest::newRow("all or nothing") << false << QStringList();
}

void tst_ToolScanner::oneFailingToolInAFolder()
{
    QFETCH(bool, keepPartial);
    QFETCH(QStringList, ids);

    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    // Besides two good tools and one broken one, the folder holds a hidden subfolder, a subfolder
    // without props.json and a props.json file directly inside it. None of these last three
    // produces a tool or a message.
    fixture.addTool("tools/a", FixtureInstallation::toolJson("a", "A", "1.0"));
    fixture.writeFile("tools/b/props.json", "{ broken");
    fixture.addTool("tools/c", FixtureInstallation::toolJson("c", "C", "1.0"));
    fixture.addTool("tools/.hidden", FixtureInstallation::toolJson("h", "H", "1.0"));
    fixture.writeFile("tools/d/readme.txt", "not a tool");
    fixture.writeFile("tools/props.json", "{ not read: files are ignored");

    QueryAPIErrorList list;
    auto db = std::make_shared<ToolDb>();
    ToolScanner scanner(nullptr, &list, db);
    // The scan fails in both modes because of b; only the set of kept tools differs.
    QVERIFY(
        !scanner.scanToolsDirectory(QDir(tmp.path() + "/tools"), ToolOrigin(), keepPartial, ToolOrigin::ToolsFolder));
    QStringList found;
    for (const auto& tool : db->tools())
        found << tool->id();
    QCOMPARE(found, ids);
    // Only b is reported, by its full path.
    QCOMPARE(list.size(), 1);
    QVERIFY(QString::fromUtf8(list.first().what()).contains(tmp.path() + "/tools/b/props.json"));
}

void tst_ToolScanner::externalFolder_data()
{
    // A null nbkprops means the folder has no nbkprops.json and is read through its own
    // props.json.
    QTest::addColumn<QByteArray>("nbkprops"); // null: none
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("errors"); // <n> stands for the nbkprops.json path

    const QString pf = "ERROR:ToolsScanner: ";
    // Without nbkprops.json, the folder itself is one tool.
    QTest::newRow("no nbkprops.json: own props.json") << QByteArray() << true << QStringList {"own"} << QStringList();
    // Entries are taken relative to the folder and may leave it through "..". The number is
    // reported and skipped, yet the call still returns true. Neither the folder's own props.json
    // nor the unlisted broken folder is read, and the trailing comment is accepted.
    QTest::newRow("a number and two strings")
        << QByteArray(R"({"prop_files": [3, "a/props.json", "../other/b/props.json"]} // listed)") << true
        << QStringList {"a", "b"}
        << QStringList {pf + "the props file '<n>' contains a non-string value '3' in the prop_files property"};
    // A bad nbkprops.json adds nothing but still returns true, and the folder's own props.json is
    // not used in its place.
    QTest::newRow("unparsable: no tools, own props.json not read")
        << QByteArray("{ oops") << true << QStringList()
        << QStringList {
               pf + "cannot parse props file '<n>' - unterminated object, tool/configurator not added to database"};
    QTest::newRow("repeated member")
        << QByteArray(R"({"prop_files": ["a/props.json"], "prop_files": ["../other/b/props.json"]})") << true
        << QStringList()
        << QStringList {pf
                        + "cannot parse props file '<n>' - duplicate member 'prop_files', tool/configurator not "
                          "added to database"};
    QTest::newRow("array") << QByteArray("[1]") << true << QStringList()
                           << QStringList {pf
                                           + "props file '<n>' contains a JSON array and not a JSON object, "
                                             "tool/configurator not added to database"};
    QTest::newRow("prop_files not an array")
        << QByteArray(R"({"prop_files": "a/props.json"})") << true << QStringList()
        << QStringList {pf
                        + "the props file '<n>' either does not contain a prop_files property or that property is "
                          "not an array. No tools from this file will be added to the database."};
    // A broken listed file makes the call return false, but because keepPartial is set, the later
    // listed tool is still added.
    QTest::newRow("listed file broken") << QByteArray(R"({"prop_files": ["broken/props.json", "a/props.json"]})")
                                        << false << QStringList {"a"}
                                        << QStringList {
                                               "ERROR:ToolsScanner error when processing '<d>/broken/props.json': "
                                               "unterminated object"};
}

void tst_ToolScanner::externalFolder()
{
    QFETCH(QByteArray, nbkprops);
    QFETCH(bool, result);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, errors);

    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    const QString dir = tmp.path() + "/ext";
    // The folder itself, a subfolder and a sibling folder each hold a tool, and there is also a
    // broken subfolder, so each row can show which of them get read.
    fixture.addTool(dir, FixtureInstallation::toolJson("own", "Own", "1.0"));
    fixture.addTool(dir + "/a", FixtureInstallation::toolJson("a", "A", "1.0"));
    fixture.addTool(tmp.path() + "/other/b", FixtureInstallation::toolJson("b", "B", "1.0"));
    fixture.writeFile(dir + "/broken/props.json", "{ broken");
    if (!nbkprops.isNull())
        fixture.writeFile(dir + "/nbkprops.json", nbkprops);

    QueryAPIErrorList list;
    auto db = std::make_shared<ToolDb>();
    ToolOrigin origin;
    origin.kind = ToolOrigin::External;
    // keepPartial is true here, which is why a survives in the broken-file row.
    QCOMPARE(ToolScanner(nullptr, &list, db).scanToolsDirectory(QDir(dir), origin, true, ToolOrigin::External), result);
    QStringList found;
    for (const auto& tool : db->tools())
        found << tool->id();
    QCOMPARE(found, ids);
    // <n> becomes the nbkprops.json path and <d> the folder path.
    QCOMPARE(errorLines(list), errors.replaceInStrings("<n>", dir + "/nbkprops.json").replaceInStrings("<d>", dir));
}

QTEST_GUILESS_MAIN(tst_ToolScanner)
#include "tst_toolscanner.moc"
