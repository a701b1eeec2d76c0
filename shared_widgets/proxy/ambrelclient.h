#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "shared_widgets/proxy/proxysettings.h"

#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The process-wide client of ambrel, the environment's proxy configuration
// program: reads and stores the proxy mode and URL through it and makes the
// process's own network access follow what it reports. Every ambrel command
// is a child process on the caller's thread, bounded by 30 s to start and
// 30 s to finish; its output is read up to a bound. The URL is handed to
// ambrel as an argument (its interface) and is never logged.
class AmbrelClient
{
public:
    // The client, made by the first call with that call's program; later
    // calls ignore their argument. Never null.
    static AmbrelClient* instance(const std::optional<QFileInfo>& program);

    AmbrelClient(const AmbrelClient&) = delete;
    AmbrelClient& operator=(const AmbrelClient&) = delete;

    // Asks ambrel for its configuration; on success takes it over and applies it.
    bool load();
    // Asks ambrel to store key=value.
    bool setValue(const QString& key, const QString& value);
    // Stores mode and URL, then loads them back.
    bool save(const ProxySettings& settings);
    ProxySettings settings() const;
    // Makes Qt's application proxy follow the current settings.
    void apply();
    // "http_proxy" and "https_proxy" for child processes while a manual proxy is set.
    QMap<QString, QString> proxyEnvironment() const;

    // The most standard output read from one ambrel command; more fails it.
    static constexpr qint64 kMaxOutputBytes = 1024 * 1024;

private:
    explicit AmbrelClient(const std::optional<QFileInfo>& program);
    // Runs ambrel; `output` null sends its standard output to the null device.
    bool run(const QStringList& arguments, QByteArray* output) const;
    static void applySettings(const ProxySettings& settings);

    ProxySettings m_settings;
    std::optional<QFileInfo> m_program;
    mutable std::mutex m_mutex;
};

// Loads the proxy settings through ambrel; the errors (WARNING), empty on success.
nbkqueryapi::QueryAPIErrorList loadProxySettings(const std::optional<QFileInfo>& program);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
