#pragma once

#include <QDir>

#include <memory>
#include <optional>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class BspGroup;
} // namespace nbkqueryapi

namespace shared_toolkit {

// What a row of the board selection stands for: a board of the manifest
// database (group set), a BSP folder on disk (folder set) or nothing.
struct BoardSelection
{
    std::shared_ptr<nbkqueryapi::BspGroup> group;
    std::optional<QDir> importedDirectory;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
