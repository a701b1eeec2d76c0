#pragma once

#include <QString>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Candidates for the installation's tools folder.

// The cleaned path of the first part of VX_TOOLS_PATHS (split at single
// blanks, each part trimmed) that names an existing folder; else empty.
QString toolsDirFromEnvironment();

// The name with the highest "tools_<major>.<minor>" version; the earlier
// name wins a tie, a name without a version counts as 0.0. Empty for an
// empty list.
QString newestToolsFolderName(const QStringList& names);

// Absolute path of the newest versioned tools folder of the common install
// folder; empty when there is none.
QString defaultToolsDir();

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
