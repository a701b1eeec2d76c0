#pragma once

#include <QDir>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetRequest;
class LatestLockMgr;
class ManifestDb;
class QueryAPIErrorList;

// Latest-locks each request with `lockMgr` (may be null: written as given)
// and writes it into `folder` as an indirect reference file (".nbkx"), in
// order. Stops at the first request whose writing adds an ERROR or FATAL
// entry to `errors` and returns false; what was written before stays.
// Warnings do not stop it. A file that a link leads out of `root` (the BSP;
// empty: `folder`) is refused with an ERROR and not written.
bool writeAssetReferenceFiles(const QVector<std::shared_ptr<const AssetRequest>>& requests, const QDir& folder,
                              const std::shared_ptr<LatestLockMgr>& lockMgr, const std::shared_ptr<ManifestDb>& db,
                              QueryAPIErrorList* errors, const QString& root = QString());

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
