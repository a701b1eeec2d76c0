#pragma once

#include <QList>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class QueryAPIErrorList;
}
namespace shared_toolkit {

// Error lists of the environment library as text and JSON, and the
// command-line options and environment variables that are no longer
// supported. Nothing here keeps state; a list given to a function must not
// be used elsewhere at the same time.

// A command-line option name without leading dashes, and the error text
// reported when it is given.
struct DeprecatedOption
{
    QString name;
    QString message;
};

// An environment variable, the text reported when it is set, and whether
// that is an error (otherwise a warning).
struct DeprecatedVariable
{
    QString name;
    QString message;
    bool isError = false;
};

// Every error's message lines ("ERROR:text", with location and line when
// known), each ended by a line feed.
QString errorListToText(const nbkqueryapi::QueryAPIErrorList& errors);

// An indented JSON array with one {"type": severity name, "what": text}
// object per error, in order.
QString errorListToJson(const nbkqueryapi::QueryAPIErrorList& errors);

// Reads errorListToJson's form back into `list`, duplicates kept; false,
// with the list untouched, for text that is not JSON or that repeats a
// member or escapes a non-ASCII byte. A top level that is no array gives an
// empty list, an element that is no object or lacks a member an error of
// severity 0 or with an empty text.
bool errorListFromJson(const QString& json, nbkqueryapi::QueryAPIErrorList& list);

// Appends an ERROR for each deprecated option given in argv as "--name"
// (a single dash reads as compacted short options, which never match),
// without duplicates; with addDefaults, "--arvelle-tools" and "--offline" are
// checked after the caller's options. True when any was given.
bool reportDeprecatedOptions(int argc, char** argv, nbkqueryapi::QueryAPIErrorList& errors,
                             QList<DeprecatedOption> options, bool addDefaults);

// Appends an ERROR or WARNING for each deprecated variable set to a
// non-empty value, without duplicates; with addDefaults, the two offline
// content variables are checked after the caller's. True only when a
// variable reported as an error is set.
bool reportDeprecatedVariables(nbkqueryapi::QueryAPIErrorList& errors, QList<DeprecatedVariable> variables,
                               bool addDefaults);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
