#pragma once

#include <QDir>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The fixed places below which the library finds the installation and the
// user's files. None of these functions creates a folder.

// Registry folders of the technology packs, for all users and for the
// current user. A non-empty override replaces the whole folder.
QDir allUsersPackRegistryDir();
QDir userPackRegistryDir();

// Process-wide overrides of the two registry folders (the test variables
// TEST_CVN_ALL_DIR and TEST_CVN_USER_DIR); empty until set.
void setAllUsersPackDirOverride(const QString& dir);
void setUserPackDirOverride(const QString& dir);
QString allUsersPackDirOverride();
QString userPackDirOverride();

// "~/.nimbarra": settings and the per-user content folders live here.
QDir userEnvironmentDir();

// "~/Nimbarra": holds the versioned tools folders of the common install.
QDir commonInstallDir();

// Absolute path of "nimbar-shell/bin" inside the tools folder when that is
// a folder, else an empty text.
QString shellBinDir(const QString& toolsDir);

// Kept as the Windows values on every platform so that tool descriptions,
// fixtures and platform-keyed values stay the same everywhere.
QString executableSuffix();
QString hostPlatformName();

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
