/*
 * Implements undo steps that hold a full document state rather than a reversible edit. update()
 * folds a later change into an existing step when the state is unchanged. write() and read() move
 * a step to and from the history file. icon() picks a menu icon from the change id and the state's
 * notice type, composing a change icon with a notice badge and caching the result. Each step keeps
 * its stack, through which update() reaches the file manager that compares snapshots.
 */
#include "configurator_core/undo/vxundocommand.h"

#include "configurator_core/files/ivxconfigfilemanager.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/undo/vxundostack.h"
#include "configurator_core/values/vxchangeids.h"

#include <QDataStream>
#include <QHash>
#include <QPair>

#include <cstdlib>

namespace nimbar {
namespace config_toolkit {

namespace {

QIcon noCustomIcon(int, const VxNoticeType&)
{
    return QIcon();
}

// Prefers the desktop theme's icon and falls back to the toolkit resource, whose resources are
// initialised first.
QIcon themeIcon(const char* themeName, const char* fallback)
{
    initToolkitResources();
    return QIcon::fromTheme(QLatin1String(themeName), resourceIcon(QLatin1String(fallback)));
}

} // namespace

// By default the provider always returns a null icon, so icon() falls back to composing one.
VxUndoCommand::IconProvider VxUndoCommand::iconProvider = &noCustomIcon;

VxUndoCommand::VxUndoCommand(VxUndoStack* stack)
    : m_stack(stack)
{ }

VxUndoCommand::VxUndoCommand(VxUndoStack* stack, const QString& text, const QByteArray& bytes,
                             const VxConfigSnapshotPtr& snapshot, int changeId, const VxNoticeType& noticeType)
    : QUndoCommand(text)
    , m_changeId(changeId)
    , m_bytes(bytes)
    , m_snapshot(snapshot)
    , m_noticeType(noticeType)
    , m_stack(stack)
{ }

VxUndoCommand::~VxUndoCommand() = default;

int VxUndoCommand::id() const
{
    return 0;
}

bool VxUndoCommand::update(const QString& text, const QByteArray& bytes, int changeId, const VxNoticeType& noticeType,
                           const VxConfigSnapshotPtr& snapshot)
{
    // ReplaceState overwrites the state without any comparison, so it folds even when the bytes
    // differ; every other id needs equal bytes and a snapshot the file manager judges equal.
    if (changeId == VxChangeId::ReplaceState) {
        m_bytes = bytes;
        m_snapshot = snapshot;
    } else if (bytes != m_bytes || !m_stack->fileManager()->snapshotEquals(m_snapshot, snapshot)) {
        return false;
    }

    // Every folded change sets the notice type, even when the text and id stay as they are.
    m_noticeType = noticeType;

    // A rename step sets only the text and keeps the step's change id.
    if (changeId == VxChangeId::RenameStep) {
        setText(text);
        return true;
    }

    const QString current = QUndoCommand::text();
    bool replace;
    // When exactly one of the texts is empty, the non-empty one wins: an empty step text is
    // replaced, and an empty incoming text never replaces.
    if (current.isEmpty() != text.isEmpty()) {
        replace = current.isEmpty();
    } else {
        // An ordinary edit never renames a named step; a file event renames
        // it only when its id is closer to zero than the step's.
        replace = changeId != VxChangeId::Edit && std::abs(changeId) < std::abs(m_changeId);
    }
    // Example: a step with id -40 folding a change with id -20, both with text and -20 not being
    // Edit, gives |-20| < |-40|, so the step takes the change's text and id -20.
    if (replace) {
        setText(text);
        // ReplaceState may rename the step but keeps the step's id, so its icon and its rank in
        // this comparison stay unchanged.
        if (changeId != VxChangeId::ReplaceState)
            m_changeId = changeId;
    }
    return true;
}

void VxUndoCommand::write(QDataStream& out) const
{
    // The snapshot is not written, and the notice type is stored as its order, so a step read back
    // carries only its bytes.
    out << QUndoCommand::text() << m_bytes << qint32(m_changeId) << qint32(m_noticeType.order());
}

bool VxUndoCommand::read(QDataStream& in)
{
    QString text;
    QByteArray bytes;
    qint32 changeId = VxChangeId::Ignored;
    qint32 kind = -1;
    in >> text >> bytes >> changeId >> kind;
    // An Ignored id or any stream error rejects the entry and leaves the step untouched.
    if (changeId == VxChangeId::Ignored || in.status() != QDataStream::Ok)
        return false;
    setText(text);
    m_bytes = bytes;
    m_changeId = changeId;
    // The snapshot stays as the constructor left it; only the stored order is turned back into a
    // notice type.
    m_noticeType = VxNoticeType::fromKind(kind);
    return true;
}

QIcon VxUndoCommand::icon(bool redo, const VxNoticeType& type) const
{
    // A non-null icon from the provider wins and bypasses the cache.
    const QIcon custom = iconProvider ? iconProvider(m_changeId, type) : QIcon();
    if (!custom.isNull())
        return custom;
    // The menus ask for an icon per entry on every change of the history, and
    // painting one is far dearer than the rest of an entry; the few change
    // and notice icons there are give few combinations.
    const QIcon main = changeIcon(redo, m_changeId);
    const QIcon& badge = type.icon();
    static QHash<QPair<qint64, qint64>, QIcon> composed;
    // Keyed by the cache keys of the change icon and the badge, with 0 standing for no badge.
    const QPair<qint64, qint64> key(main.cacheKey(), badge.isNull() ? 0 : badge.cacheKey());
    const auto found = composed.constFind(key);
    if (found != composed.constEnd())
        return found.value();
    // The whole cache is emptied at 64 entries rather than evicting one, which keeps its size
    // bounded.
    if (composed.size() >= 64)
        composed.clear();
    const QIcon icon = composedIcon(QIcon(), main, badge);
    composed.insert(key, icon);
    return icon;
}

QIcon VxUndoCommand::changeIcon(bool redo, int changeId)
{
    // Each icon is built on first use and kept in a function-local static.
    switch (changeId) {
    case VxChangeId::Pasted: {
        static const QIcon icon = (initToolkitResources(), resourceIcon(QStringLiteral(":/images/paste")));
        return icon;
    }
    case VxChangeId::Closed: {
        static const QIcon icon = themeIcon("document-new", ":/images/new");
        return icon;
    }
    case VxChangeId::Saved:
    case VxChangeId::SavedAs: {
        static const QIcon icon = themeIcon("document-save", ":/images/save");
        return icon;
    }
    case VxChangeId::Opened: {
        static const QIcon icon = themeIcon("document-open", ":/images/open");
        return icon;
    }
    case VxChangeId::Import: {
        static const QIcon icon = themeIcon("import", ":/images/import");
        return icon;
    }
    default:
        // Every other change id shows the plain icon of its direction.
        return redo ? VxUndoStack::redoIcon() : VxUndoStack::undoIcon();
    }
}

} // namespace config_toolkit
} // namespace nimbar
