#include "manifests/assetversions.h"

#include <QFileInfo>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QVector<VersionRef> localAssetVersions(const QDir& base, const QString& name)
{
    QVector<VersionRef> versions;
    // The asset's own entry in the listing, so that a name such as ".." or
    // "a/b" never reaches another folder.
    for (const QFileInfo& entry : base.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.fileName() != name)
            continue;
        // Hidden folders are no versions: a download works in a hidden
        // ".<version>.partial" folder until it is complete.
        for (const QFileInfo& version :
             QDir(entry.absoluteFilePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!version.fileName().startsWith(QLatin1Char('.')))
                versions.append(VersionRef::fromText(version.fileName()));
        }
    }
    std::stable_sort(versions.begin(), versions.end(),
                     [](const VersionRef& a, const VersionRef& b) { return a.compare(b) < 0; });
    return versions;
}

QDir assetVersionDirectory(const QDir& base, const QString& name, const QString& version)
{
    return QDir(base.absoluteFilePath(name + QLatin1Char('/') + version));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
