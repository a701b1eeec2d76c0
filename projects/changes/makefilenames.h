#pragma once

#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Names that go into generated makefiles (TARGET, SEARCH_, COMPONENTS) are
// limited to letters, digits and "_.+-": make would expand "$", end the line
// at "#" or a line break, and split at blanks.

// Whether `name` is not empty and uses only [A-Za-z0-9_.+-].
bool isMakefileName(const QString& name);
// "'%1' cannot be used as a name in a makefile."
QString makefileNameError(const QString& name);
// Whether a path may be written as a make value: no "$", "#" or line break.
bool isMakefilePath(const QString& path);
// A folder name for a recipe line: as it is when it uses only the makefile
// characters (and "/"), else single-quoted for the shell with "'" closed
// and reopened around an escaped quote, and "$" doubled for make.
QString recipeFolderText(const QString& name);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
