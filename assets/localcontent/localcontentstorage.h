#pragma once

#include "assets/localcontent/ilocalcontentstorage.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/versions/version.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QLockFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class DownloadManager;
class GitJob;
class GitJobMgr;
class LocalContentWorker;
class Logger;
class ManifestDbMaker;
class ManifestLoader;

// The local content store in its root folder:
//
//   lcslock               the inter-process lock (`lock` / `unlock`)
//   git/<digest>/<n>.git  one bare mirror per repository (`localRepoPath`);
//                         "<mirror>.tmp" while it is cloned
//   watchlist.json        the watch list
//   manifests-v2.X/       the manifests of what is mirrored
//
// Loads, database edits and downloads run on the thread that made the store
// (git itself in the git queue's processes); removals run on a worker
// thread of the store's own, which the destructor waits for.
class LocalContentStorage : public ILocalContentStorage
{
    Q_OBJECT

public:
    // Creates the root folder when missing and starts the worker thread.
    LocalContentStorage(Logger* logger, QueryAPIErrorList* errors, const Version& toolsVersion, const QDir& rootDir,
                        DownloadManager* downloadMgr, std::shared_ptr<GitJobMgr> gitJobMgr);
    // Waits for a removal still running; git jobs of a download run go on,
    // and a clone that ends after the store is gone leaves no ".tmp".
    ~LocalContentStorage() override;

    void load(NbkCancelToken::ptr_t cancelToken) override;
    bool isLoaded() override;
    std::shared_ptr<ManifestDb> manifestDb() override;
    bool writeManifests() override;
    std::map<QString, QStringList> newVersions(std::shared_ptr<ManifestDb> db) override;
    bool addGroup(std::shared_ptr<ManifestGroup> group, std::shared_ptr<ManifestDb> source) override;
    QVector<CapabilityDef>& addCapabilities(QVector<CapabilityDef> definitions) override;
    bool removeGroup(QString id) override;
    void downloadRepos(url_list_t urls, std::shared_ptr<ManifestDb> db, NbkCancelToken::ptr_t cancelToken) override;
    void deleteRepos(url_list_t urls, NbkCancelToken::ptr_t cancelToken) override;
    void deleteAllRepos(NbkCancelToken::ptr_t cancelToken) override;
    QStringList watchList() override;
    bool setWatchList(QStringList urls) override;
    bool lock() override;
    void unlock() override;

    QDir rootDir() const { return mRootDir; }
    // The watch list file's path.
    QString watchListPath() const;

    // The types of signals that cross to the worker thread are spelt as they
    // are registered ("url_list_t", "NbkCancelToken::ptr_t", "QueryAPIErrorList"):
    // an automatic connection finds them by these names when it queues.
signals:
    void startDeleteRepos(url_list_t assets, NbkCancelToken::ptr_t cancelToken);
    void startDeleteAllRepos(NbkCancelToken::ptr_t cancelToken);

private slots:
    void manifestLoadComplete(bool success);
    void workerDone(QueryAPIErrorList errList, QVector<QUrl> successfulUrls, QVector<QUrl> failedUrls);

private:
    // One repository of a download run.
    struct PendingRepo
    {
        QUrl url;
        bool done = false;
        QSet<QString> wantedCommits;
        QSet<QString> scannedCommits;
    };

    bool isReady();
    QString gitDir() const;
    void addError(int severity, const QString& text);
    // Refuses an operation that may not start: ERROR "Internal error: cannot start %1 because %2".
    void refuse(const QString& operation, const QString& reason);
    void queueRepository(const QUrl& url, const QSet<QString>& commits, const NbkCancelToken::ptr_t& token);
    // Hands `job` to the git queue; its end reaches cloneDone or
    // repositoryDone for `key` unless the store is gone by then.
    void addGitJob(GitJob* job, const QString& key, bool clone);
    // `output` is the git job's collected output.
    void cloneDone(const QString& output, const QString& key, bool success);
    void repositoryDone(const QString& output, const QString& key, bool success);
    void scanSubmodules(const QString& key, const NbkCancelToken::ptr_t& token);
    void finishRunIfDone();
    void deleteRefused(const QString& operation, const QString& reason, const url_list_t& urls);

    Logger* mLogger;
    QueryAPIErrorList* mErrors;
    Version mToolsVersion;
    QDir mRootDir;
    DownloadManager* mDownloadMgr;
    std::shared_ptr<GitJobMgr> mGitJobMgr;
    ManifestLoader* mLoader = nullptr;
    std::shared_ptr<ManifestDbMaker> mLoadingDb;
    std::shared_ptr<ManifestDbMaker> mDb;
    bool mDeleteBusy = false;
    LocalContentWorker* mWorker = nullptr;
    QThread mWorkerThread;
    QHash<QString, PendingRepo> mPending;
    QSet<QString> mRunning;
    QVector<QUrl> mSucceeded;
    QVector<QUrl> mFailed;
    // The cancel token of the current download run, for the submodules it finds.
    NbkCancelToken::ptr_t mRunToken;
    QStringList mWatchList;
    QDateTime mWatchListTime;
    QLockFile mLockFile;
    QVector<CapabilityDef> mCapabilities;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
