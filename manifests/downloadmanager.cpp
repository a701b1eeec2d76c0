#include "manifests/downloadmanager.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

DownloadManager::DownloadManager(Logger* logger, QObject* parent)
    : QObject(parent)
    , m_logger(logger)
{ }

DownloadManager::~DownloadManager() = default;

int DownloadManager::download(const QUrl& url, QString& reason, const QVariant& clientData, int transferTimeoutMs,
                              NbkCancelToken::ptr_t cancelToken)
{
    // Refused plainly until the content-download work brings the network side.
    Q_UNUSED(url)
    Q_UNUSED(clientData)
    Q_UNUSED(transferTimeoutMs)
    Q_UNUSED(cancelToken)
    reason = QStringLiteral("downloads are not available in this version of nbkqueryapi");
    return -1;
}

bool DownloadManager::isUrlAvailable(const QUrl& url, int transferTimeoutMs)
{
    Q_UNUSED(url)
    Q_UNUSED(transferTimeoutMs)
    return false;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
