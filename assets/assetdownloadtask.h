#pragma once

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetMgr;
class AssetRequest;
class GitJobMgr;
class Logger;
class ManifestDb;
class ManifestItem;
class QueryAPIErrorList;

// Fetches one version of one manifest asset outside any project: into the
// global content folder (prefix/repository/commit below it) or to a given
// absolute folder. An asset manager without project folders does the work;
// the task relays its git progress and ends with one `complete`.
//
//     auto* task = new AssetDownloadTask(logger, &errors, db, true, QString(), git, item, mode, lcs, global);
//     connect(task, &AssetDownloadTask::complete, ...);
//     task->start();
//
// A handler connected directly to one of its signals (`startingGitCommand`,
// `complete`, ...) must not destroy the task, its content manager or the
// environment: the task's asset manager and job go on after the signal. Use
// deleteLater() or a queued connection.
class AssetDownloadTask : public QObject
{
    Q_OBJECT

public:
    // `globalDir` is the global content folder of the caller: the one the
    // asset lands in and the one the caller scans for what is there.
    AssetDownloadTask(Logger* logger, QueryAPIErrorList* errors, std::shared_ptr<ManifestDb> db, bool toGlobalFolder,
                      const QString& targetPath, std::shared_ptr<GitJobMgr> gitJobMgr,
                      std::shared_ptr<ManifestItem> item, int operatingMode, const QDir& localContentDir,
                      const QDir& globalDir);
    ~AssetDownloadTask() override;

    // Starts the fetch; may complete before it returns.
    void start();

    QueryAPIErrorList* errors() const { return mErrors; }
    const std::shared_ptr<AssetRequest>& request() const { return mRequest; }
    const std::shared_ptr<ManifestItem>& item() const { return mItem; }

signals:
    void complete(tessaro::nbk::nbkqueryapi::AssetDownloadTask* task, bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);

private:
    Logger* mLogger;
    QueryAPIErrorList* mErrors;
    std::shared_ptr<GitJobMgr> mGitJobMgr;
    std::shared_ptr<AssetRequest> mRequest;
    std::shared_ptr<ManifestItem> mItem;
    std::shared_ptr<AssetMgr> mAssetMgr;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
