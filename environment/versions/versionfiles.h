#pragma once

#include <QString>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Version;

// Reads an installed asset's "version.txt": one version line, blank lines
// after it allowed. On failure `version` is unchanged and `error` says why.
bool readVersionFromTextFile(const QString& path, Version& version, QString& error);

// Reads "version.xml": the text of a top-level element named "version" in
// any letter case. Without such an element it returns false and leaves
// `error` untouched; other failures set `error`.
bool readVersionFromXmlFile(const QString& path, Version& version, QString& error);

// Looks among the XML document's top-level nodes for a "version" attribute
// (name in any letter case) to read as a decimal integer into `value`, which
// is 1 when there is none or the file is unusable. No attribute is ever a
// top-level node, so a well-formed file gives true and 1, whatever its root
// element carries; false when the file does not open or is not well-formed.
bool readVersionAttribute(const QString& path, int32_t& value);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
