// Program launching: the Open and New profiles and code-generator arguments
// (checked in the fake program's log), detached runs, a program whose tool
// is gone, and the environment's code-generator runs with their time rule,
// error lines and time limit.

#include "programfixture.h"

#include "environment/installation/environmentfactory.h"
#include "environment/installation/nimbarraenv.h"
#include "environment/programs/programrunner.h"
#include "environment/programs/runner.h"
#include "testsupport/environment/errortexts.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;
using namespace programtest;

namespace {

// Reads the log the fake program writes. A missing file gives an empty list, which means nothing
// was launched, and blank lines are dropped so that a trailing newline adds no entry.
QStringList logLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    lines.removeAll(QString());
    return lines;
}

// Lets unique_ptr release the environment through destroyNimbarraEnv instead of delete.
struct EnvDeleter
{
    void operator()(INimbarraEnv* env) const { destroyNimbarraEnv(env); }
};

} // namespace

// init() gives every test a fresh fixture, because tests add programs, remove the tool folder or
// reset the tool.
class tst_ProgramRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void profiles_data();
    void profiles();
    void missingProfileIsOneError();
    void profileVariables();
    void detachedRunReportsNothing();
    void programWithoutItsToolFailsToStart();
    void codeGeneratorRunsWhenOutOfDate();
    void codeGeneratorFailures_data();
    void codeGeneratorFailures();
    void codeGeneratorOutputIsBounded();

private:
    std::shared_ptr<const Program> addProgram(const QString& openFile, const QString& newFile,
                                              const Program::CodeGenerator* generator = nullptr);
    // init() passes this path to the fake program through TOOLPROG_LOG. The program writes a
    // "program <name>" line, then one "arg <value>" line per argument.
    QString log() const { return m_fixture->root + QStringLiteral("/prog.log"); }

    std::unique_ptr<ProgramFixture> m_fixture;
};

void tst_ProgramRunner::init()
{
    m_fixture = std::make_unique<ProgramFixture>();
    QVERIFY(m_fixture->dir.isValid());
    m_fixture->fill();
    qputenv("TOOLPROG_LOG", log().toLocal8Bit());
}

void tst_ProgramRunner::cleanup()
{
    // Every variable a test may set is cleared, so the next test's program does not inherit an
    // exit code, delay, touch target or flood size.
    for (const char* name :
         {"TOOLPROG_LOG", "TOOLPROG_EXIT", "TOOLPROG_OUTPUT", "TOOLPROG_DELAY", "TOOLPROG_TOUCH", "TOOLPROG_FLOOD"})
        qunsetenv(name);
    m_fixture.reset();
}

std::shared_ptr<const Program> tst_ProgramRunner::addProgram(const QString& openFile, const QString& newFile,
                                                             const Program::CodeGenerator* generator)
{
    // The program is registered with the tool, and the tool's copy is returned: the last entry of
    // programs(), since addProgram appends.
    Program program(m_fixture->tool, "gen", "Gen", "bin/gen.exe", "none");
    program.setShortName("gen-prog");
    program.setOpenFile(openFile);
    program.setNewFile(newFile);
    if (generator)
        program.addCodeGenerator(*generator);
    m_fixture->tool->addProgram(program);
    return m_fixture->tool->programs().last();
}

void tst_ProgramRunner::profiles_data()
{
    // Profile 2 is Open and profile 1 is New. addProgram fills only the field that belongs to the
    // row's profile.
    QTest::addColumn<int>("profile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments"); // <proj> filled in
    // Runs of blanks separate words and produce no empty arguments. MPN_LIST_OPT expands into two
    // separate arguments.
    QTest::newRow("open, blanks between") << 2 << "  --open   $$FINDFILE:design\\.cfg$:project:full$$   $$MPN_LIST_OPT$$ "
                                          << QStringList {"--open", "<proj>/cfg/design.cfg", "--check-mpn-list",
                                                          "M1,M2"};
    QTest::newRow("new") << 1 << "--new $$PROJECT_DIR$$" << QStringList {"--new", "<proj>"};
    QTest::newRow("expands to nothing") << 2 << "$$DEVICE_SUPPORT_LIB_OPT$$" << QStringList();
}

void tst_ProgramRunner::profiles()
{
    QFETCH(int, profile);
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    const auto program = addProgram(profile == 2 ? text : QString(), profile == 1 ? text : QString());
    QueryAPIErrorList errors;
    // A failed creation returns null and appends its reasons to errors. Those reasons become the
    // failure text of the next check.
    const auto runner = program->createCodeGeneratorRunner(profile, nullptr, m_fixture->project.get(), {}, &errors, nullptr);
    QVERIFY2(runner, qPrintable(typedErrorTexts(errors).join('\n')));
    QSignalSpy finished(runner.get(), &ProgramRunner::finished);
    // With waiting, finished has been emitted by the time run() returns. Its second argument is
    // the success flag.
    runner->run(true);
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(1).toBool());
    QStringList expected {"program gen.exe"};
    for (const QString& argument : arguments)
        expected << "arg " + QString(argument).replace("<proj>", m_fixture->proj);
    // Only the leading lines are compared, so any later lines in the log do not matter.
    QCOMPARE(logLines(log()).mid(0, expected.size()), expected);
    // commandLine() is the program path and the arguments joined by blanks.
    QCOMPARE(runner->commandLine(), QStringList(QStringList {"bin/gen.exe"} + runner->arguments()).join(' '));
}

void tst_ProgramRunner::missingProfileIsOneError()
{
    // Open is empty and New lacks its closing '$$'. Open is asked for twice but reported once: a
    // repeated failure of the same profile adds no second error.
    const auto program = addProgram(QString(), "$$PROJECT_DIR");
    QueryAPIErrorList errors;
    QVERIFY(!program->createProfileRunner(2, nullptr, {}, &errors, nullptr));
    QVERIFY(!program->createProfileRunner(2, nullptr, {}, &errors, nullptr));
    QVERIFY(!program->createProfileRunner(1, nullptr, {}, &errors, nullptr));
    // A code generator that the program does not contain is rejected by name.
    auto foreign = std::make_shared<Program::CodeGenerator>();
    foreign->name = "other";
    QVERIFY(!program->createProfileRunner(0, nullptr, {}, &errors, foreign));
    QCOMPARE(typedErrorTexts(errors),
             (QStringList {"ERROR:the program 'gen-prog' does not support the 'Open' profile",
                           "ERROR:the program 'gen-prog', profile 'new' failed macro evaluation - missing trailing "
                           "'$$' characters\n",
                           "ERROR:the program 'gen-prog' does not contain the code generator 'other'"}));
}

void tst_ProgramRunner::profileVariables()
{
    // Names are listed in order of appearance, without their arguments. '$$$$' yields an empty
    // name, and the unclosed $$OPEN is not listed.
    const auto program = addProgram("-o $$FINDFILE:a:b:c$$ $$DEVICE$$ $$$$ $$OPEN", QString());
    QCOMPARE(program->profileVariables(2), (QStringList {"FINDFILE", "DEVICE", ""}));
    QVERIFY(program->profileVariables(1).isEmpty());
}

void tst_ProgramRunner::detachedRunReportsNothing()
{
    const auto program = addProgram(QString(), QString());
    // A run without waiting is detached from reporting: the log proves the program ran with "x",
    // yet finished never fires, even after the event loop has turned.
    const auto runner = program->createRunner({"x"});
    QSignalSpy finished(runner.get(), &ProgramRunner::finished);
    runner->run(false);
    QTRY_COMPARE(logLines(log()).value(1), QStringLiteral("arg x"));
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
}

void tst_ProgramRunner::programWithoutItsToolFailsToStart()
{
    const auto program = addProgram(QString(), QString());
    // The tool folder is gone.
    QVERIFY(QDir(m_fixture->toolDir).removeRecursively());
    auto runner = program->createRunner({});
    QSignalSpy finished(runner.get(), &ProgramRunner::finished);
    runner->start(ProgramRunner::StartAndWait);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finished.at(0).at(1).toBool());
    // The folder check comes before any launch, and the message names the missing folder.
    QCOMPARE(runner->errorMessage(), "the folder '" + m_fixture->toolDir
                                         + "' of the tool of the program 'gen-prog' does not exist");
    // The program outlives its tool.
    m_fixture->tool.reset();
    runner = program->createRunner({});
    QSignalSpy again(runner.get(), &ProgramRunner::finished);
    runner->start(ProgramRunner::StartAndWait);
    QCOMPARE(again.count(), 1);
    QCOMPARE(runner->errorMessage(), QStringLiteral("the tool of the program 'gen-prog' no longer exists"));
    // Neither attempt reached the program, so the log file was never written.
    QVERIFY(logLines(log()).isEmpty());
}

void tst_ProgramRunner::codeGeneratorRunsWhenOutOfDate()
{
    // TOOLPROG_TOUCH makes the fake program write this file, so after a run the output is newer
    // than its source.
    const QString output = m_fixture->proj + "/gen/out.h";
    QDir().mkpath(m_fixture->proj + "/gen");
    qputenv("TOOLPROG_TOUCH", output.toLocal8Bit());
    // The second field holds the sources and the third the outputs. The fourth is the argument
    // text, expanded to "<proj> -x".
    Program::CodeGenerator generator {"gen1", {"$$FINDFILE:design\\.cfg$:project:full$$"}, {"$$PROJECT_DIR$$/gen/out.h"},
                                      "$$PROJECT_DIR$$ -x", {"pass1"}};
    const auto program = addProgram(QString(), QString(), &generator);
    std::unique_ptr<INimbarraEnv, EnvDeleter> env(createNimbarraEnv(0, 1, std::array<char*, 1> {const_cast<char*>("p")}.data()));
    auto* nimbarra = static_cast<NimbarraEnv*>(env.get());
    QueryAPIErrorList errors;
    const auto run = [&] { return nimbarra->runCodeGenerator(errors, m_fixture->project.get(), program, program->codeGenerators().first()); };

    // On the first run the output does not exist yet, so the generator runs once with the expanded
    // arguments.
    QVERIFY(run());
    QCOMPARE(logLines(log()).filter("program ").size(), 1);
    QCOMPARE(logLines(log()).mid(1, 2), (QStringList {"arg " + m_fixture->proj, "arg -x"}));
    QVERIFY(run()); // the output is newer now
    QCOMPARE(logLines(log()).filter("program ").size(), 1);
    QFile source(m_fixture->proj + "/cfg/design.cfg");
    QVERIFY(source.open(QIODevice::ReadWrite));
    // Moving the source 60 s into the future makes it newer than the output, so the third run
    // launches again and the count becomes 2.
    QVERIFY(source.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    source.close();
    QVERIFY(run());
    QCOMPARE(logLines(log()).filter("program ").size(), 2);
    QVERIFY(errors.isEmpty());

    // Sources that find nothing: nothing to generate from, and success.
    Program::CodeGenerator none {"gen2", {"$$FINDFILE:nothing:project:full$$"}, {"x"}, "", {"pass1"}};
    const auto other = addProgram(QString(), QString(), &none);
    QVERIFY(nimbarra->runCodeGenerator(errors, m_fixture->project.get(), other, other->codeGenerators().first()));
    QCOMPARE(logLines(log()).filter("program ").size(), 2);
}

void tst_ProgramRunner::codeGeneratorFailures_data()
{
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QByteArray>("delay");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QStringList>("errors");
    // Exit code 3 turns each output line into an error. "second line" has no ERROR: prefix of its
    // own yet is still reported as ERROR:second line.
    QTest::newRow("error lines") << QByteArray("3") << QByteArray() << 600000
                                 << QStringList {"ERROR:bad value", "ERROR:second line"};
    // The delay lasts far longer than the 1000 ms timeout, so the environment's time limit ends
    // the run.
    QTest::newRow("time limit") << QByteArray() << QByteArray("30") << 1000 << QStringList {"time limit"};
}

void tst_ProgramRunner::codeGeneratorFailures()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(QByteArray, delay);
    QFETCH(int, timeout);
    QFETCH(QStringList, errors);
    qputenv("TOOLPROG_EXIT", exitCode);
    qputenv("TOOLPROG_DELAY", delay);
    qputenv("TOOLPROG_OUTPUT", "ERROR:bad value\nsecond line");
    // missing.h is never created, so the generator always runs.
    Program::CodeGenerator generator {"gen1", {"$$FINDFILE:design\\.cfg$:project:full$$"}, {"missing.h"}, "", {"p"}};
    const auto program = addProgram(QString(), QString(), &generator);
    std::unique_ptr<INimbarraEnv, EnvDeleter> env(createNimbarraEnv(0, 1, std::array<char*, 1> {const_cast<char*>("p")}.data()));
    env->setTimeout(timeout);
    QueryAPIErrorList list;
    QVERIFY(!static_cast<NimbarraEnv*>(env.get())
                 ->runCodeGenerator(list, m_fixture->project.get(), program, program->codeGenerators().first()));
    const QStringList texts = typedErrorTexts(list);
    // The time limit message holds the command and paths, so single-entry rows check only a part
    // of it.
    if (errors.size() == 1)
        QVERIFY2(texts.size() == 1 && texts.first().contains(errors.first()), qPrintable(texts.join('\n')));
    else
        QCOMPARE(texts, errors);
}

void tst_ProgramRunner::codeGeneratorOutputIsBounded()
{
    // Four times the bound of make's runs, then a normal end: unbounded, all
    // of it would be collected and the run would count as a success.
    qputenv("TOOLPROG_FLOOD", QByteArray::number(4 * AppEnvironment::kOutputLimitBytes));
    Program::CodeGenerator generator {"gen1", {"$$FINDFILE:design\\.cfg$:project:full$$"}, {"missing.h"}, "", {"p"}};
    const auto program = addProgram(QString(), QString(), &generator);
    std::unique_ptr<INimbarraEnv, EnvDeleter> env(createNimbarraEnv(0, 1, std::array<char*, 1> {const_cast<char*>("p")}.data()));
    QueryAPIErrorList list;
    QVERIFY(!static_cast<NimbarraEnv*>(env.get())
                 ->runCodeGenerator(list, m_fixture->project.get(), program, program->codeGenerators().first()));
    const QStringList texts = typedErrorTexts(list);
    // The limit leads; the output it let through follows.
    QVERIFY(!texts.isEmpty());
    // Only the first entry is checked, and its failure text is cut to 1000 characters, since the
    // entries after it carry the flood itself.
    QVERIFY2(texts.first().startsWith("ERROR:command '")
                 && texts.first().endsWith(" - the output limit of 16777216 bytes was exceeded"),
             qPrintable(texts.first().left(1000)));
}

QTEST_GUILESS_MAIN(tst_ProgramRunner)
#include "tst_programrunner.moc"
