#include "configurator_core/undo/vxundohistory.h"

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
constexpr int normalWeight = 50;
constexpr int boldWeight = 75;
} // namespace

VxUndoHistory::VxUndoHistory(VxUndoStack* stack, bool redo)
    : m_stack(stack)
    , m_redo(redo)
{
    QObject::connect(&m_menu, &QMenu::aboutToShow, &m_menu, [this] { highlightUpTo(-1); });
    QObject::connect(&m_menu, &VxUndoMenu::onLeave, &m_menu, [this] { highlightUpTo(-1); });
}

VxUndoHistory::~VxUndoHistory()
{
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
    m_button->setDefaultAction(m_action);
}

void VxUndoHistory::refresh()
{
    if (!m_action)
        return;

    // The entry being triggered may be the sender of the signal that led
    // here, so old entries are only taken out of the menu now and deleted later.
    for (QAction* entry : qAsConst(m_entries)) {
        m_menu.removeAction(entry);
        entry->deleteLater();
    }
    m_entries.clear();
    m_menu.clear();

    const bool enabled = !m_stack->window()->isUndoLocked() && (m_redo ? m_stack->canRedo() : m_stack->canUndo());
    const QString& label = m_redo ? VxUndoStack::redoLabel() : VxUndoStack::undoLabel();
    m_action->setEnabled(enabled);
    m_action->setStatusTip(label);
    m_action->setToolTip(label);
    m_action->setText(label);

    if (enabled) {
        const int index = m_stack->index();
        const int n = std::min(maxEntries, m_redo ? m_stack->count() - index : index);
        for (int k = 0; k < n; ++k)
            addEntry(m_redo ? index + k : index - 1 - k);
    }

    m_menu.menuAction()->setEnabled(enabled);
    if (m_button)
        m_button->setEnabled(enabled);
}

void VxUndoHistory::addEntry(int i)
{
    const VxUndoCommand* step = m_stack->command(i);
    if (!step)
        return;
    const int k = m_entries.size();
    const QString text = step->text();
    const int target = m_redo ? i + 1 : i;
    const VxNoticeType type = m_stack->stateNoticeType(target);

    const QString& word = m_redo ? VxUndoStack::redoLabel() : VxUndoStack::undoLabel();
    const QString& actionTip = m_redo ? VxUndoStack::redoStatusTip() : VxUndoStack::undoStatusTip();
    const QString oneStep = QCoreApplication::translate("QObject", "%1: %2");
    const QString manySteps = QCoreApplication::translate("QObject", "%1 %2 changes");
    const QString label = k == 0 ? oneStep.arg(word, text) : manySteps.arg(word).arg(k + 1);
    const QString tip = k == 0 ? oneStep.arg(actionTip, text) : manySteps.arg(actionTip).arg(k + 1);

    QAction* entry = m_menu.addAction(step->icon(m_redo, type), text);
    entry->setShortcut(QKeySequence());

    VxUndoStack* stack = m_stack;
    QObject::connect(entry, &QAction::triggered, entry, [stack, tip, target] {
        stack->window()->showStatusMessage(tip);
        stack->setIndex(target);
        stack->window()->showStatusText();
    });

    if (k == 0) {
        entry->setShortcut(QKeySequence(m_redo ? QKeySequence::Redo : QKeySequence::Undo));
        entry->setShortcutContext(Qt::ApplicationShortcut);
        entry->setShortcutVisibleInContextMenu(true);
        m_action->setStatusTip(label);
        m_action->setToolTip(label);
        m_action->setText(label);
    }

    entry->setStatusTip(label);
    m_entries.append(entry);

    QFont font = entry->font();
    font.setItalic(
        !m_stack->fileManager()->differsFromClean(m_stack->stateBytes(target), m_stack->stateSnapshot(target)));
    font.setWeight(normalWeight);
    entry->setFont(font);

    QObject::connect(entry, &QAction::hovered, entry, [this, k] { highlightUpTo(k); });
}

void VxUndoHistory::highlightUpTo(int n)
{
    for (int j = 0; j < m_entries.size(); ++j) {
        QFont font = m_entries[j]->font();
        font.setWeight(j <= n ? boldWeight : normalWeight);
        m_entries[j]->setFont(font);
    }
}

void VxUndoHistory::addTo(QToolBar* toolBar, QMenu* menu)
{
    if (toolBar) {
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
