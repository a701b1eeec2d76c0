/*
 * Validates names and paths written into generated makefiles and quotes folder names for recipe
 * lines; only recipeFolderText calls another helper, falling back to shell quoting whenever
 * isMakefileName refuses the name.
 */
#include "projects/changes/makefilenames.h"

#include <QRegularExpression>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

bool isMakefileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_.+-]+\\z"));
    return pattern.match(name).hasMatch();
}

QString makefileNameError(const QString& name)
{
    return QStringLiteral("'%1' cannot be used as a name in a makefile.").arg(name);
}

bool isMakefilePath(const QString& path)
{
    return !path.contains(QLatin1Char('$')) && !path.contains(QLatin1Char('#')) && !path.contains(QLatin1Char('\n'))
        && !path.contains(QLatin1Char('\r'));
}

QString recipeFolderText(const QString& name)
{
    if (isMakefileName(name))
        return name;
    QString quoted = name;
    // Each quote becomes '\'' so the shell closes, escapes and reopens; a$b's ends as 'a$$b'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    quoted.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
