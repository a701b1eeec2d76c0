/*
 * Pure string checks that read no files: staysBelowItsRoot resolves a path lexically against a
 * fixed prefix, isSafeCommitPath rejects rooted, drive-led and ".."-bearing commits, and
 * unsafeAssetText builds the message reported when one fails.
 */
#include "assets/assetchecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QString unsafeAssetText(const QString& asset, UnsafePart part, const QString& value)
{
    QString what;
    switch (part) {
    case UnsafeUrl:
        what = QStringLiteral("URL");
        break;
    case UnsafeCommit:
        what = QStringLiteral("commit");
        break;
    case UnsafeName:
        what = QStringLiteral("name");
        break;
    case UnsafeLocation:
        what = QStringLiteral("location");
        break;
    }
    return QCoreApplication::translate("AssetRequest", "the asset '%1' names an unsafe %2 '%3'")
        .arg(asset, what, value);
}

bool staysBelowItsRoot(const QString& path)
{
    // cleanPath drops the prefix once ".." climbs above it: "a/../../b" becomes "b" and fails,
    // while "a/../b" stays "root/b".
    const QString root = QStringLiteral("root/");
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(root + unified).startsWith(root);
}

bool isSafeCommitPath(const QString& commit)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (commit.startsWith(QLatin1Char('/')) || commit.startsWith(QLatin1Char('\\')) || drive.match(commit).hasMatch())
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Splitting on either separator also catches "x\..\y"; a name such as "v1..2" is one segment
    // and passes.
    return !commit.split(separators).contains(QStringLiteral(".."));
}

bool looksLikeOption(const QString& text)
{
    return text.startsWith(QLatin1Char('-'));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
