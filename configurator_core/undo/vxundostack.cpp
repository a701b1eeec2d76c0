#include "configurator_core/undo/vxundostack.h"

#include "app_framework/utilities/vxflagguard.h"
#include "configurator_core/files/ivxconfigfilemanager.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/properties/vxconfigurationbase.h"
#include "configurator_core/undo/ivxundohost.h"
#include "configurator_core/undo/vxundochangecollector.h"
#include "configurator_core/undo/vxundocommand.h"
#include "configurator_core/values/vxchangeids.h"

#include <QCoreApplication>

namespace nimbar {
namespace config_toolkit {

namespace {

VxUndoStack* s_activeStack = nullptr;

QString translated(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

VxUndoStack::VxUndoStack(IVxUndoHost* window, IVxConfigFileManager* fileManager, VxConfigurationBase* configuration)
    : QUndoStack(nullptr)
    , m_window(window)
    , m_fileManager(fileManager)
    , m_configuration(configuration)
    , m_undoHistory(this, false)
    , m_redoHistory(this, true)
{
    s_activeStack = this;
    IVxUndoChangeSink::setActiveSink(this);
    setUndoLimit(stepLimit);

    connect(m_configuration, &VxConfigurationBase::modifiedChanged, this, &VxUndoStack::onConfigModifiedChanged);
    connect(m_configuration, &VxConfigurationBase::configurationChanged, this, &VxUndoStack::onConfigurationChanged);
    connect(m_fileManager, &IVxConfigFileManager::configFileChanged, this, &VxUndoStack::onConfigFileChanged);
    connect(this, &QUndoStack::indexChanged, this, &VxUndoStack::onIndexChanged);

    {
        // Clearing announces index 0; applying the still empty baseline then
        // would wipe a document that is already loaded.
        VxFlagGuard restoring(&m_restoring, true);
        clear();
    }
    m_undoHistory.setUp();
    m_redoHistory.setUp();
    refresh();
}

VxUndoStack::~VxUndoStack()
{
    disconnect(this, &QUndoStack::indexChanged, this, &VxUndoStack::onIndexChanged);
    if (s_activeStack == this) {
        VxUndoChangeCollector::clearActive();
        s_activeStack = nullptr;
    }
    if (IVxUndoChangeSink::activeSink() == this)
        IVxUndoChangeSink::setActiveSink(nullptr);
}

VxUndoStack* VxUndoStack::activeStack()
{
    return s_activeStack;
}

void VxUndoStack::addChange(const QString& text, int id)
{
    // Serializing is the costly part, and it must not happen during a load:
    // a half-loaded document is not a state worth keeping.
    if (ignoresChange(id))
        return;
    recordChange(text, serializeConfiguration(), id);
}

void VxUndoStack::recordChange(const QString& text, const QByteArray& bytes, int id)
{
    if (ignoresChange(id))
        return;
    record(text, bytes, id);
}

void VxUndoStack::record(const QString& text, const QByteArray& bytes, int id)
{
    if (id == VxChangeId::ClearHistory || !m_fileManager->isOpen()) {
        clearHistory();
        return;
    }
    if (bytes.isEmpty())
        return;

    VxNoticeType type = currentNoticeType();
    // Information notices never mark a step.
    if (type == infoNoticeType())
        type = VxNoticeType();
    const VxConfigSnapshotPtr snapshot = m_window->takeConfigSnapshot();

    if (index() == 0 && bytes == m_baselineBytes && m_fileManager->snapshotEquals(m_baselineSnapshot, snapshot)) {
        refresh();
        return;
    }
    if (VxUndoCommand* current = currentCommand()) {
        if (current->update(text, bytes, id, type, snapshot)) {
            refresh();
            return;
        }
    }

    VxFlagGuard restoring(&m_restoring, true);
    // The push drops the redo part and then, at the limit, the oldest step;
    // that step's state then becomes the baseline, so that undoing everything
    // still ends in the state before the oldest kept step.
    const bool dropsOldest = undoLimit() > 0 && index() >= undoLimit();
    QByteArray oldestBytes;
    VxConfigSnapshotPtr oldestSnapshot;
    VxNoticeType oldestType;
    if (dropsOldest) {
        const VxUndoCommand* oldest = command(0);
        oldestBytes = oldest->bytes();
        oldestSnapshot = oldest->snapshot();
        oldestType = oldest->noticeType();
    }
    push(new VxUndoCommand(this, text, bytes, snapshot, id, type));
    if (dropsOldest) {
        m_baselineBytes = oldestBytes;
        m_baselineSnapshot = oldestSnapshot;
        m_baselineNoticeType = oldestType;
    }
}

void VxUndoStack::clearHistory()
{
    if (m_restoring)
        return;
    VxFlagGuard restoring(&m_restoring, true);
    clear();
    // Right after an open or a close the file manager holds the bytes.
    m_baselineBytes = m_fileManager->unchangedCleanBytes();
    if (m_baselineBytes.isEmpty())
        m_baselineBytes = serializeConfiguration();
    m_baselineSnapshot = m_window->takeConfigSnapshot();
    m_baselineNoticeType = currentNoticeType();
}

QByteArray VxUndoStack::serializeConfiguration()
{
    const VxResult<QByteArray> result = m_fileManager->serialize();
    return result.isSuccess() ? result.value() : QByteArray();
}

QByteArray VxUndoStack::stateBytes(int i) const
{
    if (i == 0)
        return m_baselineBytes;
    const VxUndoCommand* step = command(i - 1);
    return step ? step->bytes() : QByteArray();
}

VxConfigSnapshotPtr VxUndoStack::stateSnapshot(int i) const
{
    if (i == 0)
        return m_baselineSnapshot;
    const VxUndoCommand* step = command(i - 1);
    return step ? step->snapshot() : VxConfigSnapshotPtr();
}

VxNoticeType VxUndoStack::stateNoticeType(int i) const
{
    if (i == 0)
        return m_baselineNoticeType;
    const VxUndoCommand* step = command(i - 1);
    return step ? step->noticeType() : VxNoticeType();
}

VxUndoCommand* VxUndoStack::command(int i) const
{
    // Only VxUndoCommand steps are ever pushed.
    return const_cast<VxUndoCommand*>(static_cast<const VxUndoCommand*>(QUndoStack::command(i)));
}

VxUndoCommand* VxUndoStack::currentCommand() const
{
    return index() > 0 ? command(index() - 1) : nullptr;
}

void VxUndoStack::onIndexChanged(int idx)
{
    if (m_restoring) {
        refresh();
        return;
    }
    {
        VxFlagGuard restoring(&m_restoring, true);
        m_window->applyConfigSnapshot(stateBytes(idx), stateSnapshot(idx));
        // States read from the history file must compare equal to what the
        // configuration now serializes to. A failed serialization is no
        // state: the stored one stays, or the step could never be restored.
        const QByteArray fresh = m_persistent ? serializeConfiguration() : QByteArray();
        if (!fresh.isEmpty()) {
            if (idx == 0)
                m_baselineBytes = fresh;
            else if (VxUndoCommand* step = command(idx - 1))
                step->setBytes(fresh);
        }
    }
    refresh();
}

void VxUndoStack::onConfigFileChanged(QString description, int id)
{
    if (!m_persistent && (id == VxChangeId::Opened || id == VxChangeId::Closed)) {
        clearHistory();
        return;
    }
    // The file manager reports an open once the load is complete but before
    // it lowers the loading flag. Dropping it would leave the opened document
    // outside the history, and undoing the next edit would bring back the
    // previous file's content under the new file's name.
    if (id == VxChangeId::Opened && !VxUndoChangeCollector::active() && m_configuration->isLoading()) {
        if (!m_window->isUndoLocked() && !m_restoring)
            record(description, serializeConfiguration(), id);
        return;
    }
    routeChange(description, id);
}

void VxUndoStack::onConfigurationChanged(QString description, int id)
{
    routeChange(description, id);
}

void VxUndoStack::onConfigModifiedChanged()
{
    routeChange(QString(), VxChangeId::ModifiedChanged);
}

void VxUndoStack::routeChange(const QString& text, int id)
{
    if (VxUndoChangeCollector* collector = VxUndoChangeCollector::active())
        collector->fold(text, id);
    else
        addChange(text, id);
}

bool VxUndoStack::ignoresChange(int id) const
{
    return m_window->isUndoLocked() || m_configuration->isLoading() || id == VxChangeId::Ignored || m_restoring;
}

VxNoticeType VxUndoStack::currentNoticeType() const
{
    return m_window->currentNotices();
}

void VxUndoStack::addActions(QToolBar* toolBar, QMenu* menu)
{
    m_undoHistory.addTo(toolBar, menu);
    m_redoHistory.addTo(toolBar, menu);
}

void VxUndoStack::refresh()
{
    m_undoHistory.refresh();
    m_redoHistory.refresh();
}

const QString& VxUndoStack::undoText()
{
    static const QString text = translated("&Undo");
    return text;
}

const QString& VxUndoStack::redoText()
{
    static const QString text = translated("&Redo");
    return text;
}

const QString& VxUndoStack::undoLabel()
{
    static const QString text = translated("Undo");
    return text;
}

const QString& VxUndoStack::redoLabel()
{
    static const QString text = translated("Redo");
    return text;
}

const QString& VxUndoStack::undoStatusTip()
{
    static const QString text = translated("Undo action.");
    return text;
}

const QString& VxUndoStack::redoStatusTip()
{
    static const QString text = translated("Redo action.");
    return text;
}

const QIcon& VxUndoStack::undoIcon()
{
    static const QIcon icon
        = (initToolkitResources(),
           QIcon::fromTheme(QStringLiteral("edit-undo"), resourceIcon(QStringLiteral(":/images/undo"))));
    return icon;
}

const QIcon& VxUndoStack::redoIcon()
{
    static const QIcon icon
        = (initToolkitResources(),
           QIcon::fromTheme(QStringLiteral("edit-redo"), resourceIcon(QStringLiteral(":/images/redo"))));
    return icon;
}

} // namespace config_toolkit
} // namespace nimbar
