#pragma once

#include <QString>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

class TemporaryStorageBSPs;

// Removes a temporary BSP folder from its storage at the end of a scope,
// unless released; with no storage or an empty path it does nothing.
class TemporaryBspGuard
{
public:
    TemporaryBspGuard() = default;
    TemporaryBspGuard(TemporaryStorageBSPs* storage, QString path);
    ~TemporaryBspGuard();

    TemporaryBspGuard(const TemporaryBspGuard&) = delete;
    TemporaryBspGuard& operator=(const TemporaryBspGuard&) = delete;

    // Leaves the folder to the storage.
    void release();
    // Guards another folder; removes nothing.
    void reset(TemporaryStorageBSPs* storage, QString path);

    const QString& path() const { return m_path; }

private:
    TemporaryStorageBSPs* m_storage = nullptr;
    QString m_path;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
