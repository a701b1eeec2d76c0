#pragma once

#include "assets/git/gitoperations.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// libgit2 behind `GitOperations`. Initialises the library for the process
// while it lives and shuts it down when it goes.
class GitOperationsImpl : public GitOperations
{
public:
    // Throws a FATAL QueryAPIError "Failed to initialize Git library (%1)" when libgit2 cannot start.
    static std::unique_ptr<GitOperations> create();
    ~GitOperationsImpl() override;

    std::unique_ptr<GitRepository> open(const QDir& folder, QueryAPIErrorList* errors) override;

private:
    GitOperationsImpl() = default;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
