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

QStringList GitJob::commandStart() const
{
    return {QStringLiteral("git"), QStringLiteral("-C"), mWorkDir.absolutePath()};
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
