#pragma once

#include <QString>

namespace nimbar {
namespace config_toolkit {

// What a change collector needs of the undo history: the one active history
// and a way to record a change in it. The undo stack implements this and
// registers itself as the active sink for its lifetime; while none is
// registered, collectors stay inactive and record nothing.
class IVxUndoChangeSink
{
public:
    virtual ~IVxUndoChangeSink();

    // Records one change with its description and change id.
    virtual void addChange(const QString& text, int id) = 0;

    static IVxUndoChangeSink* activeSink();
    // The undo stack sets itself on construction and null on destruction.
    static void setActiveSink(IVxUndoChangeSink* sink);

protected:
    IVxUndoChangeSink() = default;
    IVxUndoChangeSink(const IVxUndoChangeSink&) = delete;
    IVxUndoChangeSink& operator=(const IVxUndoChangeSink&) = delete;
};

} // namespace config_toolkit
} // namespace nimbar
