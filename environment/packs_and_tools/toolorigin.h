#pragma once

#include "environment/versions/version.h"

#include <QString>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Where the scan that found a tool looked.
struct ToolOrigin
{
    // Values of `kind`.
    enum Kind : int32_t {
        ToolsFolder = 0, // the environment's tools folder
        Pack = 1, // the "tools" folder of a technology pack
        External = 2 // an external-tool folder from the pack registry
    };

    QString name; // the pack's title for kind 1, else empty
    Version version; // tools version, pack version, or "0" for external tools
    QString guid; // the pack's guid for kind 1, else empty
    int32_t kind = ToolsFolder;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
