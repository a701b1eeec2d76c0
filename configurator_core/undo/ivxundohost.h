#pragma once

#include "configurator_core/notices/vxnoticetype.h"
#include "configurator_core/undo/vxconfigsnapshot.h"

#include <QByteArray>
#include <QString>

class QAction;

namespace nimbar {
namespace config_toolkit {

// What the undo history needs of the main window that owns it: whether undo
// is locked, the document state beyond its bytes, writing a state back into
// the document, the most severe notice type, the status bar, and a place for
// the undo and redo actions (so their shortcuts work anywhere in the window).
class IVxUndoHost
{
public:
    virtual ~IVxUndoHost() = default;

    // While true the undo history records nothing and keeps its actions disabled.
    virtual bool isUndoLocked() const = 0;
    virtual VxConfigSnapshotPtr takeConfigSnapshot() = 0;
    // Writes a state into the document; an empty snapshot means the bytes hold all of it.
    virtual void applyConfigSnapshot(const QByteArray& bytes, const VxConfigSnapshotPtr& snapshot) = 0;
    virtual void applyConfigData(const QByteArray& bytes) = 0;
    virtual void showStatusMessage(const QString& text) = 0;
    // The most severe type of the window's notices; the empty type (order -1) for none.
    virtual VxNoticeType currentNotices() = 0;
    virtual void addWindowAction(QAction* action) = 0;

    // Clears the status bar's text.
    void showStatusText() { showStatusMessage(QString()); }

protected:
    IVxUndoHost() = default;
    IVxUndoHost(const IVxUndoHost&) = delete;
    IVxUndoHost& operator=(const IVxUndoHost&) = delete;
};

} // namespace config_toolkit
} // namespace nimbar
