#pragma once

#include <QChar>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Name of a manifest origin: 0 "System", 1 "Pack", 2 "Local", else "Unknown".
QString originName(int origin);

// The repository name of a URL: the host of an "nbk:" URL; otherwise the last
// "/"-separated part after trailing "/" and a trailing ".git" are removed
// (empty when there is no "/").
QString repoNameFromUrl(const QUrl& url);

// An "http:"/"https:" text as a URL; anything else (a "file://" URL or a
// path, relative ones resolved against `base`) as the local-file URL of an
// absolute path. The scheme test is case-sensitive.
QUrl urlFromText(const QString& text, const QDir& base);

// The text without one leading "TARGET_".
QString removeTargetPrefix(const QString& text);

// The text without the run of `c` at its end.
QString chopTrailing(const QString& text, QChar c);

// The first `named` of `names` joined by ", ", followed by " and <n> more"
// when there are more: a list of files for a message that stays short.
QString namedList(const QStringList& names, int named);

// A text as a message shows it: control characters, line separators and
// the controls of text direction escaped (\n, \r, \t, else \uXXXX), so that
// the message stays one line and reads in the order it was written.
QString shownText(const QString& text);

// A file name given by its bytes as a message shows it: read as UTF-8, each
// byte that is no part of a valid sequence shown as \xHH, then escaped as
// shownText escapes. For the names Qt cannot read as file names.
QString shownName(const QByteArray& name);

// Names as a message lists them: each as shownText shows it, so that a
// hostile one cannot start a line of its own, in a namedList of `named`.
QString shownNamedList(const QStringList& names, int named);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
