#include "environment/packs_and_tools/toolsrootsearch.h"

#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QString findMarkerUpwards(const QDir& start, const QStringList& names)
{
    // Walk by text rather than QDir::cdUp: a start below a missing folder
    // (an uninstalled exe) must still reach the existing folders above it.
    QString folder = QDir::cleanPath(start.absolutePath());
    for (;;) {
        const QDir dir(folder);
        for (const QString& name : names) {
            if (QFileInfo::exists(dir.filePath(name)))
                return folder;
        }
        const QString parent = QFileInfo(folder).path();
        if (parent == folder || parent.isEmpty())
            return QString();
        folder = parent;
    }
}

QString findToolsRoot(const QStringList& paths)
{
    for (const QString& marker : {QStringLiteral("nbkprops.json"), QStringLiteral("props.json")}) {
        for (const QString& path : paths) {
            if (path.isEmpty())
                continue;
            const QString found = findMarkerUpwards(QDir(path), QStringList {marker});
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
