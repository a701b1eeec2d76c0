/*
 * Builds the support-library content of a project. For each marker file, the folder holding it is
 * checked through the environment bridge and then scanned for content folders, which addEntry
 * records by kind with absolute paths. Versioned folders are chosen by findNewestVersionFolder
 * with "_" as separator and the kind's maximum supported version, falling back to the newest. The
 * static maximum and minimum tables are shared with the range checks of VxPathUtils.
 */
#include "app_framework/utilities/vxpathutilsdata.h"

#include "app_framework/bridge/vxnbkenv.h"
#include "app_framework/utilities/versionsearch.h"
#include "configurator_core/log/vxlogcategory.h"

#include <QFileInfo>

namespace nimbar {
namespace config_toolkit {

namespace {

const QString kDeviceInfo = QStringLiteral("device-info");
const QString kDevices = QStringLiteral("devices");
const QString kModules = QStringLiteral("modules");

void logMissingVersionFile(const QDir& folder)
{
    qCDebug(lcLocal).noquote() << QStringLiteral("Illegal library. Missing version.xml file.") + folder.absolutePath();
}

// The newest supported versioned folder of that name, else the newest of all.
VxResult<QDir> newestFolder(const QDir& parent, const QString& name, int kind)
{
    // No cache is passed, so each call lists the parent folder again.
    return findNewestVersionFolder(parent, name, QLatin1Char('_'), VxPathUtilsData::maxSupportedVersion().value(kind),
                                   true, nullptr);
}

QDir absoluteDir(const QDir& folder)
{
    return QDir(folder.absolutePath());
}

} // namespace

const QHash<int, VxVersion>& VxPathUtilsData::maxSupportedVersion()
{
    // Built once on the first call and shared by every caller as a reference.
    static const QHash<int, VxVersion> versions {{Personalities, VxVersion(8, -1)},
                                                 {UddDevices, VxVersion(4, -1)},
                                                 {Devices, VxVersion(4, -1)},
                                                 {DeviceDbSupplemental, VxVersion(4, -1)}};
    return versions;
}

const QHash<int, VxVersion>& VxPathUtilsData::minSupportedVersion()
{
    static const QHash<int, VxVersion> versions {{Personalities, VxVersion(1, 0)},
                                                 {UddDevices, VxVersion(1, 1, 2)},
                                                 {Devices, VxVersion(1, 1, 2)},
                                                 {DeviceDbSupplemental, VxVersion(1, 1, 2)}};
    return versions;
}

VxPathUtilsData::VxPathUtilsData(int32_t tag, const QStringList& supportLibraryFiles)
    : tag(tag)
    , supportLibraryFiles(supportLibraryFiles)
{
    for (const QString& file : supportLibraryFiles) {
        // The library folder is the one that holds the marker file, not the file itself.
        const QDir library(QFileInfo(file).absolutePath());
        const VxResult<SupportLibraryInfo> info = VxNbkEnv::supportLibraryInfo(library);
        if (!info.isSuccess()) {
            qCDebug(lcLocal).noquote() << info.error().message();
            continue;
        }
        scanSupportLibrary(library, info.value().name, info.value().version);
    }
}

void VxPathUtilsData::addEntry(int32_t kind, const QDir& folder, const VxVersion& folderVersion,
                               const QDir& libraryFolder, const QString& name, const VxVersion& libraryVersion)
{
    // The braced list follows the member order of SupportLibraryEntry; entries[kind] creates the
    // kind's list on first use, so entries keep scan order.
    entries[kind].append({kind, absoluteDir(folder), folderVersion, absoluteDir(libraryFolder), name, libraryVersion});
}

void VxPathUtilsData::scanSupportLibrary(const QDir& libraryFolder, const QString& name, const VxVersion& version)
{
    // With a "device-info" folder, personalities and device-db-supplemental are looked for inside
    // it and the scan stops there; without it, personalities is looked for in the library folder
    // itself, followed by udd or by the plain devices and modules folders.
    const bool hasInfo = QFileInfo(libraryFolder.filePath(kDeviceInfo)).isDir();
    const QDir infoFolder = hasInfo ? QDir(libraryFolder.filePath(kDeviceInfo)) : libraryFolder;

    const VxResult<QDir> personalities = newestFolder(infoFolder, QStringLiteral("personalities"), Personalities);
    // A missing personalities folder is not logged; a found one whose version cannot be read is.
    if (personalities.isSuccess()) {
        const VxResult<VxVersion> folderVersion = VxVersion::fromVersionFile(personalities.value());
        if (folderVersion.isSuccess())
            addEntry(Personalities, personalities.value(), folderVersion.value(), libraryFolder, name, version);
        else
            logMissingVersionFile(personalities.value());
    }

    if (hasInfo) {
        const VxResult<QDir> supplemental
            = newestFolder(infoFolder, QStringLiteral("device-db-supplemental"), DeviceDbSupplemental);
        if (supplemental.isSuccess()) {
            const VxResult<VxVersion> folderVersion = VxVersion::fromVersionFile(supplemental.value());
            if (folderVersion.isSuccess())
                addEntry(DeviceDbSupplemental, supplemental.value(), folderVersion.value(), libraryFolder, name,
                         version);
            else
                logMissingVersionFile(supplemental.value());
        }
        return;
    }

    const VxResult<QDir> udd = newestFolder(libraryFolder, QStringLiteral("udd"), UddDevices);
    if (!udd.isSuccess()) {
        // Without any udd folder, the plain devices and modules folders are taken as they are and
        // recorded with the library's own version as their folder version.
        if (QFileInfo(libraryFolder.filePath(kDevices)).isDir())
            addEntry(Devices, QDir(libraryFolder.filePath(kDevices)), version, libraryFolder, name, version);
        if (QFileInfo(libraryFolder.filePath(kModules)).isDir())
            addEntry(Modules, QDir(libraryFolder.filePath(kModules)), version, libraryFolder, name, version);
        return;
    }
    const VxResult<VxVersion> uddVersion = VxVersion::fromVersionFile(udd.value());
    if (!uddVersion.isSuccess()) {
        logMissingVersionFile(udd.value());
        return;
    }
    // Only the devices folder inside the chosen udd folder becomes an entry, with the udd folder's
    // version; the library's version is stored beside it.
    if (QFileInfo(udd.value().filePath(kDevices)).isDir())
        addEntry(UddDevices, QDir(udd.value().filePath(kDevices)), uddVersion.value(), libraryFolder, name, version);
    else
        qCDebug(lcLocal).noquote() << QStringLiteral("Illegal udd library. Missing devices folder.")
                + udd.value().absolutePath();
}

} // namespace config_toolkit
} // namespace nimbar
