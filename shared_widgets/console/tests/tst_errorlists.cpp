/*
 * Tests the error-list conversions to and from JSON and to plain text, and the reporting of
 * deprecated command-line options and environment variables. It also covers the progress and error
 * printing that goes to a console. Console output is checked through RecordingConsole's trace,
 * where "begin", "update", "line:<text>" and "adjust:..." entries stand for the display hooks. Two
 * tests change the shared NbkEnv instance and put back what they changed before returning.
 */
#include "environment/errors_and_log/queryapierrorlist.h"
#include "shared_widgets/console/consolereports.h"
#include "shared_widgets/console/errorlists.h"
#include "shared_widgets/console/statusconsolebase.h"
#include "shared_widgets/environment/nbkenv.h"
#include "testsupport/toolkit/recordingconsole.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace tessaro::nbk::shared_toolkit;
using tessaro::nbk::nbkqueryapi::QueryAPIError;
using tessaro::nbk::nbkqueryapi::QueryAPIErrorList;
using vxtest::RecordingConsole;

namespace {

// The exact text expected as an ERROR entry for "--offline".
const QString kOfflineMessage = QStringLiteral(
    "The commandline option '--offline' has been deprecated. The Nimbarra Offline Content package is being replaced "
    "by a more flexible Local Content Storage. For more details, refer to the user guide located in the velmora/docs "
    "directory.");
// The exact text expected for "--arvelle-tools", which deprecatedOptions also puts into the list
// beforehand.
const QString kToolsMessage = QStringLiteral("The commandline option '--arvelle-tools' is deprecated. You must "
                                             "specify environment variable VX_TOOLS_PATHS or NBK_TOOLS_DIR instead.");

// Each error as "SEVERITY:text".
QStringList describe(const QueryAPIErrorList& errors)
{
    // For example, an error entry "a" becomes "ERROR:a", and an unknown severity is shown under
    // whatever name typeName gives it.
    QStringList result;
    for (const QueryAPIError& error : errors)
        result.append(QueryAPIError::typeName(error.type()) + QLatin1Char(':') + QString::fromUtf8(error.what()));
    return result;
}

QueryAPIErrorList listOf(std::initializer_list<std::pair<int, QString>> entries)
{
    QueryAPIErrorList errors;
    for (const auto& entry : entries)
        errors.append(QueryAPIError(entry.first, entry.second), true);
    return errors;
}

} // namespace

class TstErrorLists : public QObject
{
    Q_OBJECT
private slots:
    void fromJson_data();
    void fromJson();
    void jsonForm();
    void tenMegabytesRoundTrip();
    void keptInputs();
    void text();
    void deprecatedOptions_data();
    void deprecatedOptions();
    void deprecatedVariables();
    void progressLines();
    void printErrors_data();
    void printErrors();
    void errorSummary();
};

void TstErrorLists::fromJson_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("empty array") << "[]" << true << QStringList();
    // Equal entries are both kept, and the order of members inside an object makes no difference.
    QTest::newRow("two equal entries stay two")
        << R"([{"type": "WARNING", "what": "x"}, {"what": "x", "type": "WARNING"}])" << true
        << QStringList {"WARNING:x", "WARNING:x"};
    // A lone object is accepted as valid, yet it yields an empty list.
    QTest::newRow("object instead of array") << R"({"type": "ERROR", "what": "x"})" << true << QStringList();
    // Type names must match exactly. Lower-case "error" and the name "INVALID" are both read as
    // NONE.
    QTest::newRow("names are exact") << R"([{"type": "error", "what": "x"}, {"type": "INVALID", "what": "y"}])" << true
                                     << QStringList {"NONE:x", "NONE:y"};
    // Entries are still produced for a non-object, a missing member or a wrongly typed member. A
    // missing or non-string "what" gives an empty text, and a missing "type" gives NONE.
    QTest::newRow("no object, missing members")
        << R"([5, {"type": "FATAL"}, {"what": 3}, []])" << true << QStringList {"NONE:", "FATAL:", "NONE:", "NONE:"};
    QTest::newRow("non-ASCII") << QString::fromUtf8(R"([{"type": "INFO", "what": "caf\u00e9 \u4e2d \"q\"\n2"}])")
                               << true << QStringList {QString::fromUtf8("INFO:caf\xc3\xa9 \xe4\xb8\xad \"q\"\n2")};
    QTest::newRow("not JSON") << "ERROR: x" << false << QStringList();
    QTest::newRow("cut short") << R"([{"type": "ERROR", "what": "x"})" << false << QStringList();
    QTest::newRow("repeated member") << R"([{"type": "ERROR", "what": "x", "type": "INFO"}])" << false << QStringList();
    // A backslash followed directly by a non-ASCII character is not a valid JSON escape, so the
    // whole input is refused.
    QTest::newRow("escaped non-ASCII byte")
        << QString::fromUtf8("[{\"type\": \"ERROR\", \"what\": \"\\\xc3\xa9\"}]") << false << QStringList();
    // Deep nesting is refused instead of being read.
    QTest::newRow("10,000 nested arrays")
        << QString(10000, QLatin1Char('[')) + QString(10000, QLatin1Char(']')) << false << QStringList();
}

void TstErrorLists::fromJson()
{
    QFETCH(QString, json);
    QFETCH(bool, valid);
    QFETCH(QStringList, errors);
    // The list starts with one DEBUG entry. Valid input replaces the contents, since no expected
    // row keeps "before", and refused input leaves the list as it was.
    QueryAPIErrorList list = listOf({{QueryAPIError::SeverityDebug, QStringLiteral("before")}});
    QCOMPARE(errorListFromJson(json, list), valid);
    QCOMPARE(describe(list), valid ? errors : QStringList {"DEBUG:before"});
}

void TstErrorLists::jsonForm()
{
    // Even an empty list keeps the bracket layout with its line ends.
    QCOMPARE(errorListToJson(QueryAPIErrorList()), QStringLiteral("[\n]\n"));

    // Severity 7 is written as "INVALID" and, because names are read exactly, comes back as NONE.
    // The second text checks the escaping of quote and line feed next to a non-ASCII character.
    const QueryAPIErrorList errors
        = listOf({{7, QStringLiteral("odd")}, {QueryAPIError::SeverityError, QString::fromUtf8("f\xc3\xbcr \"x\"\n")}});
    const QString json = errorListToJson(errors);
    QCOMPARE(json,
             QString::fromUtf8("[\n    {\n        \"type\": \"INVALID\",\n        \"what\": \"odd\"\n    },\n"
                               "    {\n        \"type\": \"ERROR\",\n        \"what\": \"f\xc3\xbcr \\\"x\\\"\\n\"\n"
                               "    }\n]\n"));
    QueryAPIErrorList back;
    QVERIFY(errorListFromJson(json, back));
    QCOMPARE(describe(back), QStringList({"NONE:odd", QString::fromUtf8("ERROR:f\xc3\xbcr \"x\"\n")}));

    // A text that starts with U+FEFF keeps it, though UTF-8 decoding and the
    // JSON parser each drop one there.
    const QueryAPIErrorList marked = listOf({{QueryAPIError::SeverityInfo, QString(QChar(0xFEFF)) + "x"}});
    QVERIFY(errorListFromJson(errorListToJson(marked), back));
    QCOMPARE(back.size(), 1);
    QCOMPARE(QByteArray(back.at(0).what()), QByteArray("\xEF\xBB\xBFx"));
}

void TstErrorLists::tenMegabytesRoundTrip()
{
    QueryAPIErrorList errors;
    // The severities cycle through three values starting at SeverityWarning, and the long path
    // makes each entry big enough for 100,000 of them to exceed ten million characters of JSON.
    for (int i = 0; i < 100000; ++i) {
        errors.append(
            QueryAPIError(QueryAPIError::SeverityWarning + i % 3,
                          QStringLiteral("warning %1 in /some/longer/path/to/a/file/of/the/project.c").arg(i)),
            true);
    }
    const QString json = errorListToJson(errors);
    QVERIFY(json.size() > 10 * 1000 * 1000);
    QueryAPIErrorList back;
    QVERIFY(errorListFromJson(json, back));
    QCOMPARE(back.size(), errors.size());
    // Compares every entry of both lists, not just the count checked above.
    QVERIFY(back == errors);
}

void TstErrorLists::keptInputs()
{
    // Inputs the fuzzer kept (and seeds): each either is refused or reads
    // back the same after a round trip.
    const QDir data(QStringLiteral(SENTREL_TEST_DATA_DIR));
    const QStringList names = data.entryList({QStringLiteral("errorlist-*")}, QDir::Files);
    // Stops an empty or missing data directory from passing the test without checking anything.
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QFile file(data.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QueryAPIErrorList list;
        // Refused inputs are skipped; only accepted ones must survive a second round trip
        // unchanged.
        if (!errorListFromJson(QString::fromUtf8(file.readAll()), list))
            continue;
        QueryAPIErrorList again;
        QVERIFY2(errorListFromJson(errorListToJson(list), again), qPrintable(name));
        QVERIFY2(again == list, qPrintable(name));
    }
}

void TstErrorLists::text()
{
    QCOMPARE(errorListToText(QueryAPIErrorList()), QString());
    const QueryAPIErrorList errors
        = listOf({{QueryAPIError::SeverityError, QStringLiteral("a\n  \n b")}, {QueryAPIError::SeverityInfo, "c"}});
    // "a\n  \n b" gives the lines "a", "  " and " b". The blank one is dropped, " b" keeps its
    // leading space, and each kept line gets the severity name, a colon and its own line end.
    QCOMPARE(errorListToText(errors), QStringLiteral("ERROR:a\nERROR: b\nINFO:c\n"));
}

void TstErrorLists::deprecatedOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("addDefaults");
    QTest::addColumn<bool>("given");
    QTest::addColumn<QStringList>("errors");

    // A caller-supplied option is reported as an ERROR entry carrying its own message.
    const QString old = QStringLiteral("ERROR:The old switch is gone.");
    QTest::newRow("offline") << QStringList {"tool", "--offline"} << true << true
                             << QStringList {"ERROR:" + kOfflineMessage};
    // A single dash does not count as the long option.
    QTest::newRow("compacted short form") << QStringList {"tool", "-offline"} << true << false << QStringList();
    // Unknown options and plain arguments are ignored. The second "--offline" adds nothing, and
    // the tools entry already in the list is not repeated.
    QTest::newRow("among unknown options and arguments")
        << QStringList {"tool", "--verbose", "app", "--arvelle-tools", "--offline", "--offline"} << true << true
        << QStringList {"ERROR:" + kToolsMessage, "ERROR:" + kOfflineMessage};
    // Caller-supplied options are reported before the built-in ones.
    QTest::newRow("own option, before the defaults") << QStringList {"tool", "--offline", "--old-switch"} << true
                                                     << true << QStringList {old, "ERROR:" + kOfflineMessage};
    QTest::newRow("own option only") << QStringList {"tool", "--offline", "--old-switch"} << false << true
                                     << QStringList {old};
    // The first argument is the program name, so it is never treated as an option.
    QTest::newRow("program name is no option") << QStringList {"--offline"} << true << false << QStringList();
    // Anything after "--" is an argument, not an option.
    QTest::newRow("after the end of options")
        << QStringList {"tool", "--", "--offline"} << true << false << QStringList();
}

void TstErrorLists::deprecatedOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, addDefaults);
    QFETCH(bool, given);
    QFETCH(QStringList, errors);

    // bytes owns the encoded arguments for the whole call, while argv only points into them.
    QList<QByteArray> bytes;
    std::vector<char*> argv;
    for (const QString& argument : qAsConst(arguments))
        bytes.append(argument.toLocal8Bit());
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    // The list keeps what it had, and gains no duplicate.
    QueryAPIErrorList list = listOf({{QueryAPIError::SeverityError, kToolsMessage}});
    QCOMPARE(reportDeprecatedOptions(int(argv.size()), argv.data(), list,
                                     {{QStringLiteral("old-switch"), QStringLiteral("The old switch is gone.")}},
                                     addDefaults),
             given);
    // The pre-seeded tools message comes first, and expected rows that repeat it are skipped,
    // matching the no-duplicate rule.
    QStringList expected {"ERROR:" + kToolsMessage};
    for (const QString& error : qAsConst(errors)) {
        if (!expected.contains(error))
            expected.append(error);
    }
    QCOMPARE(describe(list), expected);
}

void TstErrorLists::deprecatedVariables()
{
    const QByteArray own("SENTREL_TEST_OLD_VARIABLE");
    // One deprecated built-in variable is set, its companion is set empty, and the test's own
    // variable is left unset.
    qputenv("VX_GETLIBS_OFFLINE", "1");
    qputenv("VX_GETLIBS_OFFLINE_PATH", "");
    qunsetenv(own.constData());

    QueryAPIErrorList errors;
    // With the own variable unset, only the built-in one is reported, as a single warning, and the
    // result is false.
    QVERIFY(!reportDeprecatedVariables(errors, {{QString::fromLatin1(own), QStringLiteral("Own."), true}}, true));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).type(), int(QueryAPIError::SeverityWarning));
    QVERIFY(
        QString::fromUtf8(errors.at(0).what()).startsWith("The environment variable VX_GETLIBS_OFFLINE have been "));

    // Reported again: no duplicate. An own variable as error makes the result true.
    qputenv(own.constData(), "x");
    // The own variable is set now, and its third field true makes it an ERROR entry and the result
    // true.
    QVERIFY(reportDeprecatedVariables(errors, {{QString::fromLatin1(own), QStringLiteral("Own."), true}}, true));
    QCOMPARE(describe(errors).mid(1), QStringList {"ERROR:Own."});
    // With the third field false the same message comes as a WARNING entry next to the ERROR one,
    // and the result is false.
    QVERIFY(!reportDeprecatedVariables(errors, {{QString::fromLatin1(own), QStringLiteral("Own."), false}}, false));
    QCOMPARE(describe(errors).mid(1), QStringList({"ERROR:Own.", "WARNING:Own."}));

    // The environment is shared by the whole process, so every variable the test touched is
    // removed.
    qunsetenv("VX_GETLIBS_OFFLINE");
    qunsetenv("VX_GETLIBS_OFFLINE_PATH");
    qunsetenv(own.constData());
}

void TstErrorLists::progressLines()
{
    RecordingConsole console;
    // reset(true) turns on line splitting, so "Build failed" is read as an error through "fail"
    // and gets "ERROR:".
    console.reset(true);
    // Empty text adds no line at all.
    printText(&console, QString());
    printText(&console, QStringLiteral("Build failed"));
    printStart(&console, QStringLiteral("make"));
    printResult(&console, QStringLiteral("make"), true);
    // "%1" stays literal. "Failure: %1 x" contains "fail", so it becomes an error and gets the
    // "ERROR:" prefix.
    printResult(&console, QStringLiteral("%1 x"), false);
    QCOMPARE(console.lines(),
             QStringList({"ERROR:Build failed", "Starting: make", "Success: make", "ERROR:Failure: %1 x"}));
    // A null console is accepted and does nothing.
    printText(nullptr, QStringLiteral("x"));
    printResult(nullptr, QStringLiteral("x"), true);
    printStart(nullptr, QStringLiteral("x"));
}

void TstErrorLists::printErrors_data()
{
    QTest::addColumn<uint>("addFlags");
    QTest::addColumn<uint>("removeFlags");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("logged");

    // Each entry is one message: the ERROR entry, then the WARNING entry, each shown as one line
    // followed by "update".
    const QString first = QStringLiteral("line:ERROR:a|update|update|line:WARNING:b \u00e9|update");
    // The leading "update" shows the first message was not started as a group, and the empty list
    // printed before produced nothing. The trailing "update|line:|update" is a closing empty
    // message, which is logged as an extra line end.
    QTest::newRow("no options") << 0u << 0u << "update|" + first + "|update|line:|update"
                                << "ERROR:a\nWARNING:b \u00e9\n\n";
    // Removing BlankLineAfter drops that closing empty message.
    QTest::newRow("no closing empty message")
        << 0u << uint(BlankLineAfter) << "update|" + first << "ERROR:a\nWARNING:b \u00e9\n";
    // FirstInGroup affects only the first message, which then starts with "begin" instead of
    // "update".
    QTest::newRow("first in group, first only") << uint(FirstInGroup) << 0u << "begin|" + first + "|update|line:|update"
                                                << "ERROR:a\nWARNING:b \u00e9\n\n";
    // BlankLineBefore also adds an empty line only before the first message.
    QTest::newRow("blank line before, first only")
        << uint(FirstInGroup | BlankLineBefore) << 0u << "begin|line:|" + first + "|update|line:|update"
        << "ERROR:a\nWARNING:b \u00e9\n\n";
    // A flag both added and removed ends up removed, and NoLog keeps all of it out of the text
    // buffer.
    QTest::newRow("removed beats added") << uint(FirstInGroup | NoLog) << uint(FirstInGroup)
                                         << "update|" + first + "|update|line:|update"
                                         << "";
}

void TstErrorLists::printErrors()
{
    QFETCH(uint, addFlags);
    QFETCH(uint, removeFlags);
    QFETCH(QString, trace);
    QFETCH(QString, logged);

    NbkEnv& env = NbkEnv::instance();
    // The options are global to the process and are put back after the calls, before any
    // comparison can fail.
    const ErrorReportOptions previous = env.reportOptions();
    ErrorReportOptions options;
    options.addFlags = addFlags;
    options.removeFlags = removeFlags;
    env.setReportOptions(options);
    RecordingConsole console;
    console.reset(true);
    tessaro::nbk::shared_toolkit::printErrors(&console, QueryAPIErrorList());
    tessaro::nbk::shared_toolkit::printErrors(
        &console, listOf({{QueryAPIError::SeverityError, "a"}, {QueryAPIError::SeverityWarning, "b \u00e9"}}));
    tessaro::nbk::shared_toolkit::printErrors(nullptr, listOf({{QueryAPIError::SeverityError, "a"}}));
    env.setReportOptions(previous);

    // The negative lookahead keeps every trace entry except "adjust:" ones.
    const QStringList calls = console.trace().filter(QRegularExpression(QStringLiteral("^(?!adjust:)")));
    QCOMPARE(calls.join(QLatin1Char('|')), trace);
    QCOMPARE(console.text(), logged);
}

void TstErrorLists::errorSummary()
{
    NbkEnv& env = NbkEnv::instance();
    // Clears errors left by other tests in the shared environment.
    env.clearAllErrors();
    env.reportErrors(listOf({{QueryAPIError::SeverityError, "a"},
                             {QueryAPIError::SeverityFatal, "b"},
                             {QueryAPIError::SeverityWarning, "c"},
                             {QueryAPIError::SeverityInfo, "d"}}));
    RecordingConsole console;
    printErrorSummary(&console, FirstInGroup | BlankLineAfter);
    printErrorSummary(nullptr, 0);
    env.clearAllErrors();
    QCOMPARE(console.trace().filter(QRegularExpression(QStringLiteral("^(?!adjust:)"))),
             QStringList({"begin", "line:2 error(s), 1 warning(s)", "line:", "update"}));
    // Only the summary line is counted; the empty line of BlankLineAfter goes straight to the
    // display.
    QCOMPARE(console.count(Normal), 1);
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TstErrorLists)
#include "tst_errorlists.moc"
