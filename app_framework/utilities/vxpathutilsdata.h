#pragma once

#include "app_framework/utilities/supportlibrary.h"

#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace nimbar {
namespace config_toolkit {

// The support-library content of a project: its libraries' marker files
// ("devicesupport.xml" or "props.json") and the content folders found in
// each library, by kind.
struct VxPathUtilsData
{
    // Scans the library of every marker file; a library the bridge's check
    // rejects is logged (category "LOCAL", debug) and skipped.
    VxPathUtilsData(int32_t tag, const QStringList& supportLibraryFiles);
    VxPathUtilsData() = default;

    // Adds the content folders of one library.
    void scanSupportLibrary(const QDir& libraryFolder, const QString& name, const VxVersion& version);

    int32_t tag = 0;
    QStringList supportLibraryFiles;
    QHash<int, QVector<SupportLibraryEntry>> entries;

    // The newest content each kind may have, and the oldest; absent parts are
    // not compared. Modules have neither.
    static const QHash<int, VxVersion>& maxSupportedVersion();
    static const QHash<int, VxVersion>& minSupportedVersion();

private:
    void addEntry(int32_t kind, const QDir& folder, const VxVersion& folderVersion, const QDir& libraryFolder,
                  const QString& name, const VxVersion& libraryVersion);
};

} // namespace config_toolkit
} // namespace nimbar
