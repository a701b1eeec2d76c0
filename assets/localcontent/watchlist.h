#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class QueryAPIErrorList;

// The local content store's "watchlist.json": one JSON object whose member
// "watchlist" is an array of repository URL texts. Other members belong to
// whoever else writes the file and are kept when the list is replaced.
// `fileName` names the file in every message ("%1: %2").

// The largest watch list file read; a bigger one counts as unreadable.
constexpr qint64 kMaxWatchListBytes = 16 * 1024 * 1024;

// The URL texts of a watch list file's bytes, in array order. A file the
// JSON parser refuses, or one with a repeated member or an escape the
// parser would not keep as written, is an ERROR and gives an empty list; a
// missing or mistyped "watchlist" member is a WARNING; array elements that
// are not strings are skipped without a word.
QStringList parseWatchList(const QByteArray& bytes, const QString& fileName, QueryAPIErrorList* errors);

// The bytes that replace a watch list file: the old file's object (when
// `hadFile`) with "watchlist" set to `urls`, in the indented form. Old bytes
// that do not read as JSON give a WARNING and are treated as empty; old
// bytes that are JSON but no object are replaced silently.
QByteArray watchListFileBytes(const QByteArray& oldBytes, bool hadFile, const QStringList& urls,
                              const QString& fileName, QueryAPIErrorList* errors);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
