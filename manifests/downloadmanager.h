#pragma once

#include "environment/installation/nbkcanceltoken.h"

#include <QByteArray>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;
class QSslError;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class DownloadRequest;
class Logger;

// The environment library's one downloader for HTTP, HTTPS, file and
// resource URLs; the environment object owns one for its whole life.
//
// Every accepted `download` ends in exactly one `downloadComplete` (with the
// whole body) or one `downloadError`. Completions come in the order of the
// requests: a body that arrives early waits for every older request to
// complete or fail. Redirects (301, 302, 307, 308; at most 10) are followed
// here, and transient failures retried up to three times, one second apart.
// Everything runs on the owner's thread; only isUrlAvailable blocks.
//
// Every download is bounded: its body (counted after decompression, while
// it arrives) by maxBodyBytes, past which it fails without a retry; each
// attempt by the transfer time-out (no data) and by totalTimeout (in all),
// past which it is retried as timed out. A file: URL that does not lead to
// a regular file is refused like a file that does not open.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    // `logger` is not owned and may be null.
    explicit DownloadManager(Logger* logger, QObject* parent = nullptr);
    ~DownloadManager() override;

    // The new request id, or -1 with the reason in `reason`; a refused call
    // is never followed by a signal. `transferTimeoutMs` is the longest
    // stretch without data before an attempt counts as timed out (0: none).
    int download(const QUrl& url, QString& reason, const QVariant& clientData, int transferTimeoutMs,
                 NbkCancelToken::ptr_t cancelToken);
    // Fetches `url` in a nested event loop and tells whether it answered
    // without error. A time-out of 0 or less waits at most
    // kDefaultAvailabilityTimeoutMs without data.
    bool isUrlAvailable(const QUrl& url, int transferTimeoutMs);

    // Level of every progress message of the manager.
    int messageLevel() const { return m_messageLevel; }
    void setMessageLevel(int level) { m_messageLevel = level; }

    // The longest body of a download started from now on; at least 1 and
    // at most kMaxBodyBytesLimit (a QByteArray holds less than 2 GiB).
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    void setMaxBodyBytes(qint64 bytes);
    // Milliseconds one attempt of a download started from now on may last
    // in all; 0 for no limit.
    int totalTimeout() const { return m_totalTimeoutMs; }
    void setTotalTimeout(int milliseconds) { m_totalTimeoutMs = qMax(0, milliseconds); }

    static constexpr int kDefaultAvailabilityTimeoutMs = 60000;
    static constexpr qint64 kDefaultMaxBodyBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxBodyBytesLimit = 1024 * 1024 * 1024;
    static constexpr int kDefaultTotalTimeoutMs = 10 * 60 * 1000;

    static bool isRetryableError(QNetworkReply::NetworkError error);
    static bool isRetryableStatus(int status);

signals:
    void downloadComplete(int id, QUrl orig, QUrl final, QByteArray data, QVariant clientData);
    void downloadError(int id, QUrl orig, QUrl final, QString err);
    void redirect(int id, int code, QUrl orig, QUrl prev, QUrl final);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void downloadRetried(int id, QUrl orig, QUrl final, QString err);

private slots:
    void onReplyFinished();
    void onReplyReadyRead();
    void onReplySslErrors(const QList<QSslError>& errors);
    void onReplyError(QNetworkReply::NetworkError error);

private:
    using RequestPtr = std::shared_ptr<DownloadRequest>;

    QNetworkRequest networkRequest(const QUrl& url, int transferTimeoutMs, int id) const;
    RequestPtr requestForReply(QNetworkReply* reply) const;
    // `fromDownload`: a token already cancelled aborts the reply on the next
    // turn of the event loop, so that no signal comes from inside download().
    void connectReply(QNetworkReply* reply, bool fromDownload = false);
    void disconnectReply(QNetworkReply* reply);
    void followRedirect(const RequestPtr& request, QNetworkReply* reply, int status);
    void scheduleRetry(const RequestPtr& request, const QNetworkRequest& again, const QUrl& replyUrl,
                       const QString& reason);
    void fail(const RequestPtr& request, const QString& finishText, const QString& err);
    // Ends the current attempt now and fails the request without a retry.
    void failNow(const RequestPtr& request, QNetworkReply* reply, const QString& err);
    // Moves what `reply` holds into the request's body, decoded and within
    // its bound; false when the request failed on it.
    bool takeBody(const RequestPtr& request, QNetworkReply* reply);
    void onAttemptTimedOut(int id);
    // Why a file: URL is refused before Qt opens it (Qt's open of a FIFO
    // waits for a writer for ever), or empty.
    static QString localFileRefusal(const QUrl& url);
    void removeRequest(int id);
    void deliverCompleted();

    // The reply's error as this manager treats it: a transfer time-out that
    // Qt reports as a cancel becomes a retryable time-out.
    QNetworkReply::NetworkError effectiveError(const RequestPtr& request, QNetworkReply* reply) const;
    QString errorText(const RequestPtr& request, QNetworkReply* reply) const;
    bool finishedLocally(QNetworkReply* reply) const;
    QNetworkAccessManager* network();

    void reportStartStep(const QString& text);
    void reportFinishStep(const QString& text, bool success);
    void reportVerbose(const QString& text);
    void logDebug(const QString& text);

    Logger* m_logger;
    QMap<int, RequestPtr> m_requests;
    QNetworkAccessManager* m_network = nullptr;
    int m_messageLevel = 0;
    int m_nextRequestId = 1;
    qint64 m_maxBodyBytes = kDefaultMaxBodyBytes;
    int m_totalTimeoutMs = kDefaultTotalTimeoutMs;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
