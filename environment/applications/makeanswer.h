#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AppProjectDataSet;

// The pure parts of asking an application's make files: the command line,
// the answer lines and the protocol check, and the include lines that the
// cache's freshness depends on. Nothing here touches a process or a file.

// The NAME=value of one output line: the run of letters, digits and "_"
// that directly precedes the first "=" preceded by such a character, and
// everything after that "=", trimmed. False for a line without one. The
// same as searching ([A-Za-z0-9_]+)=(.*) in the line, in one linear pass.
bool parseAnswerLine(const QString& line, QString& name, QString& value);

// Every answer line's variable, a later line replacing an earlier value.
QMap<QString, QString> parseMakeAnswer(const QStringList& lines);

// The make arguments of a query: get_app_info, VX_PROTOCOL=2, NBK_QUERY=1,
// then TOOLCHAIN= and TARGET= with the values of the overrides NBK_TOOLCHAIN
// and NBK_TARGET when present. A value holding "$" is refused (make would
// expand "$(shell …)" in it): the result is empty and `refused` names the
// override.
QStringList makeArguments(const QMap<QString, QString>& overrides, QString* refused);

// The shell's arguments that run make with `arguments`, each one word as it
// is: they go to make as positional parameters, never as shell text.
QStringList makeShellArguments(const QStringList& arguments);

// The first protocol error of a typed answer (NBK_QUERY missing, not an
// integer, or other than 1); empty when there is none or the set is untyped.
QString protocolError(const AppProjectDataSet& set);

// The absolute paths of the files that the "include" and "-include" lines of
// a make file's text name, relative to `folder` (the make file's folder).
// The whole rest of such a line is one path; a rest holding "$" is not
// followed. Paths are cleaned, so "a/../b.mk" and "b.mk" are one file.
QStringList includedMakefilePaths(const QString& folder, const QString& text);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
