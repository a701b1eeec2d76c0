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

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
