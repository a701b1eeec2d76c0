#include "shared_widgets/proxy/proxysettings.h"

#include <QStringList>
#include <QUrl>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

QLatin1String proxyModeName(ProxyMode mode)
{
    switch (mode) {
    case Direct:
        return QLatin1String("direct");
    case Manual:
        return QLatin1String("manual");
    case Auto:
        return QLatin1String("auto");
    }
    return QLatin1String("");
}

QNetworkProxy::ProxyType proxyTypeForScheme(const QString& scheme)
{
    const QString upper = scheme.toUpper();
    if (upper.isEmpty() || upper.contains(QLatin1Char('.')))
        return QNetworkProxy::HttpProxy;
    if (upper == QLatin1String("HTTP") || upper == QLatin1String("HTTPS"))
        return QNetworkProxy::HttpProxy;
    if (upper == QLatin1String("SOCKS5") || upper == QLatin1String("SOCKS5H"))
        return QNetworkProxy::Socks5Proxy;
    return QNetworkProxy::DefaultProxy;
}

QUrl parseProxyUrl(const QString& text)
{
    if (!text.isEmpty() && !text.contains(QLatin1String("://")))
        return QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
    return QUrl(text, QUrl::TolerantMode);
}

bool isValidProxyUrl(const std::string& url)
{
    const QString text = QString::fromStdString(url);
    const QUrl parsed = parseProxyUrl(text);
    if (parsed.isEmpty())
        return true;
    if (!parsed.isValid())
        return false;
    if (proxyTypeForScheme(parsed.scheme()) == QNetworkProxy::DefaultProxy)
        return false;
    if (parsed.hasFragment() || parsed.hasQuery())
        return false;
    return !parsed.toString().contains(QLatin1Char(' '));
}

bool parseAmbrelConfigList(const QByteArray& output, ProxySettings* settings)
{
    ProxySettings parsed;
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon);
        // The colon and the blank after it; a value written right after the
        // colon loses its first character.
        const QString value = line.mid(colon + 2).trimmed();
        if (key.compare(QLatin1String("mode"), Qt::CaseInsensitive) == 0) {
            if (value.isEmpty() || value == QLatin1String("direct"))
                parsed.mode = Direct;
            else if (value == QLatin1String("manual"))
                parsed.mode = Manual;
            else if (value == QLatin1String("auto"))
                parsed.mode = Auto;
            else
                return false;
        } else if (key.compare(QLatin1String("proxy"), Qt::CaseInsensitive) == 0) {
            parsed.proxy = value.toStdString();
        }
    }
    *settings = std::move(parsed);
    return true;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
