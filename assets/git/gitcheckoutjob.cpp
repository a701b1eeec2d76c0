#include "assets/git/gitcheckoutjob.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

GitCheckoutJob::GitCheckoutJob(const QDir& workDir, const QString& revision, const QStringList& extraArgs,
                               int32_t verbosity, NbkCancelToken::ptr_t cancelToken)
    : GitJob(workDir, verbosity, std::move(cancelToken))
    , mRevision(revision)
    , mExtraArgs(extraArgs)
{ }

QStringList GitCheckoutJob::arguments() const
{
    QStringList arguments = commandStart();
    if (verbosity() != 2)
        arguments << QStringLiteral("-c") << QStringLiteral("advice.detachedHead=false");
    arguments << QStringLiteral("checkout");
    if (verbosity() == 0)
        arguments << QStringLiteral("--quiet");
    // "--" last: the revision is never taken for a path, so one that does
    // not exist fails instead of restoring a file of that name.
    arguments << mRevision << mExtraArgs << QStringLiteral("--");
    return arguments;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
