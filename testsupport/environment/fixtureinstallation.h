#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Lays out small environment installations on disk for tests and benchmarks:
// a tools folder, pack registries, packs and external tools. Give it the
// path of a QTemporaryDir; every method creates the folders it needs and
// aborts the program (qFatal) when it cannot write, since a test on a half
// built fixture would prove nothing.
//
// buildStandard() makes the installation most tests want:
//
//   tools_3.1/nimbar-shell/bin/  bash, bash.exe (links to /bin/bash),
//                                make, make.exe (scripts that exit 0), git.exe
//   tools_3.1/python/            tool "python" 3.9.0, name "python", program
//                                short-name "keltrove", id "keltrove-cli",
//                                exe "Scripts/keltrove" (stored as ".exe")
//   tools_3.1/dravik/            tool "dravik" 2.0.0, program "dravik-cli"
//   packs/techpack-a/tools/dravik/  the same id "dravik" at 2.1.0
//   user-reg/techpack-a.json     content pack featureId "techpack-a",
//                                guid "guid-a", title "Tech Pack A", 1.2.0
//   user-reg/ext-tools.json      external-tool entry whose "exePath" lies
//                                two folders below ext/, which holds an
//                                "nbkprops.json" naming ext/ext-a and ext/ext-b
//   ext/ext-a/, ext/ext-b/       tools "ext-a" (program "ext-a") and "ext-b", 1.0
//   all-reg/techpack-a.json      the same featureId again, at packs/techpack-a-all
//
// Scanned with the per-user registry first, the database then lists python,
// dravik (the pack's 2.1.0, moved to the end of the tools-folder tools),
// ext-a and ext-b, and the only error is the INFO entry about the duplicate
// featureId in all-reg. Every program's exe exists, so there are no warnings.
class FixtureInstallation
{
public:
    explicit FixtureInstallation(const QString& root);

    QString root() const { return m_root; }
    QString toolsDir() const; // <root>/tools_3.1
    QString userRegistryDir() const; // <root>/user-reg
    QString allUsersRegistryDir() const; // <root>/all-reg
    QString packDir(const QString& name) const; // <root>/packs/<name>
    QString externalDir() const; // <root>/ext

    // Writes `content` to `path` (absolute, or relative to the root); returns the absolute path.
    QString writeFile(const QString& path, const QByteArray& content) const;
    QString writeJson(const QString& path, const QJsonObject& object) const;

    // What "make" in the shell folder is.
    enum class ShellMake {
        ExitZeroScript, // a script that exits 0 (enough for the tools checks)
        SystemMake // links to the system's GNU make, for tests that query applications
    };
    // <tools>/nimbar-shell/bin with the programs the environment checks for:
    // make and make.exe as chosen, bash and bash.exe, git.exe.
    void createShellBin(ShellMake make = ShellMake::ExitZeroScript) const;

    // A props.json object with "core" and, when given, "opt.programs".
    static QJsonObject toolJson(const QString& id, const QString& name, const QString& version,
                                const QJsonArray& programs = QJsonArray());
    // A program entry of type "none" whose display name is its short name.
    static QJsonObject programJson(const QString& id, const QString& shortName, const QString& exe);

    // Writes <folder>/props.json and an empty file for every program's
    // "exe" (with ".exe" appended as the scanner does); returns the props path.
    QString addTool(const QString& folder, const QJsonObject& props) const;
    // The same, with the fake program "toolprog" (environment/programs/tests/fakes)
    // installed under each program's exe name, so that its runs can be
    // checked from its log (see the script for the variables it reads).
    // `fakeProgram` installs another script instead (for example the BSP tests' "bsptool").
    QString addToolWithFakePrograms(const QString& folder, const QJsonObject& props,
                                    const QString& fakeProgram = QString()) const;
    // Absolute path of the fake program's script.
    static QString fakeProgramPath();
    // Writes a content-pack registry file naming `packFolder` (created too).
    QString addContentPack(const QString& registryDir, const QString& fileName, const QString& featureId,
                           const QString& guid, const QString& title, const QString& version,
                           const QString& packFolder) const;

    void buildStandard() const;

private:
    QString absolute(const QString& path) const;
    // Each program's "exe", with ".exe" appended where missing.
    static QStringList programExes(const QJsonObject& props);

    QString m_root;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
