#pragma once

#include "environment/installation/nbkcanceltoken.h"
#include "manifests/capabilitydef.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <map>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class ManifestDb;
class ManifestGroup;

// The per-user store of bare git mirrors that local-content mode fetches
// from, with the manifests that describe what it mirrors and a watch list of
// repository URLs. The environment makes one on the first request and hands
// it out as this interface.
//
// Operations that take time end in one completion signal, also when they
// are refused: `load` in `loadComplete`, the downloads and removals in
// `updateComplete`. The store never chains operations and never takes its
// own lock: its user calls them one by one between `lock` and `unlock`.
//
// A handler connected directly to one of its signals (`finishStep`, ...)
// must not destroy the store or the environment that made it: the operation
// that emitted it goes on afterwards. Use deleteLater() or a queued
// connection.
class ILocalContentStorage : public QObject
{
    Q_OBJECT

public:
    using url_list_t = QVector<QUrl>;

    using QObject::QObject;
    ~ILocalContentStorage() override = default;

public slots:
    // (Re)loads the store's manifests into a new database.
    virtual void load(NbkCancelToken::ptr_t cancelToken) = 0;
    virtual bool isLoaded() = 0;
    // Null while not loaded.
    virtual std::shared_ptr<ManifestDb> manifestDb() = 0;
    // Writes the database and the collected capability definitions as manifests.
    virtual bool writeManifests() = 0;
    // Per group ID of `db`, the versions the store lacks, ascending.
    virtual std::map<QString, QStringList> newVersions(std::shared_ptr<ManifestDb> db) = 0;
    // Adds a group and the dependency entries that `source` records for its items.
    virtual bool addGroup(std::shared_ptr<ManifestGroup> group, std::shared_ptr<ManifestDb> source) = 0;
    virtual QVector<CapabilityDef>& addCapabilities(QVector<CapabilityDef> definitions) = 0;
    // Removes the group, the groups of its repository and their dependency entries.
    virtual bool removeGroup(QString id) = 0;
    // Clones or fetches the mirror of each URL that `db` knows, with the
    // repositories its submodules name.
    virtual void downloadRepos(url_list_t urls, std::shared_ptr<ManifestDb> db, NbkCancelToken::ptr_t cancelToken) = 0;
    // Removes the mirrors of the URLs on the store's worker thread.
    virtual void deleteRepos(url_list_t urls, NbkCancelToken::ptr_t cancelToken) = 0;
    virtual void deleteAllRepos(NbkCancelToken::ptr_t cancelToken) = 0;
    virtual QStringList watchList() = 0;
    virtual bool setWatchList(QStringList urls) = 0;
    // Takes the inter-process lock of the store, waiting at most 3 s.
    virtual bool lock() = 0;
    virtual void unlock() = 0;

signals:
    void loadComplete(bool success);
    void updateComplete(bool success, QVector<QUrl> successfulUrls, QVector<QUrl> failedUrls);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
