#pragma once

#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class QueryAPIErrorList;
}
namespace shared_toolkit {

class StatusConsoleBase;

// Progress lines and error lists written to a status console. Every
// function does nothing for a null console; the fixed texts are translated
// (context "QObject"), the caller's texts are not.

// The text as one unclassified message; nothing for an empty text.
void printText(StatusConsoleBase* console, const QString& text);
// "Success: text" or "Failure: text".
void printResult(StatusConsoleBase* console, const QString& text, bool success);
// "Starting: text".
void printStart(StatusConsoleBase* console, const QString& text);
// "N error(s), M warning(s)" of the shared environment's new errors, as a
// normal message with the given StatusFlags.
void printErrorSummary(StatusConsoleBase* console, unsigned flags);
// Each error as a message of its severity, under the shared environment's
// report options: their added flags on the first message (BlankLineAfter
// stands for one empty message after the list), their removed flags on
// none. Nothing for an empty list.
void printErrors(StatusConsoleBase* console, const nbkqueryapi::QueryAPIErrorList& errors);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
