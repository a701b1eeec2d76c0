#pragma once

#include "environment/versions/versionref.h"

#include <QDir>
#include <QString>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The version folders of asset `name` in `base` (each a sub-folder of
// "<base>/<name>" that is not hidden), read as version references in
// ascending order: the newest is last. Empty when the base or the asset
// folder is missing.
QVector<VersionRef> localAssetVersions(const QDir& base, const QString& name);

// "<base>/<name>/<version>" as an absolute folder.
QDir assetVersionDirectory(const QDir& base, const QString& name, const QString& version);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
