/*
 * Starts libgit2 lazily at the first repository open, once per object even when several threads
 * open at the same time, and wraps each opened repository in a GitRepositoryImpl that owns its
 * handle. The start result is kept, so a failed start is reported again at every later open.
 */
#include "assets/git/gitoperationsimpl.h"

#include "assets/git/gitrepositoryimpl.h"
#include "environment/errors_and_log/queryapierrorlist.h"

#include <git2.h>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

std::unique_ptr<GitOperations> GitOperationsImpl::create()
{
    return std::unique_ptr<GitOperations>(new GitOperationsImpl);
}

GitOperationsImpl::~GitOperationsImpl()
{
    // git_libgit2_init returns a positive count on success and a negative code on failure, and 0
    // means no open ever ran, so only a successful start is matched by a shutdown.
    if (m_startResult > 0)
        git_libgit2_shutdown();
}

std::unique_ptr<GitRepository> GitOperationsImpl::open(const QDir& folder, QueryAPIErrorList* errors)
{
    std::call_once(m_startOnce, [this] { m_startResult = git_libgit2_init(); });
    if (m_startResult < 0) {
        if (errors) {
            errors->append(QueryAPIError(QueryAPIError::SeverityFatal,
                                         QStringLiteral("Failed to initialize Git library (%1)").arg(m_startResult)),
                           false);
        }
        return nullptr;
    }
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
