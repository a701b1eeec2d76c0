#include "manifests/downloadmanager.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierror.h"
#include "manifests/downloadrequest.h"
#include "manifests/urltexts.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTimer>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 307 || status == 308;
}

} // namespace

DownloadManager::DownloadManager(Logger* logger, QObject* parent)
    : QObject(parent)
    , m_logger(logger)
    , m_network(new QNetworkAccessManager(this))
{ }

DownloadManager::~DownloadManager() = default;

bool DownloadManager::isRetryableError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
        return true;
    default:
        return false;
    }
}

bool DownloadManager::isRetryableStatus(int status)
{
    return status == 408 || status == 500 || status == 502 || status == 503 || status == 504;
}

QNetworkRequest DownloadManager::networkRequest(const QUrl& url, int transferTimeoutMs, int id) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::User, id);
    return request;
}

int DownloadManager::download(const QUrl& url, QString& reason, const QVariant& clientData, int transferTimeoutMs,
                              NbkCancelToken::ptr_t cancelToken)
{
    if (!url.isValid()) {
        reason = QStringLiteral("the URL provided is not valid");
        return -1;
    }
    if (cancelToken && cancelToken->isCanceled()) {
        reason = QStringLiteral("Download operation canceled");
        return -1;
    }
    const int id = m_nextRequestId++;
    QNetworkReply* reply = m_network->get(networkRequest(url, transferTimeoutMs, id));
    if (!reply) {
        reason = QStringLiteral("QNetworkAccessManager returned a null reply - internal error, not expected to happen");
        return -1;
    }
    if (reply->error() != QNetworkReply::NoError) {
        reason = withoutPassword(reply->errorString(), url);
        reply->deleteLater();
        return -1;
    }
    reportStartStep(QStringLiteral("Downloading URL: '%1'.").arg(displayUrl(url)));
    const QUrl requested = reply->request().url();
    m_requests.insert(
        id,
        std::make_shared<DownloadRequest>(id, requested, clientData, reply, transferTimeoutMs, std::move(cancelToken)));
    connectReply(reply, true);
    return id;
}

DownloadManager::RequestPtr DownloadManager::requestForReply(QNetworkReply* reply) const
{
    if (!reply)
        return nullptr;
    const QVariant id = reply->request().attribute(QNetworkRequest::User);
    if (!id.isValid())
        return nullptr;
    RequestPtr request = m_requests.value(id.toInt());
    // Only the reply now serving the request speaks for it.
    if (!request || request->reply != reply)
        return nullptr;
    return request;
}

void DownloadManager::connectReply(QNetworkReply* reply, bool fromDownload)
{
    connect(reply, &QNetworkReply::finished, this, &DownloadManager::onReplyFinished);
    connect(reply, &QNetworkReply::readyRead, this, &DownloadManager::onReplyReadyRead);
    connect(reply, &QNetworkReply::sslErrors, this, &DownloadManager::onReplySslErrors);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadManager::onReplyError);
    const RequestPtr request = requestForReply(reply);
    if (!request || !request->cancelToken)
        return;
    connect(request->cancelToken.get(), &NbkCancelToken::canceled, reply, &QNetworkReply::abort);
    // Another thread may cancel the token after download() looked at it.
    if (request->cancelToken->isCanceled()) {
        if (fromDownload)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        else
            reply->abort();
    }
}

void DownloadManager::disconnectReply(QNetworkReply* reply)
{
    disconnect(reply, &QNetworkReply::finished, this, &DownloadManager::onReplyFinished);
    disconnect(reply, &QNetworkReply::readyRead, this, &DownloadManager::onReplyReadyRead);
    disconnect(reply, &QNetworkReply::sslErrors, this, &DownloadManager::onReplySslErrors);
    disconnect(reply, &QNetworkReply::errorOccurred, this, &DownloadManager::onReplyError);
}

void DownloadManager::onReplyReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const RequestPtr request = requestForReply(reply);
    if (request && reply->isReadable())
        request->data += reply->readAll();
}

void DownloadManager::onReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const RequestPtr request = requestForReply(reply);
    if (!request)
        return;
    if (reply->isReadable()) // an aborted reply is closed
        request->data += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    if (isRedirectStatus(status) && request->redirectsLeft > 0) {
        followRedirect(request, reply, status);
        return;
    }

    const QNetworkReply::NetworkError error = effectiveError(request, reply);
    if ((isRetryableError(error) || isRetryableStatus(status)) && request->retriesLeft > 0) {
        const QString reason
            = error != QNetworkReply::NoError ? errorText(request, reply) : QStringLiteral("HTTP %1").arg(status);
        --request->retriesLeft;
        request->data.clear();
        scheduleRetry(request, reply->request(), reply->url(), reason);
        return;
    }

    if (status == 200 || finishedLocally(reply)) {
        request->completed = true;
        deliverCompleted();
        return;
    }

    fail(request, QStringLiteral("Download failed: '%1'.").arg(displayUrl(request->origUrl)),
         QStringLiteral("Request failed with status code %1").arg(status));
}

void DownloadManager::followRedirect(const RequestPtr& request, QNetworkReply* reply, int status)
{
    --request->redirectsLeft;
    const QByteArray location = reply->rawHeader("Location");
    const QUrl target = QUrl::fromEncoded(location, QUrl::StrictMode);
    const QUrl resolved = reply->url().resolved(target);
    // A web server may send the download only to another web address: never
    // to a local file or resource, which would then be read as its answer.
    const bool usable
        = target.isValid() && !target.toString().isEmpty() && (!isWebUrl(reply->url()) || isWebUrl(resolved));
    if (!usable) {
        const QString header = QString::fromUtf8(location);
        fail(request,
             QStringLiteral("Download failed: '%1' (redirect '%2')")
                 .arg(displayUrl(request->origUrl), withoutPassword(header, QUrl(header, QUrl::TolerantMode))),
             QStringLiteral("Redirect URL is not valid"));
        return;
    }
    request->data.clear();
    const QUrl previous = request->finalUrl;
    request->finalUrl = resolved;
    emit redirect(request->id, status, request->origUrl, previous, resolved);
    if (!m_requests.contains(request->id))
        return;
    QNetworkReply* next = m_network->get(networkRequest(resolved, request->transferTimeout, request->id));
    request->setReply(next);
    connectReply(next);
}

void DownloadManager::scheduleRetry(const RequestPtr& request, const QNetworkRequest& again, const QUrl& replyUrl,
                                    const QString& reason)
{
    // A child of the manager, so that a pending retry dies with it.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer, request, again, replyUrl, reason] {
        timer->deleteLater();
        if (m_requests.value(request->id) != request)
            return;
        emit downloadRetried(request->id, request->origUrl, replyUrl, reason);
        if (m_requests.value(request->id) != request)
            return;
        // Cancelled while waiting: end here rather than send a request only
        // to abort it (Qt would still put it on the wire).
        if (request->cancelToken && request->cancelToken->isCanceled()) {
            fail(request, QStringLiteral("Download failed: '%1'.").arg(displayUrl(request->origUrl)),
                 QStringLiteral("Operation canceled"));
            return;
        }
        QNetworkReply* next = m_network->get(again);
        request->setReply(next);
        connectReply(next);
    });
    timer->start(static_cast<int>(request->retryDelay));
}

void DownloadManager::onReplyError(QNetworkReply::NetworkError)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const RequestPtr request = requestForReply(reply);
    if (!request)
        return;
    // Qt reports 408 and 502/504 with errors outside the retryable list, and
    // before `finished`: their status must count here, or they never retry.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool retryable = isRetryableError(effectiveError(request, reply)) || isRetryableStatus(status);
    if (!retryable || request->retriesLeft <= 0) {
        disconnectReply(reply);
        fail(request, QStringLiteral("Download failed: '%1'.").arg(displayUrl(request->origUrl)),
             errorText(request, reply));
        return;
    }
    // Retried when the reply finishes.
}

void DownloadManager::onReplySslErrors(const QList<QSslError>& errors)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const RequestPtr request = requestForReply(reply);
    if (!request)
        return;
    QStringList texts;
    for (const QSslError& error : errors)
        texts << error.errorString();
    disconnectReply(reply);
    fail(request, QStringLiteral("Download failed: '%1'.").arg(displayUrl(request->origUrl)),
         texts.join(QLatin1Char('\n')));
}

void DownloadManager::fail(const RequestPtr& request, const QString& finishText, const QString& err)
{
    // Out of the map before anyone hears of it: whatever a receiver does, no
    // second outcome can follow for this id.
    const RequestPtr keep = request;
    if (keep->reply)
        disconnectReply(keep->reply);
    removeRequest(keep->id);
    QPointer<DownloadManager> alive(this);
    reportFinishStep(finishText, false);
    emit downloadError(keep->id, keep->origUrl, keep->finalUrl, err);
    if (alive)
        deliverCompleted();
}

void DownloadManager::removeRequest(int id)
{
    m_requests.remove(id);
}

void DownloadManager::deliverCompleted()
{
    QPointer<DownloadManager> alive(this);
    while (alive && !m_requests.isEmpty()) {
        const RequestPtr first = m_requests.first();
        if (!first->completed)
            break;
        m_requests.erase(m_requests.begin());
        reportFinishStep(QStringLiteral("Download complete: '%1'.").arg(displayUrl(first->origUrl)), true);
        emit downloadComplete(first->id, first->origUrl, first->finalUrl, first->data, first->clientData);
    }
}

QNetworkReply::NetworkError DownloadManager::effectiveError(const RequestPtr& request, QNetworkReply* reply) const
{
    const QNetworkReply::NetworkError error = reply->error();
    // Qt 5.15 ends a transfer that ran into its time-out as "Operation
    // canceled"; only the token tells a real cancel from it.
    if (error == QNetworkReply::OperationCanceledError && request->transferTimeout > 0
        && !(request->cancelToken && request->cancelToken->isCanceled()))
        return QNetworkReply::TimeoutError;
    return error;
}

QString DownloadManager::errorText(const RequestPtr& request, QNetworkReply* reply) const
{
    if (reply->error() == QNetworkReply::OperationCanceledError
        && effectiveError(request, reply) == QNetworkReply::TimeoutError)
        return QStringLiteral("Download timed out: no data for %1 ms").arg(request->transferTimeout);
    return reply->errorString();
}

bool DownloadManager::finishedLocally(QNetworkReply* reply) const
{
    // Local files and resources carry no HTTP status until bytes were read, so
    // an empty file has none: for them, finishing without error is success.
    const QString scheme = reply->url().scheme().toLower();
    return (scheme == QLatin1String("file") || scheme == QLatin1String("qrc"))
        && reply->error() == QNetworkReply::NoError;
}

bool DownloadManager::isUrlAvailable(const QUrl& url, int transferTimeoutMs)
{
    QNetworkRequest probe(url);
    probe.setTransferTimeout(transferTimeoutMs > 0 ? transferTimeoutMs : kDefaultAvailabilityTimeoutMs);
    QNetworkReply* reply = m_network->get(probe);
    if (!reply)
        return false;
    if (reply->error() != QNetworkReply::NoError) {
        reply->deleteLater();
        return false;
    }
    bool available = false;
    {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, [&] {
            available = reply->error() == QNetworkReply::NoError;
            loop.quit();
        });
        connect(reply, &QNetworkReply::sslErrors, &loop, [&] {
            available = false;
            loop.quit();
        });
        connect(reply, &QNetworkReply::errorOccurred, &loop, [&] {
            available = false;
            loop.quit();
        });
        loop.exec();
    }
    reply->deleteLater();
    reportVerbose(QStringLiteral("Is URL '%1' available: '%2'.")
                      .arg(displayUrl(url), available ? QStringLiteral("true") : QStringLiteral("false")));
    return available;
}

void DownloadManager::logDebug(const QString& text)
{
    if (!m_logger)
        return;
    m_logger->beginMessage(LogMessage(QueryAPIError::SeverityDebug, m_messageLevel)) << text;
    m_logger->end(EndMessage);
}

void DownloadManager::reportStartStep(const QString& text)
{
    logDebug(text);
    emit startStep(m_messageLevel, text);
}

void DownloadManager::reportFinishStep(const QString& text, bool success)
{
    logDebug(text);
    emit finishStep(m_messageLevel, text, success);
}

void DownloadManager::reportVerbose(const QString& text)
{
    logDebug(text);
    emit verboseOutput(m_messageLevel, text);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
