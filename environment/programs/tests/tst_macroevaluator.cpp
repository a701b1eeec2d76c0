// The macro evaluator: its syntax, every pseudo variable with its messages,
// overrides, and what bounds a hostile text or pattern.

#include "programfixture.h"

#include "environment/programs/macroevaluator.h"
#include "testsupport/environment/boundedcall.h"

#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;
using namespace programtest;

// Each slot reads one fixture that is built once, so a slot that changed the fixture's files would
// change what every later slot finds.
class tst_MacroEvaluator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void evaluate_data();
    void evaluate();
    void overrides();
    void appInfoFiles();
    void hostileTexts();

private:
    std::unique_ptr<ProgramFixture> m_fixture;
};

void tst_MacroEvaluator::initTestCase()
{
    // fill() creates the project files that the FINDFILE, FINDDIR and CFGARGS rows search. The
    // rows that search 'bsp' also need an active BSP, so its absence stops the run here.
    m_fixture = std::make_unique<ProgramFixture>();
    QVERIFY(m_fixture->dir.isValid());
    m_fixture->fill();
    QVERIFY(m_fixture->project->activeBsp());
}

void tst_MacroEvaluator::evaluate_data()
{
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    // The fixture's temporary paths differ on every run, so the expected texts carry placeholders,
    // and evaluate() replaces them before comparing.
    QTest::addColumn<QString>("result"); // <proj> and <tool> are filled in
    QTest::addColumn<QString>("errors");

    // Only a doubled dollar opens a pseudo variable. A backslash turns the next dollar into a
    // literal one, and a single dollar, even at the end, passes through unchanged.
    QTest::newRow("no dollar") << true << "a b" << 0 << "a b" << "";
    QTest::newRow("escaped dollar") << true << "\\$x" << 0 << "$x" << "";
    QTest::newRow("lone and final dollar") << true << "a $ b$" << 0 << "a $ b$" << "";
    // Status 0 means the text was expanded, 1 means a lookup found nothing, and 2 is an error. On
    // an error the result keeps the text before the failing sequence: here "x".
    QTest::newRow("empty sequence") << true << "x$$$$" << 2 << "x"
                                    << "empty pseudo variable sequence '$$$$' is not allowed\n";
    QTest::newRow("unclosed") << true << "x $$PROJECT_DIR" << 2 << "x " << "missing trailing '$$' characters\n";
    QTest::newRow("unknown") << true << "$$NOPE$$" << 2 << "" << "pseudo variable 'NOPE' is not a valid value\n";
    QTest::newRow("argument count") << true << "$$PROJECT_DIR:x$$" << 2 << ""
                                    << "invalid number of arguments for 'PROJECT_DIR' pseudo variable, expected 0, "
                                       "got 1\n";
    // Evaluation stops at the first failing variable. The result holds "a <proj> " and the third
    // sequence is never expanded.
    QTest::newRow("first failure ends") << true << "a $$PROJECT_DIR$$ $$NOPE$$ $$PROJECT_DIR$$" << 2 << "a <proj> "
                                        << "pseudo variable 'NOPE' is not a valid value\n";
    QTest::newRow("project folder") << true << "-p $$PROJECTDIR$$" << 0 << "-p <proj>" << "";
    // The argument is the separator between device names: %space gives a blank, and any other text
    // such as a comma is used as it is.
    QTest::newRow("additional devices, blank") << true << "$$ADDITIONAL_DEVICES:%space$$" << 0 << "D2 D3" << "";
    QTest::newRow("additional devices, comma") << true << "$$ADDITIONAL_DEVICES:,$$" << 0 << "D2,D3" << "";
    QTest::newRow("mpn list") << true << "$$MPN_LIST_OPT$$" << 0 << "--check-mpn-list M1,M2" << "";
    // FINDFILE takes a regular expression, a scope (all, bsp or project) and a form (relative or
    // full). Two matches give status 2 with each path on its own line, and no match gives status
    // 1.
    QTest::newRow("find file, relative") << true << "$$FINDFILE:main\\.c$:project:relative$$" << 0 << "src/main.c"
                                         << "";
    QTest::newRow("find file in the BSP") << true << "$$FINDFILE:\\.c$:bsp:full$$" << 0 << "<proj>/TARGET_KIT1/kit.c"
                                          << "";
    QTest::newRow("find file, several") << true << "$$FINDFILE:\\.c$:project:full$$" << 2 << ""
                                        << "found multiple files matching '\\.c$'\n<proj>/src/main.c\n"
                                           "<proj>/src/util.c\n";
    QTest::newRow("find file, none") << true << "$$FINDFILE:nothing:all:full$$" << 1 << ""
                                     << "No files found that match the expression given\n";
    // FINDFILE checks its scope case by case, while FINDDIR accepts capitals (next rows). FINDDIR
    // also reports its fourth argument in lower case: 'Fail' comes back as 'fail'.
    QTest::newRow("find file, kind in capitals") << true << "$$FINDFILE:x:ALL:full$$" << 2 << ""
                                                 << "the second argument to 'FINDFILE' must be either 'all', 'bsp', "
                                                    "or 'project', got 'ALL'\n";
    QTest::newRow("find file, bad pattern") << true << "$$FINDFILE:(:all:full$$" << 2 << ""
                                            << "the first argument to 'FINDFILE' was not a valid regular "
                                               "expressions - '('\n";
    QTest::newRow("find dir, capitals accepted") << true << "$$FINDDIR:design\\.cfg$:ALL:RELATIVE:error$$" << 0
                                                 << "cfg" << "";
    // The fourth FINDDIR argument decides what a failed search gives. 'project' falls back to the
    // project folder with status 0, 'ignore' gives status 1 and an error text that is just a
    // newline, and 'error' gives status 2.
    QTest::newRow("find dir, none: project") << true << "$$FINDDIR:nothing:all:full:project$$" << 0 << "<proj>"
                                             << "";
    QTest::newRow("find dir, none: ignore") << true << "$$FINDDIR:nothing:all:full:ignore$$" << 1 << "" << "\n";
    QTest::newRow("find dir, none: error") << true << "$$FINDDIR:nothing:all:full:error$$" << 2 << ""
                                           << "did not found a file that matched the expressions 'nothing'\n";
    QTest::newRow("find dir, fail type") << true << "$$FINDDIR:x:all:full:Fail$$" << 2 << ""
                                         << "the fourth argument to 'FINDDIR' must be either 'project', 'error', or "
                                            "'ignore', got 'fail'\n";
    // When the pattern matches, both options are written out and the output sits beside the found
    // file: design.cfg in <proj>/cfg gives "--in <proj>/cfg/design.cfg --out <proj>/cfg/out.h".
    // With no match, the input option is dropped and the output goes under the project folder.
    QTest::newRow("configurator arguments, file found")
        << true << "$$CFGARGS:design\\.cfg$:design.cfg:out.h:--in:--out:all$$" << 0
        << "--in <proj>/cfg/design.cfg --out <proj>/cfg/out.h" << "";
    QTest::newRow("configurator arguments, no match")
        << true << "$$CFGARGS:nothing:design.cfg:out.h:--in:--out:project$$" << 0 << "--out <proj>/out.h" << "";
    // The plain form treats "nothing found" as status 1, while the _OPT form expands to nothing
    // with status 0, so the brackets close up.
    QTest::newRow("device support, none") << true << "$$DEVICE_SUPPORT_LIB$$" << 1 << ""
                                          << "did not find any type of device and configurator support library\n";
    QTest::newRow("device support option, none") << true << "[$$DEVICE_SUPPORT_LIB_OPT$$]" << 0 << "[]" << "";
    QTest::newRow("tool folder") << true << "$$TOOLDIR:absolute$$" << 0 << "<tool>" << "";
    QTest::newRow("tool folder, form") << true << "$$TOOLDIR:x$$" << 2 << ""
                                       << "invalid argument 'x' for '$$TOOLDIR$$'. Must be 'relative', 'absolute', "
                                          "or 'nbk3x_nbk2x'\n";
    QTest::newRow("tool folder, count") << true << "$$TOOLDIR$$" << 2 << ""
                                        << "invalid number of arguments for '$$TOOLDIR$$' pseudo variable, expected "
                                           "1, got 0\n";
    // Given bin/gen, the result names bin/gen.exe under the tool folder. A name with no file
    // behind it is an error with status 2.
    QTest::newRow("tool path with .exe") << true << "$$TOOLPATH:bin/gen:absolute$$" << 0 << "<tool>/bin/gen.exe"
                                         << "";
    QTest::newRow("tool path missing") << true << "$$TOOLPATH:none:absolute$$" << 2 << ""
                                       << "file 'none' does not exists relative to the tool directory '<tool>'\n";
    // Without a project, project-bound variables fail with status 2. MPN_LIST_OPT instead expands
    // to nothing and succeeds.
    QTest::newRow("no project") << false << "$$PROJECT_DIR$$" << 2 << ""
                                << "'PROJECT_DIR' must be used in the context of a project\n";
    QTest::newRow("no project, FINDDIR") << false << "$$FINDDIR:a:all:full:error$$" << 2 << ""
                                         << "'FINDIR' must be used in the context of a project\n";
    QTest::newRow("no project, mpn list") << false << "[$$MPN_LIST_OPT$$]" << 0 << "[]" << "";
    QTest::newRow("no application") << false << "$$APP_DIR$$" << 2 << ""
                                    << "'APP_DIR' must be used in the context of an application\n";
}

void tst_MacroEvaluator::evaluate()
{
    QFETCH(bool, withProject);
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QString, result);
    QFETCH(QString, errors);
    // The value is taken by copy, so replacing the placeholders leaves the fetched column
    // untouched.
    const auto fill = [this](QString value) {
        return value.replace("<proj>", m_fixture->proj).replace("<tool>", m_fixture->toolDir);
    };
    MacroEvaluator evaluator(nullptr, withProject ? m_fixture->project.get() : nullptr);
    QString actualResult;
    QString actualErrors;
    // evaluate() returns the status and writes the expansion and the error text into the two
    // out-parameters.
    QCOMPARE(int(evaluator.evaluate(m_fixture->tool, text, actualResult, actualErrors)), status);
    QCOMPARE(actualResult, fill(result));
    QCOMPARE(actualErrors, fill(errors));
}

void tst_MacroEvaluator::overrides()
{
    MacroEvaluator evaluator(nullptr, nullptr);
    // The overrides are filled before evaluate(), and the evaluator has no project, so only the
    // override can make PROJECT_DIR succeed.
    evaluator.overrides().insert("PROJECT_DIR", "/given");
    evaluator.overrides().insert("UNREGISTERED", "x");
    QString result;
    QString errors;
    // A registered name takes the value without any check; others stay unknown.
    QCOMPARE(int(evaluator.evaluate(nullptr, "$$PROJECT_DIR:extra$$", result, errors)), 0);
    QCOMPARE(result, QStringLiteral("/given"));
    QCOMPARE(int(evaluator.evaluate(nullptr, "$$UNREGISTERED$$", result, errors)), 2);
}

void tst_MacroEvaluator::appInfoFiles()
{
    const QDir temp(QDir::tempPath());
    // The temporary folder is shared with other runs, so the test checks how much the file count
    // grows, not its absolute value.
    const int before = temp.entryList({"NBKQUERYAPI_*"}, QDir::Files).size();
    MacroEvaluator evaluator(nullptr, m_fixture->project.get());
    QString result;
    QString errors;
    QCOMPARE(int(evaluator.evaluate(nullptr, "$$APPINFO$$", result, errors)), 0);
    // APPINFO expands to '@' followed by the path of a file it has just written. That file's first
    // line names the file itself, and it also carries the fixture's device.
    QVERIFY(result.startsWith('@'));
    QFile file(result.mid(1));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromLocal8Bit(file.readAll());
    QVERIFY(content.startsWith("NBK_CACHE_FULLPATH=" + result.mid(1) + "\n"));
    QVERIFY(content.contains("\nNBK_DEVICE=DEV1\n"));
    // Cleared, so the second expansion starts from an empty result.
    result.clear();
    QCOMPARE(int(evaluator.evaluate(nullptr, "$$APPINFO$$", result, errors)), 0);
    // Each evaluation leaves its file for the program it is handed to.
    QCOMPARE(temp.entryList({"NBKQUERYAPI_*"}, QDir::Files).size(), before + 2);
}

void tst_MacroEvaluator::hostileTexts()
{
    MacroEvaluator evaluator(nullptr, m_fixture->project.get());
    QString result;
    QString errors;
    // The 100000-character name is rejected like any other unknown name, and the error echoes it
    // uncut.
    const QString name(100000, QLatin1Char('A'));
    QCOMPARE(int(evaluator.evaluate(nullptr, "$$" + name + "$$", result, errors)), 2);
    QCOMPARE(errors, "pseudo variable '" + name + "' is not a valid value\n");
    // Catastrophic backtracking ends at the expression engine's limit: no match.
    QVERIFY(sentreltest::returnsWithin(60000, [&] {
        QString r;
        QString e;
        // Only the return counts here: the status and texts are ignored, and returnsWithin fails
        // the test if the call does not end within 60 s.
        evaluator.evaluate(nullptr, "$$FINDFILE:^(a+)+$:project:full$$", r, e);
    }));
    errors.clear();
    // A pattern stopped by the engine's limit counts as matching nothing, so the status is 1, as
    // for any empty search.
    QCOMPARE(int(evaluator.evaluate(nullptr, "$$FINDFILE:^(a+)+$:project:full$$", result, errors)), 1);
}

QTEST_GUILESS_MAIN(tst_MacroEvaluator)
#include "tst_macroevaluator.moc"
