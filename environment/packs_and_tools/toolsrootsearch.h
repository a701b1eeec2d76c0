#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Where an external tool's registry entry gives no tools folder, it is found
// by walking up from the entry's paths to a folder with a marker file.

// From each non-empty path in order, the first folder at or above it holding
// "nbkprops.json"; failing all, the same for "props.json". Empty when none.
QString findToolsRoot(const QStringList& paths);

// The absolute path of the first folder, from `start` up to the root, that
// holds a file or folder with one of `names`; empty when none does. A start
// that names a file is searched from its containing folder.
QString findMarkerUpwards(const QDir& start, const QStringList& names);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
