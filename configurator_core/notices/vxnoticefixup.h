#pragma once

#include "configurator_core/notices/vxlocation.h"

#include <QString>

#include <memory>

namespace nimbar {
namespace config_toolkit {

// A fix the user can apply to a notice. Configurators that offer fixes derive
// their own; notices share fix objects through shared pointers.
class VxNoticeFixup
{
public:
    virtual ~VxNoticeFixup();
    // Receives a fresh clone of the notice's location; the fix may take it
    // over by moving it out, the caller destroys whatever is left.
    virtual void apply(std::unique_ptr<VxLocation>& location) = 0;
    // Label of the fix in the notice list's fix menu.
    virtual QString text() const = 0;

protected:
    VxNoticeFixup() = default;
    VxNoticeFixup(const VxNoticeFixup&) = default;
    VxNoticeFixup& operator=(const VxNoticeFixup&) = default;
};

} // namespace config_toolkit
} // namespace nimbar
