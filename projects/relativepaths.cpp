/*
 * Checks whether paths stay inside a folder. isRelativePathInside judges a relative name by its
 * text alone. staysInside cleans a path below a root and asks resolvesInside only when a symbolic
 * link lies along it. writableInApplication turns a staysInside refusal into an ERROR in the given
 * list.
 */
#include "projects/relativepaths.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/foldertrees.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

bool isRelativePathInside(const QString& path)
{
    // The drive pattern catches forms such as "C:x" on every platform, not only on Windows.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (unified.startsWith(QLatin1Char('/')) || drive.match(unified).hasMatch())
        return false;
    const QString root = QStringLiteral("root/");
    const QString cleaned = QDir::cleanPath(root + unified);
    // For example, "a/../b" cleans to "root/b" and is inside. ".." cleans to "." and both "" and
    // "." clean to "root", so none of them is inside.
    return cleaned.startsWith(root) && cleaned.size() > root.size();
}

bool staysInside(const QString& path, const QString& root)
{
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(cleanRoot).absoluteFilePath(path));
    const QString prefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    // Refuses the root itself and anything outside it; the trailing separator keeps "/rootx" from
    // counting as inside "/root".
    if (!cleanPath.startsWith(prefix) || cleanPath.size() == prefix.size())
        return false;
    // Below the root, only a link can lead elsewhere: without one the cleaned
    // text is where the path goes, and no canonical paths are needed.
    QString walked = cleanRoot;
    for (const QString& part : cleanPath.mid(prefix.size()).split(QLatin1Char('/'))) {
        walked += QLatin1Char('/') + part;
        const QFileInfo info(walked);
        if (info.isSymLink())
            return resolvesInside(cleanPath, cleanRoot);
        // The first missing part ends the walk: nothing below it can be a link, so the text
        // decides.
        if (!info.exists())
            break;
    }
    return true;
}

QString cleanPathBelow(const QDir& dir, const QString& path)
{
    return QDir::cleanPath(dir.absoluteFilePath(path));
}

bool writableInApplication(const QString& path, const QString& root, QueryAPIErrorList* errors)
{
    if (staysInside(path, root))
        return true;
    if (errors) {
        errors->append(
            QueryAPIError(QueryAPIError::SeverityError, QStringLiteral("File %1 is not in the application.").arg(path)),
            false);
    }
    return false;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
