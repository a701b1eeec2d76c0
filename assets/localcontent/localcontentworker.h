#pragma once

#include "assets/localcontent/ilocalcontentstorage.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/nbkcanceltoken.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Removes mirrors of the local content store on the store's worker thread.
// It touches nothing but the file system and its own error list, which it
// empties at the start of each removal and sends back with `complete`.
//
// A folder is removed by first renaming it to "<six random characters>.tmp"
// beside it and then deleting that, so an interrupted removal leaves a
// leftover that the next `deleteAllRepos` sweeps instead of a half-deleted
// mirror. Symbolic links are removed as links: what they name stays.
class LocalContentWorker : public QObject
{
    Q_OBJECT

public:
    explicit LocalContentWorker(const QDir& rootDir);
    ~LocalContentWorker() override;

    // True when `path` is gone (also when it never existed); failures go to the error list.
    bool safeRemove(const QString& path);
    // Removes every folder named "*.tmp" (any case) down to `depth` levels
    // below `dir`; true when all of them went.
    bool removeTempDirs(const QDir& dir, int depth);

    const QueryAPIErrorList& errors() const { return mErrors; }

public slots:
    void deleteRepos(ILocalContentStorage::url_list_t assets, NbkCancelToken::ptr_t cancelToken);
    void deleteAllRepos(NbkCancelToken::ptr_t cancelToken);

signals:
    // Errors, removed and not removed; queued to the store by the registered name "QueryAPIErrorList".
    void complete(QueryAPIErrorList errors, QVector<QUrl> removed, QVector<QUrl> notRemoved);

private:
    void addError(const QString& text);
    bool stopsHere(const NbkCancelToken::ptr_t& cancelToken);
    QString gitDir() const;

    QDir mRootDir;
    QueryAPIErrorList mErrors;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
