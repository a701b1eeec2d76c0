#include "manifests/downloadmanager.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierror.h"
#include "environment/platform/regularfile.h"
#include "manifests/contentdecoder.h"
#include "manifests/downloadrequest.h"
#include "manifests/urltexts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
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

// Replies are read in slices of this size, so that a body never grows much
// past its bound whatever Qt holds at once.
constexpr qint64 kReadSlice = 256 * 1024;

QString failedText(const QUrl& url)
{
    return QStringLiteral("Download failed: '%1'.").arg(displayUrl(url));
}

} // namespace

DownloadManager::DownloadManager(Logger* logger, QObject* parent)
    : QObject(parent)
    , m_logger(logger)
{ }

DownloadManager::~DownloadManager() = default;

QNetworkAccessManager* DownloadManager::network()
{
    // Made at the first request: making one loads the network plugins, which
    // every program that creates an environment but downloads nothing paid
    // for at start-up.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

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

void DownloadManager::setMaxBodyBytes(qint64 bytes)
{
    m_maxBodyBytes = qBound<qint64>(1, bytes, kMaxBodyBytesLimit);
}

QNetworkRequest DownloadManager::networkRequest(const QUrl& url, int transferTimeoutMs, int id) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::User, id);
    // Asked for here, so that Qt leaves compressed bodies to the ContentDecoder.
    if (isWebUrl(url))
        request.setRawHeader("Accept-Encoding", ContentDecoder::acceptedEncodings());
    return request;
}

QString DownloadManager::localFileRefusal(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    const QString path = url.toLocalFile();
    QFile file(path);
    if (openRegularFileForReading(file))
        return QString();
    // What does not exist, or is a file that does not open, Qt reports itself.
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return QString();
    return QStringLiteral("Error opening %1: not a regular file").arg(path);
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
    const QString refusal = localFileRefusal(url);
    if (!refusal.isEmpty()) {
        reason = refusal;
        return -1;
    }
    QNetworkReply* reply = network()->get(networkRequest(url, transferTimeoutMs, id));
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
    const auto request = std::make_shared<DownloadRequest>(id, requested, clientData, reply, transferTimeoutMs,
                                                           std::move(cancelToken), m_maxBodyBytes, m_totalTimeoutMs);
    connect(&request->attemptTimer, &QTimer::timeout, this, [this, id] { onAttemptTimedOut(id); });
    m_requests.insert(id, request);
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
    if (!request)
        return;
    // A new attempt: its own body, its own time.
    request->bodyStarted = false;
    request->rawBytes = 0;
    request->attemptTimedOut = false;
    if (request->totalTimeout > 0)
        request->attemptTimer.start(request->totalTimeout);
    if (!request->cancelToken)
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

bool DownloadManager::takeBody(const RequestPtr& request, QNetworkReply* reply)
{
    if (!reply->isReadable()) // an aborted reply is closed
        return true;
    if (!request->bodyStarted) {
        request->decoder.reset(reply->rawHeader("Content-Encoding"));
        request->bodyStarted = true;
    }
    for (QByteArray raw = reply->read(kReadSlice); !raw.isEmpty(); raw = reply->read(kReadSlice)) {
        request->rawBytes += raw.size();
        switch (request->decoder.decode(raw, request->data, request->maxBytes)) {
        case ContentDecoder::Result::Ok:
            break;
        case ContentDecoder::Result::TooLarge:
            failNow(request, reply,
                    QStringLiteral("Download of %1 exceeds %2 bytes")
                        .arg(displayUrl(request->origUrl))
                        .arg(request->maxBytes));
            return false;
        case ContentDecoder::Result::Corrupt:
            failNow(request, reply,
                    QStringLiteral("Download of %1 has a corrupt compressed body").arg(displayUrl(request->origUrl)));
            return false;
        }
    }
    return true;
}

void DownloadManager::failNow(const RequestPtr& request, QNetworkReply* reply, const QString& err)
{
    // Stopped before anyone hears of the failure: a receiver may delete the
    // manager, and with it the reply.
    disconnectReply(reply);
    reply->abort();
    fail(request, failedText(request->origUrl), err);
}

void DownloadManager::onAttemptTimedOut(int id)
{
    const RequestPtr request = m_requests.value(id);
    if (!request || !request->reply || request->reply->isFinished())
        return;
    // Ends in onReplyError and onReplyFinished like a transfer time-out.
    request->attemptTimedOut = true;
    request->reply->abort();
}

void DownloadManager::onReplyReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const RequestPtr request = requestForReply(reply);
    if (request)
        takeBody(request, reply);
}

void DownloadManager::onReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const RequestPtr request = requestForReply(reply);
    if (!request)
        return;
    request->attemptTimer.stop();
    if (!takeBody(request, reply))
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    if (isRedirectStatus(status) && request->redirectsLeft > 0) {
        followRedirect(request, reply, status);
        return;
    }

    // A body that stops short of its Content-Length, or inside its
    // compressed stream, was cut off whatever the connection said, and is
    // retried like a closed connection: now and then Qt ends a reply whose
    // connection closed early without an error. A short body is told in the
    // words Qt uses for such a close. The length counts the bytes as they
    // came (compressed, when they are), and holds only without a
    // Transfer-Encoding, which overrides it: some servers send a chunked body
    // with a larger one.
    const bool shortBody = reply->error() == QNetworkReply::NoError && isWebUrl(reply->url())
        && !reply->hasRawHeader("Transfer-Encoding") && reply->header(QNetworkRequest::ContentLengthHeader).isValid()
        && request->rawBytes < reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const bool cut = shortBody || (reply->error() == QNetworkReply::NoError && !request->decoder.isComplete());
    const QString cutText = shortBody
        ? QCoreApplication::translate("QHttp", "Connection closed")
        : QStringLiteral("Download of %1 ended inside its compressed body").arg(displayUrl(request->origUrl));
    const QNetworkReply::NetworkError error
        = cut ? QNetworkReply::RemoteHostClosedError : effectiveError(request, reply);
    if ((isRetryableError(error) || isRetryableStatus(status)) && request->retriesLeft > 0) {
        const QString reason = cut            ? cutText
            : error != QNetworkReply::NoError ? errorText(request, reply)
                                              : QStringLiteral("HTTP %1").arg(status);
        --request->retriesLeft;
        request->data.clear();
        scheduleRetry(request, reply->request(), reply->url(), reason);
        return;
    }
    if (cut) {
        fail(request, failedText(request->origUrl), cutText);
        return;
    }

    if (status == 200 || finishedLocally(reply)) {
        request->completed = true;
        deliverCompleted();
        return;
    }

    fail(request, failedText(request->origUrl), QStringLiteral("Request failed with status code %1").arg(status));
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
    QNetworkReply* next = network()->get(networkRequest(resolved, request->transferTimeout, request->id));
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
            fail(request, failedText(request->origUrl), QStringLiteral("Operation canceled"));
            return;
        }
        QNetworkReply* next = network()->get(again);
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
        fail(request, failedText(request->origUrl), errorText(request, reply));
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
    fail(request, failedText(request->origUrl), texts.join(QLatin1Char('\n')));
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
    // canceled", and so does the abort at the total time; only the token
    // tells a real cancel from them.
    if (error == QNetworkReply::OperationCanceledError && (request->transferTimeout > 0 || request->attemptTimedOut)
        && !(request->cancelToken && request->cancelToken->isCanceled()))
        return QNetworkReply::TimeoutError;
    return error;
}

QString DownloadManager::errorText(const RequestPtr& request, QNetworkReply* reply) const
{
    if (reply->error() == QNetworkReply::OperationCanceledError
        && effectiveError(request, reply) == QNetworkReply::TimeoutError)
        return request->attemptTimedOut
            ? QStringLiteral("Download timed out: not complete within %1 ms").arg(request->totalTimeout)
            : QStringLiteral("Download timed out: no data for %1 ms").arg(request->transferTimeout);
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
    if (!localFileRefusal(url).isEmpty())
        return false;
    QNetworkRequest probe(url);
    probe.setTransferTimeout(transferTimeoutMs > 0 ? transferTimeoutMs : kDefaultAvailabilityTimeoutMs);
    if (isWebUrl(url))
        probe.setRawHeader("Accept-Encoding", ContentDecoder::acceptedEncodings());
    QNetworkReply* reply = network()->get(probe);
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
        // The body is not kept, and neither it nor the wait may go on for ever.
        qint64 received = 0;
        connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            received += reply->skip(reply->bytesAvailable());
            if (received > m_maxBodyBytes)
                reply->abort();
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        if (m_totalTimeoutMs > 0)
            deadline.start(m_totalTimeoutMs);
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
