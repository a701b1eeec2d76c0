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
    void environmentFailsPlainlyWithoutEvaluator();
};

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
    QVERIFY(json.value("missing", "windows").isNull());
}

void tst_Tool::programsOfATool()
{
    auto tool = std::make_shared<Tool>(ToolOrigin(), "t", "T", Version("1.0"), QDir("/x"));
    Program first(tool, "id-1", "One", "one.exe", "none");
    first.setShortName("same");
    Program second(tool, "id-2", "Two", "two.exe", "none");
    second.setShortName("same");
    second.setIcon("two.png");
    tool->addProgram(first);
    tool->addProgram(second);

    QCOMPARE(tool->programByShortName("same")->id(), QStringLiteral("id-1"));
    QVERIFY(!tool->programByShortName("id-1"));
    QVERIFY(tool->hasProgram("id-2"));
    QVERIFY(!tool->hasProgram("same"));
    QVERIFY(tool->hasProgramWithShortName("same"));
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
    QVERIFY(tool->hasProp("p", "any"));
}

void tst_Tool::environmentFailsPlainlyWithoutEvaluator()
{
    auto tool = std::make_shared<Tool>(ToolOrigin(), "t", "T", Version("1.0"), QDir("/x"));
    tool->setMakeVarForAll("A", "a");
    QTest::ignoreMessage(QtWarningMsg, "Tool::environment: macro evaluator not available");
    QVERIFY(tool->environment(nullptr, nullptr).isEmpty());
}

QTEST_GUILESS_MAIN(tst_Tool)
#include "tst_tool.moc"
