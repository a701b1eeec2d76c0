#pragma once

#include <QIcon>
#include <QString>

namespace nimbar {
namespace config_toolkit {
class IVxLog;
}

namespace security {

// The whole program: builds the application, the log file, the identity,
// the command line, the policy model, the Keltrove driver and the main
// window, runs the event loop and takes everything down in reverse order.
// Returns the event loop's exit code, or 1 after an unhandled exception.
int runSentrel(int& argc, char** argv);

// Opens the log file "<temp>/<exe>/<exe>-<start time>-<pid>.log" after
// removing log files older than 14 days there. A folder that is not the
// user's own is refused: the log then has no file and start-up goes on.
config_toolkit::IVxLog* setUpLogFile();

// Name (non-ASCII characters removed; unchanged in "unsafeApplicationName"),
// display name "<name> <major.minor>", organisation, version
// "major.minor.patch[.build]", English (United States) locale, window icon,
// the menu font for the whole application and "startingYear".
void setApplicationIdentity(const QString& name, int major, int minor, int patch, int build, const QIcon& icon,
                            const QString& startingYear);

} // namespace security
} // namespace nimbar
