/*
 * Builds git repositories under a root folder for tests. Each build method queues shell commands
 * in a GitFixtureScript and runs them in one /bin/sh child, ending the program with qFatal if that
 * run fails. Working trees live in <root>/work/<name>, and makeBare then clones each one to
 * <root>/<name>.git. addBulkyCommit and moveSubmodule reuse a working tree left by an earlier
 * build and push to its bare copy, so that repository must already exist. readGitLog parses a log
 * of recorded git calls, and runningGitPids checks which listed process ids are still alive.
 */
#include "testsupport/environment/gitfixture.h"

#include "testsupport/environment/fixtureinstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Time limit for one whole fixture script or one direct git run; a process still running after it
// is killed.
constexpr int kGitWaitMs = 120000;

// Wraps the text in single quotes, so the shell expands nothing in it. Each embedded quote becomes
// '\'' (close, escaped quote, reopen): it's becomes 'it'\''s'.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// The fixture's commands as one shell script: one child process instead of
// one per command (each fork of a sanitizer-built test costs a quarter second).
class GitFixtureScript
{
public:
    // Each call becomes "cd <folder> && /usr/bin/git <args>". Because the script runs under sh -e,
    // a failing cd or git stops the script at that line.
    void git(const QStringList& arguments, const QString& folder)
    {
        QString line = QStringLiteral("cd ") + shellQuoted(folder) + QStringLiteral(" && /usr/bin/git");
        for (const QString& argument : arguments)
            line += QLatin1Char(' ') + shellQuoted(argument);
        m_lines.append(line);
    }
    // printf '%s\n' writes the text as given plus one newline, with no escapes interpreted. The
    // parent folder is created first, so nested paths such as src/sub/x.c work.
    void write(const QString& path, const QString& text)
    {
        m_lines.append(QStringLiteral("mkdir -p ") + shellQuoted(QFileInfo(path).absolutePath()));
        m_lines.append(QStringLiteral("printf '%s\\n' ") + shellQuoted(text) + QStringLiteral(" > ")
                       + shellQuoted(path));
    }
    // Writes `bytes` random bytes. Random content keeps each file's real size, because compression
    // cannot shrink it.
    void random(const QString& path, int bytes)
    {
        m_lines.append(QStringLiteral("mkdir -p ") + shellQuoted(QFileInfo(path).absolutePath()));
        m_lines.append(QStringLiteral("head -c %1 /dev/urandom > ").arg(bytes) + shellQuoted(path));
    }
    // The target is stored exactly as given, so a relative target resolves against the link's own
    // folder.
    void link(const QString& target, const QString& path)
    {
        m_lines.append(QStringLiteral("ln -s ") + shellQuoted(target) + QLatin1Char(' ') + shellQuoted(path));
    }
    // The setup line passes git settings through GIT_CONFIG_COUNT/KEY/VALUE variables, so they
    // apply to every git command in the script. With -e, the first failing command ends the
    // script. The output is merged so the fatal message shows git's errors too. Lines are cleared
    // only after success, so one object can be run again.
    void run()
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // No background maintenance after each commit: it only costs time here.
        const QString setup
            = QStringLiteral("export GIT_CONFIG_COUNT=2 GIT_CONFIG_KEY_0=maintenance.auto "
                             "GIT_CONFIG_VALUE_0=false GIT_CONFIG_KEY_1=gc.auto GIT_CONFIG_VALUE_1=0\n");
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-ec"), setup + m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')});
        // A timeout, a crash and a nonzero exit all count as failure.
        if (!process.waitForFinished(kGitWaitMs) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            process.kill();
            process.waitForFinished(3000);
            qFatal("GitFixture: the fixture script failed: %s", process.readAll().constData());
        }
        m_lines.clear();
    }

private:
    QStringList m_lines;
};

// The path is made absolute so that barePath and the script's cd lines do not depend on the
// current directory.
GitFixture::GitFixture(const QString& root)
    : m_root(QDir(root).absolutePath())
{
    QDir().mkpath(m_root + QStringLiteral("/work"));
}

// For root /tmp/r and name lib this is /tmp/r/lib.git.
QString GitFixture::barePath(const QString& name) const
{
    return m_root + QLatin1Char('/') + name + QStringLiteral(".git");
}

// Runs git directly rather than through a script. A timeout kills the process and returns false
// without reading output. Otherwise stdout is stored even when git fails, and a failure is logged
// with its stderr.
bool GitFixture::tryGit(const QStringList& arguments, const QString& folder, QString* output)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("/usr/bin/git"), arguments);
    if (!process.waitForFinished(kGitWaitMs)) {
        process.kill();
        process.waitForFinished(3000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("git %s in %s: %s", qPrintable(arguments.join(' ')), qPrintable(folder),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Same as tryGit, but any failure is fatal; returns git's stdout.
QString GitFixture::git(const QStringList& arguments, const QString& folder)
{
    QString output;
    if (!tryGit(arguments, folder, &output))
        qFatal("GitFixture: git %s failed in %s", qPrintable(arguments.join(' ')), qPrintable(folder));
    return output;
}

// With no base set, submodules point at the local bare path. With base B, submodule a gets
// B/a.git.
QString GitFixture::submoduleUrl(const QString& name) const
{
    return m_submoduleBase.isEmpty() ? barePath(name)
                                     : m_submoduleBase + QLatin1Char('/') + name + QStringLiteral(".git");
}

void GitFixture::buildLibrary(const QString& name, int files)
{
    GitFixtureScript script;
    addLibrary(script, name, files);
    script.run();
}

// Makes four commits, tags the first three, and leaves main one commit past release-v2.0.0.
void GitFixture::addLibrary(GitFixtureScript& script, const QString& name, int files) const
{
    const QString work = m_root + QStringLiteral("/work/") + name;
    script.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"), work},
               m_root);
    const QStringList tags {QStringLiteral("release-v1.0.0"), QStringLiteral("release-v1.1.0"),
                            QStringLiteral("release-v2.0.0"), QString()};
    // Commit 0 writes every file, and commit c rewrites files with file % 4 == c. With files = 3,
    // commit 1 rewrites f1, commit 2 rewrites f2, and commit 3 rewrites none.
    for (int commit = 0; commit < tags.size(); ++commit) {
        for (int file = 0; file < files; ++file) {
            // Every commit changes a quarter of the files.
            if (commit == 0 || file % 4 == commit)
                script.write(QStringLiteral("%1/src/f%2.c").arg(work).arg(file),
                             QStringLiteral("int f%1 = %2;").arg(file).arg(commit));
        }
        // version.txt changes in every commit, so a commit that touches no source file, like
        // commit 3 above, still has a change; otherwise git commit would fail and stop the script.
        script.write(work + QStringLiteral("/version.txt"), QString::number(commit));
        commitAll(script, work, QStringLiteral("commit %1").arg(commit));
        if (!tags.at(commit).isEmpty())
            script.git({QStringLiteral("tag"), tags.at(commit)}, work);
    }
    makeBare(script, work, name);
}

// Between the two tags the library changes a file, adds a file, adds a nested file, and adds a
// file that matches .gitignore.
void GitFixture::buildGrowingLibrary(const QString& name)
{
    GitFixtureScript script;
    const QString work = m_root + QStringLiteral("/work/") + name;
    script.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"), work},
               m_root);
    script.write(work + QStringLiteral("/src/a.c"), QStringLiteral("int a = 0;"));
    script.write(work + QStringLiteral("/.gitignore"), QStringLiteral("*.o"));
    commitAll(script, work, QStringLiteral("first"));
    script.git({QStringLiteral("tag"), QStringLiteral("release-v1.0.0")}, work);
    script.write(work + QStringLiteral("/src/a.c"), QStringLiteral("int a = 1;"));
    script.write(work + QStringLiteral("/src/new.c"), QStringLiteral("int added = 1;"));
    script.write(work + QStringLiteral("/src/sub/x.c"), QStringLiteral("int x = 1;"));
    script.write(work + QStringLiteral("/src/gen.o"), QStringLiteral("generated"));
    // add -A skips ignored files, so gen.o has to be forced in; otherwise it would be left out of
    // release-v1.1.0.
    script.git({QStringLiteral("add"), QStringLiteral("--force"), QStringLiteral("src/gen.o")}, work);
    commitAll(script, work, QStringLiteral("grown"));
    script.git({QStringLiteral("tag"), QStringLiteral("release-v1.1.0")}, work);
    makeBare(script, work, name);
    script.run();
}

// add -A stages additions, changes and deletions alike. If nothing changed, the commit fails and
// the script stops.
void GitFixture::commitAll(GitFixtureScript& script, const QString& work, const QString& message) const
{
    script.git({QStringLiteral("add"), QStringLiteral("-A")}, work);
    script.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message}, work);
}

// The bare clone copies the work tree's branches and tags as of this point in the script; later
// work commits reach it only by an explicit push.
void GitFixture::makeBare(GitFixtureScript& script, const QString& work, const QString& name) const
{
    script.git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), work, barePath(name)}, m_root);
}

// Runs at once, not through a script. --no-local makes git transfer objects through its transport
// instead of copying or linking the object files.
void GitFixture::copyRepository(const QString& from, const QString& to)
{
    git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), QStringLiteral("--no-local"),
         barePath(from), barePath(to)},
        m_root);
}

// Order matters here: a repository's bare copy must exist before another repository adds it as a
// submodule. So lib, a1 and b come first, then a (holding a1), then parent (holding a and b).
void GitFixture::build(const QString& submoduleBase)
{
    m_submoduleBase = submoduleBase;
    GitFixtureScript script;
    const QString works = m_root + QStringLiteral("/work/");
    const QStringList init {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")};
    // Submodules added from local paths, then pointed at their URLs.
    const auto addSubmodule = [&](const QString& work, const QString& name) {
        // The add uses the local bare path, which git allows only with protocol.file.allow=always.
        // The .gitmodules URL is then rewritten to submoduleUrl, so clones of the bare
        // repositories fetch their submodules from there.
        script.git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"),
                    QStringLiteral("add"), QStringLiteral("-q"), barePath(name), name},
                   work);
        script.git({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitmodules"),
                    QStringLiteral("submodule.%1.url").arg(name), submoduleUrl(name)},
                   work);
    };
    const auto startRepository = [&](const QString& name) {
        const QString work = works + name;
        script.git(init + QStringList {work}, m_root);
        script.write(work + QLatin1Char('/') + name + QStringLiteral(".txt"), name);
        return work;
    };

    addLibrary(script, QStringLiteral("lib"), 3);
    for (const QString& leaf : {QStringLiteral("a1"), QStringLiteral("b")}) {
        const QString work = startRepository(leaf);
        commitAll(script, work, leaf);
        makeBare(script, work, leaf);
    }

    const QString a = startRepository(QStringLiteral("a"));
    addSubmodule(a, QStringLiteral("a1"));
    commitAll(script, a, QStringLiteral("a"));
    makeBare(script, a, QStringLiteral("a"));

    const QString parent = startRepository(QStringLiteral("parent"));
    addSubmodule(parent, QStringLiteral("a"));
    addSubmodule(parent, QStringLiteral("b"));
    commitAll(script, parent, QStringLiteral("parent"));
    // release-v1.0.0 has submodules a and b; release-v1.1.0 has only a, after b is removed.
    script.git({QStringLiteral("tag"), QStringLiteral("release-v1.0.0")}, parent);
    script.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("b")}, parent);
    commitAll(script, parent, QStringLiteral("without b"));
    script.git({QStringLiteral("tag"), QStringLiteral("release-v1.1.0")}, parent);
    makeBare(script, parent, QStringLiteral("parent"));

    const QString links = startRepository(QStringLiteral("links"));
    // link.txt points at links.txt, the file startRepository wrote, and is committed as a symlink.
    script.link(QStringLiteral("links.txt"), links + QStringLiteral("/link.txt"));
    commitAll(script, links, QStringLiteral("links"));
    makeBare(script, links, QStringLiteral("links"));

    const QString localsub = startRepository(QStringLiteral("localsub"));
    // Unlike addSubmodule, the URL is not rewritten, so this submodule keeps the local bare path
    // of lib.
    script.git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"),
                QStringLiteral("add"), QStringLiteral("-q"), barePath(QStringLiteral("lib")), QStringLiteral("lib")},
               localsub);
    commitAll(script, localsub, QStringLiteral("localsub"));
    makeBare(script, localsub, QStringLiteral("localsub"));
    script.run();
}

void GitFixture::buildSmall(const QString& name)
{
    GitFixtureScript script;
    const QString work = m_root + QStringLiteral("/work/") + name;
    script.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"), work},
               m_root);
    script.write(work + QStringLiteral("/small.txt"), name);
    commitAll(script, work, QStringLiteral("small"));
    script.git({QStringLiteral("tag"), QStringLiteral("small")}, work);
    makeBare(script, work, name);
    script.run();
}

// Needs the work tree from an earlier build of `name`. Each of the four files gets bytes / 4 bytes
// (integer division), so 10 bytes gives 2 per file, 8 in all. The tag and main are both pushed to
// the bare copy.
void GitFixture::addBulkyCommit(const QString& name, int bytes)
{
    GitFixtureScript script;
    const QString work = m_root + QStringLiteral("/work/") + name;
    for (int file = 0; file < 4; ++file)
        script.random(work + QStringLiteral("/bulk/b%1.bin").arg(file), bytes / 4);
    commitAll(script, work, QStringLiteral("bulky"));
    script.git({QStringLiteral("tag"), QStringLiteral("bulky")}, work);
    script.git(
        {QStringLiteral("push"), QStringLiteral("-q"), barePath(name), QStringLiteral("main"), QStringLiteral("bulky")},
        work);
    script.run();
}

// The submodule is added from its local bare path, and .gitmodules then records `url`, which can
// be a URL the test serves.
void GitFixture::buildHolder(const QString& name, const QString& submodule, const QString& url)
{
    GitFixtureScript script;
    const QString work = m_root + QStringLiteral("/work/") + name;
    script.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"), work},
               m_root);
    script.write(work + QLatin1Char('/') + name + QStringLiteral(".txt"), name);
    script.git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"),
                QStringLiteral("add"), QStringLiteral("-q"), barePath(submodule), submodule},
               work);
    script.git({QStringLiteral("config"), QStringLiteral("-f"), QStringLiteral(".gitmodules"),
                QStringLiteral("submodule.%1.url").arg(submodule), url},
               work);
    commitAll(script, work, name);
    makeBare(script, work, name);
    script.run();
}

// Needs the holder's work tree, with `submodule` checked out in it. Tags are fetched into the
// submodule so that `revision` can name one of them. Committing in the holder records the new
// submodule commit, which is then tagged and pushed.
void GitFixture::moveSubmodule(const QString& name, const QString& submodule, const QString& revision,
                               const QString& tag)
{
    GitFixtureScript script;
    const QString work = m_root + QStringLiteral("/work/") + name;
    const QString module = work + QLatin1Char('/') + submodule;
    script.git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("fetch"),
                QStringLiteral("-q"), QStringLiteral("--tags"), barePath(submodule)},
               module);
    script.git({QStringLiteral("checkout"), QStringLiteral("-q"), revision}, module);
    commitAll(script, work, QStringLiteral("%1 at %2").arg(submodule, revision));
    script.git({QStringLiteral("tag"), tag}, work);
    script.git({QStringLiteral("push"), QStringLiteral("-q"), barePath(name), QStringLiteral("main"), tag}, work);
    script.run();
}

// ^{commit} resolves an annotated tag to the commit it points at. The trailing newline is trimmed
// off.
QString GitFixture::commitOf(const QString& name, const QString& revision) const
{
    return git({QStringLiteral("rev-parse"), revision + QStringLiteral("^{commit}")}, barePath(name)).trimmed();
}

// Builds the standard shell folder, then puts the git wrapper in place of git there.
void GitFixture::installShell(const QString& installationRoot)
{
    const FixtureInstallation installation(installationRoot);
    installation.createShellBin();
    const QString bin = installation.toolsDir() + QStringLiteral("/nimbar-shell/bin");
    const QString wrapper = bin + QStringLiteral("/git");
    // QFile::copy does not overwrite an existing file, so any old git is removed first; the same
    // applies to QFile::link below.
    QFile::remove(wrapper);
    if (!QFile::copy(QStringLiteral(SENTREL_GIT_WRAPPER_PATH), wrapper))
        qFatal("GitFixture: cannot copy the git wrapper");
    QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFile::ExeOwner | QFile::ExeUser);
    // "git submodule" is a shell script; PATH is the shell folder alone.
    for (const char* program : {"basename", "sed", "uname"}) {
        const QString link = bin + QLatin1Char('/') + QLatin1String(program);
        QFile::remove(link);
        const QString target = QFileInfo::exists(QStringLiteral("/usr/bin/") + QLatin1String(program))
            ? QStringLiteral("/usr/bin/") + QLatin1String(program)
            : QStringLiteral("/bin/") + QLatin1String(program);
        if (!QFile::link(target, link))
            qFatal("GitFixture: cannot link %s", program);
    }
}

QVector<GitCall> readGitLog(const QString& path)
{
    QVector<GitCall> calls;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    const QString text = QString::fromUtf8(file.readAll());
    // A record runs from a line "call" to a line "end". The lazy match stops at the first "end"
    // line, so consecutive records stay apart.
    static const QRegularExpression record(QStringLiteral("(?:^|\\n)call\\n(.*?)\\nend(?=\\n|$)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression variable(QStringLiteral("([A-Za-z_]+)=<([^>]*)>"));
    // An argument runs up to the next "\narg <" or the end of the body, so it can contain newlines
    // and '>'.
    static const QRegularExpression argument(QStringLiteral("(?:^|\\n)arg <(.*?)>(?=\\narg <|$)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    auto records = record.globalMatch(text);
    while (records.hasNext()) {
        const QString body = records.next().captured(1);
        GitCall call;
        const int firstArgument = body.indexOf(QStringLiteral("\narg <"));
        // NAME=<value> pairs are read only before the first argument, so an argument that looks
        // like one does not enter the environment.
        const QString head = firstArgument < 0 ? body : body.left(firstArgument);
        const QStringList lines = head.split(QLatin1Char('\n'));
        // The directory is the first line minus its first five characters and its last one.
        call.dir = lines.value(0).mid(5).chopped(1);
        auto variables = variable.globalMatch(head);
        while (variables.hasNext()) {
            const auto match = variables.next();
            call.environment.insert(match.captured(1), match.captured(2));
        }
        if (firstArgument >= 0) {
            auto arguments = argument.globalMatch(body.mid(firstArgument));
            while (arguments.hasNext())
                call.arguments.append(arguments.next().captured(1));
        }
        calls.append(call);
    }
    return calls;
}

QStringList runningGitPids(const QString& pidFile)
{
    QStringList running;
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return running;
    // A pid with no /proc entry has exited and is skipped. A missing pid file gives an empty list.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray pid = line.trimmed();
        if (pid.isEmpty())
            continue;
        QFile status(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) S ...": Z is a zombie, gone but for its exit status.
        const QByteArray stat = status.readAll();
        // The last ')' is used because a process name can itself contain ')'. The state letter
        // follows it after one space.
        const int close = stat.lastIndexOf(')');
        if (close >= 0 && stat.mid(close + 2, 1) != "Z")
            running.append(QString::fromLatin1(pid));
    }
    return running;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
