#pragma once

#include "configurator_core/values/vxerror.h"

#include <QDateTime>
#include <QString>

namespace nimbar {
namespace config_toolkit {

// The folder that holds an application's log files, "<temp>/<base name>-<user
// id>" ("<temp>/<base name>" where the temporary folder is per user). On Unix
// the temporary folder is shared by all users, so the folder must belong to
// the running user alone: otherwise another user could read the log or
// redirect it through a link placed there first.
class VxLogFolder
{
public:
    static QString defaultPath(const QString& baseName);

    // Creates the folder (mode 0700 on Unix) or checks the existing one, then
    // removes its log files older than 14 days. On Unix a symbolic link, a
    // non-folder or a folder of another user is refused; an own folder that
    // others may enter is narrowed to 0700.
    static VxError prepare(const QString& folderPath, const QDateTime& now = QDateTime::currentDateTime());

    // Removes the "*.log" files last modified more than 14 days before now;
    // returns how many were removed.
    static int removeOldLogFiles(const QString& folderPath, const QDateTime& now);

    // "<base>-<yyyyMMdd.HHmmss.zzz>-<pid>.log"
    static QString logFileName(const QString& baseName, const QDateTime& startTime, qint64 processId);
};

} // namespace config_toolkit
} // namespace nimbar
