#pragma once

#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

/// Whether `path`, taken below some folder, names something strictly inside
/// it by its text alone: not empty, not ".", not absolute (no leading
/// separator, no drive), and no ".." that climbs out once the path is
/// cleaned. A backslash counts as a separator, so a name written on one
/// platform cannot climb out on the other. Links are not looked at; where the
/// folder exists, resolvesInside checks them.
bool isRelativePathInside(const QString& path);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
