#pragma once

#include "configurator_core/values/vxversion.h"

#include <QString>

namespace nimbar {
namespace config_toolkit {

// What the bridge's check of a support-library folder found: the library's
// display name and version.
struct SupportLibraryInfo
{
    QString name;
    VxVersion version;
};

} // namespace config_toolkit
} // namespace nimbar
