#pragma once

#include <QString>

namespace nimbar {
namespace config_toolkit {

// Folds the configuration changes of one user action into one undo step.
// Create it on the stack before making the changes: while it is the active
// collector the undo history hands every change to fold() instead of
// recording it, and when it ends it records the group once. Only one
// collector is active at a time, so nested collectors fold into the outermost.
class VxUndoChangeCollector
{
public:
    // Becomes active when collect is set, an undo history exists and no
    // other collector is active.
    VxUndoChangeCollector(const QString& text, int id, bool collect);
    ~VxUndoChangeCollector();

    VxUndoChangeCollector(const VxUndoChangeCollector&) = delete;
    VxUndoChangeCollector& operator=(const VxUndoChangeCollector&) = delete;
    VxUndoChangeCollector(VxUndoChangeCollector&&) = delete;
    VxUndoChangeCollector& operator=(VxUndoChangeCollector&&) = delete;

    // Takes over the text and id of a change; ignored unless this is the active collector.
    void fold(const QString& text, int id);

    int id() const { return m_id; }
    const QString& text() const { return m_text; }

    static VxUndoChangeCollector* active();
    // The undo history clears the active collector when it is destroyed.
    static void clearActive();

private:
    int m_id;
    QString m_text;
};

} // namespace config_toolkit
} // namespace nimbar
