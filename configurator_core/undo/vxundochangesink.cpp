#include "configurator_core/undo/vxundochangesink.h"

namespace nimbar {
namespace config_toolkit {

namespace {
IVxUndoChangeSink* s_activeSink = nullptr;
}

IVxUndoChangeSink::~IVxUndoChangeSink()
{
    // Never leave collectors a pointer to a destroyed history.
    if (s_activeSink == this)
        s_activeSink = nullptr;
}

IVxUndoChangeSink* IVxUndoChangeSink::activeSink()
{
    return s_activeSink;
}

void IVxUndoChangeSink::setActiveSink(IVxUndoChangeSink* sink)
{
    s_activeSink = sink;
}

} // namespace config_toolkit
} // namespace nimbar
