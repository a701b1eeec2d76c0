#pragma once

#include "assets/indirectset.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetRequest;
class ManifestDb;

// Two requested versions of one repository: which stayed and which did not.
struct VersionConflict
{
    QString url;
    QString keptCommit;
    QString discardedCommit;
};

// Computes a project's indirect assets: breadth first over the manifests'
// dependency lists from the direct and the required (BSP) assets, one
// version per repository (direct ones always win, otherwise the newer),
// then drops what no start reaches any more. Dependency loops end: a
// (URL, commit) pair is expanded once per walk.
class DependencyResolver
{
public:
    DependencyResolver(std::shared_ptr<ManifestDb> db, const QString& warningPrefix);
    virtual ~DependencyResolver();

    IndirectSet resolve(const QVector<std::shared_ptr<const AssetRequest>>& direct,
                        const QVector<std::shared_ptr<const AssetRequest>>& required);
    // One line per conflict of the last resolve.
    QStringList warnings() const;
    QVector<VersionConflict> conflicts() const { return mConflicts; }

private:
    bool reaches(const std::shared_ptr<const AssetRequest>& start, const AssetRequest& target,
                 const QVector<std::shared_ptr<const AssetRequest>>& excluded) const;
    void recordConflict(const QString& url, const QString& kept, const QString& discarded);

    std::shared_ptr<ManifestDb> mManifestDb;
    QString mWarningPrefix;
    QVector<VersionConflict> mConflicts;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
