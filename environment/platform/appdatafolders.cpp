/*
 * Gives the two base folders for pack registration from environment variables, with a fallback on
 * platforms other than Windows.
 */
#include "environment/platform/appdatafolders.h"

#include <QDir>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

#ifdef Q_OS_WIN

QString allUsersAppDataDir()
{
    // Taken as is: an unset variable yields an empty string.
    return qEnvironmentVariable("ALLUSERSPROFILE");
}

QString userAppDataDir()
{
    return qEnvironmentVariable("LOCALAPPDATA");
}

#else

QString allUsersAppDataDir()
{
    const QString value = qEnvironmentVariable("ALLUSERSPROFILE");
    if (!value.isEmpty())
        return value;
    return QStringLiteral("/usr/share");
}

QString userAppDataDir()
{
    QString value = qEnvironmentVariable("LOCALAPPDATA");
    if (!value.isEmpty())
        return value;
    // The XDG rules ignore a relative XDG_DATA_HOME.
    value = qEnvironmentVariable("XDG_DATA_HOME");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    // For example, with both variables unset and the home folder /home/u, the result is
    // /home/u/.local/share.
    return QDir::homePath() + QStringLiteral("/.local/share");
}

#endif

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
