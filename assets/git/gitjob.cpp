/*
 * Holds what every git job shares: the leading "git -C <folder>" of each command, an output buffer
 * capped at its tail, and the lookup of a repository's git folder.
 */
#include "assets/git/gitjob.h"

#include "environment/platform/regularfile.h"

#include <QFile>
#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

GitJob::GitJob(const QDir& workDir, int32_t verbosity, NbkCancelToken::ptr_t cancelToken)
    : mWorkDir(workDir)
    , mVerbosity(verbosity)
    , mCancelToken(std::move(cancelToken))
{ }

GitJob::~GitJob() = default;

void GitJob::appendOutput(const QString& text)
{
    mOutput += text;
    if (mOutput.size() <= kKeptOutputChars)
        return;
    // The end says why git failed; the start of a long output is progress.
    int cut = mOutput.size() - kKeptOutputChars;
    const int lineStart = mOutput.indexOf(QLatin1Char('\n'), cut);
    // Example: 70000 characters give cut 4464; a newline at 4500 lies within 1024, so 65499
    // characters stay, from the line after it; a newline further on leaves the cut mid-line.
    if (lineStart >= 0 && lineStart - cut < 1024)
        cut = lineStart + 1;
    mOutput.remove(0, cut);
}

QString GitJob::gitDirOf(const QString& repository)
{
    const QDir root(repository);
    const QString dotGit = root.filePath(QStringLiteral(".git"));
    const QFileInfo info(dotGit);
    if (info.isDir())
        return QDir::cleanPath(info.absoluteFilePath());
    if (info.isFile()) {
        // "gitdir: <path>", relative to the repository; a line, not a document.
        QFile file(dotGit);
        if (!openRegularFileForReading(file))
            return QString();
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        const QString prefix = QStringLiteral("gitdir:");
        if (!line.startsWith(prefix))
            return QString();
        const QString target = line.mid(prefix.size()).trimmed();
        // A relative gitdir is taken against the repository, an absolute one stays as is, an empty
        // one gives no folder.
        return target.isEmpty() ? QString() : QDir::cleanPath(root.absoluteFilePath(target));
    }
    // No .git at all: a bare repository is recognised by a HEAD file beside an objects folder.
    if (QFileInfo(root.filePath(QStringLiteral("HEAD"))).isFile()
        && QFileInfo(root.filePath(QStringLiteral("objects"))).isDir())
        return QDir::cleanPath(root.absolutePath());
    return QString();
}

QStringList GitJob::commandStart() const
{
    return {QStringLiteral("git"), QStringLiteral("-C"), mWorkDir.absolutePath()};
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
