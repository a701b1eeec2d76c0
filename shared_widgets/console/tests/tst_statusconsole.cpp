/*
 * Drives StatusConsoleBase through RecordingConsole, a test console whose lines(), trace() and
 * text() expose the shown lines, the hook calls and the log text. Messages enter through
 * addMessage, insertMessage, insertAltMessage, addText and addErrors, and reset(split) decides
 * whether a message is split into classified lines. Each test compares the shown lines, the
 * per-type counts from countsOf, the log text and the bytes of the log file. Other tests bound the
 * work of the closing-URL pattern, check switching and refusing log files, and check that lines
 * written from four threads stay whole.
 */
#include "environment/errors_and_log/queryapierrorlist.h"
#include "shared_widgets/console/statusconsolebase.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/unprivileged.h"
#include "testsupport/toolkit/recordingconsole.h"
#include "testsupport/toolkit/silentconsole.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace tessaro::nbk::shared_toolkit;
using tessaro::nbk::nbkqueryapi::QueryAPIError;
using tessaro::nbk::nbkqueryapi::QueryAPIErrorList;
using vxtest::RecordingConsole;

namespace {

// The counts of types 0 to 5 as "type:count" pairs, zeros left out.
QString countsOf(const StatusConsoleBase& console)
{
    QStringList counts;
    // The loop walks the enum as ints, so Normal and Unclassified must stay the first and last of
    // the six types.
    for (int type = Normal; type <= Unclassified; ++type) {
        if (console.count(type) != 0)
            counts.append(QStringLiteral("%1:%2").arg(type).arg(console.count(type)));
    }
    // Pairs come out in type order, so one warning and one error give "1:1 3:1", and a console
    // with no counts gives an empty string.
    return counts.join(QLatin1Char(' '));
}

// Opens the console's URL pattern to the test.
class UrlPatternProbe : public vxtest::SilentConsole
{
public:
    using StatusConsoleBase::closingUrlPattern;
};

// The engine's work for the console's URL pattern on a line that a URL
// closes: the smallest match limit, a power of two, under which the pattern
// still finds that URL; -1 when 2^22 steps are not enough. A limit counts
// the engine's steps, not time, so the figure is the same on any machine.
int urlPatternWork(const QString& line)
{
    const QRegularExpression& url = UrlPatternProbe::closingUrlPattern();
    for (int limit = 1; limit <= (1 << 22); limit *= 2) {
        // (*LIMIT_MATCH=n) is a PCRE2 start-of-pattern option, so putting it in front caps the
        // match steps without changing what matches. The options are copied so the bounded pattern
        // behaves like the console's own.
        const QRegularExpression bounded(QStringLiteral("(*LIMIT_MATCH=%1)").arg(limit) + url.pattern(),
                                         url.patternOptions());
        // An exhausted limit is reported as no match, so the first limit that matches is the
        // figure. The loop makes at most 23 tries: 1, 2, 4, up to 2^22.
        if (bounded.match(line).hasMatch())
            return limit;
    }
    return -1;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An unopenable file gives a marker that equals no expected content, so a missing file fails
    // the comparison instead of looking empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TstStatusConsole : public QObject
{
    Q_OBJECT
private slots:
    void addMessage_data();
    void addMessage();
    void hookOrderAndFlags();
    void insertTargets();
    void errorOutputInChunks_data();
    void errorOutputInChunks();
    void addErrorsDecodesUtf8();
    void urlPatternAgreesWithThePlainOne();
    void adversarialUrlLinesStayCheap();
    void logFileSwitches();
    void logFileRefusesWhatIsNoRegularFile();
    void unwritableLogFolder();
    void linesStayWholeAcrossThreads();
    void megabyteLine();
};

void TstStatusConsole::addMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("logged");

    const QString url = QStringLiteral("https://~fail~");
    // With splitting on, a type-5 message is classified from its text: "failed" makes it an error
    // counted under 3 and shown with ERROR: in front. Unsplit, in the next row, it keeps type 5
    // and its text.
    QTest::newRow("error line, split") << "Build failed" << 5 << 0u << true << QStringList {"ERROR:Build failed"}
                                       << "3:1"
                                       << "ERROR:Build failed\n";
    QTest::newRow("error line, not split")
        << "Build failed" << 5 << 0u << false << QStringList {"Build failed"} << "5:1"
        << "Build failed\n";
    // A warning that already starts with a warning prefix keeps its text; otherwise WARNING: is
    // put in front.
    QTest::newRow("warning with its prefix")
        << "WARNING: disk low" << 1 << 0u << false << QStringList {"WARNING: disk low"} << "1:1"
        << "WARNING: disk low\n";
    QTest::newRow("warning without prefix")
        << "disk low" << 1 << 0u << false << QStringList {"WARNING:disk low"} << "1:1"
        << "WARNING:disk low\n";
    // A fatal prefix counts as an error prefix, so none is added.
    QTest::newRow("error with a fatal prefix")
        << "fatal : gone" << 3 << 0u << false << QStringList {"fatal : gone"} << "3:1"
        << "fatal : gone\n";
    // A leading warning prefix decides the type even though the word error follows.
    QTest::newRow("warning prefix beats the word error")
        << "Warning: no error found" << 5 << 0u << true << QStringList {"Warning: no error found"} << "1:1"
        << "Warning: no error found\n";
    // A leading info prefix keeps the message at type 5, although the text contains error.
    QTest::newRow("info prefix: not split")
        << "INFO: error count 0" << 5 << 0u << true << QStringList {"INFO: error count 0"} << "5:1"
        << "INFO: error count 0\n";
    // Each line of a split message is a line of the log too.
    QTest::newRow("error stream") << "a\n  warning: b  " << 2 << 0u << true << QStringList {"ERROR:a", "warning: b"}
                                  << "1:1 3:1"
                                  << "ERROR:a\nwarning: b\n";
    // Unsplit, the output stays one line with its inner line feed, and only the closing line feed
    // is dropped.
    QTest::newRow("error stream, not split") << "a\nb\n"
                                             << 2 << 0u << false << QStringList {"a\nb"} << "2:1"
                                             << "a\nb\n";
    // A closing line feed ends the last line: nothing follows it, neither
    // shown nor counted. Error output arrives in such chunks.
    QTest::newRow("split lines each end")
        << "Build failed\n see log \n"
        << 5 << 0u << true << QStringList {"ERROR:Build failed", "see log"} << "0:1 3:1"
        << "ERROR:Build failed\nsee log\n";
    QTest::newRow("error stream chunk") << "main.c:3: undefined reference\n"
                                        << 2 << 0u << true << QStringList {"ERROR:main.c:3: undefined reference"}
                                        << "3:1"
                                        << "ERROR:main.c:3: undefined reference\n";
    QTest::newRow("error stream chunk of two lines") << "a\nwarning: b\n"
                                                     << 2 << 0u << true << QStringList {"ERROR:a", "warning: b"}
                                                     << "1:1 3:1"
                                                     << "ERROR:a\nwarning: b\n";
    // A success line counts under 4 even when splitting is off.
    QTest::newRow("success chunk, not split") << "App created successfully.\n"
                                              << 5 << 0u << false << QStringList {"App created successfully."}
                                              << "4:1"
                                              << "App created successfully.\n";
    // Words inside quotes do not classify a line, so error and fail here leave it Normal.
    QTest::newRow("quoted path and name are no error")
        << "Copied '/tmp/error-log' to 'fail.txt'\nBuild failed" << 5 << 0u << true
        << QStringList {"Copied '/tmp/error-log' to 'fail.txt'", "ERROR:Build failed"} << "0:1 3:1"
        << "Copied '/tmp/error-log' to 'fail.txt'\nERROR:Build failed\n";
    // Words inside a path do not count either, so fatal in the path leaves the line Normal.
    QTest::newRow("a path is no error") << "Wrote /opt/fatal/x.o\nwarning: slow" << 5 << 0u << true
                                        << QStringList {"Wrote /opt/fatal/x.o", "warning: slow"} << "0:1 1:1"
                                        << "Wrote /opt/fatal/x.o\nwarning: slow\n";
    // A URL that ends the line is left out of classification. One in the middle of a line, as in
    // the next row, is not, so fail inside it makes an error.
    QTest::newRow("a closing URL is no error")
        << QString("Fetched " + url + "\nfailed") << 5 << 0u << true << QStringList {"Fetched " + url, "ERROR:failed"}
        << "0:1 3:1" << QString("Fetched " + url + "\nERROR:failed\n");
    QTest::newRow("a URL mid-line is") << QString("Fetch " + url + " x") << 5 << 0u << true
                                       << QStringList {"ERROR:Fetch " + url + " x"} << "3:1"
                                       << QString("ERROR:Fetch " + url + " x\n");
    // A line wrapped in double quotes is shown unquoted, with its escaped quotes unescaped. The
    // lone quote after the line feed becomes an empty Normal line.
    QTest::newRow("quoted line unwrapped") << "  \"Build failed: \\\"x\\\"\"  \n\"" << 5 << 0u << true
                                           << QStringList {"ERROR:Build failed: \"x\"", ""} << "0:1 3:1"
                                           << "ERROR:Build failed: \"x\"\n\n";
    // This hint names both warnings and errors, yet it is classified as neither.
    QTest::newRow("the check phrase is no error") << "Look in the log for any warnings or errors" << 5 << 0u << true
                                                  << QStringList {"Look in the log for any warnings or errors"} << "0:1"
                                                  << "Look in the log for any warnings or errors\n";
    // Even unsplit, a success message breaks at its line feed. The success line counts under 4,
    // and the rest, with its leading blank kept, counts under 0.
    QTest::newRow("success, not split") << "App created successfully.\n next" << 5 << 0u << false
                                        << QStringList {"App created successfully.", " next"} << "0:1 4:1"
                                        << "App created successfully.\n next\n";
    QTest::newRow("success, split") << "Successfully created x" << 5 << 0u << true
                                    << QStringList {"Successfully created x"} << "4:1"
                                    << "Successfully created x\n";
    // The blank-line flags add empty shown lines that are neither counted nor logged.
    QTest::newRow("blank lines around") << "x" << 0 << uint(BlankLineBefore | BlankLineAfter) << false
                                        << QStringList {"", "x", ""} << "0:1"
                                        << "x\n";
    // Empty text still shows one empty line and logs a line end, but counts nothing.
    QTest::newRow("empty text") << "" << 3 << 0u << false << QStringList {""} << ""
                                << "\n";
    // NoLog keeps the message out of the log text, while it is still shown and counted.
    QTest::newRow("not logged") << "Build failed" << 5 << uint(NoLog) << true << QStringList {"ERROR:Build failed"}
                                << "3:1"
                                << "";
}

void TstStatusConsole::addMessage()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(uint, flags);
    QFETCH(bool, split);
    QFETCH(QStringList, lines);
    QFETCH(QString, counts);
    QFETCH(QString, logged);

    // Each row gets a fresh folder, so its log file starts empty.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RecordingConsole console;
    // The split switch is set through reset before the log file and the message.
    console.reset(split);
    console.setLogFile(QDir(dir.path()), QStringLiteral("console.log"));
    console.addMessage(text, type, flags);

    QCOMPARE(console.lines(), lines);
    QCOMPARE(countsOf(console), counts);
    // errorCount and warningCount must match the per-type counts.
    QCOMPARE(console.errorCount(), console.count(Error));
    QCOMPARE(console.warningCount(), console.count(Warning));
    QCOMPARE(console.text(), logged);
    // The file starts with the line end that closes the (empty) earlier text.
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("console.log"))), "\n" + logged.toUtf8());
}

void TstStatusConsole::hookOrderAndFlags()
{
    RecordingConsole console;
    console.reset(true);
    // The console is set to adjust Unclassified to Success. The trace shows the adjust hook seeing
    // 5 and then 4, and the count lands under 4.
    console.setTypeAdjustment(Unclassified, Success);
    console.addMessage(QStringLiteral("Build failed"), Unclassified, FirstInGroup | BlankLineBefore);
    // The message's type is adjusted before splitting, so this one is not
    // split; each piece's type is seen once more before it is shown.
    QCOMPARE(console.trace(), QStringList({"begin", "line:", "adjust:5", "adjust:4", "line:Build failed", "update"}));
    QCOMPARE(countsOf(console), QStringLiteral("4:1"));

    console.clearCalls();
    console.addMessage(QStringLiteral("x"), Normal, BlankLineAfter);
    // Without FirstInGroup, the message opens with update instead of begin, and BlankLineAfter
    // puts the empty line after the text.
    QCOMPARE(console.trace(), QStringList({"update", "adjust:0", "adjust:0", "line:x", "line:", "update"}));

    // After reset no counts remain, and after clearText the log text is empty.
    console.reset(false);
    QCOMPARE(countsOf(console), QString());
    console.clearText();
    QCOMPARE(console.text(), QString());
}

void TstStatusConsole::insertTargets()
{
    RecordingConsole console;
    console.reset(true);
    // An inserted message is classified like an added one: the missing warning prefix is added and
    // the line feed stays.
    console.insertMessage(QStringLiteral("low\n"), Warning, 0);
    // The alternate target gets the text unchanged, since it already has an error prefix, and no
    // line end is added.
    console.insertAltMessage(QStringLiteral("ERROR: x"), Error, 0);
    // Error output is split into an error and a warning, each inserted with its own line end.
    console.insertMessage(QStringLiteral("a\nwarning: b"), ErrorOutput, 0);
    // Target 7 is no known target, so the trace shows only the adjust hook for it.
    console.addText(QStringLiteral("nowhere"), Error, 0, 7);
    QCOMPARE(console.trace(),
             QStringList({"adjust:1", "insert:WARNING:low\n", "adjust:3", "alt:ERROR: x", "adjust:3",
                          "insert:ERROR:a\n", "adjust:1", "insert:warning: b\n", "adjust:3"}));
    // Inserted text continues the current line of the log; an unknown target
    // counts its piece but neither shows nor logs it.
    QCOMPARE(console.text(), QStringLiteral("WARNING:low\nERROR: xERROR:a\nwarning: b\n"));
    // Three errors: the alt message, the error-output line and the text sent to target 7.
    QCOMPARE(console.errorCount(), 3);
}

// Error output arrives in chunks, and a chunk may end inside a line end or
// just before one: that line end ends the line already shown.
void TstStatusConsole::errorOutputInChunks_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("counts");

    const QString line = QStringLiteral("main.c:3: undefined reference");
    const QString shown = QStringLiteral("ERROR:") + line;
    // Each row is fed chunk by chunk as type 2. lines is what must show and counts the per-type
    // totals.
    QTest::newRow("carriage return, then line feed") << QStringList {line + "\r", "\n"} << QStringList {shown} << "3:1";
    QTest::newRow("text, then both") << QStringList {line, "\r\n"} << QStringList {shown} << "3:1";
    QTest::newRow("text, then line feed") << QStringList {line, "\n"} << QStringList {shown} << "3:1";
    QTest::newRow("each in a chunk of its own") << QStringList {line, "\r", "\n"} << QStringList {shown} << "3:1";
    // A line end split across chunks must not leave an empty line before the next chunk's text.
    QTest::newRow("the line end, then the next line")
        << QStringList {line + "\r", "\nwarning: b\r\n"} << QStringList {shown, "warning: b"} << "1:1 3:1";
    // The console ends lines at line feeds only: a carriage return before
    // text is no line end, so it shows no blank line of its own.
    QTest::newRow("carriage return before text")
        << QStringList {"a\n\r", "b\n"} << QStringList {"ERROR:a", "ERROR:b"} << "3:2";
    // What the join leaves alone: a blank line of the output, and a line
    // whose text continues in the next chunk (already shown, it stays two).
    QTest::newRow("blank line") << QStringList {"a\n", "\n"} << QStringList {"ERROR:a", ""} << "3:2";
    QTest::newRow("text in both chunks") << QStringList {"a", "b\n"} << QStringList {"ERROR:a", "ERROR:b"} << "3:2";
}

void TstStatusConsole::errorOutputInChunks()
{
    QFETCH(QStringList, chunks);
    QFETCH(QStringList, lines);
    QFETCH(QString, counts);
    RecordingConsole console;
    console.reset(true);
    for (const QString& chunk : qAsConst(chunks))
        console.addMessage(chunk, ErrorOutput, 0);
    QCOMPARE(console.lines(), lines);
    QCOMPARE(countsOf(console), counts);
    // The log holds the shown lines, each closed by exactly one line feed, wherever the chunk
    // borders fell.
    QCOMPARE(console.text(), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TstStatusConsole::addErrorsDecodesUtf8()
{
    QueryAPIErrorList errors;
    errors.append(QueryAPIError(QueryAPIError::SeverityInfo, QStringLiteral("x")), true);
    errors.append(QueryAPIError(QueryAPIError::SeverityFatal, QString::fromUtf8("y \xc3\xa9")), true);
    errors.append(QueryAPIError(QueryAPIError::SeverityDebug, QStringLiteral("Build failed")), true);
    RecordingConsole console;
    console.reset(true);
    console.addErrors(errors);
    // Each error is followed by an uncounted empty line. The info error stays Normal, the fatal
    // one becomes an error with its UTF-8 text intact, and the debug one becomes an error from its
    // text.
    QCOMPARE(console.lines(),
             QStringList({"x", "", QString::fromUtf8("ERROR:y \xc3\xa9"), "", "ERROR:Build failed", ""}));
    QCOMPARE(countsOf(console), QStringLiteral("0:1 3:2"));
    QCOMPARE(StatusConsoleBase::typeForSeverity(QueryAPIError::SeverityWarning), int(Warning));
    QCOMPARE(StatusConsoleBase::typeForSeverity(QueryAPIError::SeverityError), int(Error));
    // None and the out-of-range 9 both map to Unclassified.
    QCOMPARE(StatusConsoleBase::typeForSeverity(QueryAPIError::SeverityNone), int(Unclassified));
    QCOMPARE(StatusConsoleBase::typeForSeverity(9), int(Unclassified));
}

void TstStatusConsole::urlPatternAgreesWithThePlainOne()
{
    // Every combination of short URL-like pieces, kept short enough for the
    // plain pattern to finish.
    const QStringList schemes {"http://", "https://", "ftp://", "htp://", ""};
    const QStringList starts {"", "-.", "-", "."};
    const QStringList hosts {"a", "~b~", "a.b", "a..b", "\xc3\xa4.", "a.b.", "x#y", "a b", "%7e.~", ""};
    const QStringList tails {"", "/", "/p?q=1", "/x y", ".", "\n", " z", "?q"};
    const QStringList fronts {"", "see ", "'q' ", "/a/b "};
    RecordingConsole console;
    int compared = 0;
    for (const QString& front : fronts) {
        for (const QString& scheme : schemes) {
            for (const QString& start : starts) {
                for (const QString& host : hosts) {
                    for (const QString& tail : tails) {
                        // The pieces put URL-like text at the line's end and in its middle, after
                        // quotes and after a path, with and without a proper scheme.
                        const QString line = front + scheme + start + host + tail;
                        // cleanWithPlainUrlPattern is the reference; the console's cleaning must
                        // give the same string for every line.
                        QCOMPARE(console.cleanForClassification(line), vxtest::cleanWithPlainUrlPattern(line));
                        ++compared;
                    }
                }
            }
        }
    }
    // 4 fronts × 5 schemes × 4 starts × 10 hosts × 8 tails = 6400, so no combination was skipped.
    QCOMPARE(compared, 6400);
}

void TstStatusConsole::adversarialUrlLinesStayCheap()
{
    // A URL-like text that a space cuts short, before the URL that closes
    // the line: a backtracking pattern tries every split of its labels
    // before it moves on, 2^(2n) steps for labels of n characters.
    // Doubling the labels may at most double the work.
    const auto lineWithLabels = [](int size) {
        const QString label(size, QLatin1Char('~'));
        return QStringLiteral("Fetch failed: http://") + label + QLatin1Char('.') + label
            + QStringLiteral(" b, see http://mirror.example/p");
    };
    // By the comment above, a backtracking pattern would cost 2^16 steps for labels of 8 and 2^32
    // for labels of 16. The bound allows at most a doubling.
    const int shortWork = urlPatternWork(lineWithLabels(8));
    const int longWork = urlPatternWork(lineWithLabels(16));
    QVERIFY2(shortWork > 0 && longWork > 0 && longWork <= 2 * shortWork,
             qPrintable(QStringLiteral("work %1 for labels of 8, %2 for 16").arg(shortWork).arg(longWork)));
    // Despite the capped effort, the match must still be the closing URL, not the cut-short one.
    QCOMPARE(UrlPatternProbe::closingUrlPattern().match(lineWithLabels(16)).captured(),
             QStringLiteral("http://mirror.example/p"));

    // Labels the plain pattern would split in 2^60 ways before it gave up.
    const QString label(30, QLatin1Char('~'));
    const QString line
        = QStringLiteral("Fetch failed: http://") + label + QLatin1Char('.') + label + QStringLiteral(" b");
    RecordingConsole console;
    // The cut-short URL does not close the line, so cleaning returns it unchanged, and "failed"
    // still makes it error text.
    QCOMPARE(console.cleanForClassification(line), line);
    QVERIFY(console.isErrorText(console.cleanForClassification(line)));
}

void TstStatusConsole::logFileSwitches()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    QFile old(folder.filePath(QStringLiteral("first.log")));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old content that is replaced\n") > 0);
    old.close();

    RecordingConsole console;
    // Without a log file the path is empty, yet messages still go into the log text.
    QCOMPARE(console.logFilePath(), QString());
    console.addMessage(QString::fromUtf8("before \xc3\xa9"), Normal, 0);
    console.setLogFile(folder, QStringLiteral("first.log"));
    QCOMPARE(console.logFilePath(), folder.filePath(QStringLiteral("first.log")));
    console.addMessage(QStringLiteral("after"), Normal, 0);
    // The old content is gone. The file holds the text so far, then one extra line end, then the
    // later message.
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("first.log"))), QByteArray("before \xc3\xa9\n\nafter\n"));

    // The same file, named another way: nothing changes.
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    // sub/../first.log names the same file, so the log and its text are kept.
    console.setLogFile(QDir(folder.filePath(QStringLiteral("sub"))), QStringLiteral("../first.log"));
    QCOMPARE(console.text(), QString::fromUtf8("before \xc3\xa9\nafter\n"));

    // A different file starts a new log: the text is cleared and the old file is left as it was.
    console.setLogFile(folder, QStringLiteral("second.log"));
    QCOMPARE(console.text(), QString());
    console.addMessage(QStringLiteral("third"), Normal, 0);
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("second.log"))), QByteArray("\nthird\n"));
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("first.log"))), QByteArray("before \xc3\xa9\n\nafter\n"));

    // After closeLogFile the path is empty and messages reach only the text, so second.log stops
    // growing.
    console.closeLogFile();
    QCOMPARE(console.logFilePath(), QString());
    console.addMessage(QStringLiteral("fourth"), Normal, 0);
    QCOMPARE(console.text(), QStringLiteral("third\nfourth\n"));
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("second.log"))), QByteArray("\nthird\n"));
}

void TstStatusConsole::logFileRefusesWhatIsNoRegularFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    // mkfifo is the POSIX call from sys/stat.h, and 0600 lets only the owner read and write.
    QVERIFY(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
    // Opening a FIFO for writing would wait for a reader that never comes.
    QVERIFY(sentreltest::returnsWithin(60000, [&folder] {
        RecordingConsole console;
        console.setLogFile(folder, QStringLiteral("fifo"));
    }));
    // A FIFO, the folder itself and a file in a missing folder all fail as log files. The path is
    // still reported, and messages still show and reach the text.
    for (const QString& name : {QStringLiteral("fifo"), QStringLiteral("."), QStringLiteral("missing/x.log")}) {
        RecordingConsole console;
        console.setLogFile(folder, name);
        QCOMPARE(console.logFilePath(), folder.absoluteFilePath(name));
        console.addMessage(QStringLiteral("shown"), Normal, 0);
        QCOMPARE(console.lines(), QStringList {"shown"});
        QCOMPARE(console.text(), QStringLiteral("shown\n"));
        // Another path, even one that does not exist yet either, is a new log.
        QFile::remove(folder.filePath(QStringLiteral("next.log")));
        console.setLogFile(folder, QStringLiteral("next.log"));
        console.addMessage(QStringLiteral("next"), Normal, 0);
        // The new log holds a leading line end, then the message.
        QCOMPARE(fileBytes(folder.filePath(QStringLiteral("next.log"))), QByteArray("\nnext\n"));
    }
}

void TstStatusConsole::unwritableLogFolder()
{
    // The folder is made read-only for the owner below, but a privileged user could still write
    // into it, so the test runs unprivileged.
    SENTREL_RUN_UNPRIVILEGED();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    QVERIFY(folder.mkdir(QStringLiteral("locked")));
    const QString locked = folder.filePath(QStringLiteral("locked"));
    // The owner may list and enter the folder but not create files in it.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

    RecordingConsole console;
    console.reset(true);
    console.setLogFile(QDir(locked), QStringLiteral("console.log"));
    console.addMessage(QStringLiteral("Build failed"), Unclassified, 0);
    QCOMPARE(console.lines(), QStringList {"ERROR:Build failed"});
    QCOMPARE(console.text(), QStringLiteral("ERROR:Build failed\n"));
    // Nothing is created in the locked folder, yet the message still shows and stays in the text.
    QVERIFY(!QFile::exists(QDir(locked).filePath(QStringLiteral("console.log"))));

    // A writable folder afterwards gets everything so far.
    console.setLogFile(folder, QStringLiteral("console.log"));
    console.addMessage(QStringLiteral("next"), Normal, 0);
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("console.log"))), QByteArray("\nnext\n"));
    // Write permission is given back so that QTemporaryDir can remove the folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TstStatusConsole::linesStayWholeAcrossThreads()
{
    constexpr int kThreads = 4;
    // Odd i sends one line and even i two. 4 × 25000 messages thus give 100000 first lines and
    // 50000 second lines, 150000 lines in all.
    constexpr int kMessages = 25000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RecordingConsole console;
    console.reset(true);
    console.setLogFile(QDir(dir.path()), QStringLiteral("threads.log"));
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&console, t] {
            for (int i = 0; i < kMessages; ++i) {
                const QString text = QStringLiteral("thread %1 message %2 failed").arg(t).arg(i);
                // The first line contains failed and counts as an error. The second has no
                // severity word and counts as Normal.
                console.addMessage(i % 2 ? text : text + QStringLiteral("\nsecond line %1.%2").arg(t).arg(i),
                                   Unclassified, 0);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    // Every message's first line is an error, 100000 of them; only the 50000 second lines are
    // Normal.
    QCOMPARE(console.errorCount(), kThreads * kMessages);
    QCOMPARE(console.count(Normal), kThreads * kMessages / 2);
    const QByteArray logged = fileBytes(dir.filePath(QStringLiteral("threads.log")));
    // The file must equal the text behind its leading line end, so file and text took the lines in
    // the same order.
    QCOMPARE(QString::fromUtf8(logged), QLatin1Char('\n') + console.text());
    // Each line must be a whole message line; a torn or merged line fails the match.
    const QRegularExpression whole(QStringLiteral("^(ERROR:thread \\d message \\d+ failed|second line \\d\\.\\d+)$"));
    const QList<QByteArray> lines = logged.mid(1).split('\n');
    // 150000 lines plus the empty piece after the last line feed give 150001.
    QCOMPARE(lines.size(), kThreads * kMessages * 3 / 2 + 1);
    QVERIFY(lines.last().isEmpty());
    QSet<QString> seen;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
        seen.insert(line);
    }
    // No line repeats, so each message line appears exactly once.
    QCOMPARE(seen.size(), lines.size() - 1);
}

void TstStatusConsole::megabyteLine()
{
    // The line holds 1048576 x's between an error prefix and a path. It must show whole and count
    // as one error.
    const QString line = QStringLiteral("error: ") + QString(1024 * 1024, QLatin1Char('x')) + QStringLiteral(" /a/b");
    RecordingConsole console;
    console.reset(true);
    console.addMessage(line, Unclassified, 0);
    QCOMPARE(console.lines(), QStringList {line});
    QCOMPARE(console.errorCount(), 1);
    // The text is the line plus its line feed, with nothing cut.
    QCOMPARE(console.text().size(), line.size() + 1);
}

// Builds only a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstStatusConsole)
#include "tst_statusconsole.moc"
