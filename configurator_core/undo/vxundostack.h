#pragma once

#include "configurator_core/notices/vxnoticetype.h"
#include "configurator_core/undo/vxconfigsnapshot.h"
#include "configurator_core/undo/vxundochangesink.h"
#include "configurator_core/undo/vxundohistory.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QUndoStack>

class QDataStream;
class QMenu;
class QToolBar;

namespace nimbar {
namespace config_toolkit {

class IVxConfigFileManager;
class IVxUndoHost;
class VxConfigurationBase;
class VxUndoCommand;

// The undo history of a configurator, by whole-document states: every change
// the configuration reports is serialized through the file manager and kept
// as one step; undo and redo only move the index, and the state at the new
// index is written back into the configuration. Changes whose state equals
// the current step's are folded into it. The history can be kept across runs
// in one file per application (saveStorage, loadStorage).
//
// The state at index 0 is the baseline; the state at index i > 0 is that of
// step i-1. The configuration always holds the state at the current index.
class VxUndoStack : public QUndoStack, public IVxUndoChangeSink
{
    Q_OBJECT

public:
    static constexpr int stepLimit = 100;

    // None of the three is owned. Becomes the active stack that change collectors record into.
    VxUndoStack(IVxUndoHost* window, IVxConfigFileManager* fileManager, VxConfigurationBase* configuration);
    ~VxUndoStack() override;

    // The stack constructed last and not yet destroyed, or null.
    static VxUndoStack* activeStack();

    // Records a change unless it is to be ignored; serializes only when it will be recorded.
    void addChange(const QString& text, int id) override;
    void recordChange(const QString& text, const QByteArray& bytes, int id);
    // Drops all steps; the current configuration becomes the baseline.
    void clearHistory();
    // The file manager's serialization, or empty bytes when it fails.
    QByteArray serializeConfiguration();

    QByteArray stateBytes(int i) const;
    VxConfigSnapshotPtr stateSnapshot(int i) const;
    VxNoticeType stateNoticeType(int i) const;
    VxUndoCommand* command(int i) const;
    // Step index-1; null at index 0.
    VxUndoCommand* currentCommand() const;

    IVxUndoHost* window() const { return m_window; }
    IVxConfigFileManager* fileManager() const { return m_fileManager; }
    VxConfigurationBase* configuration() const { return m_configuration; }
    bool isRestoring() const { return m_restoring; }
    bool isPersistent() const { return m_persistent; }

    // Puts the drop-down buttons into the tool bar and the "&Undo" and
    // "&Redo" submenus into the menu; either may be null.
    void addActions(QToolBar* toolBar, QMenu* menu);
    // Rebuilds both history menus.
    void refresh();
    const VxUndoHistory& undoHistory() const { return m_undoHistory; }
    VxUndoHistory& undoHistory() { return m_undoHistory; }
    const VxUndoHistory& redoHistory() const { return m_redoHistory; }
    VxUndoHistory& redoHistory() { return m_redoHistory; }

    static const QString& undoText();
    static const QString& redoText();
    static const QString& undoLabel();
    static const QString& redoLabel();
    static const QString& undoStatusTip();
    static const QString& redoStatusTip();
    static const QIcon& undoIcon();
    static const QIcon& redoIcon();

    // Writes the history file; does nothing (true) unless the history was loaded from it.
    bool saveStorage();
    // Reads the history file and applies its current state; from now on the history is persistent.
    bool loadStorage();
    bool writeStorage(QDataStream& out);
    bool readStorage(QDataStream& in);
    // The application's base name and version.
    static QString storageIdentifier();
    // The executable's complete base name in lower case; a file of another type is refused.
    static const QString& storageType();
    // "<writable config folder>/<type>_stack.txt", built once.
    static const QString& storageFilePath();

public slots:
    void onIndexChanged(int idx);
    void onConfigFileChanged(QString description, int id);
    void onConfigurationChanged(QString description, int id);
    void onConfigModifiedChanged();

private:
    // Undo locked, loading, ignored id or the stack's own restore.
    bool ignoresChange(int id) const;
    // Recording after the ignore rules.
    void record(const QString& text, const QByteArray& bytes, int id);
    // The window's most severe notice type.
    VxNoticeType currentNoticeType() const;
    void routeChange(const QString& text, int id);

    IVxUndoHost* m_window;
    IVxConfigFileManager* m_fileManager;
    VxConfigurationBase* m_configuration;
    QByteArray m_baselineBytes;
    VxConfigSnapshotPtr m_baselineSnapshot;
    VxNoticeType m_baselineNoticeType;
    bool m_restoring = false;
    bool m_persistent = false;
    VxUndoHistory m_undoHistory;
    VxUndoHistory m_redoHistory;
};

} // namespace config_toolkit
} // namespace nimbar
