/*
 * Holds one download's state: both URLs start as the requested one, and the request keeps one
 * reply at a time, giving any reply it drops, or holds at destruction, to deleteLater.
 */
#include "manifests/downloadrequest.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

DownloadRequest::DownloadRequest(int requestId, const QUrl& url, const QVariant& data, QNetworkReply* firstReply,
                                 int timeoutMs, NbkCancelToken::ptr_t token, qint64 maxBodyBytes, int totalTimeoutMs)
    : clientData(data)
    , origUrl(url)
    , finalUrl(url)
    , id(requestId)
    , reply(firstReply)
    , transferTimeout(timeoutMs)
    , cancelToken(std::move(token))
    , maxBytes(maxBodyBytes)
    , totalTimeout(totalTimeoutMs)
{
    attemptTimer.setSingleShot(true);
}

DownloadRequest::~DownloadRequest()
{
    if (reply)
        reply->deleteLater();
}

void DownloadRequest::setReply(QNetworkReply* next)
{
    // Setting the reply already held must not schedule the reply still in use for deletion.
    if (next == reply)
        return;
    if (reply)
        reply->deleteLater();
    reply = next;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
