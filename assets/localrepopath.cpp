#include "assets/localrepopath.h"

#include "environment/installation/foldertrees.h"

#include <QCryptographicHash>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QString localRepoPath(const QUrl& url)
{
    static const QStringList schemes {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("git"),
                                      QStringLiteral("ssh")};
    if (!schemes.contains(url.scheme()))
        return QString();
    QUrl base = url.adjusted(QUrl::RemovePassword | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    base.setPath(path, QUrl::TolerantMode);

    // The segment is cut from the encoded path and decoded afterwards: a
    // decoded path would split "..%2F..%2Fx" at slashes that are not there.
    QString name = QUrl::fromPercentEncoding(base.fileName(QUrl::FullyEncoded).toUtf8());
    // The name becomes a folder below the store's "git" folder.
    if (!isPlainName(name))
        return QString();
    if (!name.endsWith(QLatin1String(".git")))
        name += QStringLiteral(".git");
    // The parent without any trailing slash, that of a repository directly
    // below the host too ("git://h:9418/lib.git" has the parent "git://h:9418"):
    // QUrl::StripTrailingSlash would keep the root's "/".
    QString parentPath = base.adjusted(QUrl::RemoveFilename).path(QUrl::FullyEncoded);
    while (parentPath.endsWith(QLatin1Char('/')))
        parentPath.chop(1);
    QUrl parentUrl = base;
    parentUrl.setPath(parentPath, QUrl::TolerantMode);
    const QString parent = parentUrl.toString(QUrl::FullyEncoded).toLower();
    if (parent.isEmpty())
        return QString();
    const QByteArray digest = QCryptographicHash::hash(parent.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest) + QLatin1Char('/') + name.toLower();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
