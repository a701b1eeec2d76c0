#pragma once

#include <QIcon>
#include <QString>

class QLineEdit;

namespace nimbar {
namespace security {

class VxConfigManager;

// Shared pieces of the policy views: where their file dialogs start, how a
// chosen file is stored, and the icon that marks a field a notice names.

// The folder of the open policy file.
QString policyFolder(const VxConfigManager* manager);
// The policy folder's sibling "keys" when that folder exists, else the policy folder.
QString keysOrPolicyFolder(const VxConfigManager* manager);
// The path of a chosen file as the policy stores it: relative to the policy
// folder, with '/' separators and ".." steps.
QString pathRelativeToPolicy(const VxConfigManager* manager, const QString& filePath);

// The theme's error icon, or the toolkit's; built once per process.
const QIcon& fieldErrorIcon();

// From now on the field is at least as wide as its whole text (up to 4/5 of
// its screen), so that the form and its dialog grow with a long path.
void keepTextVisible(QLineEdit* field);

} // namespace security
} // namespace nimbar
