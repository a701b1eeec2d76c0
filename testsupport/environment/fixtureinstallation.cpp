/*
 * Lays out a fixture installation on disk under one absolute root: a tools folder, two registry
 * folders, pack folders and an external folder, each a fixed name below the root. writeFile is the
 * base of every writer and aborts the run on failure; writeJson, addTool, addToolWithFakePrograms
 * and addContentPack build on it. toolJson and programJson build the props objects, and
 * programExes reads back which program files a props object needs. buildStandard combines them
 * into one installation: tools in the tools folder, a pack that carries a newer dravik, external
 * tools, and entries in both registries.
 */
#include "testsupport/environment/fixtureinstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

FixtureInstallation::FixtureInstallation(const QString& root)
    : m_root(QDir(root).absolutePath())
{ }

QString FixtureInstallation::toolsDir() const
{
    return m_root + QStringLiteral("/tools_3.1");
}

QString FixtureInstallation::userRegistryDir() const
{
    return m_root + QStringLiteral("/user-reg");
}

QString FixtureInstallation::allUsersRegistryDir() const
{
    return m_root + QStringLiteral("/all-reg");
}

QString FixtureInstallation::packDir(const QString& name) const
{
    return m_root + QStringLiteral("/packs/") + name;
}

QString FixtureInstallation::externalDir() const
{
    return m_root + QStringLiteral("/ext");
}

QString FixtureInstallation::absolute(const QString& path) const
{
    // Relative paths resolve under the root and absolute paths are kept; cleanPath then folds
    // "..", so "a/../b" becomes root + "/b".
    return QDir::cleanPath(QDir(m_root).absoluteFilePath(path));
}

QString FixtureInstallation::writeFile(const QString& path, const QByteArray& content) const
{
    const QString target = absolute(path);
    // The parent folders are made first, so a file can be written at any depth.
    if (!QDir().mkpath(QFileInfo(target).path()))
        qFatal("FixtureInstallation: cannot create the folder of %s", qPrintable(target));
    QFile file(target);
    // A short write counts as a failure just like a failed open; Truncate replaces what an earlier
    // call wrote.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("FixtureInstallation: cannot write %s", qPrintable(target));
    return target;
}

QString FixtureInstallation::writeJson(const QString& path, const QJsonObject& object) const
{
    return writeFile(path, QJsonDocument(object).toJson());
}

void FixtureInstallation::createShellBin(ShellMake make) const
{
    const QString bin = toolsDir() + QStringLiteral("/nimbar-shell/bin");
    const QByteArray makeScript("#!/bin/sh\nexit 0\n");
    // Looked up before the loop, so a missing make aborts before any file is touched.
    const QString systemMake = QStandardPaths::findExecutable(QStringLiteral("make"));
    if (make == ShellMake::SystemMake && systemMake.isEmpty())
        qFatal("FixtureInstallation: no make on this machine (Debian package make)");
    for (const char* name : {"make", "make.exe"}) {
        const QString path = bin + QLatin1Char('/') + QLatin1String(name);
        // The old file or link is removed first because QFile::link fails when the path already
        // exists.
        QFile::remove(path);
        if (make == ShellMake::SystemMake) {
            // Linking does not make folders as writeFile does, so the folder is made here.
            QDir().mkpath(bin);
            if (!QFile::link(systemMake, path))
                qFatal("FixtureInstallation: cannot link %s", qPrintable(path));
            continue;
        }
        // A script that exits 0, so every make call the code under test makes succeeds without
        // doing anything.
        writeFile(path, makeScript);
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    }
    // An empty file: only its presence matters.
    writeFile(bin + QStringLiteral("/git.exe"), QByteArray());
    for (const char* name : {"bash", "bash.exe"}) {
        const QString path = bin + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(path);
        // A real bash where there is one, so tests that run the shell can.
        if (!QFile::link(QStringLiteral("/bin/bash"), path))
            writeFile(path, QByteArray());
    }
}

QJsonObject FixtureInstallation::toolJson(const QString& id, const QString& name, const QString& version,
                                          const QJsonArray& programs)
{
    // The props nest the identity under "core" and the programs under "opt".
    QJsonObject props {{QStringLiteral("core"),
                        QJsonObject {{QStringLiteral("id"), id},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("version"), version}}}};
    // With no programs there is no "opt" at all, as with ext-b below.
    if (!programs.isEmpty())
        props.insert(QStringLiteral("opt"), QJsonObject {{QStringLiteral("programs"), programs}});
    return props;
}

QJsonObject FixtureInstallation::programJson(const QString& id, const QString& shortName, const QString& exe)
{
    return QJsonObject {{QStringLiteral("id"), id},
                        {QStringLiteral("short-name"), shortName},
                        {QStringLiteral("display-name"), shortName},
                        {QStringLiteral("type"), QStringLiteral("none")},
                        {QStringLiteral("exe"), exe}};
}

QStringList FixtureInstallation::programExes(const QJsonObject& props)
{
    QStringList exes;
    // Missing keys yield an empty array, so props without programs give an empty list.
    const QJsonArray programs
        = props.value(QStringLiteral("opt")).toObject().value(QStringLiteral("programs")).toArray();
    for (const QJsonValue& program : programs) {
        QString exe = program.toObject().value(QStringLiteral("exe")).toString();
        if (exe.isEmpty())
            continue;
        // As the scanner stores it.
        if (!exe.endsWith(QLatin1String(".exe")))
            exe += QStringLiteral(".exe");
        exes << exe;
    }
    return exes;
}

QString FixtureInstallation::addTool(const QString& folder, const QJsonObject& props) const
{
    const QString dir = absolute(folder);
    // Empty program files are written so that each program named in the props exists on disk.
    for (const QString& exe : programExes(props))
        writeFile(dir + QLatin1Char('/') + exe, QByteArray());
    return writeJson(dir + QStringLiteral("/props.json"), props);
}

QString FixtureInstallation::fakeProgramPath()
{
    // The path is fixed when the test support is compiled, by the SENTREL_TOOLPROG_PATH
    // definition.
    return QStringLiteral(SENTREL_TOOLPROG_PATH);
}

QString FixtureInstallation::addToolWithFakePrograms(const QString& folder, const QJsonObject& props,
                                                     const QString& fakeProgram) const
{
    // An empty `fakeProgram` selects the default script.
    const QString script = fakeProgram.isEmpty() ? fakeProgramPath() : fakeProgram;
    const QString propsPath = addTool(folder, props);
    const QString dir = absolute(folder);
    for (const QString& exe : programExes(props)) {
        const QString path = dir + QLatin1Char('/') + exe;
        // addTool's empty file has to go because QFile::copy does not overwrite an existing file.
        QFile::remove(path);
        if (!QFile::copy(script, path))
            qFatal("FixtureInstallation: cannot install the fake program as %s", qPrintable(path));
        // Execute and read bits for the owner, so the copy can be run as a program.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser | QFile::ReadOwner);
    }
    return propsPath;
}

QString FixtureInstallation::addContentPack(const QString& registryDir, const QString& fileName,
                                            const QString& featureId, const QString& guid, const QString& title,
                                            const QString& version, const QString& packFolder) const
{
    const QString location = absolute(packFolder);
    QDir().mkpath(location);
    // The pack folder is stored as an absolute path, and versionNumeric is always 1 whatever
    // `version` says.
    QJsonObject entry {{QStringLiteral("type"), QStringLiteral("content-pack")},
                       {QStringLiteral("featureId"), featureId},
                       {QStringLiteral("guid"), guid},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("versionNumeric"), 1},
                       {QStringLiteral("path"), location}};
    // Every other key is present, each holding an empty string.
    for (const char* key :
         {"tags", "description", "exePath", "toolImage", "uninstallPath", "help", "licenses", "release"}) {
        entry.insert(QLatin1String(key), QString());
    }
    // Returns the path of the registry file written.
    return writeJson(absolute(registryDir) + QLatin1Char('/') + fileName, entry);
}

void FixtureInstallation::buildStandard() const
{
    // With the default make, as the call passes no argument.
    createShellBin();
    const QString tools = toolsDir();
    addTool(tools + QStringLiteral("/python"),
            toolJson(QStringLiteral("python"), QStringLiteral("python"), QStringLiteral("3.9.0"),
                     {programJson(QStringLiteral("keltrove-cli"), QStringLiteral("keltrove"),
                                  QStringLiteral("Scripts/keltrove"))}));
    addTool(tools + QStringLiteral("/dravik"),
            toolJson(QStringLiteral("dravik"), QStringLiteral("dravik"), QStringLiteral("2.0.0"),
                     {programJson(QStringLiteral("dravik-cli"), QStringLiteral("dravik-cli"),
                                  QStringLiteral("bin/dravik-cli"))}));

    addContentPack(userRegistryDir(), QStringLiteral("techpack-a.json"), QStringLiteral("techpack-a"),
                   QStringLiteral("guid-a"), QStringLiteral("Tech Pack A"), QStringLiteral("1.2.0"),
                   packDir(QStringLiteral("techpack-a")));
    // The pack's dravik (2.1.0) is newer than the one in the tools folder (2.0.0), so a test can
    // see which one the tool database keeps.
    addTool(packDir(QStringLiteral("techpack-a")) + QStringLiteral("/tools/dravik"),
            toolJson(QStringLiteral("dravik"), QStringLiteral("dravik"), QStringLiteral("2.1.0"),
                     {programJson(QStringLiteral("dravik-cli"), QStringLiteral("dravik-cli"),
                                  QStringLiteral("bin/dravik-cli"))}));

    const QString ext = externalDir();
    // nbkprops.json lists the props files of both external tools, relative to the external folder.
    writeJson(ext + QStringLiteral("/nbkprops.json"),
              QJsonObject {{QStringLiteral("prop_files"),
                            QJsonArray {QStringLiteral("ext-a/props.json"), QStringLiteral("ext-b/props.json")}}});
    addTool(ext + QStringLiteral("/ext-a"),
            toolJson(QStringLiteral("ext-a"), QStringLiteral("Ext A"), QStringLiteral("1.0"),
                     {programJson(QStringLiteral("ext-a-id"), QStringLiteral("ext-a"), QStringLiteral("bin/ext-a"))}));
    // ext-b has no programs, so addTool writes only its props.json.
    addTool(ext + QStringLiteral("/ext-b"),
            toolJson(QStringLiteral("ext-b"), QStringLiteral("Ext B"), QStringLiteral("1.0")));
    // This registry file points at ext-a's program as addTool wrote it, with ".exe" added.
    writeJson(userRegistryDir() + QStringLiteral("/ext-tools.json"),
              QJsonObject {{QStringLiteral("exePath"), ext + QStringLiteral("/ext-a/bin/ext-a.exe")}});

    // The same pack id, guid and version are registered for all users too, but in a different
    // folder, so the two registries disagree only on the path.
    addContentPack(allUsersRegistryDir(), QStringLiteral("techpack-a.json"), QStringLiteral("techpack-a"),
                   QStringLiteral("guid-a"), QStringLiteral("Tech Pack A"), QStringLiteral("1.2.0"),
                   packDir(QStringLiteral("techpack-a-all")));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
