#pragma once

#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The per-user content folders. Each environment variable, when set and not
// empty, is returned unchanged (even when relative).

// VX_GETLIBS_GLOBAL_PATH, else "global" in the per-user environment folder.
QString globalContentDir();
// TEST_LCS_DIR, else "lcs" in the per-user environment folder.
QString lcsDir();
// VX_GETLIBS_OFFLINE_PATH, else "offline" in the per-user environment folder.
QString offlineContentDir();

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
