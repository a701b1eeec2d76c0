#pragma once

#include "app_framework/widgets/vxundomenu.h"

#include <QPointer>
#include <QToolButton>
#include <QVector>

class QAction;
class QMenu;
class QToolBar;

namespace nimbar {
namespace config_toolkit {

class VxUndoStack;

// One direction (undo or redo) of the undo history's user interface: the
// stack's action, a drop-down tool button and a menu listing up to 20 steps,
// where choosing an entry jumps over all steps up to it at once.
class VxUndoHistory
{
public:
    static constexpr int maxEntries = 20;
    // How addTo places the history: 1 the action, 2 the button or submenu,
    // 3 both, anything else nothing.
    static constexpr int toolBarPlacement = 2;
    static constexpr int menuPlacement = 2;

    VxUndoHistory(VxUndoStack* stack, bool redo);
    // Deletes the button unless a tool bar adopted it.
    ~VxUndoHistory();

    VxUndoHistory(const VxUndoHistory&) = delete;
    VxUndoHistory& operator=(const VxUndoHistory&) = delete;

    // Creates the action and the button and dresses the menu.
    void setUp();
    // Rebuilds the entries from the stack and enables what can be used.
    void refresh();
    // Shows step i as entry k, reusing the entry there if there is one;
    // false (and nothing done) when step i does not exist.
    bool setEntry(int k, int i);
    // Shows entries 0..n in bold, the rest normal; -1 makes all normal.
    void highlightUpTo(int n);
    // Either argument may be null.
    void addTo(QToolBar* toolBar, QMenu* menu);

    QAction* action() const { return m_action; }
    QToolButton* button() const { return m_button.data(); }
    VxUndoMenu* menu() { return &m_menu; }
    const QVector<QAction*>& entries() const { return m_entries; }

private:
    VxUndoStack* m_stack;
    QPointer<QToolButton> m_button;
    QAction* m_action = nullptr;
    VxUndoMenu m_menu;
    QVector<QAction*> m_entries;
    // Per entry: the index it jumps to and the status text it shows meanwhile.
    QVector<int> m_targets;
    QVector<QString> m_tips;
    bool m_redo;
};

} // namespace config_toolkit
} // namespace nimbar
