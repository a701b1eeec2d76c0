/*
 * Builds and maintains the drop-down history for one direction. setUp() creates the stack's
 * action, a tool button and the menu's title, and addTo() places them. refresh() rewrites the menu
 * entries from the stack, reusing entries through setEntry() and retiring surplus ones. Each entry
 * has a target index and a status text in parallel vectors indexed like the entry list; triggering
 * it shows the text, moves the stack to the target and then clears the status bar. Hovering bolds
 * every entry up to the hovered one, showing how far a jump reaches.
 */
#include "configurator_core/undo/vxundohistory.h"

#include "app_framework/utilities/saferichtext.h"
#include "configurator_core/files/ivxconfigfilemanager.h"
#include "configurator_core/undo/ivxundohost.h"
#include "configurator_core/undo/vxundocommand.h"
#include "configurator_core/undo/vxundostack.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace nimbar {
namespace config_toolkit {

namespace {
// Font weights of the entries: plain, and bold for the steps a hovered jump would cover.
constexpr int normalWeight = 50;
constexpr int boldWeight = 75;
} // namespace

VxUndoHistory::VxUndoHistory(VxUndoStack* stack, bool redo)
    : m_stack(stack)
    , m_redo(redo)
{
    // Opening the menu and leaving it both reset all entries to normal weight, so a highlight from
    // an earlier hover does not linger.
    QObject::connect(&m_menu, &QMenu::aboutToShow, &m_menu, [this] { highlightUpTo(-1); });
    QObject::connect(&m_menu, &VxUndoMenu::onLeave, &m_menu, [this] { highlightUpTo(-1); });
}

VxUndoHistory::~VxUndoHistory()
{
    // The button is deleted here only while no tool bar has parented it; the QPointer is null if
    // the button was already deleted with its parent.
    if (m_button && !m_button->parent())
        delete m_button.data();
}

void VxUndoHistory::setUp()
{
    const QIcon& icon = m_redo ? VxUndoStack::redoIcon() : VxUndoStack::undoIcon();
    const QKeySequence shortcut(m_redo ? QKeySequence::Redo : QKeySequence::Undo);
    const QString& statusTip = m_redo ? VxUndoStack::redoStatusTip() : VxUndoStack::undoStatusTip();

    m_action = m_redo ? m_stack->createRedoAction(m_stack, QString()) : m_stack->createUndoAction(m_stack, QString());
    m_action->setIcon(icon);
    m_action->setShortcut(shortcut);
    m_action->setStatusTip(statusTip);
    m_stack->window()->addWindowAction(m_action);

    m_button = new QToolButton();
    m_button->setIcon(icon);
    m_button->setPopupMode(QToolButton::MenuButtonPopup);
    m_button->setShortcut(shortcut);
    m_button->setStatusTip(statusTip);

    m_menu.setTitle(m_redo ? VxUndoStack::redoText() : VxUndoStack::undoText());
    m_menu.setIcon(icon);

    m_button->setMenu(&m_menu);
    // With the stack's action as default action, the button's main part steps once, while its
    // arrow opens the menu of steps.
    m_button->setDefaultAction(m_action);
}

void VxUndoHistory::refresh()
{
    // Nothing can be refreshed before setUp() has created the action.
    if (!m_action)
        return;

    // Anything else put into the menu goes, as a rebuild from scratch would drop it.
    for (QAction* other : m_menu.actions()) {
        if (m_entries.contains(other))
            continue;
        m_menu.removeAction(other);
        if (other->parent() == &m_menu)
            delete other;
    }

    // A locked history disables this direction and leaves no entries at all.
    const bool enabled = !m_stack->window()->isUndoLocked() && (m_redo ? m_stack->canRedo() : m_stack->canUndo());
    int n = 0;
    if (enabled) {
        const int index = m_stack->index();
        // Redo lists the steps above the index and undo the steps below, capped at maxEntries: at
        // index 5 of 8, that gives 3 redo and 5 undo entries.
        n = std::min(maxEntries, m_redo ? m_stack->count() - index : index);
    }

    // Entries are kept and only changed where their step changed: every edit
    // refreshes the menus, and most entries then show what they showed before.
    int k = 0;
    for (int j = 0; j < n; ++j) {
        // Undo entry j shows step index-1-j and redo entry j shows step index+j; missing steps are
        // skipped without leaving a gap among the entries.
        if (setEntry(k, m_redo ? m_stack->index() + j : m_stack->index() - 1 - j))
            ++k;
    }
    // The entry being triggered may be the sender of the signal that led
    // here, so surplus entries are only taken out of the menu now and deleted later.
    while (m_entries.size() > k) {
        const int last = m_entries.size() - 1;
        QAction* entry = m_entries.takeLast();
        m_menu.removeAction(entry);
        // Until it is gone it still jumps where it did when it was shown.
        QObject::disconnect(entry, &QAction::triggered, nullptr, nullptr);
        VxUndoStack* stack = m_stack;
        QObject::connect(entry, &QAction::triggered, entry,
                         [stack, tip = m_tips.value(last), target = m_targets.value(last)] {
                             stack->window()->showStatusMessage(tip);
                             stack->setIndex(target);
                             stack->window()->showStatusText();
                         });
        entry->deleteLater();
    }
    // The target and tip vectors shrink with the entries, so all three keep the same length.
    m_targets.resize(k);
    m_tips.resize(k);

    const QString& label = m_redo ? VxUndoStack::redoLabel() : VxUndoStack::undoLabel();
    // The action reads like the first entry's one-step label (the undo or redo label, then the
    // step text), or the bare label when there are no entries.
    const QString actionText = k > 0 ? m_entries[0]->statusTip() : label;
    m_action->setEnabled(enabled);
    m_action->setStatusTip(actionText);
    // The text quotes the values of the change, which come from the document.
    m_action->setToolTip(plainAutoText(actionText));
    m_action->setText(actionText);

    m_menu.menuAction()->setEnabled(enabled);
    if (m_button)
        m_button->setEnabled(enabled);
}

bool VxUndoHistory::setEntry(int k, int i)
{
    const VxUndoCommand* step = m_stack->command(i);
    if (!step)
        return false;
    const QString text = step->text();
    // Undoing step i leaves the stack at index i, and redoing it leaves the stack at i+1; the icon
    // and italics describe that resulting state.
    const int target = m_redo ? i + 1 : i;
    const VxNoticeType type = m_stack->stateNoticeType(target);

    const QString& word = m_redo ? VxUndoStack::redoLabel() : VxUndoStack::undoLabel();
    const QString& actionTip = m_redo ? VxUndoStack::redoStatusTip() : VxUndoStack::undoStatusTip();
    const QString oneStep = QCoreApplication::translate("QObject", "%1: %2");
    const QString manySteps = QCoreApplication::translate("QObject", "%1 %2 changes");
    // Only the first entry names its step; later ones count the steps the jump covers, so entry 2
    // reads as the label with 3 changes.
    const QString label = k == 0 ? oneStep.arg(word, text) : manySteps.arg(word).arg(k + 1);
    const QString tip = k == 0 ? oneStep.arg(actionTip, text) : manySteps.arg(actionTip).arg(k + 1);

    QAction* entry = nullptr;
    if (k < m_entries.size()) {
        entry = m_entries[k];
    } else {
        entry = m_menu.addAction(QString());
        entry->setShortcut(QKeySequence());
        VxUndoStack* stack = m_stack;
        // Read at the time of the trigger: the entry is reused for other steps.
        QObject::connect(entry, &QAction::triggered, entry, [this, stack, k] {
            const QString tip = m_tips.value(k);
            const int target = m_targets.value(k);
            stack->window()->showStatusMessage(tip);
            stack->setIndex(target);
            stack->window()->showStatusText();
        });
        // Only the first entry carries the standard key, as an application-wide shortcut that is
        // shown in the menu.
        if (k == 0) {
            entry->setShortcut(QKeySequence(m_redo ? QKeySequence::Redo : QKeySequence::Undo));
            entry->setShortcutContext(Qt::ApplicationShortcut);
            entry->setShortcutVisibleInContextMenu(true);
        }
        // Hovering entry k bolds entries 0 to k, the steps a jump to it passes over.
        QObject::connect(entry, &QAction::hovered, entry, [this, k] { highlightUpTo(k); });
        m_entries.append(entry);
        m_targets.resize(m_entries.size());
        m_tips.resize(m_entries.size());
    }
    m_targets[k] = target;
    m_tips[k] = tip;

    // QAction announces every icon it is given, equal or not.
    const QIcon icon = step->icon(m_redo, type);
    if (entry->icon().cacheKey() != icon.cacheKey())
        entry->setIcon(icon);
    entry->setText(text);
    entry->setStatusTip(label);

    QFont font = entry->font();
    // Italic marks an entry whose resulting state the file manager finds not to differ from its
    // clean state.
    font.setItalic(
        !m_stack->fileManager()->differsFromClean(m_stack->stateBytes(target), m_stack->stateSnapshot(target)));
    // Normal weight drops any leftover hover highlight, and the font is set only when it actually
    // changed.
    font.setWeight(normalWeight);
    if (font != entry->font())
        entry->setFont(font);
    return true;
}

void VxUndoHistory::highlightUpTo(int n)
{
    for (int j = 0; j < m_entries.size(); ++j) {
        QFont font = m_entries[j]->font();
        // Unlike setEntry, this sets the font on every entry, changed or not.
        font.setWeight(j <= n ? boldWeight : normalWeight);
        m_entries[j]->setFont(font);
    }
}

void VxUndoHistory::addTo(QToolBar* toolBar, QMenu* menu)
{
    if (toolBar) {
        // With both placements at 2, the button goes into the tool bar and the submenu into the
        // menu, and the action itself into neither.
        if (toolBarPlacement == 2 || toolBarPlacement == 3)
            toolBar->addWidget(m_button);
        if (toolBarPlacement == 1 || toolBarPlacement == 3)
            toolBar->addAction(m_action);
    }
    if (menu) {
        if (menuPlacement == 2 || menuPlacement == 3)
            menu->addMenu(&m_menu);
        if (menuPlacement == 1 || menuPlacement == 3)
            menu->addAction(m_action);
    }
    // The first entry of the history and the button carry the shortcut instead.
    if (menuPlacement == 2 || menuPlacement == 3)
        m_action->setShortcut(QKeySequence());
}

} // namespace config_toolkit
} // namespace nimbar
