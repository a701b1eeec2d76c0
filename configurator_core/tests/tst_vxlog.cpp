/*
 * Tests VxLog, a log that writes byte ranges to an optional file and hands the same bytes to
 * registered listener callbacks, together with its Qt message handler, its default-category check
 * and the VxLogFolder checks and naming. Every text overload ends in the virtual byte write(data,
 * length); RecordingLog and Collector observe that single path, and the temporary folder made in
 * init() receives the log files. The threaded tests check three things: listeners run outside the
 * log's lock, removeListener waits for a call already running, and parallel writers leave whole
 * lines. main runs runChild instead of the test object when kChildVariable is set, so one test can
 * start this same executable and watch the process-wide handler, console echo and exit.
 */
#include "configurator_core/log/vxlog.h"
#include "configurator_core/log/vxlogcategory.h"
#include "configurator_core/log/vxlogfolder.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace nimbar::config_toolkit;

using LogAction = std::function<void(IVxLog&)>;
// Declared as metatypes so both types can be used as QTest data columns in the data-driven tests.
Q_DECLARE_METATYPE(LogAction)
Q_DECLARE_METATYPE(QtMsgType)

namespace {

// Its presence in the environment makes main run runChild; messageHandlerInChildProcess sets it
// only for the copy of this executable it starts.
const char* const kChildVariable = "TST_VXLOG_CHILD";

// A log built without taking the message handler away from the test framework.
std::unique_ptr<VxLog> makeLog(QtMessageHandler* installed = nullptr)
{
    // Installing null returns the handler the test framework has in place, and the next line
    // restores it at once, so the framework keeps receiving messages while the log is built.
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(testHandler);
    auto log = std::make_unique<VxLog>();
    // The VxLog constructor leaves its own handler installed; putting the framework's handler back
    // returns that one, which logFileOpenAppendAndFailure expects to be &VxLog::messageHandler.
    const QtMessageHandler ours = qInstallMessageHandler(testHandler);
    if (installed)
        *installed = ours;
    return log;
}

// A file that cannot be opened yields the marker "<unreadable>", so it fails a comparison against
// an empty expectation instead of matching it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sees every byte the overloads hand to the one byte-form write().
class RecordingLog : public VxLog
{
public:
    using VxLog::write;
    // The using-declaration keeps the base's other write overloads visible next to this override;
    // forwarding afterwards lets the file and listeners still receive the bytes.
    void write(const char* data, int length) override
    {
        recorded.append(data, length);
        VxLog::write(data, length);
    }
    QByteArray recorded;
};

// Appends every byte range it receives and counts the calls. The listener captures this, so a copy
// of a Collector would still write into the original.
struct Collector
{
    QByteArray bytes;
    int calls = 0;
    // The log identifies a listener by the address of this std::function, which is what
    // addListener and removeListener take.
    VxLogListener listener = [this](const char* data, int length) {
        bytes.append(data, length);
        ++calls;
    };
};

} // namespace

class TstVxLog : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void overloadsEndInByteWrite_data();
    void overloadsEndInByteWrite();
    void logFileOpenAppendAndFailure();
    void listenersWithoutFile();
    void listenerRegistration();
    void listenerReentrance();
    void listenersCalledOutsideLock();
    void removeListenerWaitsForCallInProgress();
    void concurrentWritersKeepWholeLines();

    void qtMessageFormat_data();
    void qtMessageFormat();
    void qtMessagesReachListenersOnlyWhenAsked();
    void defaultCategory_data();
    void defaultCategory();
    void messageHandlerInChildProcess();

    void logFolderRules_data();
    void logFolderRules();
    void oldLogFilesRemoved();
    void logFileNaming();

private:
    // Replaced before each test function by init(), so every test starts with an empty folder of
    // its own.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Usable only after init() has created m_dir.
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TstVxLog::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder and the
    // files written into it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstVxLog::overloadsEndInByteWrite_data()
{
    QTest::addColumn<LogAction>("action");
    QTest::addColumn<QByteArray>("expected");
    // The same text twice, as a QString and as the UTF-8 bytes it must produce, so the text
    // overloads are checked to encode as UTF-8.
    const QString umlauts = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                              "e \xe2\x9c\x93\n");
    const QByteArray umlautBytes("Gr\xc3\xbc\xc3\x9f"
                                 "e \xe2\x9c\x93\n");
    QTest::newRow("QString") << LogAction([umlauts](IVxLog& l) { l.log(umlauts); }) << umlautBytes;
    QTest::newRow("QStringView") << LogAction([umlauts](IVxLog& l) { l.log(QStringView(umlauts)); }) << umlautBytes;
    // A Latin-1 byte above 0x7F must reach the byte write as its two-byte UTF-8 form.
    QTest::newRow("QLatin1String") << LogAction([](IVxLog& l) { l.log(QLatin1String("caf\xe9\n")); })
                                   << QByteArray("caf\xc3\xa9\n");
    // Wide strings are converted to UTF-8 as well.
    QTest::newRow("wstring") << LogAction([](IVxLog& l) { l.log(std::wstring(L"\u00fcber\n")); })
                             << QByteArray("\xc3\xbc"
                                           "ber\n");
    // Byte forms pass bytes through unchanged, zero bytes included.
    QTest::newRow("QByteArray") << LogAction([](IVxLog& l) { l.log(QByteArray("a\0b\xff\n", 5)); })
                                << QByteArray("a\0b\xff\n", 5);
    QTest::newRow("std::string") << LogAction([](IVxLog& l) { l.log(std::string("a\0b\n", 4)); })
                                 << QByteArray("a\0b\n", 4);
    // The length of this form comes from the terminating zero, so "ab\0cd" writes only the two
    // bytes "ab".
    QTest::newRow("zero-terminated stops at zero")
        << LogAction([](IVxLog& l) { l.write("ab\0cd"); }) << QByteArray("ab");
    // The log adds no line end; line ends are entirely the caller's.
    QTest::newRow("no line end added") << LogAction([](IVxLog& l) { l.write("x", 1); }) << QByteArray("x");
}

void TstVxLog::overloadsEndInByteWrite()
{
    QFETCH(LogAction, action);
    QFETCH(QByteArray, expected);
    // RecordingLog is built directly here, so the handler is saved and restored around its
    // construction, as makeLog does.
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    RecordingLog log;
    qInstallMessageHandler(testHandler);
    Collector collector;
    // Three sinks must agree: what reached the byte write, what listeners got, and what the file
    // holds.
    log.addListener(&collector.listener);
    QVERIFY(log.setLogFile(path("a.log")));

    action(log);

    QCOMPARE(log.recorded, expected);
    QCOMPARE(collector.bytes, expected);
    QCOMPARE(readAll(path("a.log")), expected);
    // The log keeps only the listener's address, so it is removed while the Collector still
    // exists.
    log.removeListener(&collector.listener);
}

void TstVxLog::logFileOpenAppendAndFailure()
{
    QtMessageHandler installed = nullptr;
    auto log = makeLog(&installed);
    // A new log has no file, and logFilePath reports an empty string for that.
    QVERIFY(installed == &VxLog::messageHandler);
    QCOMPARE(log->logFilePath(), QString());

    {
        // Existing content checks that setLogFile appends rather than truncates.
        QFile existing(path("old.log"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept\n");
    }
    // The path is reported exactly as given, not cleaned.
    const QString given = m_dir->path() + QStringLiteral("/./old.log");
    QVERIFY(log->setLogFile(given));
    QCOMPARE(log->logFilePath(), given);
    log->write("more\n");
    // Flushed at once: readable while the file is still open.
    QCOMPARE(readAll(path("old.log")), QByteArray("kept\nmore\n"));

    // A failed open also drops the previously open file and clears the path, so the following
    // write goes to no file and old.log stays unchanged.
    QVERIFY(!log->setLogFile(path("missing/folder/x.log")));
    QCOMPARE(log->logFilePath(), QString());
    log->write("lost\n");
    QCOMPARE(readAll(path("old.log")), QByteArray("kept\nmore\n"));

    // closeLogFile clears the path just as a failed open does.
    QVERIFY(log->setLogFile(path("old.log")));
    log->closeLogFile();
    QCOMPARE(log->logFilePath(), QString());
}

void TstVxLog::listenersWithoutFile()
{
    auto log = makeLog();
    const char* seenData = nullptr;
    int seenLength = -1;
    VxLogListener listener = [&](const char* data, int length) {
        seenData = data;
        seenLength = length;
    };
    log->addListener(&listener);
    // Static so its address stays fixed for the pointer comparison below.
    static const char text[] = "line\n";
    log->write(text, 5);
    // Neither copied nor terminated: the caller's bytes themselves.
    QCOMPARE(static_cast<const void*>(seenData), static_cast<const void*>(text));
    QCOMPARE(seenLength, 5);
    log->removeListener(&listener);
}

// Registration counts duplicates: adding one listener twice gives two calls per write, and each
// removeListener takes away one registration. Removing a listener that was never added has no
// effect.
void TstVxLog::listenerRegistration()
{
    auto log = makeLog();
    Collector twice;
    Collector other;
    log->addListener(&twice.listener);
    log->addListener(&other.listener);
    log->addListener(&twice.listener);
    log->write("a\n");
    // The second add of twice.listener made it a second registration, so one write gives two
    // calls.
    QCOMPARE(twice.calls, 2);
    QCOMPARE(other.calls, 1);

    log->removeListener(&twice.listener);
    log->write("b\n");
    // One removal leaves one registration, so "b" adds a single call: 2 + 1 = 3.
    QCOMPARE(twice.calls, 3);

    Collector never;
    log->removeListener(&never.listener);
    log->removeListener(&twice.listener);
    log->removeListener(&other.listener);
    log->write("c\n");
    // The last registration of twice.listener is gone, so "c" leaves it at 3, while other.listener
    // got "a" and "b" only.
    QCOMPARE(twice.calls, 3);
    QCOMPARE(other.calls, 2);
}

void TstVxLog::listenerReentrance()
{
    auto log = makeLog();
    QVERIFY(log->setLogFile(path("r.log")));
    QByteArray seen;
    VxLogListener later = [&](const char* data, int length) { seen += "later:" + QByteArray(data, length); };
    // Declared before it is assigned so the lambda can refer to its own address when removing
    // itself.
    VxLogListener first;
    first = [&](const char* data, int length) {
        const QByteArray line(data, length);
        seen += "first:" + line;
        if (line == "outer\n") {
            log->write("inner\n");
            // Removing from inside a call must neither deadlock nor reach the
            // removed listener later in this same call.
            log->removeListener(&later);
            log->removeListener(&first);
        }
    };
    log->addListener(&first);
    log->addListener(&later);

    // Trace: first gets "outer" and writes "inner"; that nested write reaches the file and both
    // listeners, giving "first:inner" then "later:inner". first then removes both listeners, so
    // back in the outer call later never receives "outer".
    log->write("outer\n");

    // The nested line follows the outer one in the file, so the file write of "outer" is complete
    // before any listener runs.
    QCOMPARE(readAll(path("r.log")), QByteArray("outer\ninner\n"));
    QCOMPARE(seen, QByteArray("first:outer\nfirst:inner\nlater:inner\n"));
    log->write("after\n");
    QCOMPARE(seen, QByteArray("first:outer\nfirst:inner\nlater:inner\n"));
}

// The listener starts another thread that writes during the call and waits up to five seconds for
// it. If write held its lock while calling listeners, that thread would block, the wait would time
// out and otherThreadFinished would stay false.
void TstVxLog::listenersCalledOutsideLock()
{
    auto log = makeLog();
    QVERIFY(log->setLogFile(path("o.log")));
    bool otherThreadFinished = false;
    std::promise<void> written;
    std::future<void> writtenFuture = written.get_future();
    VxLogListener listener = [&](const char* data, int length) {
        if (QByteArray(data, length) != "first\n")
            return;
        // Were the lock held here, the other thread could not write until we return.
        std::thread([&] {
            log->write("second\n");
            written.set_value();
        }).detach();
        // Runs inside the listener, so this is the only place that can observe whether the other
        // thread got through.
        otherThreadFinished = writtenFuture.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    log->addListener(&listener);
    log->write("first\n");
    // Waits for the other thread's write even when the listener timed out, because that thread
    // refers to locals of this function.
    writtenFuture.wait();
    log->removeListener(&listener);
    QVERIFY(otherThreadFinished);
    QCOMPARE(readAll(path("o.log")), QByteArray("first\nsecond\n"));
}

// A writer thread is held inside a slow listener while a second thread removes that listener. The
// remover must still be blocked after the sleep and finish only once the slow call is released.
void TstVxLog::removeListenerWaitsForCallInProgress()
{
    auto log = makeLog();
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    VxLogListener slow = [&](const char*, int) {
        entered.set_value();
        // Bounded, so a removeListener that waited too long cannot hang the test forever.
        released.wait_for(std::chrono::seconds(10));
    };
    log->addListener(&slow);
    std::thread writer([&] { log->write("x\n"); });
    entered.get_future().wait();
    // The call in progress started before this change of the listeners.
    Collector other;
    // Adding a listener from this thread must return while the slow call is still running, or the
    // test stalls here until that wait times out.
    log->addListener(&other.listener);

    std::atomic<bool> removed {false};
    std::thread remover([&] {
        log->removeListener(&slow);
        removed = true;
    });
    // A window of 150 ms; a removeListener that did not wait would have set removed by then.
    QTest::qSleep(150);
    const bool removedWhileCalling = removed;
    release.set_value();
    writer.join();
    remover.join();
    // Sampled before the release, so it reflects the state while the slow listener was still
    // running.
    QVERIFY(!removedWhileCalling);
    QVERIFY(removed);
    log->removeListener(&other.listener);
}

// Four threads write 1000 lines each while another thread keeps adding and removing a listener.
// Both the file and the bytes collected by a listener must then hold exactly 4000 distinct,
// well-formed lines, with none split, lost or repeated.
void TstVxLog::concurrentWritersKeepWholeLines()
{
    constexpr int threads = 4;
    constexpr int linesPerThread = 1000;
    auto log = makeLog();
    QVERIFY(log->setLogFile(path("c.log")));

    std::mutex seenMutex;
    QByteArray seen;
    VxLogListener listener = [&](const char* data, int length) {
        // Listeners run outside the log's lock and may be called from several writers at once, so
        // the collected bytes need their own mutex.
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.append(data, length);
    };
    log->addListener(&listener);

    std::atomic<bool> writing {true};
    std::atomic<int> churnCalls {0};
    // A listener that keeps joining and leaving while the others write.
    std::thread churn([&] {
        // Lives in the churn thread and is removed in each pass before the loop checks writing
        // again, so it is not left registered when the thread ends.
        VxLogListener transient = [&](const char*, int) { ++churnCalls; };
        while (writing) {
            log->addListener(&transient);
            log->removeListener(&transient);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < linesPerThread; ++i)
                log->log(QStringLiteral("thread %1 line %2 with some text to widen the window\n").arg(t).arg(i));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // Set only after all writers have joined, so the churn covers the whole writing phase.
    writing = false;
    churn.join();
    log->removeListener(&listener);

    const auto checkLines = [&](const QByteArray& bytes) {
        QVERIFY(bytes.endsWith('\n'));
        // The final newline is dropped before splitting; otherwise 4000 lines would give 4001
        // elements, the last one empty.
        const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
        QCOMPARE(lines.size(), threads * linesPerThread);
        std::set<QByteArray> unique;
        // The range [0-3] matches the thread indices 0 to threads - 1 for threads = 4.
        const QRegularExpression whole(QStringLiteral("^thread [0-3] line \\d+ with some text to widen the window$"));
        for (const QByteArray& line : lines) {
            QVERIFY2(whole.match(QString::fromUtf8(line)).hasMatch(), line.constData());
            unique.insert(line);
        }
        // The set has as many entries as there are lines only if no line appears twice.
        QCOMPARE(int(unique.size()), threads * linesPerThread);
    };
    checkLines(readAll(path("c.log")));
    checkLines(seen);
}

// The expected column holds what follows the time stamp. The rows check that debug is dropped,
// text is trimmed and ends with exactly one line end, fatal is shown as ERROR, and "%" sequences
// are written as they are.
void TstVxLog::qtMessageFormat_data()
{
    QTest::addColumn<QtMsgType>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("expected"); // after the time stamp; empty: nothing written
    QTest::newRow("debug dropped") << QtDebugMsg << "hidden" << QByteArray();
    QTest::newRow("info") << QtInfoMsg << "hello" << QByteArray(" INFO] hello\n");
    QTest::newRow("warning trimmed, one line end") << QtWarningMsg << "  disk full\n\n"
                                                   << QByteArray(" WARNING] disk full\n");
    QTest::newRow("critical utf-8") << QtCriticalMsg
                                    << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                         "e \xe2\x9c\x93")
                                    << QByteArray(" CRITICAL] Gr\xc3\xbc\xc3\x9f"
                                                  "e \xe2\x9c\x93\n");
    QTest::newRow("fatal is ERROR") << QtFatalMsg << "gone" << QByteArray(" ERROR] gone\n");
    QTest::newRow("placeholders in text kept") << QtWarningMsg << "50% of %1" << QByteArray(" WARNING] 50% of %1\n");
}

void TstVxLog::qtMessageFormat()
{
    QFETCH(QtMsgType, type);
    QFETCH(QString, message);
    QFETCH(QByteArray, expected);
    auto log = makeLog();
    QVERIFY(log->setLogFile(path("q.log")));
    Collector collector;
    log->addListener(&collector.listener);
    // The file, line, function and category given here appear nowhere in the expected output.
    const QMessageLogContext context("file.cpp", 12, "function", "default");

    // The stamp has millisecond resolution, so the window is widened by one millisecond on each
    // side.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    log->handleQtMessage(type, context, message);
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    log->removeListener(&collector.listener);

    const QByteArray written = readAll(path("q.log"));
    QCOMPARE(collector.calls, 0); // file only by default
    if (expected.isEmpty()) {
        QCOMPARE(written, QByteArray());
        return;
    }
    // Layout: "[" then 23 characters of "yyyy-MM-dd HH:mm:ss.zzz" at offsets 1 to 23, then the
    // expected tail from offset 24, for example " INFO] hello\n".
    QVERIFY2(written.startsWith('['), written.constData());
    const QDateTime stamp
        = QDateTime::fromString(QString::fromLatin1(written.mid(1, 23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY2(stamp.isValid() && stamp >= before && stamp <= after, written.constData());
    QCOMPARE(written.mid(24), expected);
}

// Qt messages go only to the file while qtMessagesToFileOnly is true, which is the default. After
// it is set to false, the next message also reaches listeners, in the same format as the file.
void TstVxLog::qtMessagesReachListenersOnlyWhenAsked()
{
    auto log = makeLog();
    QVERIFY(log->qtMessagesToFileOnly());
    Collector collector;
    log->addListener(&collector.listener);
    const QMessageLogContext context;
    log->handleQtMessage(QtWarningMsg, context, QStringLiteral("to file"));
    QCOMPARE(collector.calls, 0);
    log->setQtMessagesToFileOnly(false);
    log->handleQtMessage(QtWarningMsg, context, QStringLiteral("to all"));
    log->removeListener(&collector.listener);
    QCOMPARE(collector.calls, 1);
    QVERIFY2(collector.bytes.endsWith(" WARNING] to all\n"), collector.bytes.constData());
}

// isDefaultCategory compares category names by text, not by pointer, and treats a missing name as
// "default". The marker "<null>" stands for a null pointer and is mapped in defaultCategory.
void TstVxLog::defaultCategory_data()
{
    static const char defaultCopy[] = "default";
    QTest::addColumn<QByteArray>("category"); // "<null>" for a missing name
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("both missing") << QByteArray("<null>") << QByteArray("<null>") << true;
    QTest::newRow("missing is default") << QByteArray("<null>") << QByteArray(defaultCopy) << true;
    QTest::newRow("equal text, other pointer") << QByteArray("default") << QByteArray("<null>") << true;
    QTest::newRow("LOCAL") << QByteArray("LOCAL") << QByteArray("<null>") << false;
    QTest::newRow("LOCAL vs default") << QByteArray("LOCAL") << QByteArray("default") << false;
}

void TstVxLog::defaultCategory()
{
    QFETCH(QByteArray, category);
    QFETCH(QByteArray, other);
    QFETCH(bool, same);
    // Turns the "<null>" marker into a real null pointer and any other text into its bytes.
    const auto name = [](const QByteArray& text) { return text == "<null>" ? nullptr : text.constData(); };
    QCOMPARE(VxLog::isDefaultCategory(name(category), name(other)), same);
    // The lcLocal category is named "LOCAL", so it matches that text.
    QCOMPARE(VxLog::isDefaultCategory(lcLocal().categoryName(), "LOCAL"), true);
}

// Child process: the real handler, the console echo and the exit.
static int runChild()
{
    // Registered before the log exists, so it runs after the log is destroyed.
    std::atexit([] { qWarning("after the log"); });
    // Uses the process-wide log, which installs the real message handler.
    VxLog& log = VxLog::instance();
    // Exit code 3 when the file cannot be opened; the parent expects 0, so this shows up as a test
    // failure.
    if (!log.setLogFile(qEnvironmentVariable("TST_VXLOG_FILE")))
        return 3;
    // The expected results cover each message: critical LOCAL text is trimmed and goes to the file
    // and stderr, info LOCAL goes to the file and stdout, and plain info goes to the file with no
    // console echo. Both debug messages are dropped.
    qCCritical(lcLocal, "  boom \n");
    qCInfo(lcLocal, "note");
    qCDebug(lcLocal, "local debug");
    qInfo("plain info");
    qDebug("plain debug");
    return 0;
}

// Starts this same executable with the child variable and a log file path, then checks its exit
// code, both console streams and the log file.
void TstVxLog::messageHandlerInChildProcess()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("TST_VXLOG_FILE"), path("child.log"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    QCOMPARE(child.exitCode(), 0);

    // "LOCAL" messages are echoed; messages of the default category are not.
    QCOMPARE(out, QByteArray("[INFO] note\n\n"));
    // After the log is gone, Qt's own handler prints the late message.
    QCOMPARE(err, QByteArray("[CRITICAL] boom\n\nafter the log\n"));

    // Three lines, each ending in a line end, split into four elements, the last one empty.
    const QList<QByteArray> lines = readAll(path("child.log")).split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].endsWith(" CRITICAL] boom"));
    QVERIFY(lines[1].endsWith(" INFO] note"));
    QVERIFY(lines[2].endsWith(" INFO] plain info"));
    QCOMPARE(lines[3], QByteArray());
}

// Rows exist only on Unix; elsewhere the test function skips before fetching any data.
void TstVxLog::logFolderRules_data()
{
#ifdef Q_OS_UNIX
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("created") << "none"
                             << "";
    QTest::newRow("own folder narrowed") << "own-open"
                                         << "";
    QTest::newRow("symbolic link") << "link"
                                   << "is a symbolic link.";
    QTest::newRow("regular file") << "file"
                                  << "is not a folder.";
    QTest::newRow("another user's folder") << "foreign"
                                           << "belongs to another user.";
#endif
}

// Builds each case at the folder path, runs prepare and checks the outcome. A new folder is
// created. An existing own folder with mode 0755 is narrowed to 0700. A symbolic link is refused
// even when it points to a folder, and so are a regular file and a folder with another owner. An
// error reads "Log folder <path> " followed by the row's text.
void TstVxLog::logFolderRules()
{
#ifndef Q_OS_UNIX
    QSKIP("The log folder checks apply where the temporary folder is shared.");
#else
    QFETCH(QString, setup);
    QFETCH(QString, error);
    QString folder = path(QStringLiteral("sentrel"));
    if (setup == QLatin1String("own-open")) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    } else if (setup == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(path(QStringLiteral("target"))));
        QVERIFY(QFile::link(path(QStringLiteral("target")), folder));
    } else if (setup == QLatin1String("file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setup == QLatin1String("foreign")) {
        // As root, a new folder is handed to another owner id. Otherwise "/" serves, because its
        // owner differs from a non-root user.
        if (::geteuid() == 0) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        } else {
            folder = QStringLiteral("/"); // owned by root
        }
    }

    const VxError result = VxLogFolder::prepare(folder);
    if (error.isEmpty()) {
        QVERIFY_VX(result);
        struct stat info = {};
        // lstat does not follow a link, so the entry itself must be a folder whose permission bits
        // are exactly 0700.
        QVERIFY(::lstat(QFile::encodeName(folder).constData(), &info) == 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(int(info.st_mode & 0777), 0700);
    } else {
        QVERIFY_VX_FAILS(result);
        QCOMPARE(result.message(), QStringLiteral("Log folder %1 ").arg(folder) + error);
    }
#endif
}

// prepare, given the current time, deletes ".log" files whose modification time is 14 days plus a
// minute old. Files aged 13 days plus a minute stay, and so do ".txt" files of any age and a
// folder whose name ends in ".log".
void TstVxLog::oldLogFilesRemoved()
{
    const QString folder = path(QStringLiteral("logs"));
    QVERIFY(QDir().mkdir(folder));
    const QDateTime now = QDateTime::currentDateTime();
    const auto makeFile = [&](const QString& name, int ageDays) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The extra minute keeps each age clear of the day boundary that decides removal.
        QVERIFY(file.setFileTime(now.addDays(-ageDays).addSecs(-60), QFileDevice::FileModificationTime));
    };
    makeFile(QStringLiteral("old.log"), 14);
    makeFile(QStringLiteral("other-name.log"), 30);
    makeFile(QStringLiteral("young.log"), 13);
    makeFile(QStringLiteral("old.txt"), 30);
    QVERIFY(QDir().mkdir(QDir(folder).filePath(QStringLiteral("folder.log"))));

    QVERIFY_VX(VxLogFolder::prepare(folder, now));

    // Sorted by name so the list can be compared with a fixed expectation.
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(left, QStringList({"folder.log", "old.txt", "young.log"}));
}

void TstVxLog::logFileNaming()
{
    // Per user: another user's folder of the same name must not leave this one without a log.
    QCOMPARE(VxLogFolder::defaultPath(QStringLiteral("sentrel")),
             QDir::tempPath() + QStringLiteral("/sentrel-%1").arg(::geteuid()));
    // Worked example: 2021-03-02 09:05:03.042 and 4711 give "sentrel-" + "20210302" + "." +
    // "090503" + "." + "042" + "-4711.log".
    const QDateTime start(QDate(2021, 3, 2), QTime(9, 5, 3, 42));
    QCOMPARE(VxLogFolder::logFileName(QStringLiteral("sentrel"), start, 4711),
             QStringLiteral("sentrel-20210302.090503.042-4711.log"));
}

int main(int argc, char** argv)
{
    // Checked before any QCoreApplication exists, so the child runs without an application object
    // and without the test framework.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild();
    QCoreApplication app(argc, argv);
    TstVxLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vxlog.moc"
