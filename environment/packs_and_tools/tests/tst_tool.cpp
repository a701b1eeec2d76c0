/*
 * Tests PlatformDataMap lookup precedence, Tool's program list and lookups, and the entries
 * Tool::environment builds. Tools are created with make_shared because environment needs the tool
 * to be owned by a shared_ptr: the last test shows a stack Tool throws std::bad_weak_ptr once
 * there is something to evaluate.
 */
#include "environment/applications/projectinfo.h"
#include "environment/packs_and_tools/platformdatamap.h"
#include "environment/packs_and_tools/tool.h"

#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

class tst_Tool : public QObject
{
    Q_OBJECT

private slots:
    void platformDataMap();
    void programsOfATool();
    void environmentEntries_data();
    void environmentEntries();
    void environmentNeedsASharedTool();
};

// The value set for all platforms wins over a per-platform value. keys() lists the platform's own
// keys and then the all-platform keys, so "k" shows up twice for windows. A platform with no
// entries, linux here, sees only the all-platform keys.
void tst_Tool::platformDataMap()
{
    PlatformDataMap<QString> map;
    map.setForPlatform("k", "B", "windows");
    map.setForAll("k", "A");
    map.setForPlatform("only-mac", "M", "mac");
    map.setForPlatform("w", "W", "windows");

    QCOMPARE(map.value("k", "windows"), QStringLiteral("A")); // all-platforms wins
    QCOMPARE(map.keys("windows"), QStringList({"k", "w", "k"}));
    QVERIFY(!map.contains("only-mac", "windows"));
    QVERIFY(map.contains("only-mac", "mac"));
    QCOMPARE(map.value("only-mac", "windows"), QString());
    QCOMPARE(map.keys("linux"), QStringList {"k"});
    QCOMPARE(map.perPlatform.value("mac").keys(), QStringList {"only-mac"});

    PlatformDataMap<QJsonValue> json;
    // A missing key yields a default QJsonValue, which is null.
    QVERIFY(json.value("missing", "windows").isNull());
}

void tst_Tool::programsOfATool()
{
    // Programs hold a link to the tool, so it must exist as a shared_ptr before they are built.
    auto tool = std::make_shared<Tool>(ToolOrigin(), "t", "T", Version("1.0"), QDir("/x"));
    Program first(tool, "id-1", "One", "one.exe", "none");
    first.setShortName("same");
    Program second(tool, "id-2", "Two", "two.exe", "none");
    second.setShortName("same");
    second.setIcon("two.png");
    tool->addProgram(first);
    tool->addProgram(second);

    // Lookup by short name returns the first match in insertion order and never matches on id.
    QCOMPARE(tool->programByShortName("same")->id(), QStringLiteral("id-1"));
    QVERIFY(!tool->programByShortName("id-1"));
    QVERIFY(tool->hasProgram("id-2"));
    QVERIFY(!tool->hasProgram("same"));
    QVERIFY(tool->hasProgramWithShortName("same"));
    // Only the second program has an icon.
    QCOMPARE(tool->programsWithIcon().size(), 1);
    QCOMPARE(tool->programsWithIcon().first()->id(), QStringLiteral("id-2"));

    // The stored program is a copy owned by the tool, linked back to it and
    // able to hand itself out as a shared pointer.
    const auto stored = tool->programs().first();
    QVERIFY(stored.get() != &first);
    QCOMPARE(stored->tool().lock(), std::shared_ptr<const Tool>(tool));
    QCOMPARE(stored->shared_from_this(), std::shared_ptr<const Program>(stored));

    tool->setTextValue("v", "x", "windows");
    QCOMPARE(tool->textValue("v", "windows"), QStringLiteral("x"));
    QCOMPARE(tool->textValueKeys("windows"), QStringList {"v"});
    tool->setPropForAll("p", 5);
    // A prop set for all platforms is visible under any platform name, even one never used.
    QVERIFY(tool->hasProp("p", "any"));
}

void tst_Tool::environmentEntries_data()
{
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<QStringList>("entries");
    // Tool make variables (per platform, then all platforms), then each
    // program's, then the compatibility entries of programs with a short name.
    QTest::newRow("without project") << false
                                     << QStringList {"VX_TOOL_K=A", "VX_TOOL_W=w", "VX_TOOL_K=A", "VX_TOOL_P=p"};
    QTest::newRow("with project") << true
                                  << QStringList {"VX_TOOL_K=A", "VX_TOOL_W=w", "VX_TOOL_K=A",
                                                  "VX_TOOL_NEEDS=/work/proj", "VX_TOOL_P=p", "VX_OPEN_my_prog_ARGS=--x",
                                                  "VX_OPEN_my_prog_DIR=/work/proj"};
}

void tst_Tool::environmentEntries()
{
    QFETCH(bool, withProject);
    QFETCH(QStringList, entries);

    auto tool = std::make_shared<Tool>(ToolOrigin(), "t", "T", Version("1.0"), QDir("/x"));
    tool->setMakeVar("K", "B", "windows");
    tool->setMakeVarForAll("K", "A"); // listed twice, with the all-platforms value
    tool->setMakeVar("W", "w", "windows");
    tool->setMakeVar("ONLY_MAC", "m", "mac");
    Program program(tool, "id", "Prog", "bin/prog.exe", "none");
    program.setShortName("my-prog");
    program.setMakeVars({{"P", "p"}, {"NEEDS", "$$PROJECT_DIR$$"}}); // NEEDS drops out without a project
    program.setCompatOpen({{"ARGS", "--x"}, {"DIR", "$$PROJECT_DIR$$"}});
    tool->addProgram(program);
    Program unnamed(tool, "id2", "Other", "bin/other.exe", "none");
    // This program has no short name, so its compatibility entry never appears.
    unnamed.setCompatOpen({{"IGNORED", "y"}});
    tool->addProgram(unnamed);

    std::shared_ptr<ProjectInfo> project;
    if (withProject)
        project = std::make_shared<ProjectInfo>(nullptr, QDir("/work/proj"), 2, false);
    QCOMPARE(tool->environment(nullptr, project), entries);
}

void tst_Tool::environmentNeedsASharedTool()
{
    Tool tool(ToolOrigin(), "t", "T", Version("1.0"), QDir("/x"));
    // With no make variables, environment returns empty without needing shared ownership. The
    // first variable makes it throw, because the Tool is not held by a shared_ptr.
    QVERIFY(tool.environment(nullptr, nullptr).isEmpty()); // nothing to evaluate yet
    tool.setMakeVarForAll("A", "a");
    QVERIFY_EXCEPTION_THROWN(tool.environment(nullptr, nullptr), std::bad_weak_ptr);
}

QTEST_GUILESS_MAIN(tst_Tool)
#include "tst_tool.moc"
