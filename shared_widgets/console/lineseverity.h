#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Severity markers in the output lines of the environment's programs and in
// the environment library's error texts. Results are the severities of
// QueryAPIError: 4 error, 3 warning, 2 info. Every function may be called
// from any thread.

// A line that begins (after blanks, in any case) with "ERROR" or "FATAL",
// "WARNING" or "INFO", then a colon: its severity, and in textWithoutPrefix
// the text after the colon and the blanks that follow it. Otherwise empty,
// and textWithoutPrefix gets the whole line.
std::optional<int> classifyLinePrefix(const QString& line, QString* textWithoutPrefix = nullptr);

// classifyLinePrefix for errors and warnings; otherwise an "ERROR:",
// "FATAL:" or "WARNING:" after a blank or punctuation anywhere in the line.
// An info prefix alone gives an empty result.
std::optional<int> classifyLine(const QString& line, QString* textWithoutPrefix = nullptr);

bool hasErrorPrefix(const QString& line, QString* textWithoutPrefix = nullptr);
bool hasWarningPrefix(const QString& line, QString* textWithoutPrefix = nullptr);
bool hasInfoPrefix(const QString& line, QString* textWithoutPrefix = nullptr);

// The exception's text, read as UTF-8, split into its lines; lines that are
// blank are left out, the others kept as they are.
QStringList exceptionLines(const std::exception& exception);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
