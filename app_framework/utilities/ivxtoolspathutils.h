#pragma once

#include "configurator_core/values/vxresult.h"

#include <QDir>
#include <QString>

#include <boost/noncopyable.hpp>

namespace nimbar {
namespace config_toolkit {

// What a configurator asks about installed tools: their folders and the
// paths of their programs.
class IVxToolsPathUtils : private boost::noncopyable
{
public:
    // The tool's installation folder; "Tool not found: %1." without one.
    virtual VxResult<QDir> toolDirectory(const QString& toolKey) const = 0;
    // The program's executable, relative to its tool's folder.
    virtual VxResult<QString> programExecutable(const QString& programId) const = 0;
    virtual ~IVxToolsPathUtils() = default;
};

} // namespace config_toolkit
} // namespace nimbar
