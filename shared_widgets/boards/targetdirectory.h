#pragma once

#include <QDir>
#include <QString>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class BspInstance;
class QueryAPIErrorList;
} // namespace nbkqueryapi

namespace shared_toolkit {

// The BSP folder the BSP tool wrote into directory: its only sub-folder, when
// that is a real folder (no link) whose name begins with "TARGET_"; empty
// otherwise, and when directory itself is no real folder (a link). Hidden
// folders and plain files do not count.
QString findTargetDirectory(QString directory);

// The BSP in the folder, or null with the reasons appended to errors; never throws.
std::shared_ptr<nbkqueryapi::BspInstance> loadBspInstance(nbkqueryapi::QueryAPIErrorList& errors,
                                                          const QDir& directory);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
