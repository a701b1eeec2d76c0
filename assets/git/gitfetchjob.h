#pragma once

#include "assets/git/gitjob.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// "git fetch" into an existing repository, submodules left alone.
class GitFetchJob : public GitJob
{
    Q_OBJECT

public:
    GitFetchJob(const QDir& workDir, const QStringList& extraArgs, int32_t verbosity,
                NbkCancelToken::ptr_t cancelToken);

    QStringList arguments() const override;

private:
    QStringList mExtraArgs;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
