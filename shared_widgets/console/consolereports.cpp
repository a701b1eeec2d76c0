/*
 * Writes progress lines and error lists to a status console. printStart and printResult wrap the
 * caller's text in a translated prefix and pass it to printText, which skips a null console or
 * empty text. printErrorSummary and printErrors read counts and report options from the NbkEnv
 * singleton.
 */
#include "shared_widgets/console/consolereports.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "shared_widgets/console/statusconsolebase.h"
#include "shared_widgets/environment/nbkenv.h"

#include <QCoreApplication>
#include <QObject>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

void printText(StatusConsoleBase* console, const QString& text)
{
    if (console && !text.isEmpty())
        console->addMessage(text, Unclassified, 0);
}

void printResult(StatusConsoleBase* console, const QString& text, bool success)
{
    printText(console, (success ? QObject::tr("Success: %1") : QObject::tr("Failure: %1")).arg(text));
}

void printStart(StatusConsoleBase* console, const QString& text)
{
    printText(console, QObject::tr("Starting: %1").arg(text));
}

void printErrorSummary(StatusConsoleBase* console, unsigned flags)
{
    if (!console)
        return;
    const NbkEnv& env = NbkEnv::instance();
    console->addMessage(QObject::tr("%1 error(s), %2 warning(s)").arg(env.newErrorCount()).arg(env.newWarningCount()),
                        Normal, flags);
}

void printErrors(StatusConsoleBase* console, const nbkqueryapi::QueryAPIErrorList& errors)
{
    if (!console || errors.isEmpty())
        return;
    const ErrorReportOptions& options = NbkEnv::instance().reportOptions();
    // With addFlags FirstInGroup and no removeFlags, this gives FirstInGroup|BlankLineAfter: the
    // first error gets FirstInGroup, later ones get nothing, and one blank message follows.
    const uint flags = (options.addFlags | BlankLineAfter) & ~options.removeFlags;
    uint messageFlags = flags & ~uint(BlankLineAfter);
    for (const nbkqueryapi::QueryAPIError& error : errors) {
        // The library's texts are UTF-8, which is what translate reads its source text as.
        console->addMessage(QCoreApplication::translate("QObject", error.what()),
                            StatusConsoleBase::typeForSeverity(error.type()), messageFlags);
        // Group-start flags are cleared after the first message, so only that message opens the
        // group.
        messageFlags &= ~uint(FirstInGroup | BlankLineBefore);
    }
    // If removeFlags holds BlankLineAfter, no trailing blank message is written.
    if (flags & BlankLineAfter)
        console->addMessage(QString(), Unclassified, flags & ~uint(FirstInGroup | BlankLineBefore | BlankLineAfter));
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
