#include "projects/relativepaths.h"

#include <QDir>
#include <QRegularExpression>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

bool isRelativePathInside(const QString& path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (unified.startsWith(QLatin1Char('/')) || drive.match(unified).hasMatch())
        return false;
    const QString root = QStringLiteral("root/");
    const QString cleaned = QDir::cleanPath(root + unified);
    return cleaned.startsWith(root) && cleaned.size() > root.size();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
