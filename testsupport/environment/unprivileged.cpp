#include "testsupport/environment/unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace sentreltest {

namespace {

// "nobody" on Debian; needs no entry in any group.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;
constexpr int kChildTimeoutMs = 90000;
// Set in the child, so that a child still running as root fails instead of
// starting another child.
const char* const kChildVariable = "SENTREL_UNPRIVILEGED_CHILD";
// In the child, the folder below which each input's copy keeps its absolute
// path.
const char* const kInputsVariable = "SENTREL_UNPRIVILEGED_INPUTS";

bool makeChildFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chown(native.constData(), kUser, kGroup) == 0
        && ::chmod(native.constData(), 0700) == 0;
}

// The sanitizers read their suppression files when the child starts and end
// it when they cannot: a file in a checkout that only root may enter is
// copied into the child's folder, and the option names the copy.
bool copySanitizerFiles(QProcessEnvironment& environment, const QString& folder, QString* failure)
{
    int copied = 0;
    for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString name = QString::fromLatin1(variable);
        if (!environment.contains(name))
            continue;
        QStringList options = environment.value(name).split(QLatin1Char(':'));
        for (QString& option : options) {
            const QString key = option.section(QLatin1Char('='), 0, 0);
            if (key != QLatin1String("suppressions"))
                continue;
            const QString source = option.section(QLatin1Char('='), 1);
            const QString copy
                = QDir(folder).filePath(QStringLiteral("%1-%2").arg(++copied).arg(QFileInfo(source).fileName()));
            if (!QFile::copy(source, copy) || ::chmod(QFile::encodeName(copy).constData(), 0644) != 0) {
                *failure = QStringLiteral("Cannot copy the suppression file %1 to %2").arg(source, copy);
                return false;
            }
            option = key + QLatin1Char('=') + copy;
        }
        environment.insert(name, options.join(QLatin1Char(':')));
    }
    return true;
}

// Regular files only; a copy keeps the execute bit of a fake program.
bool copyInputs(const QStringList& inputs, const QString& root, QString* failure)
{
    for (const QString& input : inputs) {
        const QFileInfo source(input);
        const QString copy = root + source.absoluteFilePath();
        const bool copied = source.isFile() && QDir().mkpath(QFileInfo(copy).path()) && QFile::copy(input, copy)
            && ::chmod(QFile::encodeName(copy).constData(), source.isExecutable() ? 0755 : 0644) == 0;
        if (!copied) {
            *failure = QStringLiteral("Cannot copy the input %1 to %2").arg(input, copy);
            return false;
        }
    }
    return true;
}

} // namespace

QString readableInput(const QString& path)
{
    if (!qEnvironmentVariableIsSet(kChildVariable) || !qEnvironmentVariableIsSet(kInputsVariable))
        return path;
    const QString copy = qEnvironmentVariable(kInputsVariable) + QFileInfo(path).absoluteFilePath();
    return QFileInfo::exists(copy) ? copy : path;
}

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

UnprivilegedRun rerunUnprivileged(const QStringList& inputs)
{
    UnprivilegedRun run;
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        run.output = QStringLiteral("The unprivileged child still runs as root.");
        return run;
    }

    // In the system's temporary folder, with a copy of the test program and
    // of every file the sanitizers read: the checkout and the build folder
    // may lie below a folder the other user cannot pass through.
    QTemporaryDir dir(QStringLiteral("/tmp/sentrel-unprivileged-XXXXXX"));
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    if (!dir.isValid() || !makeChildFolder(dir.path()) || !makeChildFolder(home) || !makeChildFolder(tmp)
        || !makeChildFolder(runtime)) {
        run.output = QStringLiteral("Cannot prepare the folders of the unprivileged child in %1").arg(dir.path());
        return run;
    }

    const QString program = dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!QFile::copy(QCoreApplication::applicationFilePath(), program)
        || ::chmod(QFile::encodeName(program).constData(), 0755) != 0) {
        run.output = QStringLiteral("Cannot copy the test program to %1").arg(program);
        return run;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    if (!copySanitizerFiles(environment, dir.path(), &run.output))
        return run;
    const QString inputRoot = dir.filePath(QStringLiteral("inputs"));
    if (!copyInputs(inputs, inputRoot, &run.output))
        return run;
    environment.insert(QString::fromLatin1(kInputsVariable), inputRoot);

    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromLocal8Bit(QTest::currentDataTag());
    const QString selector = tag.isEmpty() ? function : function + QLatin1Char(':') + tag;

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kGroup),
                 QStringLiteral("--clear-groups"), program, selector});
    if (!child.waitForStarted(30000)) {
        run.output = QStringLiteral("Cannot start setpriv: %1").arg(child.errorString());
        return run;
    }
    if (!child.waitForFinished(kChildTimeoutMs)) {
        child.kill();
        child.waitForFinished(5000);
        run.output = QStringLiteral("The unprivileged child did not end within %1 ms:\n").arg(kChildTimeoutMs)
            + QString::fromLocal8Bit(child.readAll());
        return run;
    }
    const QString output = QString::fromLocal8Bit(child.readAll());

    // The child must have run exactly this case; an exit code alone would
    // also pass a selector that matched nothing.
    const QString testCase = QStringLiteral("::%1(%2)").arg(function, tag);
    bool ran = false;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("SKIP   : ")) && line.contains(testCase)) {
            run.skipped = true;
            run.output = line;
            return run;
        }
        if (line.startsWith(QLatin1String("PASS   : ")) && line.endsWith(testCase))
            ran = true;
    }
    run.passed = ran && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!run.passed)
        run.output = QStringLiteral("As user %1:\n").arg(kUser) + output;
    return run;
}

} // namespace sentreltest
