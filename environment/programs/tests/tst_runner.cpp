/*
 * Runs shell commands through Runner and checks what it reports. It covers the two output
 * channels, collected, merged or streamed through signals; the success flag, exit code and error
 * texts; and how a run ends on cancel, time or output limit, or destruction, together with the
 * process group it started. Each test sets the Runner up with setters before run() and then reads
 * the finished signal, whose first argument is success, or the collected state. Helpers tell from
 * /proc whether a process has ended, kill leftovers when a check fails early, and join streamed
 * chunks. Runs that wait return after finished; the others are polled with QTRY loops.
 */
#include "environment/programs/runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <signal.h>

using tessaro::nbk::nbkqueryapi::Runner;

namespace {

// No program can exist at this path, so every start that uses it fails.
const QString kMissingProgram = QStringLiteral("/nonexistent/sentrel-no-such-program");

// A process counts as gone when it no longer exists or is only a zombie
// waiting for a parent that may never reap it.
bool processGone(qint64 pid)
{
    // A process name may contain blanks and ')', so the state is read two characters after the
    // last ')'. For "123 (sh) S ..." the ')' is at index 7 and the state 'S' is at index 9.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No stat file means the process does not exist.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0 || text.size() < nameEnd + 3)
        return true;
    const char state = text.at(nameEnd + 2);
    // 'Z' is a zombie and 'X' a dead process: neither is still running.
    return state == 'Z' || state == 'X';
}

// Kills what a failing test left running, so that nothing outlives it.
class StrayProcesses
{
public:
    // A failed QVERIFY returns from the test early. Killing every recorded id here keeps the 30 s
    // sleeps from outliving it.
    ~StrayProcesses()
    {
        for (qint64 pid : qAsConst(pids))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    QList<qint64> pids;
};

// Joins the text argument of every emitted signal, in the order the signals came.
QString concatenated(const QSignalSpy& spy)
{
    QString text;
    for (const QList<QVariant>& arguments : spy)
        text += arguments.at(0).toString();
    return text;
}

} // namespace

class tst_Runner : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void outcome_data();
    void outcome();
    void streamingEmitsChunksAndCollectsNothing();
    void splitCharacterArrivesWhole_data();
    void splitCharacterArrivesWhole();
    void missingProgram_data();
    void missingProgram();
    void cancelEndsWholeGroup_data();
    void cancelEndsWholeGroup();
    void limitEndsWholeGroup_data();
    void limitEndsWholeGroup();
    void runWithinLimitsSucceeds();
    void quitDoesNothingWhenNotCancellableOrEnded();
    void groupKillIsDroppedOnceTheGroupIsGone();
    void destructorKillsRunningChild();
    void destructorKillsTheChildsGroup();
    void groupEndsWithItsCommand_data();
    void groupEndsWithItsCommand();
    void rerunAfterFailedStartFinishesOnce();
    void rerunCollectsOnlyItsOwnOutput();
    void detachedRun();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Canonical, so that it matches what pwd -P prints and the paths in Runner's messages even
    // when the temporary folder lies behind a symbolic link.
    QString dirPath() const { return QDir(m_dir->path()).canonicalPath(); }
};

void tst_Runner::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_Runner::outcome_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("exitCode"); // -1: not checked
    QTest::addColumn<QStringList>("outLines");
    QTest::addColumn<QStringList>("errLines");
    QTest::addColumn<QString>("message"); // <cmd> and <dir> are filled in

    // An exit code is reported over three lines, while a crash is reported on one line.
    const QString exitText
        = QStringLiteral("command '<cmd>'\n  directory '<dir>'\n  child process exited with error code 3");
    // The text is split at '\n' only, so output that ends in a newline leaves a trailing empty
    // line: "a\n" gives {"a", ""}, and "printf one" gives {"one"}.
    QTest::newRow("silent exit 0") << "exit 0" << false << true << 0 << QStringList() << QStringList() << QString();
    QTest::newRow("exit 3 with both channels") << "echo a; echo b >&2; exit 3" << false << false << 3
                                               << QStringList {"a", ""} << QStringList {"b", ""} << exitText;
    QTest::newRow("two lines") << "printf 'one\\ntwo\\n'" << false << true << 0 << QStringList {"one", "two", ""}
                               << QStringList() << QString();
    QTest::newRow("no newline") << "printf one" << false << true << 0 << QStringList {"one"} << QStringList()
                                << QString();
    QTest::newRow("carriage returns kept")
        << "printf 'a\\r\\nb'" << false << true << 0 << QStringList {"a\r", "b"} << QStringList() << QString();
    // Merged, the error channel goes into the output lines and the error lines stay empty.
    QTest::newRow("merged channels") << "echo a; echo b >&2" << true << true << 0 << QStringList {"a", "b", ""}
                                     << QStringList() << QString();
    QTest::newRow("environment reaches child") << "printf %s \"$RUNNER_VALUE\"" << false << true << 0
                                               << QStringList {"from-env"} << QStringList() << QString();
    QTest::newRow("working directory") << "pwd -P" << false << true << 0 << QStringList {"<dir>", ""} << QStringList()
                                       << QString();
    // The shell kills itself, so no exit code is defined and the row skips that check.
    QTest::newRow("killed by signal") << "kill -9 $$" << false << false << -1 << QStringList() << QStringList()
                                      << QStringLiteral("command '<cmd>', directory '<dir>' - process crashed");
}

void tst_Runner::outcome()
{
    QFETCH(QString, script);
    QFETCH(bool, merged);
    QFETCH(bool, success);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outLines);
    QFETCH(QStringList, errLines);
    QFETCH(QString, message);

    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    // The first flag chooses streaming over collecting; the second merges the error channel into
    // the output.
    runner.setOutputMode(false, merged);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RUNNER_VALUE"), QStringLiteral("from-env"));
    runner.setProcessEnvironment(environment);
    runner.setWorkingDirectory(dirPath());
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), script}, true);

    outLines.replaceInStrings(QStringLiteral("<dir>"), dirPath());
    // The command in the message is the program and its arguments joined by blanks.
    message.replace(QStringLiteral("<cmd>"), QStringLiteral("sh -c ") + script)
        .replace(QStringLiteral("<dir>"), dirPath());

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), success);
    QCOMPARE(runner.succeeded(), success);
    if (exitCode >= 0)
        QCOMPARE(runner.exitCode(), exitCode);
    QCOMPARE(runner.standardOutputLines(), outLines);
    QCOMPARE(runner.standardErrorLines(), errLines);
    QCOMPARE(runner.errorMessage(), message);
    QVERIFY(!runner.running());
    // started() stays true after a failing exit. It is false only when the start itself failed.
    QVERIFY(runner.started());
}

void tst_Runner::streamingEmitsChunksAndCollectsNothing()
{
    Runner runner;
    // Streamed output arrives through the signals, and nothing is collected. The 0.2 s pauses make
    // "a" and "c" separate chunks, and they also account for the elapsed time of at least 400 ms.
    QSignalSpy out(&runner, &Runner::standardOutReady);
    QSignalSpy err(&runner, &Runner::standardErrorReady);
    runner.setOutputMode(true, false);
    runner.run(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("echo a; sleep 0.2; echo b >&2; sleep 0.2; echo c")}, true);

    QVERIFY(runner.succeeded());
    QCOMPARE(concatenated(out), QStringLiteral("a\nc\n"));
    QCOMPARE(out.count(), 2);
    QCOMPARE(concatenated(err), QStringLiteral("b\n"));
    QVERIFY(runner.standardOutput().isEmpty());
    QVERIFY(runner.standardOutputLines().isEmpty());
    QVERIFY(runner.standardErrorLines().isEmpty());
    QVERIFY(runner.elapsedMs() >= 400);
}

void tst_Runner::splitCharacterArrivesWhole_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("stream");
    QTest::addColumn<bool>("errorChannel");
    QTest::addColumn<QString>("expected");

    // \303\251 is "é" in UTF-8; the pause makes the two bytes separate reads.
    const QString split = QStringLiteral("printf '\\303'%1; sleep 0.2; printf '\\251\\n'%1");
    const QString eAcute = QString::fromUtf8("\xc3\xa9\n");
    QTest::newRow("collected output") << split.arg(QString()) << false << false << eAcute;
    QTest::newRow("collected error") << split.arg(QStringLiteral(" >&2")) << false << true << eAcute;
    QTest::newRow("streamed output") << split.arg(QString()) << true << false << eAcute;
    QTest::newRow("streamed error") << split.arg(QStringLiteral(" >&2")) << true << true << eAcute;
    // A lone leading byte at the very end can never be completed, so it decodes as one replacement
    // character.
    QTest::newRow("cut off at the end") << "printf 'x\\303'" << false << false
                                        << QStringLiteral("x") + QChar(QChar::ReplacementCharacter);
}

void tst_Runner::splitCharacterArrivesWhole()
{
    QFETCH(QString, script);
    QFETCH(bool, stream);
    QFETCH(bool, errorChannel);
    QFETCH(QString, expected);

    Runner runner;
    QSignalSpy out(&runner, &Runner::standardOutReady);
    QSignalSpy err(&runner, &Runner::standardErrorReady);
    runner.setOutputMode(stream, false);
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), script}, true);
    QVERIFY2(runner.succeeded(), qPrintable(runner.errorMessage()));

    if (stream) {
        QSignalSpy& spy = errorChannel ? err : out;
        QCOMPARE(concatenated(spy), expected);
        // A read that held only the first byte of a character emits nothing; the byte waits for
        // the rest, so no chunk is empty.
        for (const QList<QVariant>& chunk : spy)
            QVERIFY(!chunk.at(0).toString().isEmpty());
    } else {
        QCOMPARE(errorChannel ? runner.standardError() : runner.standardOutput(), expected);
    }
}

void tst_Runner::missingProgram_data()
{
    QTest::addColumn<bool>("wait");
    QTest::newRow("waiting") << true;
    QTest::newRow("not waiting") << false;
}

void tst_Runner::missingProgram()
{
    QFETCH(bool, wait);

    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    runner.setWorkingDirectory(dirPath());
    // When waiting, finished has already come when run() returns. When not waiting, run() sets the
    // "failed to start" text at once, and the queued finished then replaces it with the "child
    // program failed to start" text checked below.
    runner.run(kMissingProgram, {QStringLiteral("-x")}, wait);

    const QString command = kMissingProgram + QStringLiteral(" -x");
    if (wait) {
        QCOMPARE(finished.count(), 1);
    } else {
        QCOMPARE(runner.errorMessage(),
                 QStringLiteral("command '%1', directory '%2' - failed to start").arg(command, dirPath()));
        QTRY_COMPARE(finished.count(), 1);
    }
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(
        runner.errorMessage(),
        QStringLiteral("the command '%1', directory '%2' - child program failed to start").arg(command, dirPath()));
    QVERIFY(!runner.running());
    QVERIFY(!runner.started());
    // After a pause the count is still 1, so a failed start reports finished only once.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
}

void tst_Runner::cancelEndsWholeGroup_data()
{
    QTest::addColumn<QString>("script");
    // A background job of a script ignores the break, so only the kill after
    // the grace period ends it.
    QTest::newRow("grandchild ignores break") << "sleep 30 & echo $!; wait";
    QTest::newRow("child and grandchild ignore break") << "trap '' INT; sleep 30 & echo $!; wait";
}

void tst_Runner::cancelEndsWholeGroup()
{
    QFETCH(QString, script);

    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    // Without this, sendQuitSignal does nothing (see quitDoesNothingWhenNotCancellableOrEnded).
    runner.setCancellable(true);
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), script}, false);
    // Waits until the grandchild's id has been printed in full.
    QTRY_VERIFY(runner.standardOutput().endsWith(QLatin1Char('\n')));
    bool ok = false;
    const qint64 grandchild = runner.standardOutput().trimmed().toLongLong(&ok);
    QVERIFY(ok);
    QVERIFY(!processGone(grandchild));

    // The grandchild sleeps 30 s: only the kill after the grace period ends it within the bound.
    runner.sendQuitSignal();
    // The 20 s bound lies below the 30 s sleep, so only the group kill can meet it.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 && processGone(grandchild), 20000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!runner.running());
}

void tst_Runner::limitEndsWholeGroup_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("timeLimitMs");
    QTest::addColumn<qint64>("outputLimit");
    QTest::addColumn<QString>("limitText");
    // The grandchild ignores SIGINT and the shell waits: only a kill of the
    // whole group ends both. The time limit leaves a busy machine room to
    // start the shell and print the grandchild's id first.
    QTest::newRow("time limit") << "trap '' INT; sleep 30 & echo $!; wait" << 5000 << qint64(0)
                                << "the time limit of 5000 ms was exceeded";
    // A limit of 0 switches that limit off, which is why each row sets only one. The output limit
    // is 1 << 20 bytes, the 1048576 in the message.
    QTest::newRow("output flood") << "sleep 30 & echo $!; sleep 0.2; while :; do echo flooding; done" << 0 << qint64(1 << 20)
                                  << "the output limit of 1048576 bytes was exceeded";
    QTest::newRow("error flood") << "sleep 30 & echo $!; while :; do echo flooding >&2; done" << 0
                                 << qint64(1 << 20) << "the output limit of 1048576 bytes was exceeded";
}

void tst_Runner::limitEndsWholeGroup()
{
    QFETCH(QString, script);
    QFETCH(int, timeLimitMs);
    QFETCH(qint64, outputLimit);
    QFETCH(QString, limitText);

    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    runner.setTimeLimit(timeLimitMs);
    runner.setOutputLimit(outputLimit);
    runner.setWorkingDirectory(dirPath());
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), script}, true);

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(runner.limitExceeded());
    QCOMPARE(runner.errorMessage(), QStringLiteral("command 'sh -c %1', directory '%2' - %3")
                                        .arg(script, dirPath(), limitText));
    // The collected text of each channel stays within the output limit.
    QVERIFY(runner.standardOutput().size() <= outputLimit || outputLimit == 0);
    QVERIFY(runner.standardError().size() <= outputLimit || outputLimit == 0);
    bool ok = false;
    // The grandchild's id is printed before the flooding starts, so it is always the first line.
    const qint64 grandchild = runner.standardOutputLines().value(0).toLongLong(&ok);
    QVERIFY(ok);
    QTRY_VERIFY(processGone(grandchild));
}

void tst_Runner::runWithinLimitsSucceeds()
{
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    runner.setTimeLimit(60000);
    // "12345\n" is exactly 6 bytes on each channel: reaching the limit does not exceed it.
    runner.setOutputLimit(6);
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo 12345; echo 12345 >&2")}, true);
    QCOMPARE(finished.count(), 1);
    QVERIFY(runner.succeeded());
    QVERIFY(!runner.limitExceeded());
    QCOMPARE(runner.standardOutputLines(), (QStringList {"12345", ""}));
    // The limit is per channel.
    QCOMPARE(runner.standardErrorLines(), (QStringList {"12345", ""}));
}

void tst_Runner::quitDoesNothingWhenNotCancellableOrEnded()
{
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    // This runner is not cancellable, so the quit signal is ignored and the command ends normally
    // with its output.
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo done")}, false);
    QVERIFY(runner.running());
    runner.sendQuitSignal();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(runner.succeeded());
    QCOMPARE(runner.standardOutputLines(), (QStringList {"done", ""}));

    // A quit after the end sends nothing and emits no second finished.
    runner.sendQuitSignal();
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QVERIFY(runner.succeeded());
}

void tst_Runner::groupKillIsDroppedOnceTheGroupIsGone()
{
    // The child ends on the break and started nothing: once it is gone, no
    // kill may follow, since the group's number is free for another program.
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    runner.setCancellable(true);
    // exec replaces the shell with sleep, so the group holds a single process, and that process
    // ends on the break.
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 30")}, false);
    QTRY_VERIFY(runner.standardOutput().endsWith(QLatin1Char('\n')));

    runner.sendQuitSignal();
    QTRY_COMPARE(finished.count(), 1);
    // The grace period's timer is the runner's only direct child timer. Since it is inactive, the
    // pending group kill was dropped once the child ended.
    const auto timers = runner.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1); // the grace period's timer
    QVERIFY(!timers.first()->isActive());
}

void tst_Runner::destructorKillsRunningChild()
{
    auto runner = std::make_unique<Runner>();
    runner->run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 30")}, false);
    QTRY_VERIFY(runner->standardOutput().endsWith(QLatin1Char('\n')));
    const qint64 child = runner->standardOutput().trimmed().toLongLong();
    QVERIFY(child > 1);

    // The check comes without any wait: the child is already gone, or a zombie, when the
    // destructor returns, even though the runner was not cancellable.
    runner.reset();
    QVERIFY(processGone(child));
}

void tst_Runner::destructorKillsTheChildsGroup()
{
    // As when the application closes during a cancellable make: the child's
    // own processes end with it, even those that ignore the break.
    StrayProcesses strays;
    auto runner = std::make_unique<Runner>();
    runner->setCancellable(true);
    runner->run(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("trap '' INT; for i in 1 2 3; do sleep 30 & echo $!; done; wait")},
        false);
    // Waits until all three background ids have been printed.
    QTRY_COMPARE(runner->standardOutput().count(QLatin1Char('\n')), 3);
    for (const QString& line : runner->standardOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        strays.pids << line.toLongLong();
    QCOMPARE(strays.pids.size(), 3);
    for (qint64 pid : qAsConst(strays.pids))
        QVERIFY(pid > 1 && !processGone(pid));

    runner.reset();
    // Killed, not asked: they are gone as soon as the kill has been delivered.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(strays.pids.cbegin(), strays.pids.cend(), processGone), 20000);
}

void tst_Runner::groupEndsWithItsCommand_data()
{
    QTest::addColumn<bool>("destroyFirst"); // the owner goes before it has heard of the end
    QTest::newRow("command ended") << false;
    QTest::newRow("owner destroyed after the child ended") << true;
}

void tst_Runner::groupEndsWithItsCommand()
{
    // The child starts background jobs in its group and ends once the marker
    // file appears; the jobs must not outlive its command.
    QFETCH(bool, destroyFirst);
    StrayProcesses strays;
    // The marker path follows the script, so sh passes it to the script as $0.
    const QString marker = m_dir->filePath(QStringLiteral("end"));
    auto runner = std::make_unique<Runner>();
    QSignalSpy finished(runner.get(), &Runner::finished);
    runner->setCancellable(true);
    runner->run(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("echo $$; for i in 1 2; do sleep 30 & echo $!; done; "
                                "while [ ! -e \"$0\" ]; do sleep 0.05; done"),
                 marker},
                false);
    QTRY_COMPARE_WITH_TIMEOUT(runner->standardOutput().count(QLatin1Char('\n')), 3, 20000);
    const QStringList lines = runner->standardOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qint64 child = lines.first().toLongLong();
    for (const QString& line : lines.mid(1))
        strays.pids << line.toLongLong();
    // Creating the marker ends the shell's loop, and the shell exits while its background sleeps
    // are still running.
    QVERIFY(QFile(marker).open(QIODevice::WriteOnly));
    if (destroyFirst) {
        // Without turning the event loop, so the end is still unheard of.
        QElapsedTimer clock;
        clock.start();
        // Polls /proc directly, without turning the event loop, so the Runner has not yet seen the
        // child end.
        while (!processGone(child) && clock.elapsed() < 20000)
            QThread::msleep(10);
        QVERIFY2(processGone(child), "the child did not end within 20 s");
        runner.reset();
    } else {
        // finished may already have arrived; otherwise the test waits for it.
        QVERIFY2(finished.count() == 1 || finished.wait(20000), "no finished signal within 20 s");
    }
    // In both cases the background jobs must end together with the command.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(strays.pids.cbegin(), strays.pids.cend(), processGone), 20000);
}

void tst_Runner::rerunAfterFailedStartFinishesOnce()
{
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    // The failed start emits its single finished before run() returns, and the same runner is then
    // reused.
    runner.run(kMissingProgram, {}, true);
    QCOMPARE(finished.count(), 1);

    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo again")}, true);
    // The pause lets any late signal from the failed start arrive. The count must stay at 2, and
    // the old error text must be gone.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(1).at(0).toBool(), true);
    QVERIFY(runner.errorMessage().isEmpty());
    QCOMPARE(runner.standardOutputLines(), (QStringList {"again", ""}));
}

void tst_Runner::rerunCollectsOnlyItsOwnOutput()
{
    Runner runner;
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo one; echo warned >&2")}, true);
    QCOMPARE(runner.standardErrorLines(), (QStringList {"warned", ""}));

    // The second run must drop the first run's output and error text, not add to them.
    runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo two")}, true);
    QCOMPARE(runner.standardOutput(), QStringLiteral("two\n"));
    QCOMPARE(runner.standardOutputLines(), (QStringList {"two", ""}));
    QVERIFY(runner.standardError().isEmpty());
    QVERIFY(runner.standardErrorLines().isEmpty());
}

void tst_Runner::detachedRun()
{
    const QString marker = m_dir->filePath(QStringLiteral("marker"));
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    // A detached run emits no finished. Only the file written through $1 shows that the program
    // ran, since the extra "sh" fills $0.
    runner.setDetached(true);
    runner.run(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("echo hi > \"$1\""), QStringLiteral("sh"), marker}, false);
    QVERIFY(runner.errorMessage().isEmpty());
    QTRY_VERIFY(QFile::exists(marker));

    Runner failing;
    QSignalSpy failingFinished(&failing, &Runner::finished);
    failing.setDetached(true);
    failing.setWorkingDirectory(dirPath());
    // A detached start that fails still sets its error text at once and emits no finished.
    failing.run(kMissingProgram, {}, false);
    QCOMPARE(failing.errorMessage(),
             QStringLiteral("command '%1', directory '%2' - failed to start").arg(kMissingProgram, dirPath()));

    // The pause gives any stray signal time to arrive before the counts are checked.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failingFinished.count(), 0);
}

QTEST_GUILESS_MAIN(tst_Runner)
#include "tst_runner.moc"
