// Measures the process log under concurrent writers with a listener attached,
// beside plain QFile writes of the same lines in the same run.

#include "configurator_core/log/vxlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using nimbar::config_toolkit::VxLog;
using nimbar::config_toolkit::VxLogListener;

namespace {

constexpr int kThreads = 4;
constexpr int kLinesPerThread = 10000;
constexpr int kTotal = kThreads * kLinesPerThread;
constexpr double kFlushedRatioLimit = 1.2;

QByteArray lineText(int thread, int index)
{
    return QByteArray("thread ") + QByteArray::number(thread) + " line " + QByteArray::number(index)
        + " : typical tool output of moderate length for the log pane\n";
}

double linesPerSecond(qint64 nanoseconds)
{
    return nanoseconds > 0 ? kTotal * 1e9 / double(nanoseconds) : 0.0;
}

int countLines(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : -1;
}

// The same lines written by one thread straight to a QFile.
qint64 plainFile(const QString& path, bool flushEachLine)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return -1;
    QElapsedTimer timer;
    timer.start();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLinesPerThread; ++i) {
            const QByteArray line = lineText(t, i);
            file.write(line);
            if (flushEachLine)
                file.flush();
        }
    }
    file.close();
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    VxLog log;
    const QString logPath = dir.filePath(QStringLiteral("log.log"));
    if (!log.setLogFile(logPath))
        return 1;
    std::atomic<int> heard {0};
    VxLogListener listener = [&heard](const char* data, int length) {
        // Stand-in for the window's listener, which copies the bytes into an event.
        const QByteArray copy(data, length);
        if (copy.endsWith('\n'))
            ++heard;
    };
    log.addListener(&listener);

    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < kLinesPerThread; ++i)
                log.log(lineText(t, i));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const qint64 logNs = timer.nsecsElapsed();
    log.removeListener(&listener);
    log.closeLogFile();

    const qint64 flushedNs = plainFile(dir.filePath(QStringLiteral("flushed.log")), true);
    const qint64 bufferedNs = plainFile(dir.filePath(QStringLiteral("buffered.log")), false);

    const int written = countLines(logPath);
    std::printf("lines: %d (%d threads x %d), in file %d, heard by listener %d\n", kTotal, kThreads, kLinesPerThread,
                written, heard.load());
    std::printf("VxLog, %d threads + listener : %10.0f lines/s\n", kThreads, linesPerSecond(logNs));
    std::printf("QFile, flush per line        : %10.0f lines/s  (VxLog takes %.2fx its time)\n",
                linesPerSecond(flushedNs), double(logNs) / double(flushedNs));
    std::printf("QFile, buffered              : %10.0f lines/s  (VxLog takes %.2fx its time)\n",
                linesPerSecond(bufferedNs), double(logNs) / double(bufferedNs));
    // The log flushes every line, so that nothing is lost when the program
    // ends abruptly: it is held to a plain file doing the same.
    const double limit = linesPerSecond(flushedNs) / kFlushedRatioLimit;
    std::printf("goal log lines per second: %.0f against %.0f (a flush-per-line QFile / %.1f): %s\n",
                linesPerSecond(logNs), limit, kFlushedRatioLimit, linesPerSecond(logNs) >= limit ? "met" : "missed");
    return (written == kTotal && heard.load() == kTotal) ? 0 : 2;
}
