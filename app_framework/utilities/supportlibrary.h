#pragma once

#include "configurator_core/values/vxversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace nimbar {
namespace config_toolkit {

// The kinds of content folder of a configurator support library.
enum SupportLibraryContent : int32_t {
    UddDevices = 1, // "devices" inside the newest supported "udd_<version>"
    Devices = 2, // the library's own "devices" (no "udd" folder)
    Modules = 3, // the library's own "modules" (no "udd" folder)
    DeviceDbSupplemental = 4, // newest supported "device-info/device-db-supplemental_<version>"
    Personalities = 5 // newest supported "personalities_<version>", in "device-info" when there is one
};

// One content folder found in a library.
struct SupportLibraryEntry
{
    int32_t kind = 0;
    QDir folder;
    VxVersion folderVersion;
    QDir libraryFolder;
    QString libraryName;
    VxVersion libraryVersion;
};

// "devicesupport.xml", "props.json".
QString deviceSupportFileName();
QString propsFileName();
const QStringList& supportLibraryMarkerFiles();

// The displayName of the first DeviceSupportLibrary element of the folder's
// "devicesupport.xml"; the folder's own name when there is none or the file
// cannot be read.
QString deviceSupportLibraryName(const QDir& folder);

// "<library name> <library version, all parts>".
QString describeSupportLibrary(const SupportLibraryEntry& entry);

// The largest "devicesupport.xml" that is read.
constexpr qint64 kMaxDeviceSupportFileBytes = 4 * 1024 * 1024;

} // namespace config_toolkit
} // namespace nimbar
