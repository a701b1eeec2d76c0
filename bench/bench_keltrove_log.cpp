// Keltrove output flooding the log pane: the fake tool prints 100,000 log
// lines (plain, INFO, WARNING and ERROR in turn) that travel through the real
// driver, the process log, the window's listener and the window into the
// pane, offscreen. A 10 ms timer records the longest stall of the event loop.
// Baseline in the same run: the same bytes put into a fresh QTextEdit by one
// insertPlainText. Then 2,000,000 lines, ten times what the pane keeps: the
// longest stall, the peak memory, and the memory when the pane first reached
// its bound beside the memory at the end.

#include "configurator_core/log/vxlog.h"
#include "policy_app/keltrove/keltrovecontroller.h"
#include "policy_app/startup/vxsecuritycommandlineparser.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsecuritymainwindow.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace nimbar::security;
using nimbar::config_toolkit::VxLog;

namespace {

constexpr int kLines = 100000;
constexpr int kFloodLines = 2000000;
// Memory may grow this much after the pane reached its bound (allocator slack).
constexpr double kFlatLimit = 1.10;
constexpr int kTickMs = 10;
constexpr double kStallLimitMs = 100.0;
constexpr double kRatioLimit = 3.0;

const QString kFake = QStringLiteral(SENTREL_FAKE_KELTROVE);

// Records the longest gap between the ticks of a 10 ms timer.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            if (now - m_last > qint64(kStallLimitMs * 1e6))
                ++m_over;
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_over = 0;
        m_timer.start();
    }
    // The longest time the loop did not come round, beyond the tick itself.
    double longestStallMs()
    {
        m_timer.stop();
        const qint64 now = m_clock.nsecsElapsed();
        return std::max(m_longest, now - m_last) / 1e6;
    }

    // How many times the loop stalled longer than the goal allows.
    int stallsOverLimit() const { return m_over; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_over = 0;
};

QByteArray fakeOutput()
{
    QProcess fake;
    fake.start(kFake,
               {QStringLiteral("--no-interactive-mode"), QStringLiteral("--target"), QStringLiteral("T"),
                QStringLiteral("device-info"), QStringLiteral("--probe-id"), QStringLiteral("p")});
    fake.waitForFinished(60000);
    return fake.readAllStandardOutput();
}

struct Figures
{
    double totalMs = 0;
    double stallMs = 0;
    int stallsOverLimit = 0;
    qint64 atBoundKiB = 0; // resident memory when the pane first dropped lines
    qint64 endKiB = 0;
    qint64 peakKiB = 0;
};

// VmRSS or VmHWM of this process, in KiB.
qint64 memoryKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

Figures baseline(const QByteArray& bytes)
{
    QTextEdit edit;
    edit.resize(800, 300);
    edit.show();
    QCoreApplication::processEvents();
    StallMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(0, [&] {
        edit.insertPlainText(QString::fromUtf8(bytes));
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    });
    while (edit.document()->blockCount() < kLines)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    Figures figures;
    figures.totalMs = timer.nsecsElapsed() / 1e6;
    figures.stallMs = meter.longestStallMs();
    return figures;
}

Figures throughTheWindow(int lines)
{
    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    configuration.setConfigManager(&manager);
    KeltroveController controller;
    controller.setLogger(&VxLog::instance());
    VxSecurityMainWindow window(&manager, &controller);
    window.resize(1000, 600);
    window.show();
    window.installLogListener();
    QCoreApplication::processEvents();

    const QString lastLine = QStringLiteral("extra line %1").arg(lines - 1);
    QTextDocument* document = window.logTextEdit()->document();
    bool done = false;
    Figures figures;
    QObject::connect(document, &QTextDocument::contentsChanged, [&] {
        const QTextBlock block = document->lastBlock().previous();
        if (block.isValid() && block.text().endsWith(lastLine))
            done = true;
        if (figures.atBoundKiB == 0 && document->firstBlock().text().startsWith(QLatin1String("Older lines")))
            figures.atBoundKiB = memoryKiB("VmRSS:");
    });

    qputenv("FAKE_KELTROVE_LINES", QByteArray::number(lines));
    StallMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    controller.deviceInfo(QStringLiteral("T"), QStringLiteral("p"));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    figures.endKiB = memoryKiB("VmRSS:");
    figures.peakKiB = memoryKiB("VmHWM:");
    figures.totalMs = timer.nsecsElapsed() / 1e6;
    figures.stallMs = meter.longestStallMs();
    figures.stallsOverLimit = meter.stallsOverLimit();
    while (controller.isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("pane: %d blocks\n", document->blockCount());
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    VxLog::instance().setLogFile(dir.filePath(QStringLiteral("bench.log")));
    qputenv("KELTROVE", kFake.toLocal8Bit());
    qputenv("FAKE_KELTROVE_LINES", QByteArray::number(kLines));

    const QByteArray bytes = fakeOutput();
    std::printf("fake output: %d lines, %d bytes\n", int(bytes.count('\n')), int(bytes.size()));

    const Figures base = baseline(bytes);
    std::printf("baseline, one insertPlainText into a fresh QTextEdit: %.0f ms, event loop stalled %.0f ms\n",
                base.totalMs, base.stallMs);
    const Figures window = throughTheWindow(kLines);
    const double ratio = base.totalMs > 0 ? window.totalMs / base.totalMs : 0.0;
    std::printf("driver, log, listener and window into the pane: %.0f ms to the last line (%.2fx the baseline), "
                "longest stall %.0f ms, %d stalls over %.0f ms\n",
                window.totalMs, ratio, window.stallMs, window.stallsOverLimit, kStallLimitMs);

    std::printf("goal longest stall: %.0f ms against %.0f ms: %s\n", window.stallMs, kStallLimitMs,
                window.stallMs <= kStallLimitMs ? "met" : "missed");
    std::printf("goal time to the last line: %.2fx the baseline against %.0fx: %s\n", ratio, kRatioLimit,
                ratio <= kRatioLimit ? "met" : "missed");

    const Figures flood = throughTheWindow(kFloodLines);
    const double growth = flood.atBoundKiB > 0 ? double(flood.endKiB) / double(flood.atBoundKiB) : 0.0;
    std::printf("%d lines through the window: %.0f ms, longest stall %.0f ms, %d stalls over %.0f ms; resident "
                "memory %lld KiB when the pane first dropped lines, %lld KiB at the end, peak %lld KiB\n",
                kFloodLines, flood.totalMs, flood.stallMs, flood.stallsOverLimit, kStallLimitMs, flood.atBoundKiB,
                flood.endKiB, flood.peakKiB);
    std::printf("goal longest stall, %d lines: %.0f ms against %.0f ms: %s\n", kFloodLines, flood.stallMs,
                kStallLimitMs, flood.stallMs <= kStallLimitMs ? "met" : "missed");
    std::printf("goal memory after the pane's bound, %d lines: %.2fx against %.2fx: %s\n", kFloodLines, growth,
                kFlatLimit, flood.atBoundKiB > 0 && growth <= kFlatLimit ? "met" : "missed");
    return 0;
}
