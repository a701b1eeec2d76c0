#include "assets/git/gitoperationsimpl.h"

#include "assets/git/gitrepositoryimpl.h"
#include "environment/errors_and_log/queryapierrorlist.h"

#include <git2.h>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

std::unique_ptr<GitOperations> GitOperationsImpl::create()
{
    const int result = git_libgit2_init();
    if (result < 0) {
        throw QueryAPIError(QueryAPIError::SeverityFatal,
                            QStringLiteral("Failed to initialize Git library (%1)").arg(result));
    }
    return std::unique_ptr<GitOperations>(new GitOperationsImpl);
}

GitOperationsImpl::~GitOperationsImpl()
{
    git_libgit2_shutdown();
}

std::unique_ptr<GitRepository> GitOperationsImpl::open(const QDir& folder, QueryAPIErrorList* errors)
{
    const QString path = folder.absolutePath();
    git_repository* repository = nullptr;
    if (git_repository_open(&repository, path.toUtf8().constData()) < 0) {
        reportGitError(errors, QStringLiteral("%1: Failed to open Git repository").arg(path));
        return nullptr;
    }
    return std::unique_ptr<GitRepository>(new GitRepositoryImpl(repository));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
