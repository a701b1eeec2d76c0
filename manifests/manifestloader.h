#pragma once

#include "environment/installation/nbkcanceltoken.h"
#include "manifests/capabilitydef.h"
#include "manifests/itemkey.h"
#include "manifests/manifestdblocmgr.h"
#include "manifests/manifestprecedence.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QUrl>
#include <QVariant>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class DownloadManager;
class Logger;
class ManifestDbMaker;
class ManifestGroup;
class NimbarraPackDb;
class QueryAPIErrorList;

// Fills a manifest database from the super-manifests of three sources: the
// user's "manifest.loc" (LocalPrecedence), each pack's "manifest.xml"
// (PackPrecedence) and the system super-manifest of the operating mode
// (SystemPrecedence); then from the
// manifests, dependency and capabilities manifests they name. Everything
// goes through the download manager; findings go to the error list.
//
// A loader serves one load: `load` (or `loadLocalContent`) queues the
// super-manifests and returns; the rest runs in the download handlers, and
// the last download to end brings exactly one `manifestLoadComplete`. When
// the call itself returns false, no signal follows.
class ManifestLoader : public QObject
{
    Q_OBJECT

public:
    // The longest stretch without data before a download counts as timed
    // out (then retried): a stalled server would otherwise hold back every
    // later completion for ever.
    static constexpr int kDefaultTransferTimeoutMs = 60000;

    // `logger`, `downloads` and `errors` are not owned and must outlive the
    // loader; `packDb` may be null. Sets the download manager's message level to 4.
    ManifestLoader(Logger* logger, DownloadManager* downloads, QueryAPIErrorList* errors,
                   std::shared_ptr<NimbarraPackDb> packDb, std::shared_ptr<ManifestDbMaker> maker, int mode,
                   const QDir& contentDir, QObject* parent = nullptr);
    ~ManifestLoader() override;

    // Queues every source; true when the error list holds no FATAL error
    // afterwards. `token` may be null (a new one is made).
    bool load(NbkCancelToken::ptr_t token);
    // Loads the local content super-manifest, or the built-in empty one when
    // there is none. The token is not used: downloads carry the loader's own.
    bool loadLocalContent(NbkCancelToken::ptr_t token);

    int transferTimeout() const { return m_transferTimeoutMs; }
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }

    // The super-manifests parsed and the (requested, final) URLs of the
    // manifests received, in order.
    const QList<QUrl>& parsedSuperManifests() const { return m_parsedSuperManifests; }
    const QList<QPair<QUrl, QUrl>>& receivedManifests() const { return m_receivedManifests; }

signals:
    void manifestLoadComplete(bool success);
    void startStep(int level, QString msg);
    void finishStep(int level, QString msg, bool success);
    void verboseOutput(int level, QString msg);

private slots:
    void onDownloadComplete(int id, QUrl orig, QUrl final, QByteArray data, QVariant clientData);
    void onDownloadError(int id, QUrl orig, QUrl final, QString err);
    void onRedirect(int id, int code, QUrl orig, QUrl prev, QUrl final);
    void onRetried(int id, QUrl orig, QUrl final, QString err);

private:
    enum class Kind { SuperManifest, Manifest, Capabilities };

    void logOverrides();
    void loadUserManifests();
    void loadPackManifests();
    void loadSystemSuperManifest();
    bool finishQueueing();

    void downloadSuperManifest(const QUrl& url, int precedence);
    void downloadManifest(const QUrl& url, const QUrl& capabilitiesUrl, int clientData, int precedence);
    void downloadCapabilities(const QUrl& url);
    // download() of the manager with the loader's time-out and token; the
    // id is remembered so that only the loader's own downloads count.
    int startDownload(const QUrl& url, QString& reason, int clientData, Kind kind);

    void parseSuperManifest(const QUrl& url, const QByteArray& body, int sequence);
    // Counts a finished manifest or capabilities download; false, after an
    // internal error, when `url` was not among the requested ones.
    bool countManifestDownload(bool requested, const QUrl& url);
    void parseManifest(const QUrl& url, const QByteArray& body);
    void storeCapabilities(const QUrl& url, const QByteArray& body);
    void addGroups(const QVector<std::shared_ptr<ManifestGroup>>& groups);
    void checkAllDone();

    void addError(int severity, const QString& text);
    void reportStartStep(int level, const QString& text);
    void reportFinishStep(int level, const QString& text, bool success);
    void reportVerbose(int level, const QString& text);
    void logRecord(int severity, int detail, const QStringList& lines);

    Logger* m_logger;
    DownloadManager* m_downloads;
    QueryAPIErrorList* m_errors;
    std::shared_ptr<NimbarraPackDb> m_packDb;
    std::shared_ptr<ManifestDbMaker> m_maker;
    OperatingMode m_mode;
    ManifestDbLocMgr m_locations;
    NbkCancelToken::ptr_t m_cancelToken;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;

    QMap<QUrl, int> m_superManifestRequests;
    QMap<QUrl, QPair<int, QUrl>> m_manifestRequests;
    QHash<QUrl, QVector<CapabilityDef>> m_capabilities;
    QSet<ItemKey> m_skippedItemKeys;
    QHash<int, Kind> m_ownDownloads;
    QList<QUrl> m_parsedSuperManifests;
    QList<QPair<QUrl, QUrl>> m_receivedManifests;

    int m_superManifestsRequested = 0;
    int m_superManifestsDone = 0;
    int m_superManifestsFailed = 0;
    int m_manifestsRequested = 0;
    int m_manifestsDone = 0;
    // Set once the outcome is known: manifestLoadComplete, or a false
    // return of load(); nothing is reported after it.
    bool m_finished = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
