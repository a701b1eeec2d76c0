#pragma once

#include <memory>

namespace nimbar {
namespace config_toolkit {

// Document state that a configuration-file manager keeps beside the
// serialized bytes, for documents whose bytes do not hold all of their state.
// Opaque to the base manager and the undo history: they only pass snapshots
// to the manager's takeSnapshot, restoreSnapshot and snapshotEquals.
class VxConfigSnapshot
{
public:
    virtual ~VxConfigSnapshot() = default;
};

using VxConfigSnapshotPtr = std::shared_ptr<VxConfigSnapshot>;

} // namespace config_toolkit
} // namespace nimbar
