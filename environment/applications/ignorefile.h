#pragma once

#include <QString>

#include <functional>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// One line of a ".vxignore" file, as the project scan reads it:
// - trimmed; empty lines and lines starting with "#" name nothing;
// - a line without "$(SEARCH_" is a path, relative to the ignore file's
//   folder or absolute;
// - otherwise the text up to the first ")" after "$(SEARCH_" is an asset
//   name: the line stands for the text before the macro, the asset's folder
//   (`assetPath`, empty when the project does not reference it), and, when
//   that much is not empty, the text after the ")". Only the first macro of
//   a line is expanded.
// Returns the path text, empty when the line names nothing. A macro without
// its ")" sets `invalid` (when given) and names nothing.
QString expandIgnoreLine(const QString& line, const std::function<QString(const QString&)>& assetPath,
                         bool* invalid = nullptr);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
