#pragma once

#include "assets/git/gitjob.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// "git submodule update --init --force" in one repository folder.
class GitSubmoduleUpdateJob : public GitJob
{
    Q_OBJECT

public:
    // `allowFileProtocol` lets submodules come from local paths, which git
    // refuses for them by default. Only an asset that itself comes from a
    // local path, a mirror or an offline copy asks for it: a ".gitmodules"
    // downloaded from a server must not make git read this machine's files.
    GitSubmoduleUpdateJob(const QDir& workDir, int32_t verbosity, NbkCancelToken::ptr_t cancelToken,
                          bool allowFileProtocol);

    QStringList arguments() const override;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
