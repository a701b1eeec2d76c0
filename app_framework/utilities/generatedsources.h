#pragma once

#include "configurator_core/values/vxerror.h"

#include <QDir>
#include <QString>
#include <QStringList>

namespace nimbar {
namespace config_toolkit {

// Shared helpers for the C sources and headers that configurators generate.

// The text with blanks replaced by breakText where a line grows past width;
// a line without a usable blank is left long.
QString wrapCommentText(const QString& text, int width, const QString& breakText);

// Puts the comment header (":/resources/license") for the file in front of
// text; non-empty extra lines become "* " comment lines.
void prependFileHeader(QString& text, const QString& fileName, const QString& description,
                       const QStringList& extraLines);

// Writes "<baseName>.timestamp" into outputDir holding only its own header,
// so a build can tell when the sources were last generated. Always rewritten.
VxError writeTimestampSentinel(const QString& outputDir, const QStringList& extraLines, const QString& baseName);

// Creates the folder with all missing parents.
VxError makeDirectory(const QString& path);

// Removes the named files from the folder; a file that is already gone counts
// as removed. Reports every file that remains, after trying all of them.
VxError deleteFiles(const QStringList& fileNames, const QDir& folder);

// Every non-empty line with the prefix in front and a line feed after it.
QString prefixedLines(const QStringList& lines, const QString& prefix);

// Wraps the text in a C-linkage block for C++ compilers.
void wrapInExternC(QString& text);

// Appends the body, indented, in an "#if condition" block; directly after a
// block of the same condition the lines join that block.
void appendConditionalBlock(QString& output, const QString& body, const QString& condition);

// Wraps the text in an include guard "<NAME>_H" derived from the name.
void addIncludeGuard(QString& text, const QString& name);

} // namespace config_toolkit
} // namespace nimbar
