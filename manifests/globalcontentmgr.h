#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"

#include <QDir>
#include <QObject>
#include <QSet>
#include <QString>

#include <list>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetDownloadTask;
class AssetRequest;
class GitJobMgr;
class Logger;
class ManifestDb;

// The assets that live once per user in the global content folder, shared
// by all projects (device-data libraries, for example): which versions are
// on disk, and downloads of further versions by manifest ID and commit.
//
// A version lives where its global asset request resolves with this
// manager's folder: "<folder>/<version prefix>/<repository name>/<commit>",
// the prefix being empty for most items. The scan, the download and the
// folders reported all use that one layout.
//
// Every request ends in one `downloadComplete`; with the wait flag the call
// returns only after it, running a local event loop meanwhile.
//
// A handler connected directly to one of its signals (`startingGitCommand`,
// `downloadComplete`, ...) must not destroy the manager or the environment
// that owns it: the download task and its asset job that sent it go on
// afterwards. Use deleteLater() or a queued connection.
class GlobalContentMgr : public QObject
{
    Q_OBJECT

public:
    GlobalContentMgr(Logger* logger, std::shared_ptr<ManifestDb> manifestDb, std::shared_ptr<GitJobMgr> gitJobMgr,
                     const QDir& lcsDir);
    // Downloads still running are dropped with their tasks.
    ~GlobalContentMgr() override;

    // Stores the folder (made when missing; false only when that fails) and
    // registers every manifest version whose folder is there. A second call
    // adds to what the first registered.
    bool setGlobalDirectory(const QDir& folder);
    QDir globalDirectory() const { return mGlobalDir; }
    void setOperatingMode(int mode) { mOperatingMode = mode; }
    int operatingMode() const { return mOperatingMode; }

    // Whether a version of that asset name and commit is known to be on disk.
    bool hasAsset(const QString& name, const QString& commit) const;
    // Where that version of the asset lives (or would live).
    QDir assetDirectory(const QString& name, const QString& version) const;
    // The global requests known to be on disk, in the order found or downloaded.
    const std::list<std::shared_ptr<AssetRequest>>& availableAssets() const { return mAvailableAssets; }
    const std::list<AssetDownloadTask*>& runningTasks() const { return mRunningTasks; }

    // Downloads version `commit` of manifest asset `id` into `targetPath`,
    // or into the global folder when that is empty. `errors` receives the
    // request's errors and must stay valid until its `downloadComplete`.
    void requestAsset(QueryAPIErrorList* errors, const QString& id, const QString& commit, const QString& targetPath,
                      bool wait);
    void requestAssetToDefault(QueryAPIErrorList* errors, const QString& id, const QString& commit, bool wait);

signals:
    void downloadComplete(QueryAPIErrorList errors, QString asset, QString commit, QString dir, bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);

public slots:
    void assetDownloadCompleteFromTask(tessaro::nbk::nbkqueryapi::AssetDownloadTask* task, bool success);
    void relayStandardOutReady(QString text);
    void relayStandardErrorReady(QString text);
    void relayStartingGitCommand(QString text);
    void relayFinishedGitCommand(QString text, bool success);

private:
    void request(QueryAPIErrorList* errors, const QString& id, const QString& commit, const QString& targetPath,
                 bool wait);
    void refuse(QueryAPIErrorList* errors, const QString& text, const QString& id, const QString& commit,
                const QString& targetPath);
    void addAvailable(const std::shared_ptr<AssetRequest>& request);
    // The folder of a request of this manager: global ones below the manager's folder.
    QString folderOf(const AssetRequest& request) const;

    Logger* mLogger;
    QDir mGlobalDir;
    QDir mLcsDir;
    std::shared_ptr<GitJobMgr> mGitJobMgr;
    std::shared_ptr<ManifestDb> mManifestDb;
    int mOperatingMode = 1;
    std::list<std::shared_ptr<AssetRequest>> mAvailableAssets;
    // "<name>\n<commit>" of every available asset, for hasAsset.
    QSet<QString> mAvailableKeys;
    std::list<AssetDownloadTask*> mRunningTasks;
    // Takes the errors of requests made without a list of their own.
    QueryAPIErrorList mUnclaimedErrors;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
