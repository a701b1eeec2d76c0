#pragma once

#include "configurator_core/values/vxerror.h"

#include <QString>

class QSettings;

namespace nimbar {
namespace security {

// Which policy file a folder means: a project folder, a folder with a
// "policy" or "secure/policy" sub-folder, or a policy folder itself. Tries the
// policy last used there (settings may be null to skip that step), the
// companion ".keltrove" file's default policy, "policy_single_CM0_CM4.json" and
// then the first policy file by name. Empty when none is found.
QString findPolicyFile(const QString& folder, QSettings* settings);

// A readable JSON file of at most 1 MiB whose top-level object has "boot_upgrade".
bool isPolicyFile(const QString& filePath);

// "last-policy-file/<folder>", the folder lower-cased with '|' for separators.
QString lastPolicyFileKey(const QString& folderPath);

// Remembers the file as the last policy of its folder. The first call of the
// process also forgets entries not used for 30 days.
void rememberLastPolicyFile(QSettings& settings, const QString& filePath);

void removeLastPolicyFile(QSettings& settings, const QString& filePath);

// Writes "configurator"."target" into every policy file of the folder. Other
// JSON files are left alone. Goes on after a failing file and reports every
// failure in the returned error, one per line.
config_toolkit::VxError setPolicyFilesTarget(const QString& target, const QString& folderPath);

} // namespace security
} // namespace nimbar
