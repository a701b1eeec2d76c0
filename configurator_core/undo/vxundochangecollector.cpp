/*
 * Keeps a single process-wide active collector for the changes of one user action. The constructor
 * claims the slot only when a sink exists and the slot is free. fold() lets the active collector
 * take over a change's text and id, and the destructor records the gathered change once in the
 * active sink before freeing the slot.
 */
#include "configurator_core/undo/vxundochangecollector.h"

#include "configurator_core/undo/vxundochangesink.h"

namespace nimbar {
namespace config_toolkit {

namespace {
VxUndoChangeCollector* s_active = nullptr;

// Change ids with a meaning for the collector.
constexpr int ignoredId = -1;
constexpr int modifiedChangedId = -9000;
constexpr int collectorId = -9010;
constexpr int renameStepId = -9020;
constexpr int replaceStateId = -9030;
} // namespace

VxUndoChangeCollector::VxUndoChangeCollector(const QString& text, int id, bool collect)
    : m_id(id)
    , m_text(text)
{
    if (collect && IVxUndoChangeSink::activeSink() && !s_active)
        s_active = this;
}

VxUndoChangeCollector::~VxUndoChangeCollector()
{
    // Only the active collector records, so a nested collector or one made with collect false
    // leaves nothing behind.
    if (s_active == this) {
        if (IVxUndoChangeSink* sink = IVxUndoChangeSink::activeSink())
            sink->addChange(m_text, m_id);
    }
    // Recording may have ended the collector already (the history clears it).
    if (s_active == this)
        s_active = nullptr;
}

void VxUndoChangeCollector::fold(const QString& text, int id)
{
    if (s_active != this || id == ignoredId)
        return;
    // A rename step always replaces the text; otherwise the first non-empty text sticks, so the
    // group is named after its first described change.
    if (m_text.isEmpty() || id == renameStepId)
        m_text = text;
    // The id is taken only while it is still collectorId and never from the special ids, so the
    // first ordinary id wins: a collector made with -9010 that folds 5 and then 7 keeps 5.
    if (m_id == collectorId && id != replaceStateId && id != renameStepId && id != modifiedChangedId)
        m_id = id;
}

VxUndoChangeCollector* VxUndoChangeCollector::active()
{
    return s_active;
}

void VxUndoChangeCollector::clearActive()
{
    s_active = nullptr;
}

} // namespace config_toolkit
} // namespace nimbar
