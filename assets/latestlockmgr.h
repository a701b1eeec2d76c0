#pragma once

#include <QDir>
#include <QMap>
#include <QString>
#include <QTextStream>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetRequest;
class ManifestDb;
class QueryAPIErrorList;

// Pins each "latest-vN.X" reference of a project to one release the first
// time it is resolved, so that later refreshes keep that release. The pins
// live in "locking_commit.log" in the folder of the direct reference files,
// one "name commit" line each.
class LatestLockMgr
{
public:
    static std::shared_ptr<LatestLockMgr> create(const QDir& folder, std::shared_ptr<ManifestDb> db,
                                                 QueryAPIErrorList* errors);
    virtual ~LatestLockMgr();

    QString historyFilePath() const;
    // Adds the file's pins over the current ones; true when there is no file.
    bool read();
    // The request to use instead of `request` (the same pointer when nothing changes).
    std::shared_ptr<const AssetRequest> resolve(const std::shared_ptr<const AssetRequest>& request);
    void forget(const QString& name);
    // Rewrites the file through the atomic writer: a failed write keeps the old file.
    bool write(const QVector<std::shared_ptr<const AssetRequest>>& assets);

    QMap<QString, QString> locks() const { return mLocks; }
    // The pins of a history file's text: "name commit" lines, others skipped.
    static QMap<QString, QString> parseHistory(QTextStream& stream);
    QString lockedCommit(const AssetRequest& request);
    QString latestReleaseCommit(const AssetRequest& request) const;

private:
    LatestLockMgr(const QDir& folder, std::shared_ptr<ManifestDb> db, QueryAPIErrorList* errors);
    void report(int severity, const QString& text);

    QMap<QString, QString> mLocks;
    QMap<QString, QString> mFileLocks;
    QDir mDir;
    std::shared_ptr<ManifestDb> mManifestDb;
    QueryAPIErrorList* mErrors;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
