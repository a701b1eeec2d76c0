#pragma once

#include "environment/installation/nbkcanceltoken.h"
#include "manifests/contentdecoder.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// One download of DownloadManager, from `download` until it is delivered or
// has failed. Held only by the manager's request map and by a pending retry.
class DownloadRequest : public QObject
{
public:
    DownloadRequest(int requestId, const QUrl& url, const QVariant& data, QNetworkReply* firstReply, int timeoutMs,
                    NbkCancelToken::ptr_t token, qint64 maxBodyBytes, int totalTimeoutMs);
    // Gives the current reply deleteLater.
    ~DownloadRequest() override;

    // Replaces the reply serving the request; the old one is given deleteLater.
    void setReply(QNetworkReply* next);

    QVariant clientData;
    QUrl origUrl;
    QUrl finalUrl;
    int id;
    // Guarded: the manager's network access manager owns the replies and may
    // delete them before a retry timer lets go of the request.
    QPointer<QNetworkReply> reply;
    QByteArray data;
    bool completed = false;
    int transferTimeout;
    NbkCancelToken::ptr_t cancelToken;
    int redirectsLeft = 10;
    int retriesLeft = 3;
    int64_t retryDelay = 1000;
    // The longest body kept, counted after decompression while it arrives.
    qint64 maxBytes;
    // Milliseconds one attempt may last in all (0: no limit); an attempt
    // that runs longer ends as timed out and is retried like one.
    int totalTimeout;
    // Runs while an attempt does; set to end it at totalTimeout.
    QTimer attemptTimer;
    bool attemptTimedOut = false;
    // Decodes the current reply's body; set up at its first bytes.
    ContentDecoder decoder;
    bool bodyStarted = false;
    // Bytes of the current reply's body as they came, before decoding (any
    // chunk framing already taken off by Qt).
    qint64 rawBytes = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
