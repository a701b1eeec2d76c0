// A stand-in for the Keltrove provisioning tool, for the driver and window
// tests. It understands the command lines the configurator builds, records
// each run, prints output in the tool's style and writes the files the
// configurator expects afterwards. Environment variables (prefix
// FAKE_KELTROVE_) choose failures and output:
//
//   RECORD             file that gets one JSON line per run: argv, cwd, pid, child
//   EXIT, EXIT_<SUB>   exit code, for every run or for one sub-command
//                      (upper case, '-' as '_': EXIT_PROBE_LIST)
//   VERSION            the version printed by "version" (default 3.1.0;
//                      "none" prints no version line)
//   DELAY_MS           sleep this long after the first line
//   WAIT_FOR           after the first line, wait until this file exists
//                      (at most two minutes)
//   HANG               sleep until killed after the output
//   CHILD              leave a sleeping child in the process group
//   CRASH              end by SIGSEGV after the output
//   NO_FINAL_NEWLINE   the last line of each channel has no line feed
//   STDERR_NOISE       n standard-error lines after every standard-output line
//   LINES              n extra log lines, plain, INFO, WARNING and ERROR in turn
//   GARBAGE            binary bytes, a NUL, a lone CR and a 1 MB line
//   LONG_LINE          one line of n bytes ("x"), written in 1 MB pieces
//   ENDLESS            log lines "endless line <n>" without end
//   DEVICES, PROBES    files whose lines are the device rows and probe lines
//   INIT_TEMPLATE      folder that "init" copies into the working folder
//
// Standard input is never read.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace {

QByteArray setting(const char* name)
{
    return qgetenv(QByteArray("FAKE_KELTROVE_").append(name).constData());
}

bool isOn(const char* name)
{
    const QByteArray value = setting(name);
    return !value.isEmpty() && value != "0";
}

int number(const char* name, int fallback = 0)
{
    bool ok = false;
    const int value = setting(name).toInt(&ok);
    return ok ? value : fallback;
}

void writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

// Writes lines to the two channels; a line's feed is written only when the
// next line comes, so the last one can be left without it.
class Output
{
public:
    void line(int fd, const QByteArray& text)
    {
        bool& pending = fd == 1 ? m_stdoutPending : m_stderrPending;
        writeAll(fd, (pending ? QByteArray("\n") : QByteArray()) + text);
        pending = true;
        if (fd == 1) {
            for (int i = 0; i < m_noise; ++i)
                line(2, QByteArray("noise line ").append(QByteArray::number(i)));
        }
    }
    void raw(int fd, const QByteArray& bytes)
    {
        bool& pending = fd == 1 ? m_stdoutPending : m_stderrPending;
        writeAll(fd, (pending ? QByteArray("\n") : QByteArray()) + bytes);
        pending = false;
    }
    void finish(bool finalNewline)
    {
        if (finalNewline && m_stdoutPending)
            writeAll(1, "\n");
        if (finalNewline && m_stderrPending)
            writeAll(2, "\n");
        m_stdoutPending = m_stderrPending = false;
    }
    void setNoise(int lines) { m_noise = lines; }

private:
    bool m_stdoutPending = false;
    bool m_stderrPending = false;
    int m_noise = 0;
};

QByteArray timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss,zzz")).toUtf8();
}

QByteArray logLine(const char* level, const QByteArray& text)
{
    return timeStamp() + " : C : " + level + " : " + text;
}

struct CommandLine
{
    QStringList globalFlags;
    QMap<QString, QString> globalValues;
    QString subCommand;
    QMap<QString, QString> values;
    QStringList flags;
    QStringList problems;
};

CommandLine parse(const QStringList& arguments)
{
    static const QStringList globalFlagNames {QStringLiteral("--no-interactive-mode"), QStringLiteral("--logfile-off")};
    static const QStringList globalValueNames {QStringLiteral("--target"), QStringLiteral("--policy")};
    static const QStringList subFlagNames {QStringLiteral("--extended"), QStringLiteral("--overwrite"),
                                           QStringLiteral("--erase-flash")};
    CommandLine command;
    int i = 0;
    for (; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (globalFlagNames.contains(argument)) {
            command.globalFlags << argument;
        } else if (globalValueNames.contains(argument)) {
            if (i + 1 >= arguments.size()) {
                command.problems << QStringLiteral("%1 needs a value").arg(argument);
                break;
            }
            command.globalValues.insert(argument, arguments.at(++i));
        } else if (argument.startsWith(QLatin1Char('-'))) {
            command.problems << QStringLiteral("unknown global option %1").arg(argument);
        } else {
            command.subCommand = argument;
            ++i;
            break;
        }
    }
    for (; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (subFlagNames.contains(argument)) {
            command.flags << argument;
        } else if (argument.startsWith(QLatin1String("--")) && i + 1 < arguments.size()) {
            command.values.insert(argument, arguments.at(++i));
        } else {
            command.problems << QStringLiteral("unexpected argument \"%1\"").arg(argument);
        }
    }
    return command;
}

qint64 startChild()
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Stays in the tool's process group, like a helper the tool started.
        for (int i = 0; i < 600; ++i)
            ::usleep(100000);
        ::_exit(0);
    }
    return child;
}

void record(const QStringList& argv, qint64 child)
{
    const QByteArray path = setting("RECORD");
    if (path.isEmpty())
        return;
    QJsonObject entry {{QStringLiteral("argv"), QJsonArray::fromStringList(argv)},
                       {QStringLiteral("cwd"), QDir::currentPath()},
                       {QStringLiteral("pid"), static_cast<qint64>(::getpid())}};
    if (child > 0)
        entry.insert(QStringLiteral("child"), child);
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

QList<QByteArray> fileLines(const QByteArray& path, const QList<QByteArray>& fallback)
{
    if (path.isEmpty())
        return fallback;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else {
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::remove(target);
            if (!QFile::copy(source, target))
                return false;
        }
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The key files a policy names: {"kid": n, "key": path} under
// boot_upgrade.firmware[*].boot_keys and .bootloader_keys.
QMap<int, QString> policyKeys(const QString& policyPath)
{
    QMap<int, QString> keys;
    QFile file(policyPath);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    const QJsonArray firmware = QJsonDocument::fromJson(file.readAll())
                                    .object()
                                    .value(QStringLiteral("boot_upgrade"))
                                    .toObject()
                                    .value(QStringLiteral("firmware"))
                                    .toArray();
    for (const QJsonValue& image : firmware) {
        for (const QString& member : {QStringLiteral("boot_keys"), QStringLiteral("bootloader_keys")}) {
            for (const QJsonValue& key : image.toObject().value(member).toArray()) {
                const QJsonObject object = key.toObject();
                if (object.contains(QStringLiteral("kid")) && object.contains(QStringLiteral("key")))
                    keys.insert(object.value(QStringLiteral("kid")).toInt(),
                                object.value(QStringLiteral("key")).toString());
            }
        }
    }
    return keys;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList all;
    for (int i = 0; i < argc; ++i)
        all << QString::fromLocal8Bit(argv[i]);
    const QStringList arguments = all.mid(1);
    const CommandLine command = parse(arguments);
    const QString sub = command.subCommand;
    const bool parsedOutput = sub == QLatin1String("device-list") || sub == QLatin1String("probe-list");
    // The commands whose standard output is parsed print their log lines on
    // standard error, so that only rows reach the parser.
    const int logFd = parsedOutput ? 2 : 1;

    const qint64 child = isOn("CHILD") ? startChild() : 0;
    record(all, child);

    Output out;
    out.setNoise(number("STDERR_NOISE"));
    int exitCode = number("EXIT");
    const QByteArray subKey = "EXIT_" + sub.toUpper().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
    if (!setting(subKey.constData()).isEmpty())
        exitCode = number(subKey.constData());

    out.line(logFd, logLine("INFO", "keltrove " + sub.toUtf8() + " started"));
    if (const int delay = number("DELAY_MS"))
        ::usleep(static_cast<useconds_t>(delay) * 1000);
    const QString release = QString::fromLocal8Bit(setting("WAIT_FOR"));
    for (int i = 0; !release.isEmpty() && i < 1200 && !QFileInfo::exists(release); ++i)
        ::usleep(100000);

    for (const QString& problem : command.problems) {
        out.line(logFd, logLine("ERROR", problem.toUtf8()));
        exitCode = exitCode ? exitCode : 2;
    }

    const QString target = command.globalValues.value(QStringLiteral("--target"));
    if (sub == QLatin1String("version")) {
        const QByteArray version = setting("VERSION").isEmpty() ? QByteArray("3.1.0") : setting("VERSION");
        if (version != "none")
            out.line(1, "Keltrove: " + version);
    } else if (sub == QLatin1String("device-list")) {
        out.line(1, "target|sort_key|extra|family");
        for (const QByteArray& row :
             fileLines(setting("DEVICES"),
                       {"ORLIN64-A1|010|x|orlin64_family", "ORLIN64-B2|020|y|orlin64_family", "OTHER-C|030|z|other"}))
            out.line(1, row);
    } else if (sub == QLatin1String("probe-list")) {
        for (const QByteArray& row : fileLines(setting("PROBES"), {"KitProbe-ABC 0123456789ABCDEF"}))
            out.line(1, row);
    } else if (sub == QLatin1String("init")) {
        const QByteArray templateDir = setting("INIT_TEMPLATE");
        if (templateDir.isEmpty() || !copyTree(QString::fromLocal8Bit(templateDir), QDir::currentPath())) {
            out.line(logFd, logLine("ERROR", "no project template to copy"));
            exitCode = exitCode ? exitCode : 1;
        } else {
            out.line(logFd, logLine("INFO", "project for " + target.toUtf8() + " created"));
        }
    } else if (sub == QLatin1String("create-keys")) {
        const QString policy = QFileInfo(command.globalValues.value(QStringLiteral("--policy"))).absoluteFilePath();
        const QMap<int, QString> keys = policyKeys(policy);
        const bool oneKey = command.values.contains(QStringLiteral("--kid"));
        const int kid = command.values.value(QStringLiteral("--kid")).toInt();
        // An assumption about the real tool: key paths are taken relative to the policy's folder.
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            if (oneKey && it.key() != kid)
                continue;
            const QString path = QDir(QFileInfo(policy).absolutePath()).absoluteFilePath(it.value());
            writeFile(path, "{\"fake-key\": " + QByteArray::number(it.key()) + "}\n");
            out.line(logFd, logLine("INFO", "key " + QByteArray::number(it.key()) + " written to " + path.toUtf8()));
        }
    } else if (sub == QLatin1String("create-certificate")) {
        writeFile(command.values.value(QStringLiteral("--name")), "fake certificate\n");
        out.line(logFd, logLine("INFO", "certificate created"));
    } else if (sub == QLatin1String("read-public-key")) {
        writeFile(command.values.value(QStringLiteral("--out-file")), "-----BEGIN PUBLIC KEY-----\n");
        out.line(logFd, logLine("INFO", "public key read"));
    } else if (sub == QLatin1String("entrance-exam") || sub == QLatin1String("provision-device")
               || sub == QLatin1String("re-provision-device") || sub == QLatin1String("device-info")) {
        out.line(logFd, logLine("INFO", sub.toUtf8() + " on " + target.toUtf8() + " done"));
    } else {
        out.line(logFd, logLine("ERROR", "unknown command \"" + sub.toUtf8() + "\""));
        exitCode = exitCode ? exitCode : 2;
    }

    const int extra = number("LINES");
    for (int i = 0; i < extra; ++i) {
        const QByteArray text = "extra line " + QByteArray::number(i);
        switch (i % 4) {
        case 0:
            out.line(logFd, text);
            break;
        case 1:
            out.line(logFd, logLine("INFO", text));
            break;
        case 2:
            out.line(logFd, logLine("WARNING", text));
            break;
        default:
            out.line(logFd, logLine("ERROR", text));
            break;
        }
    }

    if (const int longLine = number("LONG_LINE")) {
        out.raw(1, QByteArray());
        const QByteArray piece(1024 * 1024, 'x');
        for (int left = longLine; left > 0; left -= piece.size())
            writeAll(1, left >= piece.size() ? piece : piece.left(left));
        writeAll(1, "\n");
    }

    if (isOn("ENDLESS")) {
        out.raw(1, QByteArray());
        for (qint64 i = 0;; ++i)
            writeAll(1, logLine("INFO", "endless line " + QByteArray::number(i)) + '\n');
    }

    if (isOn("GARBAGE")) {
        out.raw(1, QByteArray("\x01\x02\xff\xfe binary\n", 12));
        out.raw(1, QByteArray("a NUL \0 inside\n", 15));
        out.raw(1, "a lone CR\r in the middle\n");
        out.raw(1, QByteArray(1024 * 1024, 'x') + '\n');
    }

    if (exitCode != 0)
        out.line(logFd, logLine("ERROR", sub.toUtf8() + " failed with exit code " + QByteArray::number(exitCode)));
    out.finish(!isOn("NO_FINAL_NEWLINE"));

    if (isOn("HANG")) {
        for (;;)
            ::pause();
    }
    if (isOn("CRASH")) {
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    return exitCode;
}
