/*
 * Names the folders the installation uses. Each pack registry folder comes from its override
 * string when one is set, else from the platform's app data folder plus a fixed subfolder. The
 * overrides sit in one mutex-guarded static that every getter and setter locks, so any thread sees
 * a whole string. The home-based and shell folders are derived from paths alone.
 */
#include "environment/installation/wellknownfolders.h"

#include "environment/platform/appdatafolders.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

const QString kRegistrySubDir = QStringLiteral("Tessaro_Technologies_AG/Tessaro-Toolbox");

// The overrides are read from worker threads of the content libraries too.
struct Overrides
{
    // Guards both strings; each accessor holds it only for one copy or assignment.
    QMutex mutex;
    QString allUsers;
    QString user;
};

Overrides& overrides()
{
    // Function-local static: initialised on first call, which C++ makes thread-safe, so the mutex
    // exists before anyone locks it.
    static Overrides instance;
    return instance;
}

QString firstHomeLocation()
{
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    return homes.isEmpty() ? QDir::homePath() : homes.first();
}

} // namespace

QDir allUsersPackRegistryDir()
{
    const QString overridden = allUsersPackDirOverride();
    // An empty override counts as none, so setting an empty string restores the default folder.
    if (!overridden.isEmpty())
        return QDir(overridden);
    return QDir(allUsersAppDataDir() + QLatin1Char('/') + kRegistrySubDir);
}

QDir userPackRegistryDir()
{
    const QString overridden = userPackDirOverride();
    if (!overridden.isEmpty())
        return QDir(overridden);
    return QDir(userAppDataDir() + QLatin1Char('/') + kRegistrySubDir);
}

void setAllUsersPackDirOverride(const QString& dir)
{
    QMutexLocker lock(&overrides().mutex);
    overrides().allUsers = dir;
}

void setUserPackDirOverride(const QString& dir)
{
    QMutexLocker lock(&overrides().mutex);
    overrides().user = dir;
}

QString allUsersPackDirOverride()
{
    QMutexLocker lock(&overrides().mutex);
    return overrides().allUsers;
}

QString userPackDirOverride()
{
    QMutexLocker lock(&overrides().mutex);
    return overrides().user;
}

QDir userEnvironmentDir()
{
    // Only builds the path; nothing is created on disk.
    return QDir(firstHomeLocation() + QStringLiteral("/.nimbarra"));
}

QDir commonInstallDir()
{
    return QDir(firstHomeLocation() + QStringLiteral("/Nimbarra"));
}

QString shellBinDir(const QString& toolsDir)
{
    if (toolsDir.isEmpty())
        return QString();
    const QFileInfo info(QDir(toolsDir).filePath(QStringLiteral("nimbar-shell/bin")));
    // isDir rejects both a missing path and a plain file; absoluteFilePath resolves a relative
    // toolsDir against the current folder.
    return info.isDir() ? info.absoluteFilePath() : QString();
}

QString executableSuffix()
{
    return QStringLiteral(".exe");
}

QString hostPlatformName()
{
    return QStringLiteral("windows");
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
