#pragma once

#include "configurator_core/notices/vxnoticetype.h"
#include "configurator_core/undo/vxconfigsnapshot.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QUndoCommand>

class QDataStream;

namespace nimbar {
namespace config_toolkit {

class VxUndoStack;

// One step of the undo history: the whole document as it was after a change,
// with the change's id and the most severe notice type of that state. Undo
// and redo do nothing: the stack writes the state of its new index back into
// the document. Steps never merge through QUndoStack; equal states are
// folded by update() instead.
class VxUndoCommand : public QUndoCommand
{
public:
    // Returns a custom icon for (change id, notice type); a null icon means
    // the standard change icon with the notice badge.
    using IconProvider = QIcon (*)(int changeId, const VxNoticeType& type);

    // An unfilled step (change id -1), filled by read().
    explicit VxUndoCommand(VxUndoStack* stack);
    VxUndoCommand(VxUndoStack* stack, const QString& text, const QByteArray& bytes, const VxConfigSnapshotPtr& snapshot,
                  int changeId, const VxNoticeType& noticeType);
    ~VxUndoCommand() override;

    // Always 0 (QUndoCommand's -1 would mean "never merge"); mergeWith still refuses.
    int id() const override;

    // Folds a change whose state equals this step's state into it: the step
    // takes the notice type and possibly the text and id. False when the
    // state differs (except for id -9030, which replaces the state).
    bool update(const QString& text, const QByteArray& bytes, int changeId, const VxNoticeType& noticeType,
                const VxConfigSnapshotPtr& snapshot);

    // One entry of the history file: text, bytes, change id, notice order.
    void write(QDataStream& out) const;
    // False for a damaged stream or a change id of -1.
    bool read(QDataStream& in);

    QIcon icon(bool redo, const VxNoticeType& type) const;
    static QIcon changeIcon(bool redo, int changeId);
    static IconProvider iconProvider;

    int changeId() const { return m_changeId; }
    const QByteArray& bytes() const { return m_bytes; }
    void setBytes(const QByteArray& bytes) { m_bytes = bytes; }
    const VxConfigSnapshotPtr& snapshot() const { return m_snapshot; }
    const VxNoticeType& noticeType() const { return m_noticeType; }
    VxUndoStack* stack() const { return m_stack; }

private:
    int m_changeId = -1;
    QByteArray m_bytes;
    VxConfigSnapshotPtr m_snapshot;
    VxNoticeType m_noticeType;
    VxUndoStack* m_stack;
};

} // namespace config_toolkit
} // namespace nimbar
