#pragma once

#include "configurator_core/values/vxresult.h"
#include "configurator_core/values/vxversion.h"

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

namespace nimbar {
namespace config_toolkit {

// Searches for the newest supported version of a versioned file or folder.
// A versioned file is base, separator, 2-4 part version, suffix
// (version-1.2.xml); a versioned folder is name, separator, version (udd_4.2).
// The plain name takes part too, with the version after its last separator or
// 0.0. A candidate qualifies when its version, limited to the parts that
// wanted gives, is <= wanted; the greatest qualifying version wins, the first
// in candidate order among equals.

// Files of the folder in file-system order. When nothing qualifies, the
// newest candidate is taken.
VxResult<QFileInfo> findNewestVersionFile(const QDir& folder, const QString& fileName, QChar separator,
                                          const VxVersion& wanted);

// Sub-folders of the parent, sorted by code point. When nothing qualifies the
// newest is taken only with fallbackToNewest. The cache, owned by the caller
// and never expired, maps a parent's absolute path to its sorted folder names.
VxResult<QDir> findNewestVersionFolder(const QDir& parent, const QString& name, QChar separator,
                                       const VxVersion& wanted, bool fallbackToNewest,
                                       QHash<QString, QStringList>* cache);

} // namespace config_toolkit
} // namespace nimbar
