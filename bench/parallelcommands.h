#pragma once

// Plain command lines run beside the program under test, at its parallelism,
// and the goal line every benchmark ends with.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdio>
#include <functional>

namespace bench {

inline void goal(const QString& name, double figure, double limit)
{
    std::printf("goal %s: %.2f against %.2f: %s\n", qPrintable(name), figure, limit,
                figure <= limit ? "met" : "missed");
    std::fflush(stdout);
}

// Runs each command line (program first) with at most `parallel` at once; ms.
// A command that fails ends the program: a figure without its work means nothing.
inline qint64 runParallel(const QVector<QStringList>& commands, int parallel)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    int next = 0;
    int running = 0;
    std::function<void()> startMore = [&] {
        while (running < parallel && next < commands.size()) {
            auto* process = new QProcess;
            const QStringList command = commands.at(next++);
            ++running;
            QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                             [&, process](int code) {
                                 if (code != 0)
                                     qFatal("plain command failed: %s", process->readAllStandardError().constData());
                                 process->deleteLater();
                                 --running;
                                 startMore();
                                 if (running == 0 && next == commands.size())
                                     loop.quit();
                             });
            process->start(command.first(), command.mid(1));
        }
    };
    startMore();
    if (running > 0)
        loop.exec();
    return timer.elapsed();
}

} // namespace bench
