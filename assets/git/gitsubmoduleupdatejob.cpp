#include "assets/git/gitsubmoduleupdatejob.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

GitSubmoduleUpdateJob::GitSubmoduleUpdateJob(const QDir& workDir, int32_t verbosity, NbkCancelToken::ptr_t cancelToken,
                                             bool allowFileProtocol)
    : GitJob(workDir, verbosity, std::move(cancelToken))
{
    setAllowFileProtocol(allowFileProtocol);
}

QStringList GitSubmoduleUpdateJob::arguments() const
{
    QStringList arguments = commandStart();
    if (allowsFileProtocol())
        arguments << QStringLiteral("-c") << QStringLiteral("protocol.file.allow=always");
    // Without "--force": a submodule already at its commit is left as it
    // is, and one whose move would overwrite local changes fails naming them.
    arguments << QStringLiteral("submodule") << QStringLiteral("update") << QStringLiteral("--init");
    return arguments;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
