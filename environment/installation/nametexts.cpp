#include "environment/installation/nametexts.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QString originName(int origin)
{
    switch (origin) {
    case 0:
        return QStringLiteral("System");
    case 1:
        return QStringLiteral("Pack");
    case 2:
        return QStringLiteral("Local");
    default:
        return QStringLiteral("Unknown");
    }
}

QString repoNameFromUrl(const QUrl& url)
{
    QString text = url.toString();
    if (text.startsWith(QLatin1String("nbk:")))
        return url.host(QUrl::FullyDecoded);
    text = chopTrailing(text, QLatin1Char('/'));
    if (text.endsWith(QLatin1String(".git")))
        text.chop(4);
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : text.mid(slash + 1);
}

QUrl urlFromText(const QString& text, const QDir& base)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("http:")) || trimmed.startsWith(QLatin1String("https:")))
        return QUrl(trimmed, QUrl::TolerantMode);
    if (trimmed.startsWith(QLatin1String("file://")))
        trimmed = QUrl(trimmed).toLocalFile();
    return QUrl::fromLocalFile(base.absoluteFilePath(trimmed));
}

QString removeTargetPrefix(const QString& text)
{
    static const QString prefix = QStringLiteral("TARGET_");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString chopTrailing(const QString& text, QChar c)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1) == c)
        --end;
    return text.left(end);
}

QString namedList(const QStringList& names, int named)
{
    QString text = names.mid(0, named).join(QStringLiteral(", "));
    if (names.size() > named)
        text += QStringLiteral(" and %1 more").arg(names.size() - named);
    return text;
}

QString shownText(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code == '\n')
            shown += QLatin1String("\\n");
        else if (code == '\r')
            shown += QLatin1String("\\r");
        else if (code == '\t')
            shown += QLatin1String("\\t");
        else if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029)
            shown += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
