/*
 * Tests VxCommandLineParser against a fixed base folder, checking relative paths, path lists, the
 * design file choice, the check options and the help text in process. process() can end the
 * program, so processInChild starts this same executable again with TST_CLP_CHILD set. main then
 * runs runChild, which parses, prints what it found and returns. The parent compares exit code,
 * standard output and standard error, and environment variables select the widgets application and
 * tolerant mode in the child.
 */
#include "configurator_core/log/vxlog.h"
#include "configurator_core/values/vxcommandlineparser.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace nimbar::config_toolkit;

namespace {

// Set only in the child's environment; main checks it before any application object exists.
const char* const kChildVariable = "TST_CLP_CHILD";
// Relative paths in these tests are expected to resolve against this folder.
const QDir kBase(QStringLiteral("/base/dir"));

} // namespace

class TstCommandLineParser : public QObject
{
    Q_OBJECT
private slots:
    void resolvePath_data();
    void resolvePath();
    void pathValues();
    void designFilePath_data();
    void designFilePath();
    void checkOptions_data();
    void checkOptions();
    void standardOptions();
    void processInChild_data();
    void processInChild();
};

void TstCommandLineParser::resolvePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // An empty path stays empty instead of becoming the base folder.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("relative") << "sub/a.json"
                              << "/base/dir/sub/a.json";
    QTest::newRow("absolute") << "/etc/x.json"
                              << "/etc/x.json";
#ifdef Q_OS_WIN
    // On Windows, backslashes come back as forward slashes.
    QTest::newRow("native separators") << "C:\\p\\x.json"
                                       << "C:/p/x.json";
#endif
}

void TstCommandLineParser::resolvePath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // With false the parser starts without the standard options, as standardOptions shows.
    VxCommandLineParser parser(QStringLiteral("t"), false, kBase);
    QCOMPARE(parser.resolvePath(path), expected);
}

void TstCommandLineParser::pathValues()
{
    VxCommandLineParser parser(QStringLiteral("t"), false, kBase);
    parser.addLibraryOption(QString());
    parser.addOutputDirOption();
    // Empty entries are dropped, relative entries are resolved and absolute ones are kept:
    // a,,/abs/b, gives /base/dir/a and /abs/b.
    QVERIFY(parser.parse({"prog", "-l", "a,,/abs/b,"}));
    QCOMPARE(parser.pathListValue(parser.libraryOption), QStringList({"/base/dir/a", "/abs/b"}));
    // An option that was not given yields an empty path and an empty list.
    QCOMPARE(parser.pathValue(parser.outputDirOption), QString());
    QCOMPARE(parser.pathListValue(parser.outputDirOption), QStringList());
}

void TstCommandLineParser::designFilePath_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    // The -d option is preferred over a positional argument; otherwise the first positional is
    // used, and with neither the path is empty.
    QTest::newRow("option wins") << QStringList {"prog", "-d", "x.nimbar", "y.nimbar"} << "/base/dir/x.nimbar";
    QTest::newRow("first positional") << QStringList {"prog", "y.nimbar", "z"} << "/base/dir/y.nimbar";
    QTest::newRow("neither") << QStringList {"prog"} << "";
}

void TstCommandLineParser::designFilePath()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    VxCommandLineParser parser(QStringLiteral("t"), true, kBase);
    QVERIFY(parser.parse(arguments));
    QCOMPARE(parser.designFilePath(), expected);
}

void TstCommandLineParser::checkOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<QStringList>("coprocessors");
    QTest::addColumn<QStringList>("mpnList");
    // No check option at all gives no VxCheckOptions; any single one gives a value with the other
    // fields empty.
    QTest::newRow("none") << QStringList {"prog"} << false << "" << QStringList() << QStringList();
    QTest::newRow("mcu only") << QStringList {"prog", "--check-mcu", "M1"} << true << "M1" << QStringList()
                              << QStringList();
    // Commas, spaces and carriage returns separate entries and empty entries vanish: "x, y\rz,"
    // gives x, y, z.
    QTest::newRow("mpn list separators") << QStringList {"prog", "--check-mpn-list", "x, y\rz,"} << true << ""
                                         << QStringList() << QStringList({"x", "y", "z"});
    QTest::newRow("coprocessors") << QStringList {"prog", "--check-coprocessors", "a b,,c"} << true << ""
                                  << QStringList({"a", "b", "c"}) << QStringList();
}

void TstCommandLineParser::checkOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, present);
    VxCommandLineParser parser(QStringLiteral("t"), true, kBase);
    QVERIFY(parser.parse(arguments));
    const std::optional<VxCheckOptions> options = parser.checkOptions();
    QCOMPARE(options.has_value(), present);
    if (!present)
        return;
    QTEST(options->mcu, "mcu");
    QTEST(options->coprocessors, "coprocessors");
    QTEST(options->mpnList, "mpnList");
}

void TstCommandLineParser::standardOptions()
{
    VxCommandLineParser plain(QStringLiteral("Plain"), false, kBase);
    QCOMPARE(plain.positionalArgumentCount(), 0);
    // No widgets application here, so the config option declares no positional argument.
    plain.addConfigOption();
    QCOMPARE(plain.positionalArgumentCount(), 0);
    // Without the standard options, --design is unknown and parsing fails.
    QVERIFY(!plain.parse({"prog", "--design", "x"}));

    VxCommandLineParser parser(QStringLiteral("Standard"), true, kBase);
    // The standard set declares one positional argument, the design file.
    QCOMPARE(parser.positionalArgumentCount(), 1);
    // Every standard option, the deprecated --check-mcu included, parses together with -h and -v.
    QVERIFY(parser.parse({"prog", "--design", "a", "--app-dir", "b", "--library", "c", "--check-mpn-list", "d",
                          "--check-mcu", "e", "--check-coprocessors", "f", "-h", "-v"}));
    const QString help = parser.helpText();
    // The help text must name each option with its value name, mark --check-mcu as deprecated,
    // list the positional and carry the parser's name.
    for (const char* expected :
         {"--design <design_file>", "--app-dir <application_directory>", "-l, --library <library>", "--check-mcu <mpn>",
          "[DEPRECATED] Replaced by --check-mpn-list.", "[design_file]", "Standard"}) {
        QVERIFY2(help.contains(QLatin1String(expected)), expected);
    }
}

// Child process: processing may end the process, so it runs here and reports what it parsed.
static int runChild(int argc, char** argv)
{
    // The parent passes these flags through the environment, because the command line itself is
    // the input under test.
    const bool gui = qEnvironmentVariable("TST_CLP_GUI") == QLatin1String("1");
    const bool tolerant = qEnvironmentVariable("TST_CLP_TOLERANT") == QLatin1String("1");
    std::unique_ptr<QCoreApplication> app;
    // A widgets application is built only in gui mode, which lets addConfigOption declare its
    // positional argument; the gui row expects 2 positionals.
    if (gui)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    // These values give the --version row its expected output, clpchild 1.2.3.
    QCoreApplication::setApplicationName(QStringLiteral("clpchild"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    VxLog::instance(); // "LOCAL" messages are echoed to standard output

    VxCommandLineParser parser(QStringLiteral("Child"), true, kBase);
    std::unique_ptr<vxtest::ScriptedDialogs> dialogs;
    if (gui) {
        parser.addConfigOption();
        dialogs = std::make_unique<vxtest::ScriptedDialogs>();
        // Message boxes are answered with Ok and recorded, and the recorded boxes are printed
        // below as BOX lines.
        dialogs->answer(QMessageBox::Ok);
    }
    // The help, version and strict-error rows expect the process to end here; the lines below
    // print only when processing returns.
    parser.process(*app, tolerant);
    if (dialogs) {
        for (const vxtest::ScriptedDialogs::Request& box : dialogs->requests())
            std::printf("BOX %s|%s\n", qUtf8Printable(box.title), qUtf8Printable(box.text));
        dialogs->clear();
    }
    // The parent looks for these lines with substring checks from outContains.
    std::printf("design=%s\nlibrary=%s\npositional=%s\n", qUtf8Printable(parser.value(parser.designOption)),
                qUtf8Printable(parser.value(parser.libraryOption)),
                qUtf8Printable(parser.positionalArguments().join(QLatin1Char('|'))));
    return 0;
}

void TstCommandLineParser::processInChild_data()
{
    QTest::addColumn<bool>("gui");
    QTest::addColumn<bool>("tolerant");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outContains");
    QTest::addColumn<QString>("err"); // exact when it does not start with "~"

    QTest::newRow("help") << false << false << QStringList {"--help"} << 0
                          << QStringList {"Usage:", "--design <design_file>"} << "";
    QTest::newRow("version") << false << false << QStringList {"--version"} << 0 << QStringList {"clpchild 1.2.3"}
                             << "";
    // A strict parse stops at an unknown option with exit code 1 and the error on standard error.
    QTest::newRow("strict unknown option ends")
        << false << false << QStringList {"--bogus"} << 1 << QStringList() << "~Unknown option 'bogus'.";
    // Arguments starting with @ are removed before parsing, yet the full command line is still
    // logged as an INFO line.
    QTest::newRow("strict drops @ arguments")
        << false << false << QStringList {"@VAR=1", "@vars.txt", "f.nimbar"} << 0
        << QStringList {"[INFO] Command line=", " @VAR=1 @vars.txt f.nimbar\n\n", "positional=f.nimbar\n"} << "";
    // Tolerant mode reports the unknown option, drops it and still takes -d x and the positional
    // y.
    QTest::newRow("tolerant unknown, one positional")
        << false << true << QStringList {"@X=1", "--bogus", "-d", "x", "y"} << 0
        << QStringList {"design=x\n", "positional=y\n"} << "Unknown option 'bogus'.\n";
    // A surplus positional is reported after the unknown option but kept, giving a|b.
    QTest::newRow("tolerant unknown, two positionals")
        << false << true << QStringList {"--bogus", "-l", "L", "a", "b"} << 0
        << QStringList {"library=L\n", "positional=a|b\n"}
        << "Unknown option 'bogus'.\nExpected 1 positional argument(s), received 2\n";
    // Two positionals with no unknown option produce no error text at all.
    QTest::newRow("tolerant two positionals alone")
        << false << true << QStringList {"a", "b"} << 0 << QStringList {"positional=a|b\n"} << "";
    // An explicitly empty value survives the repair instead of ending the process.
    QTest::newRow("tolerant keeps empty value")
        << false << true << QStringList {"--bogus", "--library=", "-d", "x"} << 0
        << QStringList {"design=x\n", "library=\n", "positional=\n"} << "Unknown option 'bogus'.\n";
    // In gui mode the config option adds a second expected positional. The same report also goes
    // to a message box titled Command line arguments:, followed by the usage text.
    QTest::newRow("tolerant gui shows box")
        << true << true << QStringList {"--bogus", "y"} << 0
        << QStringList {"BOX Command line arguments:|Unknown option 'bogus'.\n"
                        "Expected 2 positional argument(s), received 1\n\nUsage:",
                        "positional=y\n"}
        << "Unknown option 'bogus'.\nExpected 2 positional argument(s), received 1\n";
}

void TstCommandLineParser::processInChild()
{
    QFETCH(bool, gui);
    QFETCH(bool, tolerant);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outContains);
    QFETCH(QString, err);

    // The child is this test executable, started with the row's arguments and with the mode flags
    // in its environment.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("TST_CLP_GUI"), gui ? QStringLiteral("1") : QStringLiteral("0"));
    env.insert(QStringLiteral("TST_CLP_TOLERANT"), tolerant ? QStringLiteral("1") : QStringLiteral("0"));
    // The offscreen platform lets QApplication start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY(child.waitForFinished(30000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString errText = QString::fromUtf8(child.readAllStandardError());

    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // On a wrong exit code the child's output is shown with the failure.
    QVERIFY2(child.exitCode() == exitCode, qPrintable(out + errText));
    for (const QString& expected : qAsConst(outContains))
        QVERIFY2(out.contains(expected), qPrintable(QStringLiteral("missing %1 in:\n%2").arg(expected, out)));
    // A leading ~ turns the error check into a substring match; otherwise standard error must
    // match exactly, empty included.
    if (err.startsWith(QLatin1Char('~')))
        QVERIFY2(errText.contains(err.mid(1)), qPrintable(errText));
    else
        QCOMPARE(errText, err);
}

int main(int argc, char** argv)
{
    // Child mode returns before the QCoreApplication below is built, because runChild makes its
    // own application object.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TstCommandLineParser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandlineparser.moc"
