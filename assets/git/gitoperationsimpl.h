#pragma once

#include "assets/git/gitoperations.h"

#include <mutex>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// libgit2 behind `GitOperations`. Initialises the library for the process at
// the first open and shuts it down when it goes. Starting libgit2 reads the
// whole system certificate store; a program that never opens a repository
// (most configurators) does not pay for that at start-up.
class GitOperationsImpl : public GitOperations
{
public:
    static std::unique_ptr<GitOperations> create();
    ~GitOperationsImpl() override;

    // When libgit2 cannot start, adds a FATAL "Failed to initialize Git
    // library (%1)" to `errors` and returns null (then at every open).
    std::unique_ptr<GitRepository> open(const QDir& folder, QueryAPIErrorList* errors) override;

private:
    GitOperationsImpl() = default;

    // Any thread may open the first repository.
    std::once_flag m_startOnce;
    // git_libgit2_init's answer; 0 until the first open.
    int m_startResult = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
