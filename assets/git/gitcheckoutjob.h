#pragma once

#include "assets/git/gitjob.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// "git checkout" of one revision in an existing repository.
class GitCheckoutJob : public GitJob
{
    Q_OBJECT

public:
    GitCheckoutJob(const QDir& workDir, const QString& revision, const QStringList& extraArgs, int32_t verbosity,
                   NbkCancelToken::ptr_t cancelToken);

    // Ends with "--", so that the revision is never read as a path.
    QStringList arguments() const override;

private:
    QString mRevision;
    QStringList mExtraArgs;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
