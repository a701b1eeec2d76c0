#pragma once

#include "environment/installation/nbkcanceltoken.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Logger;

/// The environment library's one downloader for HTTP, HTTPS, file and
/// resource URLs; the environment object owns one for its whole life.
///
/// Placeholder: only construction and the message level work yet. The full
/// body (network access, redirects, retries, in-order delivery) comes with
/// the content-download work; until then every download is refused.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    /// `logger` is not owned.
    explicit DownloadManager(Logger* logger, QObject* parent = nullptr);
    ~DownloadManager() override;

    /// The new request id, or -1 with the reason in `reason`; a refused call
    /// is never followed by a signal.
    int download(const QUrl& url, QString& reason, const QVariant& clientData, int transferTimeoutMs,
                 NbkCancelToken::ptr_t cancelToken);
    bool isUrlAvailable(const QUrl& url, int transferTimeoutMs);

    /// Level of every progress message of the manager.
    int messageLevel() const { return m_messageLevel; }
    void setMessageLevel(int level) { m_messageLevel = level; }

signals:
    void downloadComplete(int id, QUrl orig, QUrl final, QByteArray data, QVariant clientData);
    void downloadError(int id, QUrl orig, QUrl final, QString err);
    void redirect(int id, int code, QUrl orig, QUrl prev, QUrl final);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void downloadRetried(int id, QUrl orig, QUrl final, QString err);

private:
    Logger* m_logger;
    int m_messageLevel = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
