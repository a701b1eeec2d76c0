#include "assets/git/gitjob.h"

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
    if (lineStart >= 0 && lineStart - cut < 1024)
        cut = lineStart + 1;
    mOutput.remove(0, cut);
}

QStringList GitJob::commandStart() const
{
    return {QStringLiteral("git"), QStringLiteral("-C"), mWorkDir.absolutePath()};
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
