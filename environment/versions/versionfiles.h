#pragma once

#include <QString>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Version;

/// Reads an installed asset's "version.txt": one version line, blank lines
/// after it allowed. On failure `version` is unchanged and `error` says why.
bool readVersionFromTextFile(const QString& path, Version& version, QString& error);

/// Reads "version.xml": the text of a top-level element named "version" in
/// any letter case. Without such an element it returns false and leaves
/// `error` untouched; other failures set `error`.
bool readVersionFromXmlFile(const QString& path, Version& version, QString& error);

/// Reads the root element's "version" attribute (name in any letter case) as a
/// decimal integer into `value`, which is 1 when the attribute is missing or
/// the file is unusable. False when the file does not open or parse, or the
/// attribute is not an integer.
bool readVersionAttribute(const QString& path, int32_t& value);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
