#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class GitFixtureScript;

// Git repositories made at run time for the asset tests and the bench, as
// bare repositories "<root>/<name>.git" (built by the user who runs the
// tests: git and libgit2 refuse another user's repository):
//
//   lib       branch main; tags release-v1.0.0, release-v1.1.0, release-v2.0.0
//             on three commits, then a fourth commit on main
//   a1        one commit on main
//   a         one commit with submodule "a1"
//   b         one commit on main
//   parent    submodules "a" and "b", tagged release-v1.0.0; then b removed
//             (".gitmodules" drops it), tagged release-v1.1.0
//   links     a file and a symbolic link to it
//   localsub  submodule "lib" whose ".gitmodules" names the local path of lib.git
//
// The submodule URLs of parent and a are `submoduleBase` + "/<name>.git"
// (a git:// server's base URL), or the local bare paths when it is empty.
// Every method aborts the program (qFatal) when git fails: a test on a half
// built fixture would prove nothing.
class GitFixture
{
public:
    explicit GitFixture(const QString& root);

    void build(const QString& submoduleBase = QString());
    // A library like "lib": `files` files, four commits, the three tags.
    void buildLibrary(const QString& name, int files);
    // A library whose release-v1.1.0 adds files to its release-v1.0.0 ("src/a.c"
    // and a ".gitignore" of "*.o"): it changes "src/a.c" and adds "src/new.c"
    // ("int added = 1;"), "src/sub/x.c" and "src/gen.o" (past the ignore rule).
    void buildGrowingLibrary(const QString& name);
    // A copy of the bare repository `from` under another name.
    void copyRepository(const QString& from, const QString& to);
    // Repositories for transfers that take a while: `name` with one small
    // commit on main, tagged "small"; addBulkyCommit puts `bytes` of random
    // (incompressible) bytes in four files on top, tagged "bulky".
    void buildSmall(const QString& name);
    void addBulkyCommit(const QString& name, int bytes);
    // `name` with one commit on main that holds the submodule `submodule`
    // (added from its bare repository here) under the URL `url`.
    void buildHolder(const QString& name, const QString& submodule, const QString& url);
    // A commit on `name`'s main, tagged `tag`, that moves its submodule
    // `submodule` to the submodule's `revision`.
    void moveSubmodule(const QString& name, const QString& submodule, const QString& revision, const QString& tag);

    QString root() const { return m_root; }
    QString barePath(const QString& name) const; // <root>/<name>.git
    // The commit `revision` names in the bare repository `name`.
    QString commitOf(const QString& name, const QString& revision) const;

    // Runs the real git (bounded wait) in `folder`; aborts on failure; returns its standard output.
    static QString git(const QStringList& arguments, const QString& folder);
    // The same, without aborting: false when git fails or does not end in time.
    static bool tryGit(const QStringList& arguments, const QString& folder, QString* output = nullptr);

    // Makes the shell folder of FixtureInstallation(`installationRoot`) as
    // the asset tests need it: bash, the recording git wrapper
    // (assets/tests/fakes/git), and the programs that git's own shell
    // scripts ("git submodule") call by name.
    static void installShell(const QString& installationRoot);

private:
    void addLibrary(GitFixtureScript& script, const QString& name, int files) const;
    void commitAll(GitFixtureScript& script, const QString& work, const QString& message) const;
    void makeBare(GitFixtureScript& script, const QString& work, const QString& name) const;
    QString submoduleUrl(const QString& name) const;

    QString m_root;
    QString m_submoduleBase;
};

// One call the git wrapper recorded (FAKE_GIT_LOG).
struct GitCall
{
    QString dir;
    QMap<QString, QString> environment; // "unset" for a variable that was not set
    QStringList arguments; // without the program name
};

// The calls of a wrapper log, in order.
QVector<GitCall> readGitLog(const QString& path);

// Process ids of a wrapper pid file that still run (zombies do not count).
QStringList runningGitPids(const QString& pidFile);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
