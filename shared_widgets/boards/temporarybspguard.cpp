/*
 * A scope guard that asks one TemporaryStorageBSPs to delete one folder when it is destroyed;
 * release() drops that claim and reset() swaps it for another without removing the old folder.
 */
#include "shared_widgets/boards/temporarybspguard.h"

#include "shared_widgets/boards/temporarystoragebsps.h"

#include <utility>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

TemporaryBspGuard::TemporaryBspGuard(TemporaryStorageBSPs* storage, QString path)
    : m_storage(storage)
    , m_path(std::move(path))
{ }

TemporaryBspGuard::~TemporaryBspGuard()
{
    if (m_storage && !m_path.isEmpty())
        m_storage->removeTemporaryDirectory(m_path);
}

void TemporaryBspGuard::release()
{
    m_storage = nullptr;
    m_path.clear();
}

void TemporaryBspGuard::reset(TemporaryStorageBSPs* storage, QString path)
{
    m_storage = storage;
    m_path = std::move(path);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
