/*
 * Turns the base main window into a document window: it edits one configuration owned by an
 * IVxConfigFileManager and adds the file actions, a recent-file list, a notice dock, undo and
 * drag-and-drop opening. setConfigFileManager wires the document's signals, builds the dock, the
 * actions and the undo stack, and has to run before initialize and processCommandLine, which use
 * m_fileManager and the actions without checks. Each file command runs trigger slot, then a can…
 * check (maybeSave or the notice and overwrite prompts), then the operation, then showError or
 * showSaveResult, then refreshUi. During a load, m_refreshDeferred turns document change signals
 * into the single flag m_refreshDue, and m_notRefreshing keeps refreshState from re-entering
 * itself. The virtual hooks with their plain defaults (recent files, notice list, undo, notice
 * blocking) let a derived configurator change that flow.
 */
#include "app_framework/windows/vxmainwindowext.h"

#include "app_framework/platform/displayscale.h"
#include "app_framework/utilities/fileutilities.h"
#include "app_framework/utilities/vxelapsedtrace.h"
#include "app_framework/utilities/vxflagguard.h"
#include "app_framework/utilities/vxwaitcursor.h"
#include "app_framework/vxapplication.h"
#include "app_framework/windows/vxdialogs.h"
#include "app_framework/windows/vxrecentfiles.h"
#include "configurator_core/files/ivxconfigfilemanager.h"
#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/notices/vxnoticesetview.h"
#include "configurator_core/properties/vxconfigurationbase.h"
#include "configurator_core/undo/vxundostack.h"
#include "configurator_core/values/vxchangeids.h"
#include "configurator_core/values/vxcommandlineparser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace nimbar {
namespace config_toolkit {

namespace {

// Group of this window's own keys in the shared settings file; saveSettings empties the group
// before writing them again, so no key it stops writing is left behind.
const char* const settingsGroup = "VxMainWindow";
const char* const lastFileNameKey = "lastFileName";
const char* const recentFileListKey = "recentFileList";

// Looks up the theme icon and falls back to the resource image when the theme lacks that name. A
// null theme uses the resource alone and a null fallback the theme alone. initToolkitResources
// runs before any resource path is looked up.
QIcon bundleIcon(const char* theme, const char* fallback)
{
    initToolkitResources();
    if (!theme)
        return resourceIcon(QLatin1String(fallback));
    return fallback ? QIcon::fromTheme(QLatin1String(theme), resourceIcon(QLatin1String(fallback)))
                    : QIcon::fromTheme(QLatin1String(theme));
}

const QIcon& newConfigIcon()
{
    // Function-local static: built on the first call, then the same icon is returned on every
    // later call.
    static const QIcon icon = bundleIcon("document-new", ":/images/new");
    return icon;
}

const QIcon& openConfigIcon()
{
    static const QIcon icon = bundleIcon("document-open", ":/images/open");
    return icon;
}

const QIcon& saveConfigIcon()
{
    static const QIcon icon = bundleIcon("document-save", ":/images/save");
    return icon;
}

const QIcon& saveAsConfigIcon()
{
    // No resource fallback, so the icon is empty when the desktop theme has no "document-save-as".
    static const QIcon icon = bundleIcon("document-save-as", nullptr);
    return icon;
}

const QIcon& importConfigIcon()
{
    static const QIcon icon = bundleIcon("import", ":/images/import");
    return icon;
}

const QIcon& exportConfigIcon()
{
    static const QIcon icon = bundleIcon("export", ":/images/export");
    return icon;
}

const QIcon& copyConfigIcon()
{
    static const QIcon icon = bundleIcon(nullptr, ":/images/copy");
    return icon;
}

const QIcon& pasteConfigIcon()
{
    static const QIcon icon = bundleIcon(nullptr, ":/images/paste");
    return icon;
}

QString displayName()
{
    // Used as the title of every message box this window shows and as the tail of the window
    // title.
    return QGuiApplication::applicationDisplayName();
}

// Text that starts the configuration data the paste action accepts.
const QLatin1String pasteMarker("<?xml");

} // namespace

// A recent-file entry opens through openPath, not openFile directly, so canOpenConfig puts the
// save question first when the document has unsaved changes.
VxMainWindowExt::VxMainWindowExt(QWidget* parent)
    : VxMainWindow(parent)
    , m_recentFiles(new VxRecentFiles(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    connect(m_recentFiles, &VxRecentFiles::openRequested, this, [this](const QString& path) { openPath(path, false); });
}

VxMainWindowExt::~VxMainWindowExt()
{
    // The stack calls back into this window; it goes before anything else.
    m_undoStack.reset();
    // An editor that commits while the child widgets are destroyed changes
    // the document; its signals must not reach this half-destroyed window.
    if (m_fileManager) {
        // Undoes the connects made by setConfigFileManager; without a manager none were made, and
        // the document is reached only through the manager.
        disconnect(m_fileManager, nullptr, this, nullptr);
        if (VxConfigurationBase* document = configuration())
            disconnect(document, nullptr, this, nullptr);
    }
}

VxConfigurationBase* VxMainWindowExt::configuration() const
{
    // Null until setConfigFileManager has run.
    return m_fileManager ? m_fileManager->configuration() : nullptr;
}

void VxMainWindowExt::setConfigFileManager(IVxConfigFileManager* manager)
{
    // Both document signals lead to onConfigModifiedChanged; the lambda drops whatever arguments
    // configurationChanged carries.
    m_fileManager = manager;
    connect(manager, &IVxConfigFileManager::commitEdits, this, &VxMainWindowExt::commitEdits);
    VxConfigurationBase* document = manager->configuration();
    connect(document, &VxConfigurationBase::modifiedChanged, this, &VxMainWindowExt::onConfigModifiedChanged);
    connect(document, &VxConfigurationBase::configurationChanged, this, [this] { onConfigModifiedChanged(); });

    // The dock comes first so that the window's initial layout includes it; initialize later
    // stores that layout for Reset View.
    createNoticeDock();
    createActions();
    // With undo disabled m_undoStack stays empty, and saveSettings and restoreUndoStorage check it
    // before use.
    if (isUndoEnabled())
        m_undoStack = std::make_unique<VxUndoStack>(this, manager, document);

    // A fresh manager starts unmodified; the title shows its path or "Untitled" with the [*]
    // placeholder hidden.
    setWindowModified(false);
    updateTitle();
}

void VxMainWindowExt::createActions()
{
    // The window's standard actions. Hidden ones are helpers reachable only
    // through their key chords: they go to the window, not to a menu.
    struct StandardAction
    {
        // Pointer to the member that receives the created action, e.g.
        // &VxMainWindowExt::m_newAction, written through this->*member below.
        QAction* VxMainWindowExt::*member;
        const char* name;
        const char* text;
        // Function returning a cached icon, or null when the entry uses styleIcon or no icon.
        const QIcon& (*icon)();
        QStyle::StandardPixmap styleIcon;
        // Shortcut text, translated in the loop; null means standardShortcut is used instead.
        const char* shortcut;
        QKeySequence::StandardKey standardShortcut;
        const char* tip;
        void (VxMainWindowExt::*slot)();
        bool hidden;
    };
    // SP_CustomBase and UnknownKey serve as "none" markers, since no real entry uses them.
    constexpr QStyle::StandardPixmap noStyleIcon = QStyle::SP_CustomBase;
    constexpr QKeySequence::StandardKey noStandardShortcut = QKeySequence::UnknownKey;
    // Built once; QT_TR_NOOP only marks the texts for translation, and tr() in the loop translates
    // them per window.
    static const StandardAction table[] = {
        {&VxMainWindowExt::m_newAction, "actionNew", QT_TR_NOOP("&New"), newConfigIcon, noStyleIcon,
         QT_TR_NOOP("Ctrl+N"), noStandardShortcut, QT_TR_NOOP("New configuration."),
         &VxMainWindowExt::on_actionNewConfigTriggered, false},
        {&VxMainWindowExt::m_openAction, "actionOpen", QT_TR_NOOP("&Open..."), openConfigIcon, noStyleIcon,
         QT_TR_NOOP("Ctrl+O"), noStandardShortcut, QT_TR_NOOP("Open configuration file."),
         &VxMainWindowExt::on_actionOpenConfigTriggered, false},
        {&VxMainWindowExt::m_closeAction, "actionClose", QT_TR_NOOP("&Close"), nullptr, noStyleIcon,
         QT_TR_NOOP("Ctrl+W"), noStandardShortcut, QT_TR_NOOP("Close configuration file."),
         &VxMainWindowExt::on_actionCloseConfigTriggered, false},
        {&VxMainWindowExt::m_saveAction, "SaveConfig", QT_TR_NOOP("&Save"), saveConfigIcon, noStyleIcon,
         QT_TR_NOOP("Ctrl+S"), noStandardShortcut, QT_TR_NOOP("Save configuration."),
         &VxMainWindowExt::on_actionSaveConfigTriggered, false},
        {&VxMainWindowExt::m_saveAsAction, "SaveAsConfig", QT_TR_NOOP("Save &As..."), saveAsConfigIcon, noStyleIcon,
         nullptr, QKeySequence::SaveAs, QT_TR_NOOP("Save configuration as."),
         &VxMainWindowExt::on_actionSaveAsConfigTriggered, false},
        {&VxMainWindowExt::m_importAction, "actionImport", QT_TR_NOOP("&Import..."), importConfigIcon, noStyleIcon,
         QT_TR_NOOP("Ctrl+I"), noStandardShortcut, QT_TR_NOOP("Import configuration file."),
         &VxMainWindowExt::on_actionImportConfigTriggered, false},
        {&VxMainWindowExt::m_exportAction, "actionExport", QT_TR_NOOP("&Export..."), exportConfigIcon, noStyleIcon,
         QT_TR_NOOP("Ctrl+E"), noStandardShortcut, QT_TR_NOOP("Export configuration file."),
         &VxMainWindowExt::on_actionExportConfigTriggered, false},
        {&VxMainWindowExt::m_resetViewAction, "actionResetView", QT_TR_NOOP("&Reset View"), nullptr, noStyleIcon,
         nullptr, noStandardShortcut, QT_TR_NOOP("Reset view to default"),
         &VxMainWindowExt::on_actionResetViewTriggered, false},
        {&VxMainWindowExt::m_showParametersAction, "actionShowAppParam", QT_TR_NOOP("Show applications parameters"),
         nullptr, QStyle::SP_FileDialogStart, QT_TR_NOOP("Ctrl+Shift+A,Ctrl+Shift+R,Ctrl+Shift+G"), noStandardShortcut,
         QT_TR_NOOP("Show applications parameters"), &VxMainWindowExt::on_actionShowAppArgsTriggered, true},
        {&VxMainWindowExt::m_copyAction, "actionCopyConfig", QT_TR_NOOP("Copy current config"), copyConfigIcon,
         noStyleIcon, QT_TR_NOOP("Ctrl+Shift+C,Ctrl+Shift+O,Ctrl+Shift+N,Ctrl+Shift+F"), noStandardShortcut,
         QT_TR_NOOP("Copy current config to the system clipboard"), &VxMainWindowExt::on_actionCopyConfigTriggered,
         true},
        {&VxMainWindowExt::m_pasteAction, "actionPasteConfig", QT_TR_NOOP("Paste"), pasteConfigIcon, noStyleIcon,
         QT_TR_NOOP("Ctrl+Shift+P,Ctrl+Shift+A,Ctrl+Shift+S,Ctrl+Shift+T"), noStandardShortcut,
         QT_TR_NOOP("Paste from system clipboard"), &VxMainWindowExt::on_actionPasteConfigTriggered, true},
        {&VxMainWindowExt::m_debugAction, "actionDebugFunction", QT_TR_NOOP("Debug"), nullptr,
         QStyle::SP_FileDialogContentsView, QT_TR_NOOP("Ctrl+Shift+D,Ctrl+Shift+E,Ctrl+Shift+B,Ctrl+Shift+G"),
         noStandardShortcut, QT_TR_NOOP("call debug function"), &VxMainWindowExt::on_actionDebugFunctionTriggered,
         true},
    };
    for (const StandardAction& entry : table) {
        // The style's icons belong to the hidden chord actions, which no start shows: making
        // them reads the style's image files, so they are made when first used.
        const QStyle::StandardPixmap styleIcon = entry.styleIcon;
        // The entry's icon function wins, then a deferred style icon, then an empty icon (Close
        // and Reset View get none).
        const QIcon icon = entry.icon  ? entry.icon()
            : styleIcon != noStyleIcon ? deferredIcon([window = QPointer<QWidget>(this), styleIcon] {
                  // The QPointer falls back to the application style when the window is gone by
                  // the time the icon is first drawn.
                  return (window ? window->style() : QApplication::style())->standardIcon(styleIcon);
              })
                                       : QIcon();
        auto* action = new QAction(icon, tr(entry.text), this);
        action->setObjectName(QLatin1String(entry.name));
        // Translating the shortcut text lets a translation change the keys. A comma-separated text
        // is a multi-chord sequence: "Ctrl+Shift+A,Ctrl+Shift+R,Ctrl+Shift+G" fires Show
        // Parameters only after all three chords in that order. Save As has no text and takes the
        // platform's standard SaveAs key.
        action->setShortcut(entry.shortcut ? QKeySequence(tr(entry.shortcut)) : QKeySequence(entry.standardShortcut));
        action->setStatusTip(tr(entry.tip));
        connect(action, &QAction::triggered, this, entry.slot);
        // A hidden action must belong to a widget for its shortcut to fire; the visible ones are
        // only stored here, and this class puts them in no menu or toolbar.
        if (entry.hidden)
            addAction(action);
        this->*entry.member = action;
    }

    // Starts enabled; updateActions then enables it only while the document has a file path.
    m_openInExplorerAction = createOpenInExplorerAction(true, this);
    connect(m_openInExplorerAction, &QAction::triggered, this,
            &VxMainWindowExt::on_actionOpenContainingFolderTriggered);

    // The toolbar is created empty; its object name lets saveState and restoreState find it, and
    // its toggle action is exposed for a menu.
    m_mainToolBar = addToolBar(tr("&Toolbar"));
    m_mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBarToggleAction = m_mainToolBar->toggleViewAction();
    m_toolBarToggleAction->setObjectName(QStringLiteral("toolbar"));
    m_toolBarToggleAction->setStatusTip(tr("Show/hide the main application toolbar."));
}

void VxMainWindowExt::createNoticeDock()
{
    // With the hook off, m_noticeDock, m_noticeView and m_noticeListToggleAction stay null, and
    // refreshNotices and the settings code check the view before use.
    if (!isNoticeListEnabled())
        return;
    m_noticeDock = new QDockWidget(tr("Notice List"), this);
    m_noticeDock->setObjectName(tr("Notice List"));
    m_noticeView = new VxNoticeSetView(m_noticeDock);
    m_noticeView->setObjectName(tr("Notice View"));
    // The view lists no Side Effects, so those get no filter.
    for (const VxNoticeType* type :
         {&policyErrorNoticeType(), &VxNoticeType::warning(), &VxNoticeType::task(), &infoNoticeType()}) {
        // Filter buttons follow this list's order: policy errors, warnings, tasks, infos.
        m_noticeView->addFilterAction(*type);
    }
    m_noticeDock->setWidget(m_noticeView);
    addDockWidget(Qt::BottomDockWidgetArea, m_noticeDock);
    m_noticeListToggleAction = m_noticeDock->toggleViewAction();
    m_noticeListToggleAction->setText(tr("&Notice List"));
    m_noticeListToggleAction->setStatusTip(
        tr("Show/hide the Notice List where persistent errors/warning/infos/etc. are displayed."));
    // Activating a notice in the view reaches gotoNoticeOwner, which does nothing in this class.
    connect(m_noticeView, &VxNoticeSetView::gotoNotice, this, &VxMainWindowExt::gotoNotice);
}

void VxMainWindowExt::initialize(QObject* application, VxCommandLineParser& parser, bool skipRestoreSettings,
                                 bool showStatusMessages)
{
    // Taken before the base initialize, which may restore saved settings, so the stored state is
    // the layout as built, and Reset View returns to it.
    m_defaultState = saveState(0);
    // Only a VxApplication delivers openFile requests; with any other application object that
    // signal is never connected.
    if (auto* vxApplication = qobject_cast<VxApplication*>(application))
        connect(vxApplication, &VxApplication::openFile, this, &VxMainWindowExt::openFileFromApplication);
    VxMainWindow::initialize(application, parser, skipRestoreSettings, showStatusMessages);
}

void VxMainWindowExt::processCommandLine(VxCommandLineParser& parser)
{
    VxMainWindow::processCommandLine(parser);

    // definesOption is checked first because a configurator's parser may not define the option at
    // all.
    if (parser.definesOption(parser.outputDirOption) && parser.isSet(parser.outputDirOption))
        m_fileManager->setGeneratedSourceDir(parser.value(parser.outputDirOption));

    // An open refreshes the window itself; only without one is it refreshed here.
    bool refreshed = false;
    if (parser.definesOption(parser.configOption) && parser.isSet(parser.configOption)) {
        // With the config option, a missing file is created instead of failing, and New, Close,
        // Open and Save As are disabled so the window stays bound to that one file; updateActions
        // keeps Close and Save As off through createIfMissing.
        m_fileManager->setCreateIfMissing(true);
        for (QAction* action : {m_newAction, m_closeAction, m_openAction, m_saveAsAction})
            action->setEnabled(false);
        const VxError opened = openFile(parser.pathValue(parser.configOption), false);
        refreshed = true;
        // exit(1) makes the running event loop return 1, so a start whose file cannot be opened
        // ends with that exit code.
        if (opened.isFailure())
            QCoreApplication::exit(1);
    } else {
        // Drops are accepted only in this branch, so a window started with the config option never
        // opens dropped files.
        setAcceptDrops(true);
        const QStringList positional = parser.positionalArguments();
        // Only the first positional argument counts; a path that does not exist is dropped below
        // rather than reported.
        QString path = positional.isEmpty() ? QString() : parser.resolvePath(positional.first());
        // A folder counts too: a configurator may resolve it to its document.
        if (!path.isEmpty() && !QFileInfo::exists(path))
            path.clear();
        // The last file is reopened only when the hook allows it (false here) and it is still a
        // regular file.
        if (path.isEmpty() && reopenLastFile() && QFileInfo(m_lastFileName).isFile())
            path = m_lastFileName;
        if (!path.isEmpty()) {
            openFile(path, false);
            refreshed = true;
        } else if (!m_openRequested) {
            startWithoutFile();
        }
    }

    // Runs after createIfMissing may have changed, which decides whether the recent entries are
    // shown.
    updateRecentFileActions();
    if (!refreshed)
        refreshUi();
}

bool VxMainWindowExt::isConfigModified()
{
    // False when no manager is set yet.
    return m_fileManager && m_fileManager->isModified();
}

void VxMainWindowExt::showStatusMessage(const QString& text)
{
    if (!showsStatusMessages())
        return;
    // An empty text clears the message, after which the base window's idle "Ready" can show again.
    statusBar()->showMessage(text);
    // A message is painted at once, before the work it announces holds the
    // loop; clearing one is painted with the window's next paint.
    if (!text.isEmpty())
        statusBar()->repaint();
}

void VxMainWindowExt::enableUpdates(bool enable)
{
    // Repainting right after re-enabling paints the new state at once instead of on a later event.
    setUpdatesEnabled(enable);
    if (enable)
        repaint();
}

VxError VxMainWindowExt::restoreConfigData(const QByteArray& bytes)
{
    // Updates are off while the restore sets every property, so the half-restored document is
    // never painted.
    setUpdatesEnabled(false);
    const VxError restored = m_fileManager->restoreFromBytes(bytes);
    // The changes of the restore refreshed the window while the document was
    // still loading, when it counts as unmodified and is half restored.
    refreshState();
    enableUpdates(true);
    return restored;
}

void VxMainWindowExt::applyConfigData(const QByteArray& bytes)
{
    restoreConfigData(bytes);
}

void VxMainWindowExt::applyConfigSnapshot(const QByteArray& bytes, const VxConfigSnapshotPtr& snapshot)
{
    // Without a snapshot only the data is restored.
    if (!snapshot) {
        applyConfigData(bytes);
        return;
    }
    setUpdatesEnabled(false);
    applyConfigData(bytes);
    // The snapshot is applied after the data, so it comes on top of the restored document.
    m_fileManager->restoreSnapshot(snapshot);
    refreshState();
    enableUpdates(true);
}

VxConfigSnapshotPtr VxMainWindowExt::takeConfigSnapshot()
{
    return m_fileManager->takeSnapshot();
}

bool VxMainWindowExt::isUndoLocked() const
{
    // Undo is never locked in this class.
    return false;
}

VxError VxMainWindowExt::openFile(const QString& path, bool import)
{
    // Returns the load result as well as reporting it, so callers may also test it.
    VxError result;
    {
        // The refreshUi below refreshes the window once for the whole open.
        const VxFlagGuard opening(&m_openingFile);
        result = loadConfig(path, import);
    }
    refreshUi();
    // showError is silent on success and on an empty message, so an empty path or a cancelled
    // dialog shows no box.
    showError(tr("Failed to %1 the configuration.\n").arg(operationVerb(import)), result);
    return result;
}

VxError VxMainWindowExt::loadConfig(const QString& path, bool import)
{
    // The wait cursor and the trace both end when the function returns, on every path.
    VxWaitCursor wait;
    VxElapsedTrace trace(0, QStringLiteral("loadConfig: %1").arg(path));
    // An empty path fails with code -1 and no message, so it is reported nowhere.
    if (path.isEmpty())
        return VxError(-1, QString());

    // The absolute path goes to the manager and to the recent list, so a relative command-line
    // path and its absolute form share one entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    showStatusMessage(tr("Loading %1...", "General status in status bar").arg(absolute));
    setUpdatesEnabled(false);
    VxError result;
    {
        // A load sets every property, each of which marks the document
        // modified; the window is refreshed once the load is over instead.
        const VxFlagGuard deferring(&m_refreshDeferred);
        result = import ? m_fileManager->importFile(absolute) : m_fileManager->open(absolute);
    }
    // std::exchange reads and clears m_refreshDue, so a change seen during the load leads to one
    // refreshState; inside openFile, which sets m_openingFile, that refresh is left to openFile's
    // refreshUi.
    if (std::exchange(m_refreshDue, false) && !m_openingFile)
        refreshState();
    enableUpdates(true);
    // A file that fails to load leaves the recent list; a loaded one is added under the manager's
    // own path.
    if (result.isFailure())
        removeRecentFile(absolute);
    else
        addRecentFile(m_fileManager->filePath());
    return result;
}

bool VxMainWindowExt::isConfigFile(const QString& path)
{
    // Extension check first, case-insensitive, so "A.EXT" and "a.ext" both pass for the extension
    // ".ext".
    if (!hasFileExtension(path, m_fileManager->fileExtension(), Qt::CaseInsensitive))
        return false;
    // Regular files only: a FIFO or device of that name would hang the load.
    const QFileInfo file(path);
    return file.isFile() && file.isReadable();
}

VxError VxMainWindowExt::saveConfigStatus()
{
    // Keeps only the error, dropping the save status.
    return saveConfig().error;
}

bool VxMainWindowExt::saveDesignFile()
{
    // Returns true here, so completeDocumentSave never fails on the design file in this class.
    return true;
}

void VxMainWindowExt::refreshState()
{
    // m_notRefreshing is false while a refresh runs, so a call made from inside one (a modified
    // signal, say) returns at once.
    if (!m_notRefreshing)
        return;
    m_notRefreshing = false;
    refreshNotices();
    // Marks the window modified, which shows the [*] in the title.
    setWindowModified(isConfigModified());
    m_notRefreshing = true;
}

void VxMainWindowExt::refreshNotices()
{
    // Rebuilt from scratch each time; currentNotices reads this list.
    m_notices.clear();
    collectNotices(m_notices);
    addExtraNotices(m_notices);
    if (m_noticeView)
        m_noticeView->setNotices(m_notices);
}

void VxMainWindowExt::updateActions()
{
    // Refreshes notices and the modified mark first, so the actions follow the current document.
    refreshState();
    const bool open = m_fileManager->isOpen();
    // A document opened through the config option is never closed or saved elsewhere, but can
    // still be saved, exported and imported into.
    const bool blocked = m_fileManager->createIfMissing();
    m_closeAction->setEnabled(open && !blocked);
    m_saveAsAction->setEnabled(open && !blocked);
    m_saveAction->setEnabled(open);
    m_exportAction->setEnabled(open);
    m_importAction->setEnabled(open);
    m_openInExplorerAction->setEnabled(m_fileManager->hasFilePath());
}

bool VxMainWindowExt::maybeSave()
{
    // After a failed code generation the user is asked even when nothing has changed since; the
    // default answer is No, which cancels the close or switch.
    if (m_codeGenerationFailed) {
        const QMessageBox::StandardButton answer = VxDialogs::instance().question(
            widget(), displayName(), tr("Code generation failed on the last save.\nAre you sure you want to exit?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
        // Go on: changes made since that save still deserve the save question.
    }
    if (!isConfigModified())
        return true;

    // Yes saves, No discards; Cancel or any other answer keeps the document and returns false.
    const QMessageBox::StandardButton answer = VxDialogs::instance().question(
        widget(), displayName(), tr("The configuration has been modified.\nDo you want to save your changes?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes)
        return false;
    // Either prompt declining ends the close or switch without saving.
    if (!confirmNotices(SaveOperationSave) || !confirmOverwriteChangedFile())
        return false;
    const VxSaveResult result = saveConfig();
    // Cleared before showSaveResult, which sets it again if this save's code generation fails too.
    m_codeGenerationFailed = false;
    refreshUi();
    // Any status other than Saved, including a failed code generation, keeps the window open and
    // reports why.
    if (result.status != VxSaveResult::Saved) {
        showSaveResult(result);
        return false;
    }
    return true;
}

void VxMainWindowExt::collectNotices(VxNotices& notices)
{
    // Without an open document the list stays empty, yet the signal is still emitted so listeners
    // clear their copies.
    if (m_fileManager && m_fileManager->isOpen()) {
        configuration()->notices(notices);
        addVersionNotice(notices);
    }
    // onNoticesUpdated is emitted with the collected list before addExtraNotices adds to it.
    emit onNoticesUpdated(notices);
}

void VxMainWindowExt::addVersionNotice(VxNotices& notices)
{
    // Only with a file: the current record may load the environment's tools,
    // which must not happen before the window is first painted.
    if (!m_fileManager->hasFilePath())
        return;
    const VxLastSavedWithInfo current = m_fileManager->currentSavedWithInfo();
    const VxLastSavedWithInfo last = m_fileManager->lastSavedWithInfo();
    // No notice when both application and version match the last save.
    if (current.application() == last.application() && !(current.version() != last.version()))
        return;
    // The notice points at the file name alone, with an empty item path.
    auto location
        = std::make_shared<VxGenericLocation>(QFileInfo(m_fileManager->absoluteFilePath()).fileName(), QStringList());
    notices.emplace_back(infoNoticeType(), location,
                         tr("The configuration file was last saved with a different version of the configurator "
                            "than will be used to perform code generation on save. Last saved with: %1. "
                            "Current: %2.")
                             .arg(last.toString(), current.toString()));
}

void VxMainWindowExt::addExtraNotices(VxNotices&)
{ }

QString VxMainWindowExt::noticesText()
{
    // Uses configuration() unchecked, so a file manager must be set.
    return configuration()->noticesText();
}

QString VxMainWindowExt::openFileFilter()
{
    // For an extension ".abc" this gives "Configurator files (*.abc);;All files (*.*)".
    return tr("Configurator files (*%1);;All files (*.*)").arg(m_fileManager->fileExtension());
}

QString VxMainWindowExt::importFileFilter()
{
    return openFileFilter();
}

bool VxMainWindowExt::isRecentFilesEnabled()
{
    // The hooks from here to isUndoPersistent only return this class's defaults: recent files, the
    // notice list and undo on, no blocking or confirming on notices, no reopening of the last
    // file, undo history not kept between runs.
    return true;
}

bool VxMainWindowExt::isNoticeListEnabled()
{
    return true;
}

bool VxMainWindowExt::blockSaveOnNotices()
{
    return false;
}

bool VxMainWindowExt::confirmSaveOnNotices()
{
    return true;
}

bool VxMainWindowExt::reopenLastFile()
{
    return false;
}

bool VxMainWindowExt::isUndoEnabled()
{
    return true;
}

bool VxMainWindowExt::isUndoPersistent()
{
    return false;
}

void VxMainWindowExt::gotoNoticeOwner(VxLocation*)
{ }

bool VxMainWindowExt::canNewConfig()
{
    // New, Open and Close all require the unsaved-changes question to be answered first.
    return maybeSave();
}

bool VxMainWindowExt::canOpenConfig()
{
    return maybeSave();
}

bool VxMainWindowExt::canCloseConfig()
{
    return maybeSave();
}

bool VxMainWindowExt::canImportConfig()
{
    // Import needs an open document and asks no save question.
    return m_fileManager->isOpen();
}

bool VxMainWindowExt::canSaveConfig()
{
    // The file-changed question comes before the notice question; either refusal stops the save.
    return confirmOverwriteChangedFile() && confirmNotices(SaveOperationSave);
}

bool VxMainWindowExt::canSaveConfigAs()
{
    return confirmNotices(SaveOperationSave);
}

bool VxMainWindowExt::canExportConfig()
{
    return confirmNotices(SaveOperationExport);
}

VxError VxMainWindowExt::newConfig()
{
    // Always reported as success; the manager's own outcome is not checked here.
    m_fileManager->newConfiguration();
    return VxError::success();
}

VxError VxMainWindowExt::openConfig()
{
    return chooseAndOpenFile(false);
}

VxError VxMainWindowExt::closeConfig()
{
    m_fileManager->closeConfiguration();
    return VxError::success();
}

VxError VxMainWindowExt::importConfig()
{
    return chooseAndOpenFile(true);
}

VxSaveResult VxMainWindowExt::saveConfig()
{
    // With no file yet a save becomes Save As, which asks for a name.
    if (!m_fileManager->hasFilePath())
        return saveConfigAs(false);

    showStatusMessage(tr("Saving %1...").arg(m_fileManager->absoluteFilePath()));
    // onSaveStarted and onSaveFinished do nothing here; they bracket only the manager's save call.
    onSaveStarted();
    VxSaveResult result = m_fileManager->save();
    onSaveFinished();
    if (result.status == VxSaveResult::Saved) {
        // completeDocumentSave may turn a Saved result into the design-file failure, and then the
        // file is not added to the recent list.
        if (!completeDocumentSave(result))
            return result;
        addRecentFile(m_fileManager->filePath());
    }
    return result;
}

bool VxMainWindowExt::completeDocumentSave(VxSaveResult& result)
{
    if (!saveDesignFile()) {
        // Status 3 is the design-file failure that showSaveResult reports under its own text.
        result = {3, VxError(-1, tr("Saving the design.nimbar file failed."))};
        return false;
    }
    // A good save ends the warning about an earlier failed code generation.
    m_codeGenerationFailed = false;
    // Clearing the modified flag sends modifiedChanged, which refreshes the notices and the title
    // mark.
    configuration()->setModified(false);
    return true;
}

VxSaveResult VxMainWindowExt::saveConfigAs(bool exportCopy)
{
    const QString extension = m_fileManager->fileExtension();
    const QString filter = tr("Configurator files (*%1);;All files (*.*)").arg(extension);
    QString selectedFilter = filter;
    const QString word = exportCopy ? tr("Export") : tr("Save");
    // The dialog opens in the document's folder; the word is "Export" or "Save" in the title and
    // the status message.
    QString file = VxDialogs::instance().saveFileName(widget(), tr("%1 Configuration File").arg(word),
                                                      m_fileManager->absolutePath(), filter, &selectedFilter);
    // A cancelled dialog gives status 4 with an empty message, which showSaveResult does not
    // report.
    if (file.isEmpty())
        return {4, VxError(-1, QString())};
    // The extension is appended only when missing, e.g. "plant" becomes "plant.abc" for ".abc",
    // while "PLANT.ABC" is kept as typed.
    if (!hasFileExtension(file, extension, Qt::CaseInsensitive))
        file += extension;

    showStatusMessage(tr("%1 %2...").arg(word, file));
    onSaveStarted();
    VxSaveResult result;
    if (exportCopy) {
        const VxError exported = m_fileManager->saveCopy(file);
        // The copy's error decides between Saved and NotSaved.
        result = {exported.isFailure() ? VxSaveResult::NotSaved : VxSaveResult::Saved, exported};
    } else {
        result = m_fileManager->saveAs(file);
    }
    onSaveFinished();

    if (result.status == VxSaveResult::Saved) {
        // An export skips completeDocumentSave, so the modified flag and the code-generation
        // warning are left as they were.
        if (!exportCopy && !completeDocumentSave(result))
            return result;
        addRecentFile(m_fileManager->filePath());
    }
    return result;
}

VxError VxMainWindowExt::exportConfig()
{
    return saveConfigAs(true).error;
}

bool VxMainWindowExt::pasteConfigText(const QString& text)
{
    // Anything not starting with "<?xml" is refused silently and changes nothing.
    if (!text.startsWith(pasteMarker))
        return false;

    // Taken before the loading flag goes up, so that a pending edit is in it.
    const VxResult<QByteArray> before = m_fileManager->serialize();
    // A document that cannot be serialized is not pasted over, since there would be nothing to go
    // back to.
    if (!before.isSuccess()) {
        showError(tr("Failed to paste the configuration.\n"), before.error());
        return false;
    }
    VxConfigurationBase* document = configuration();
    // Kept so that a failed paste can put the modified flag back as it was.
    const bool wasModified = document->isModified();

    document->setLoading(true);
    showStatusMessage(tr("Paste config"));
    const VxError pasted = restoreConfigData(text.toUtf8());
    if (pasted.isFailure()) {
        // Unreadable data left the document at its defaults: put it back as
        // it was, quietly, while the loading flag keeps the undo history out.
        restoreConfigData(before.value());
        document->setModified(wasModified);
        document->setLoading(false);
        showStatusText();
        showError(tr("Failed to paste the configuration.\n"),
                  pasted.message().isEmpty() ? VxError(-1, tr("The pasted data could not be read.")) : pasted);
        return false;
    }
    document->setLoading(false);
    // A good paste always counts as a modification and is announced as one change, tagged Pasted.
    document->setModified(true);
    document->announceChange(tr("Paste config"), VxChangeId::Pasted);
    showStatusText();
    return true;
}

bool VxMainWindowExt::reservedHook()
{
    return false;
}

void VxMainWindowExt::startWithoutFile()
{
    // Starts a new empty configuration when no file was opened.
    m_fileManager->newConfiguration();
}

VxNoticeType VxMainWindowExt::currentNotices()
{
    // Keeps the notice with the lowest order value; on equal values the first one stays, and an
    // empty list gives a default-constructed type.
    const VxNotice* mostSevere = nullptr;
    for (const VxNotice& notice : m_notices) {
        if (!mostSevere || notice.type().order() < mostSevere->type().order())
            mostSevere = &notice;
    }
    return mostSevere ? mostSevere->type() : VxNoticeType();
}

void VxMainWindowExt::addWindowAction(QAction* action)
{
    addAction(action);
}

void VxMainWindowExt::refreshUi()
{
    // Status text, then actions (which refresh the notices and the modified mark), then title.
    showStatusText();
    updateActions();
    updateTitle();
}

void VxMainWindowExt::updateTitle()
{
    QString name;
    if (m_fileManager) {
        // cleanPath normalises separators and "." or ".." parts; without a manager the name stays
        // empty.
        name = QDir::cleanPath(m_fileManager->hasFilePath() ? m_fileManager->absoluteFilePath() : tr("Untitled"));
    }
    // "[*]" is Qt's placeholder for the modified mark, shown only while setWindowModified(true)
    // holds.
    setWindowTitle(tr("%1[*] - %2").arg(name, displayName()));
}

void VxMainWindowExt::createEditMenu()
{
    m_editMenu = insertMenu(tr("&Edit"));
}

// Creates the menu when it is null and otherwise adds a separator first if asked, so a fresh menu
// never starts with a separator.
void VxMainWindowExt::addActionToMenu(QWidget* parent, QMenu*& menu, QAction* action, bool separatorFirst)
{
    if (!action)
        return;
    if (!menu)
        menu = new QMenu(parent);
    else if (separatorFirst)
        menu->addSeparator();
    menu->addAction(action);
}

QWidget* VxMainWindowExt::widget()
{
    // Parent of every dialog this window shows.
    return this;
}

QString VxMainWindowExt::designFileFilter()
{
    return tr("Design files (*.nimbar)");
}

void VxMainWindowExt::showSaveResult(const VxSaveResult& result)
{
    // Nothing is shown for a good save or for a result without message, such as a cancelled Save
    // As.
    if (result.status == VxSaveResult::Saved || result.error.message().isEmpty())
        return;
    switch (result.status) {
    case VxSaveResult::NotSaved:
        showError(tr("Failed to save the configuration.\n"), result.error);
        break;
    case 3:
        showError(tr("Failed to save the design.nimbar file.\n"), result.error);
        break;
    // Any other status is treated as a failed code generation: the file was written, and the next
    // maybeSave asks before leaving.
    default:
        m_codeGenerationFailed = true;
        VxDialogs::instance().messageBox(
            widget(), QMessageBox::Warning, displayName(),
            tr("<p>File successfully saved but there were errors generating the configuration code.</p>"),
            QMessageBox::Ok, QMessageBox::NoButton, result.error.message());
        break;
    }
}

void VxMainWindowExt::showError(const QString& prefix, const VxError& error)
{
    // Failure alone is not enough: a failure with an empty message is silent.
    if (error.isFailure() && !error.message().isEmpty())
        showCritical(prefix + error.message());
}

void VxMainWindowExt::showCritical(const QString& text)
{
    if (!text.isEmpty())
        VxDialogs::instance().critical(widget(), displayName(), text);
}

bool VxMainWindowExt::confirmNotices(int operation)
{
    // Moving focus away and back lets a focused editor see a focus change before the notices are
    // read.
    refocus();
    QString text = noticesText();
    if (text.isEmpty())
        return true;
    // With neither blocking nor confirming, notices never stop the operation.
    if (!blockSaveOnNotices() && !confirmSaveOnNotices())
        return true;

    text = tr("The configuration contains ") + configuration()->mostSevereNoticeType().pluralName().toLower()
        + tr(":\n") + text;
    // Blocking wins over confirming: the user is told to fix the notices and the operation is
    // refused.
    if (blockSaveOnNotices()) {
        text += tr("\nPlease fix them in order to save the configuration.");
        VxDialogs::instance().critical(widget(), displayName(), text);
        return false;
    }
    text += tr("\nDo you want to %1 the configuration?").arg(operationVerb(operation));
    // Only Yes goes on; No or closing the box refuses.
    return VxDialogs::instance().warning(widget(), displayName(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

bool VxMainWindowExt::confirmOverwriteChangedFile()
{
    // Asks only when the manager reports the file changed on disk; only Ok lets the save overwrite
    // it.
    if (!m_fileManager->isFileChangedOnDisk())
        return true;
    return VxDialogs::instance().question(
               widget(), displayName(),
               tr("Date/time of file '%1' changed. Rewrite anyway?").arg(m_fileManager->absoluteFilePath()),
               QMessageBox::Ok | QMessageBox::Cancel)
        == QMessageBox::Ok;
}

VxError VxMainWindowExt::chooseAndOpenFile(bool import)
{
    // Open and Import differ only in filter, title and whether openFile imports.
    const QString filter = import ? importFileFilter() : openFileFilter();
    QString selectedFilter = filter;
    const QString file
        = VxDialogs::instance().openFileName(widget(), tr("%1 Configuration File").arg(operationTitle(import)),
                                             m_fileManager->absolutePath(), filter, &selectedFilter);
    // A cancelled dialog gives -1 with no message, which no caller shows.
    if (file.isEmpty())
        return VxError(-1, QString());
    return openFile(file, import);
}

bool VxMainWindowExt::openFileFromApplication(const QString& file)
{
    // Set before opening, so a later processCommandLine does not start an empty configuration over
    // this file.
    m_openRequested = true;
    return openFile(file, false).isSuccess();
}

QString VxMainWindowExt::operationVerb(int operation)
{
    // Overloads: an int operation gives "save" or "export", a bool gives "open" or "import";
    // openFile passes its bool import and so gets the second.
    return operation == SaveOperationExport ? tr("export") : tr("save");
}

QString VxMainWindowExt::operationVerb(bool import)
{
    return import ? tr("import") : tr("open");
}

QString VxMainWindowExt::operationTitle(int operation)
{
    return operation == SaveOperationExport ? tr("Export") : tr("Save");
}

QString VxMainWindowExt::operationTitle(bool import)
{
    return import ? tr("Import") : tr("Open");
}

void VxMainWindowExt::restoreUndoStorage()
{
    // Undo history is loaded only when it is kept between runs and the document was not created on
    // demand through the config option.
    if (m_undoStack && isUndoPersistent() && !m_fileManager->createIfMissing())
        m_undoStack->loadStorage();
}

void VxMainWindowExt::addRecentFileActions()
{
    // The separator and the entries go above Exit, the separator first so it sits between the
    // other file actions and the list.
    m_recentFiles->setSeparator(insertFileSeparator());
    for (QAction* action : m_recentFiles->actions())
        insertFileAction(action);
    updateRecentFileActions();
}

void VxMainWindowExt::addRecentFile(const QString& path)
{
    // An empty path, as from a document without file, is never added.
    if (!isRecentFilesEnabled() || path.isEmpty())
        return;
    m_recentFiles->add(path);
    updateRecentFileActions();
}

void VxMainWindowExt::removeRecentFile(const QString& path)
{
    if (!isRecentFilesEnabled())
        return;
    m_recentFiles->remove(path);
    updateRecentFileActions();
}

void VxMainWindowExt::updateRecentFileActions()
{
    if (!isRecentFilesEnabled())
        return;
    // A document made when missing has no file to offer again yet.
    m_recentFiles->showActions(m_fileManager && m_fileManager->createIfMissing() ? 0 : VxRecentFiles::count);
}

const QStringList& VxMainWindowExt::recentFiles() const
{
    return m_recentFiles->files();
}

const QVector<QAction*>& VxMainWindowExt::recentFileActions() const
{
    return m_recentFiles->actions();
}

QAction* VxMainWindowExt::recentFilesSeparator() const
{
    return m_recentFiles->separator();
}

QString VxMainWindowExt::acceptedDropPath(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Nothing is accepted while Open is disabled, e.g. after the config option disabled it.
    if (data && m_openAction && m_openAction->isEnabled()) {
        if (data->hasUrls()) {
            const QList<QUrl> urls = data->urls();
            // The first local URL naming a config file wins; others are not looked at.
            for (const QUrl& url : urls) {
                if (!url.isLocalFile())
                    continue;
                const QString path = url.toLocalFile();
                if (isConfigFile(path)) {
                    event->setDropAction(windowDropAction());
                    event->accept();
                    return path;
                }
            }
        }
        // Plain dropped text counts when it is itself the path of a config file.
        if (data->hasText()) {
            const QString text = data->text();
            if (isConfigFile(text)) {
                event->setDropAction(windowDropAction());
                event->accept();
                return text;
            }
        }
    }
    // Ignoring tells Qt the window rejects the drag, so the cursor shows no drop.
    event->ignore();
    return QString();
}

void VxMainWindowExt::openPath(const QString& path, bool import)
{
    if (path.isEmpty())
        return;
    // Import asks only for an open document, open asks the save question first.
    if (import ? canImportConfig() : canOpenConfig())
        openFile(path, import);
}

Qt::DropAction VxMainWindowExt::windowDropAction() const
{
    // Copy by default; dropEvent imports only when this returns LinkAction.
    return Qt::CopyAction;
}

Qt::DropAction VxMainWindowExt::dropActionForModifiers()
{
    // Alt held gives LinkAction, otherwise CopyAction.
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier) ? Qt::LinkAction : Qt::CopyAction;
}

void VxMainWindowExt::on_actionResetViewTriggered()
{
    // Returns toolbars and docks to the layout saved in initialize.
    restoreState(m_defaultState, 0);
}

void VxMainWindowExt::on_actionShowAppArgsTriggered()
{
    // Lists the program's command-line arguments one per line.
    VxDialogs::instance().information(
        widget(), displayName(),
        QStringLiteral("Program starts with command line:\n%1").arg(QCoreApplication::arguments().join('\n')));
}

void VxMainWindowExt::on_actionCopyConfigTriggered()
{ }

void VxMainWindowExt::on_actionPasteConfigTriggered()
{ }

void VxMainWindowExt::on_actionDebugFunctionTriggered()
{ }

void VxMainWindowExt::on_actionNewConfigTriggered()
{
    if (!canNewConfig())
        return;
    showError(tr("Failed to create new configuration.\n"), newConfig());
    refreshUi();
}

void VxMainWindowExt::on_actionOpenConfigTriggered()
{
    if (!canOpenConfig())
        return;
    // The result is not checked here: openFile has already reported any failure.
    openConfig();
    refreshUi();
}

void VxMainWindowExt::on_actionCloseConfigTriggered()
{
    if (!canCloseConfig())
        return;
    showError(tr("Failed to close the configuration.\n"), closeConfig());
    refreshUi();
}

void VxMainWindowExt::on_actionImportConfigTriggered()
{
    if (!canImportConfig())
        return;
    importConfig();
    refreshUi();
}

void VxMainWindowExt::on_actionSaveConfigTriggered()
{
    // Without a file path Save goes straight to Save As, which asks only the notice question, not
    // the file-changed one.
    if (!m_fileManager->hasFilePath()) {
        on_actionSaveAsConfigTriggered();
        return;
    }
    if (!canSaveConfig())
        return;
    showSaveResult(saveConfig());
    refreshUi();
}

void VxMainWindowExt::on_actionSaveAsConfigTriggered()
{
    if (!canSaveConfigAs())
        return;
    showSaveResult(saveConfigAs(false));
    refreshUi();
}

void VxMainWindowExt::on_actionExportConfigTriggered()
{
    if (!canExportConfig())
        return;
    showError(tr("Failed to export the configuration.\n"), exportConfig());
    refreshUi();
}

void VxMainWindowExt::on_actionOpenContainingFolderTriggered()
{
    if (!m_fileManager->hasFilePath())
        return;
    const QString folder = QFileInfo(m_fileManager->absoluteFilePath()).absolutePath();
    // Opens the folder holding the document, not the document itself.
    VxDialogs::instance().openUrl(QUrl::fromLocalFile(folder));
}

void VxMainWindowExt::on_linkActivated(const QString& link)
{
    // A link stands for its action: while the action is disabled (a command
    // runs, say) the link does nothing either.
    if (link == QLatin1String("#open") && openAction()->isEnabled())
        on_actionOpenConfigTriggered();
    else if (link == QLatin1String("#new") && newAction()->isEnabled())
        on_actionNewConfigTriggered();
}

void VxMainWindowExt::onSaveStarted()
{ }

void VxMainWindowExt::onSaveFinished()
{ }

void VxMainWindowExt::gotoNotice(VxNotice notice)
{
    // Passes the raw location, which may be null when the notice has none.
    gotoNoticeOwner(notice.location().get());
}

void VxMainWindowExt::onConfigModifiedChanged()
{
    // During a load the refresh is only recorded; loadConfig runs it once afterwards.
    if (m_refreshDeferred) {
        m_refreshDue = true;
        return;
    }
    refreshState();
}

void VxMainWindowExt::commitEdits()
{
    // Refocusing is skipped while a refresh runs, so focus is not changed from inside
    // refreshState.
    if (m_notRefreshing)
        refocus();
}

void VxMainWindowExt::refocus()
{
    // Without a focused widget nothing happens.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
        focused->setFocus(Qt::OtherFocusReason);
    }
}

void VxMainWindowExt::closeEvent(QCloseEvent* event)
{
    // Refusing the save question keeps the window open and the event ignored.
    if (!maybeSave()) {
        event->ignore();
        return;
    }
    event->accept();
    VxMainWindow::closeEvent(event);
}

void VxMainWindowExt::dragEnterEvent(QDragEnterEvent* event)
{
    // Enter and move only decide acceptance; nothing is opened until the drop.
    acceptedDropPath(event);
}

void VxMainWindowExt::dragMoveEvent(QDragMoveEvent* event)
{
    acceptedDropPath(event);
}

void VxMainWindowExt::dropEvent(QDropEvent* event)
{
    QString path = acceptedDropPath(event);
    // Made absolute so the recent list and the title get a full path.
    if (!path.isEmpty())
        path = QFileInfo(path).absoluteFilePath();
    // An empty path means the drop was rejected, and openPath then does nothing.
    openPath(path, windowDropAction() == Qt::LinkAction);
}

bool VxMainWindowExt::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    const bool handled = VxMainWindow::nativeEvent(eventType, message, result);
    // After a display scale change, pending events are processed and screenChanged is emitted for
    // the same screen, so the window takes up the new scale.
    if (isDisplayScaleChangeMessage(eventType, message)) {
        // Let Qt take up the new scale: it reacts to a screen change.
        QCoreApplication::processEvents();
        if (QWindow* window = windowHandle())
            emit window->screenChanged(window->screen());
    }
    return handled;
}

QMenu* VxMainWindowExt::createPopupMenu()
{
    QMenu* menu = VxMainWindow::createPopupMenu();
    // Reset View is appended after a separator to the toolbar/dock context menu; with no menu one
    // is created for it alone.
    addActionToMenu(this, menu, m_resetViewAction, true);
    return menu;
}

void VxMainWindowExt::saveSettings()
{
    // Undo history is written before the window settings, only when it is kept between runs.
    if (m_undoStack && isUndoPersistent())
        m_undoStack->saveStorage();

    QSettings* store = settings();
    store->beginGroup(QLatin1String(settingsGroup));
    store->remove(QString());
    store->endGroup();

    // The base writes geometry and dock layout between the clearing of this group and its new
    // keys.
    VxMainWindow::saveSettings();

    // Without a manager the last file name read by restoreSettings is written back unchanged.
    if (m_fileManager)
        m_lastFileName = m_fileManager->filePath();
    store->beginGroup(QLatin1String(settingsGroup));
    store->setValue(QLatin1String(lastFileNameKey), m_lastFileName);
    store->setValue(QLatin1String(recentFileListKey), m_recentFiles->files());
    store->endGroup();

    if (m_noticeView)
        m_noticeView->saveState();
}

void VxMainWindowExt::restoreSettings()
{
    VxMainWindow::restoreSettings();
    QSettings* store = settings();
    store->beginGroup(QLatin1String(settingsGroup));
    m_lastFileName = store->value(QLatin1String(lastFileNameKey)).toString();
    // Without recent files the list is not this window's: it goes back whole.
    m_recentFiles->setFiles(store->value(QLatin1String(recentFileListKey)).toStringList(), isRecentFilesEnabled());
    store->endGroup();
    // The notice view keeps its own state and is restored only when the dock exists.
    if (m_noticeView)
        m_noticeView->restoreState();
}

} // namespace config_toolkit
} // namespace nimbar
