#pragma once

#include <QString>
#include <QUrl>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// URLs shown in messages and written to the log. A user may put a password
// into a URL (a manifest.loc entry, an override variable, a redirect); it must
// not reach a log file or a message box. Signals keep the full URL.

// The URL's text without its password.
QString displayUrl(const QUrl& url);

// `text` with the password of `url` taken out wherever the URL's user info
// appears in it, decoded or encoded (Qt's error texts quote the full URL).
QString withoutPassword(const QString& text, const QUrl& url);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
