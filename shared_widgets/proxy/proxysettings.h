#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QNetworkProxy>
#include <QString>

#include <string>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// How the environment reaches the network; the names "direct", "manual" and
// "auto" are those on ambrel's command line and in its output.
enum ProxyMode : int { Direct = 0, Manual = 1, Auto = 2 };

// A proxy configuration as ambrel keeps it; the URL is UTF-8 and may be empty.
struct ProxySettings
{
    ProxyMode mode = Direct;
    std::string proxy;
};

inline void swap(ProxySettings& a, ProxySettings& b) noexcept
{
    std::swap(a.mode, b.mode);
    a.proxy.swap(b.proxy);
}

// "direct", "manual", "auto"; empty for any other value.
QLatin1String proxyModeName(ProxyMode mode);

// The proxy type for a URL scheme; QNetworkProxy::DefaultProxy means the
// scheme is not supported.
QNetworkProxy::ProxyType proxyTypeForScheme(const QString& scheme);

// The proxy URL as a QUrl. Users write a proxy as "host:port" as often as
// with a scheme, and the URL parser would take the host for the scheme:
// text without "://" is read as "http://" + text.
QUrl parseProxyUrl(const QString& text);

// Whether the text may be stored as a proxy URL; the empty text (no proxy) is.
bool isValidProxyUrl(const std::string& url);

// Reads the output of "ambrel --config list": one "key: value" line per
// setting, keys without regard to case, values as written. False, leaving
// `settings` alone, when the mode is none of the three names.
bool parseAmbrelConfigList(const QByteArray& output, ProxySettings* settings);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
