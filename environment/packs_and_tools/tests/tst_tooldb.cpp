/*
 * Tests ToolDb: which tool survives when two share an id, lookups of programs and tools, and
 * programsForExtension. makeTool builds tools with a given origin kind and version, and addProgram
 * attaches programs with chosen short name, icon and extension lists. The rows label kind 0 as the
 * tools folder, 1 as a pack and 2 as external. Both the id rule and the lookups depend on the
 * order in which tools sit in the database.
 */
#include "environment/packs_and_tools/tool.h"
#include "environment/packs_and_tools/tooldb.h"

#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// kind defaults to ToolsFolder, which the rows show is 0 ("other@0"). The location "/k<kind>/<id>"
// is unique per kind and id.
std::shared_ptr<Tool> makeTool(const QString& id, const QString& version, int kind = ToolOrigin::ToolsFolder,
                               const QString& name = QString())
{
    ToolOrigin origin;
    origin.kind = kind;
    return std::make_shared<Tool>(origin, id, name.isEmpty() ? id : name, Version(version),
                                  QDir(QStringLiteral("/k%1/%2").arg(kind).arg(id)));
}

// The program's name is its id and its executable path is empty. Empty priority and extension
// lists mean the program matches no extension on that list.
void addProgram(const std::shared_ptr<Tool>& tool, const QString& id, const QString& shortName,
                const QString& icon = QString(), const QStringList& priority = {}, const QStringList& extensions = {})
{
    Program program(tool, id, id, QString(), QStringLiteral("none"));
    program.setShortName(shortName);
    program.setIcon(icon);
    program.setPriorityExtensions(priority);
    program.setExtensions(extensions);
    tool->addProgram(program);
}

QStringList ids(const QVector<std::shared_ptr<const Program>>& programs)
{
    QStringList result;
    for (const auto& program : programs)
        result << program->id();
    return result;
}

} // namespace

class tst_ToolDb : public QObject
{
    Q_OBJECT

private slots:
    void duplicateRule_data();
    void duplicateRule();
    void programLookups();
    void programsForExtension_data();
    void programsForExtension();
};

void tst_ToolDb::duplicateRule_data()
{
    QTest::addColumn<QString>("firstVersion");
    QTest::addColumn<int>("firstKind");
    QTest::addColumn<QString>("secondVersion");
    QTest::addColumn<int>("secondKind");
    // Compared as int because the data column cannot hold the enum type itself.
    QTest::addColumn<int>("result"); // ToolDb::AddResult
    QTest::addColumn<QString>("order"); // "<id>@<kind>" in database order

    // On a replace, the old entry is removed and the new tool is appended, so it comes after
    // "other".
    QTest::newRow("pack 2.1 replaces tools folder 2.0, moves to the end")
        << "2.0" << 0 << "2.1" << 1 << int(ToolDb::AddResult::Replaced) << "other@0 t@1";
    QTest::newRow("tools folder 2.1 stays over pack 2.0")
        << "2.1" << 0 << "2.0" << 1 << int(ToolDb::AddResult::Dropped) << "t@0 other@0";
    // Versions are compared numerically, so missing trailing parts count as zero. With equal
    // versions the first tool stays.
    QTest::newRow("1.0 and 1.0.0.0 are equal: first stays")
        << "1.0" << 0 << "1.0.0.0" << 1 << int(ToolDb::AddResult::Dropped) << "t@0 other@0";
    // An external tool cannot replace a tools-folder tool whatever its version; this case returns
    // Refused rather than Dropped.
    QTest::newRow("external never replaces the tools folder")
        << "2.0" << 0 << "9.0" << 2 << int(ToolDb::AddResult::Refused) << "t@0 other@0";
    QTest::newRow("external replaces a lower pack tool")
        << "2.0" << 1 << "9.0" << 2 << int(ToolDb::AddResult::Replaced) << "other@0 t@2";
    QTest::newRow("external lower than tools folder: silently dropped")
        << "2.0" << 0 << "1.0" << 2 << int(ToolDb::AddResult::Dropped) << "t@0 other@0";
}

void tst_ToolDb::duplicateRule()
{
    QFETCH(QString, firstVersion);
    QFETCH(int, firstKind);
    QFETCH(QString, secondVersion);
    QFETCH(int, secondKind);
    QFETCH(int, result);
    QFETCH(QString, order);

    ToolDb db;
    QCOMPARE(db.addTool(makeTool("t", firstVersion, firstKind)), ToolDb::AddResult::Added);
    QCOMPARE(db.addTool(makeTool("other", "1.0")), ToolDb::AddResult::Added);
    QCOMPARE(int(db.addTool(makeTool("t", secondVersion, secondKind))), result);

    QStringList listed;
    for (const auto& tool : db.tools())
        listed << tool->id() + "@" + QString::number(tool->origin().kind);
    QCOMPARE(listed.join(' '), order);
    // Whatever the outcome, only one tool per id remains.
    QCOMPARE(db.count(), 2);
}

void tst_ToolDb::programLookups()
{
    ToolDb db;
    auto a = makeTool("a", "1.0", 0, "Alpha");
    addProgram(a, "a1", "shared");
    addProgram(a, "a2", "a-two", "i.png");
    auto b = makeTool("b", "1.0", 0, "Beta");
    addProgram(b, "shared", "b-one", "i.png");
    addProgram(b, "b2", "shared");
    db.addTool(a);
    db.addTool(b);

    // allPrograms goes tool by tool in database order, and within a tool in insertion order.
    QCOMPARE(ids(db.allPrograms()), QStringList({"a1", "a2", "shared", "b2"}));
    QCOMPARE(ids(db.programsWithIcon()), QStringList({"a2", "shared"}));
    // Found by "short-name", never by "id"; the first in database order wins.
    QCOMPARE(db.programByShortName("shared")->id(), QStringLiteral("a1"));
    QCOMPARE(db.programByShortName("b-one")->id(), QStringLiteral("shared"));
    QVERIFY(!db.programByShortName("b2"));
    QVERIFY(!db.programByShortName("SHARED"));
    // toolByName matches the display name and toolById the id, each case-sensitively.
    QCOMPARE(db.toolByName("Beta"), std::shared_ptr<const Tool>(b));
    QVERIFY(!db.toolByName("b"));
    QCOMPARE(db.toolById("b"), std::shared_ptr<const Tool>(b));
    QVERIFY(!db.toolById("B"));
}

void tst_ToolDb::programsForExtension_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<bool>("priorityFound");

    // Priority matches come first (both, prio), then ordinary matches (both, plain), so "both"
    // appears twice and priorityFound is true. no-icon never appears, so programs without an icon
    // are left out.
    QTest::newRow(".c") << ".c" << QStringList({"both", "prio", "both", "plain"}) << true;
    // The extension is accepted with or without one leading dot.
    QTest::newRow("c") << "c" << QStringList({"both", "prio", "both", "plain"}) << true;
    // Only plain both lists "h" and has an icon, and no program lists "h" as a priority, so found
    // is false.
    QTest::newRow("h, no priority") << "h" << QStringList {"plain"} << false;
    QTest::newRow("letter case counts") << "C" << QStringList() << false;
    // Only one leading dot is stripped; ".c" then matches nothing.
    QTest::newRow("only the leading dot goes") << "..c" << QStringList() << false;
}

void tst_ToolDb::programsForExtension()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, programs);
    QFETCH(bool, priorityFound);

    ToolDb db;
    auto tool = makeTool("t", "1.0");
    addProgram(tool, "both", "both", "i", {"c"}, {"c"});
    addProgram(tool, "no-icon", "no-icon", QString(), {"c", "h"}, {"c", "h"});
    addProgram(tool, "prio", "prio", "i", {"c"}, {});
    addProgram(tool, "plain", "plain", "i", {}, {"c", "h"});
    db.addTool(tool);

    // found starts with the opposite of the expected value, so the check proves
    // programsForExtension writes it.
    bool found = !priorityFound;
    QCOMPARE(ids(db.programsForExtension(extension, found)), programs);
    QCOMPARE(found, priorityFound);
}

QTEST_GUILESS_MAIN(tst_ToolDb)
#include "tst_tooldb.moc"
