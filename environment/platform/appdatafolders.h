#pragma once

#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Base folders under which installers register technology packs.
//
// On Windows these are the folders named by ALLUSERSPROFILE and LOCALAPPDATA,
// taken as they are. Elsewhere the same two variables still win when set and
// not empty (so tests and unusual set-ups can redirect them); otherwise the
// XDG data folders stand in for them: the per-user folder is $XDG_DATA_HOME
// (default ~/.local/share) and the all-users folder is /usr/share, the
// system-wide counterpart of that per-user folder in the XDG layout. Both are
// where other programs already look for installed shared data, and the
// all-users one is writable by administrators only.
QString allUsersAppDataDir();
QString userAppDataDir();

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
