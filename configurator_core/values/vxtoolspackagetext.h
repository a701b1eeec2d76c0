#pragma once

#include <QString>

#include <functional>

namespace nimbar {
namespace config_toolkit {

// The "last saved with" text of the tools distribution that holds a program
// (by program id), as the development environment knows it. The environment
// bridge installs the real lookup; until then the text is empty.
using VxToolsPackageTextProvider = std::function<QString(const QString& programId)>;

// An empty provider restores the default (empty text).
void setToolsPackageTextProvider(VxToolsPackageTextProvider provider);

QString toolsPackageText(const QString& programId);

} // namespace config_toolkit
} // namespace nimbar
