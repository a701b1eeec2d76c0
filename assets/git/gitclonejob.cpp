/*
 * Builds the argument list of a git clone: a bare mirror, or an asset clone whose remote is named
 * "arvelle", optionally without checkout.
 */
#include "assets/git/gitclonejob.h"

#include <QUrl>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

GitCloneJob::GitCloneJob(const QDir& workDir, const QString& source, const QString& target, int32_t verbosity,
                         NbkCancelToken::ptr_t cancelToken)
    : GitJob(workDir, verbosity, std::move(cancelToken))
    , mSource(source.startsWith(QLatin1String("file://")) ? QUrl(source).toLocalFile() : source)
    , mTarget(target)
{ }

QStringList GitCloneJob::arguments() const
{
    QStringList arguments = commandStart();
    arguments << QStringLiteral("clone");
    if (mBare)
        arguments << QStringLiteral("--bare");
    if (verbosity() == 0)
        arguments << QStringLiteral("--quiet");
    if (!mBare)
        arguments << QStringLiteral("--origin") << QStringLiteral("arvelle");
    if (mNoCheckout)
        arguments << QStringLiteral("--no-checkout");
    arguments << QStringLiteral("--") << mSource << mTarget;
    return arguments;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
