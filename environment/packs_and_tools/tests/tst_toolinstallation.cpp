/*
 * Checks that scanning a fixture installation yields the expected tools, programs and messages.
 * The fixture is built in a temporary folder; the scan covers the pack registries, then the tools
 * folder, the pack tools and the external tool folders. load runs both scanners against one shared
 * error list and passes the tool scan the external folder list from the pack scan. listing and
 * errorTexts turn the results into plain text, with the fixture root made relative or replaced by
 * "<root>", so the expected values can be fixed strings.
 */
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/wellknownfolders.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "environment/packs_and_tools/packscanner.h"
#include "environment/packs_and_tools/tool.h"
#include "environment/packs_and_tools/tooldb.h"
#include "environment/packs_and_tools/toolscanner.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// What the NBK_PACKS and TOOLS steps build from one installation.
struct Loaded
{
    std::shared_ptr<NimbarraPackDb> packs = std::make_shared<NimbarraPackDb>();
    std::shared_ptr<ToolDb> tools = std::make_shared<ToolDb>();
    QueryAPIErrorList errors;
    // Holds the result of scanInstallation; it is false once any props file failed, as the
    // broken-file test expects.
    bool toolsClean = false;
};

// The registry overrides must be set before the pack scan reads the registries, and are cleared
// afterwards so no later test reads this fixture's folders. The two warnings are declared as
// expected because the scanner emits them whenever an override is in use.
Loaded load(const FixtureInstallation& fixture)
{
    Loaded loaded;
    setUserPackDirOverride(fixture.userRegistryDir());
    setAllUsersPackDirOverride(fixture.allUsersRegistryDir());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PackScanner: using the TEST_CVN_USER_DIR override"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PackScanner: using the TEST_CVN_ALL_DIR override"));
    Logger logger;
    QStringList external;
    // The pack scan must run first, because the tool scan needs both the packs database and the
    // external folder list that this call fills.
    PackScanner(&logger, &loaded.errors, loaded.packs, &external).scanRegistries();
    // Version "3.1" matches the tools_3.1 folder that buildStandard creates, and it shows up as
    // the origin version of the tools folder tool.
    loaded.toolsClean = ToolScanner(&logger, &loaded.errors, loaded.tools)
                            .scanInstallation(QDir(fixture.toolsDir()), Version("3.1"), loaded.packs.get(), external);
    setUserPackDirOverride(QString());
    setAllUsersPackDirOverride(QString());
    return loaded;
}

// One line per tool: id, name, version, origin kind and name, folder below the root.
QStringList listing(const IToolDb& db, const QString& root)
{
    // The origin kind is printed as a number: in kStandardTools, 0 marks the tools folder tool, 1
    // the pack tool and 2 the external ones. The origin name is empty except for the pack tool.
    QStringList lines;
    for (const auto& tool : db.tools()) {
        lines << QStringList {tool->id(),
                              tool->name(),
                              tool->version().text(true),
                              QString::number(tool->origin().kind),
                              tool->origin().name,
                              QDir(root).relativeFilePath(tool->directory().path())}
                     .join(" | ");
    }
    return lines;
}

// Each message line has the temporary root replaced by "<root>", so kDuplicatePack and the per-row
// errors can be written as constants.
QStringList errorTexts(const QueryAPIErrorList& errors, const QString& root)
{
    QStringList texts;
    for (const QueryAPIError& error : errors)
        texts += error.messageLines().replaceInStrings(root, "<root>");
    return texts;
}

// buildStandard places the same pack in two registry locations, so every test here expects this
// line first.
const QString kDuplicatePack = "INFO:found pack guid='guid-a' featureid 'techpack-a' in two locations, pack "
                               "ignored, previous location '<root>/packs/techpack-a'";

// Order matters: the database lists the tools folder tool, then the pack tool, then the external
// tools, and the tests index into it.
const QStringList kStandardTools {
    "python | python | 3.9.0 | 0 |  | tools_3.1/python",
    "dravik | dravik | 2.1.0 | 1 | Tech Pack A | packs/techpack-a/tools/dravik",
    "ext-a | Ext A | 1.0 | 2 |  | ext/ext-a",
    "ext-b | Ext B | 1.0 | 2 |  | ext/ext-b",
};

} // namespace

class tst_ToolInstallation : public QObject
{
    Q_OBJECT

private slots:
    void standardInstallation();
    void oneBrokenPropsFileKeepsTheOthers_data();
    void oneBrokenPropsFileKeepsTheOthers();
    void externalToolCannotReplaceToolsFolderTool();
};

void tst_ToolInstallation::standardInstallation()
{
    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    fixture.buildStandard();

    const Loaded loaded = load(fixture);
    QVERIFY(loaded.toolsClean);
    QCOMPARE(listing(*loaded.tools, fixture.root()), kStandardTools);
    QCOMPARE(errorTexts(loaded.errors, fixture.root()), QStringList {kDuplicatePack});

    // Index 1 is the pack tool, whose origin carries the pack guid and pack version. The tools
    // folder tool takes the installation version, and the external tool gets 0.0.
    QCOMPARE(loaded.tools->tools().at(1)->origin().guid, QStringLiteral("guid-a"));
    QCOMPARE(loaded.tools->tools().at(1)->origin().version.text(true), QStringLiteral("1.2.0"));
    QCOMPARE(loaded.tools->tools().at(0)->origin().version.text(true), QStringLiteral("3.1"));
    QCOMPARE(loaded.tools->tools().at(2)->origin().version.text(true), QStringLiteral("0.0"));

    // The lookups the bridge makes for the provisioning tool.
    const auto program = loaded.tools->programByShortName("keltrove");
    QVERIFY(program);
    QCOMPARE(program->exe(), QStringLiteral("Scripts/keltrove.exe"));
    QCOMPARE(program->tool().lock()->directory().path(), fixture.toolsDir() + "/python");
    QCOMPARE(loaded.tools->toolByName("python")->directory().path(), fixture.toolsDir() + "/python");
}

void tst_ToolInstallation::oneBrokenPropsFileKeepsTheOthers_data()
{
    QTest::addColumn<QString>("brokenFile"); // below the fixture root
    QTest::addColumn<QString>("error");

    QTest::newRow("tools folder")
        << "tools_3.1/aaa-broken/props.json"
        << "ERROR:ToolsScanner error when processing '<root>/tools_3.1/aaa-broken/props.json': unterminated object";
    QTest::newRow("pack")
        << "packs/techpack-a/tools/broken/props.json"
        << "ERROR:ToolsScanner error when processing '<root>/packs/techpack-a/tools/broken/props.json': "
           "unterminated object";
}

void tst_ToolInstallation::oneBrokenPropsFileKeepsTheOthers()
{
    QFETCH(QString, brokenFile);
    QFETCH(QString, error);

    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    fixture.buildStandard();
    // Writes truncated JSON as the props file at the given path below the standard installation.
    // The listing still equals kStandardTools, which shows that the broken folder yields no tool.
    fixture.writeFile(brokenFile, "{ \"core\": ");

    // The broken file is reported and counted, but the packs and external
    // tools are still scanned: every other tool stays available.
    const Loaded loaded = load(fixture);
    QVERIFY(!loaded.toolsClean);
    QCOMPARE(listing(*loaded.tools, fixture.root()), kStandardTools);
    QCOMPARE(errorTexts(loaded.errors, fixture.root()), QStringList({kDuplicatePack, error}));
}

void tst_ToolInstallation::externalToolCannotReplaceToolsFolderTool()
{
    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    fixture.buildStandard();
    // The added tool claims the same name as the tools folder python, with a higher version and
    // its own keltrove program. The all-users registry entry sets a tools-root pointing at it, so
    // the scan treats that folder as external.
    fixture.addTool("evil",
                    FixtureInstallation::toolJson("python", "python", "9.0",
                                                  {FixtureInstallation::programJson("k", "keltrove", "k")}));
    fixture.writeJson(fixture.allUsersRegistryDir() + "/evil.json",
                      QJsonObject {{"attributes", QJsonObject {{"tools-root", "../evil"}}}});

    const Loaded loaded = load(fixture);
    // Neither the tool list nor the keltrove lookup changes: the tools folder tool wins despite
    // its lower version, and a warning is the only trace of the external one.
    QCOMPARE(listing(*loaded.tools, fixture.root()), kStandardTools);
    QCOMPARE(loaded.tools->programByShortName("keltrove")->exe(), QStringLiteral("Scripts/keltrove.exe"));
    QCOMPARE(errorTexts(loaded.errors, fixture.root()),
             QStringList({kDuplicatePack,
                          "WARNING:ToolsScanner: tool 'python' version 9.0 in the external tools folder '<root>/evil' "
                          "does not replace version 3.9.0 in the tools folder '<root>/tools_3.1/python'; the external "
                          "tool is ignored"}));
}

// Builds a main that runs the slots under a non-GUI application; the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_ToolInstallation)
#include "tst_toolinstallation.moc"
