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
    arguments << QStringLiteral("submodule") << QStringLiteral("update") << QStringLiteral("--init")
              << QStringLiteral("--force") << QStringLiteral("--progress");
    return arguments;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
