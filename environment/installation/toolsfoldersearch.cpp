/*
 * Locates the installation's tools folder from two sources: the blank-separated paths in
 * VX_TOOLS_PATHS, checked against the file system, and the "tools_<major>.<minor>" entries below
 * the common install folder, ranked by their numbers. Both ranking and filtering use one shared
 * compiled pattern.
 */
#include "environment/installation/toolsfoldersearch.h"

#include "environment/installation/wellknownfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

const QRegularExpression& versionPattern()
{
    // Built once on first use; the pattern is not anchored, so a name like "old_tools_2.5" still
    // matches.
    static const QRegularExpression pattern(QStringLiteral("tools_([0-9]+)\\.([0-9]+)"));
    return pattern;
}

} // namespace

QString toolsDirFromEnvironment()
{
    const QString value = qEnvironmentVariable("VX_TOOLS_PATHS");
    if (value.isEmpty())
        return QString();
    // Runs of blanks give empty parts, which the trim check below skips.
    const QStringList parts = value.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty() && QFileInfo(trimmed).isDir())
            return QDir::cleanPath(trimmed);
    }
    return QString();
}

QString newestToolsFolderName(const QStringList& names)
{
    QString best;
    // Starting below zero lets the first name win even at 0.0, and the strict comparisons keep the
    // earlier of equal versions. For "tools_3.9" then "tools_3.10", minor 10 beats 9 because the
    // parts are compared as integers.
    int bestMajor = -1;
    int bestMinor = -1;
    for (const QString& name : names) {
        int major = 0;
        int minor = 0;
        const QRegularExpressionMatch match = versionPattern().match(name);
        if (match.hasMatch()) {
            major = match.captured(1).toInt();
            minor = match.captured(2).toInt();
        }
        if (major > bestMajor || (major == bestMajor && minor > bestMinor)) {
            best = name;
            bestMajor = major;
            bestMinor = minor;
        }
    }
    return best;
}

QString defaultToolsDir()
{
    const QDir common = commonInstallDir();
    QStringList versioned;
    const QStringList entries = common.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        if (versionPattern().match(name).hasMatch())
            versioned.append(name);
    }
    // Returning here keeps an empty name from being joined to the common folder.
    if (versioned.isEmpty())
        return QString();
    return common.absoluteFilePath(newestToolsFolderName(versioned));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
