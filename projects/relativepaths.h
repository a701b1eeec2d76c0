#pragma once

#include <QDir>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class QueryAPIErrorList;

// Whether `path`, taken below some folder, names something strictly inside
// it by its text alone: not empty, not ".", not absolute (no leading
// separator, no drive), and no ".." that climbs out once the path is
// cleaned. A backslash counts as a separator, so a name written on one
// platform cannot climb out on the other. Links are not looked at; where the
// folder exists, resolvesInside checks them.
bool isRelativePathInside(const QString& path);

// `path`, cleaned and taken below `root`, names something strictly inside
// `root` as resolvesInside decides, but cheaply where no part below `root`
// is a symbolic link (then the text decides). Callers open the cleaned path
// (`cleanPathBelow`), so that a ".." after a link is not followed elsewhere.
bool staysInside(const QString& path, const QString& root);

// `path` taken below `dir` with "." and ".." removed, as `staysInside` checks it.
QString cleanPathBelow(const QDir& dir, const QString& path);

// Whether the file `path` (absolute and clean) may be written as a file of
// the application in `root`: the one writer replaces whatever file a link
// names, so a path that a link leads out of `root` (`staysInside`) is
// refused, with an ERROR naming it in `errors`.
bool writableInApplication(const QString& path, const QString& root, QueryAPIErrorList* errors);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
