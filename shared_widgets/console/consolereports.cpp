#include "shared_widgets/console/consolereports.h"

#include "shared_widgets/console/statusconsolebase.h"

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

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
