// A stand-in for the BSP tool Tarvix. Called as "tarvix --create-from-mpn
// <folder>", it appends its arguments (and the process ids that matter) to
// the file FAKE_TARVIX_LOG, then acts by FAKE_TARVIX_MODE:
//   one     TARGET_X/ with props.json and bsp.mk (a BSP of format 1)
//   old     TARGET_X/ with props.json and X.mk (format 0)
//   two     TARGET_X/ and TARGET_Y/
//   none    nothing
//   lower   target_x/ (a BSP under a lower-case prefix)
//   link    TARGET_X as a link to FAKE_TARVIX_OUTSIDE
//   swap    <folder> itself replaced by a link to FAKE_TARVIX_OUTSIDE
//   badbsp  TARGET_X/ without props.json
//   fifo    TARGET_X/ whose props.json is a FIFO
//   crash   aborts
//   hang    starts a sleeping child, both ignore SIGINT, and waits for ever
//   child   like one, but leaves a sleeping child behind
//   noise   writes 10 MB to standard output, then like one
// and exits with FAKE_TARVIX_EXIT (0 by default).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void log(const QString& line)
{
    const QString path = qEnvironmentVariable("FAKE_TARVIX_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write(line.toUtf8() + '\n');
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::exit(90);
}

void makeBsp(const QString& folder, const QString& name, bool newFormat)
{
    const QString bsp = folder + QStringLiteral("/TARGET_") + name;
    QDir().mkpath(bsp);
    writeFile(bsp + QStringLiteral("/props.json"), "{\"capabilities\": [\"bsp_gen4\", \"led\"]}\n");
    writeFile(bsp + (newFormat ? QStringLiteral("/bsp.mk") : QStringLiteral("/%1.mk").arg(name)), "# board\n");
}

// A child in our process group that sleeps until it is killed.
pid_t sleepingChild()
{
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString folder = arguments.value(1);
    log(QStringLiteral("argv %1").arg(arguments.join(QLatin1Char(' '))));
    log(QStringLiteral("pid %1").arg(getpid()));
    if (arguments.value(0) != QLatin1String("--create-from-mpn") || folder.isEmpty())
        return 2;

    const QString mode = qEnvironmentVariable("FAKE_TARVIX_MODE", QStringLiteral("one"));
    const int exitCode = qEnvironmentVariableIntValue("FAKE_TARVIX_EXIT");
    if (mode == QLatin1String("one")) {
        makeBsp(folder, QStringLiteral("X"), true);
    } else if (mode == QLatin1String("old")) {
        makeBsp(folder, QStringLiteral("X"), false);
    } else if (mode == QLatin1String("two")) {
        makeBsp(folder, QStringLiteral("X"), true);
        makeBsp(folder, QStringLiteral("Y"), true);
    } else if (mode == QLatin1String("lower")) {
        makeBsp(folder, QStringLiteral("X"), true);
        QDir(folder).rename(QStringLiteral("TARGET_X"), QStringLiteral("target_x"));
    } else if (mode == QLatin1String("link")) {
        QFile::link(qEnvironmentVariable("FAKE_TARVIX_OUTSIDE"), folder + QStringLiteral("/TARGET_X"));
    } else if (mode == QLatin1String("swap")) {
        QDir().rmdir(folder);
        QFile::link(qEnvironmentVariable("FAKE_TARVIX_OUTSIDE"), folder);
    } else if (mode == QLatin1String("badbsp")) {
        QDir().mkpath(folder + QStringLiteral("/TARGET_X"));
        writeFile(folder + QStringLiteral("/TARGET_X/readme.txt"), "no BSP here\n");
    } else if (mode == QLatin1String("fifo")) {
        QDir().mkpath(folder + QStringLiteral("/TARGET_X"));
        writeFile(folder + QStringLiteral("/TARGET_X/bsp.mk"), "# board\n");
        mkfifo(QFile::encodeName(folder + QStringLiteral("/TARGET_X/props.json")).constData(), 0600);
    } else if (mode == QLatin1String("crash")) {
        std::abort();
    } else if (mode == QLatin1String("hang")) {
        std::signal(SIGINT, SIG_IGN);
        log(QStringLiteral("child %1").arg(sleepingChild()));
        for (;;)
            pause();
    } else if (mode == QLatin1String("child")) {
        makeBsp(folder, QStringLiteral("X"), true);
        log(QStringLiteral("child %1").arg(sleepingChild()));
    } else if (mode == QLatin1String("noise")) {
        const QByteArray line(1023, 'n');
        for (int i = 0; i < 10 * 1024; ++i) {
            std::fwrite(line.constData(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
        std::fflush(stdout);
        makeBsp(folder, QStringLiteral("X"), true);
    }
    return exitCode;
}
