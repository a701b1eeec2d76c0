/*
 * Builds the git fetch command line for an existing repository.
 */
#include "assets/git/gitfetchjob.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

GitFetchJob::GitFetchJob(const QDir& workDir, const QStringList& extraArgs, int32_t verbosity,
                         NbkCancelToken::ptr_t cancelToken)
    : GitJob(workDir, verbosity, std::move(cancelToken))
    , mExtraArgs(extraArgs)
{ }

QStringList GitFetchJob::arguments() const
{
    QStringList arguments = commandStart();
    arguments << QStringLiteral("fetch") << QStringLiteral("--recurse-submodules=no") << mExtraArgs;
    // Quiet below verbosity 2; the extra arguments stand before it, in the order given.
    if (verbosity() < 2)
        arguments << QStringLiteral("--quiet");
    return arguments;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
