/*
 * Keeps a URL's password out of shown text: displayUrl formats the URL without it, and
 * withoutPassword cuts it out of existing text.
 */
#include "manifests/urltexts.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QString displayUrl(const QUrl& url)
{
    return url.toString(QUrl::RemovePassword);
}

QString withoutPassword(const QString& text, const QUrl& url)
{
    if (url.password().isEmpty())
        return text;
    QString result = text;
    // Each form may spell the password differently, so each one is cut out; ":pw@" becomes "@".
    for (QUrl::ComponentFormattingOption form : {QUrl::PrettyDecoded, QUrl::FullyEncoded, QUrl::FullyDecoded}) {
        const QString password = url.password(form);
        if (!password.isEmpty())
            result.replace(QLatin1Char(':') + password + QLatin1Char('@'), QStringLiteral("@"));
    }
    return result;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
