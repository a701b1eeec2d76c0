#pragma once

#include "configurator_core/values/vxerror.h"

#include <QDir>

namespace nimbar {
namespace config_toolkit {

// Optional code generator of a configurator; the file manager runs it after
// every successful write of the document.
class IVxCodeGenerator
{
public:
    virtual ~IVxCodeGenerator() = default;

    virtual VxError generateCode(const QDir& outputFolder) = 0;
};

} // namespace config_toolkit
} // namespace nimbar
