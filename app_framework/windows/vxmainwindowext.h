#pragma once

#include "app_framework/windows/vxmainwindow.h"
#include "app_framework/windows/vxrecentfiles.h"
#include "configurator_core/notices/vxnotice.h"
#include "configurator_core/undo/ivxundohost.h"
#include "configurator_core/values/vxerror.h"
#include "configurator_core/values/vxsaveresult.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <memory>

class QDockWidget;
class QDropEvent;
class QToolBar;

namespace nimbar {
namespace config_toolkit {

class IVxConfigFileManager;
class VxConfigurationBase;
class VxLocation;
class VxNoticeSetView;
class VxUndoStack;

// The main window of a configurator that edits one document through its
// configuration-file manager: the file actions (New, Open, Close, Import,
// Save, Save As, Export, Open in System Explorer) with their prompts and save
// results, the title and modified mark, the start-up from the command line,
// the notice dock, the undo host, paste, drag and drop, recent files and the
// window settings. A configurator derives its window from this class, calls
// setConfigFileManager in its constructor, places the actions into its menus
// and overrides hooks and switches.
//
// Every message box and file dialog goes through VxDialogs.
class VxMainWindowExt : public VxMainWindow, public IVxUndoHost
{
    Q_OBJECT

public:
    // Operations of confirmNotices, operationVerb and operationTitle.
    enum SaveOperation : int { SaveOperationSave = 0, SaveOperationExport = 1 };

    static constexpr int recentFileCount = VxRecentFiles::count;

    explicit VxMainWindowExt(QWidget* parent = nullptr);
    // Deletes the undo stack first.
    ~VxMainWindowExt() override;

    // Attaches the manager (not owned): builds the notice dock, the actions,
    // the main tool bar and, when isUndoEnabled, the undo stack. Called once,
    // in the derived window's constructor, before initialize.
    void setConfigFileManager(IVxConfigFileManager* manager);

    using VxMainWindow::initialize;
    void initialize(QObject* application, VxCommandLineParser& parser, bool skipRestoreSettings,
                    bool showStatusMessages) override;
    void processCommandLine(VxCommandLineParser& parser) override;
    void saveSettings() override;
    void restoreSettings() override;

    virtual bool isConfigModified();
    // Shown with no time-out while status messages are shown; empty brings back "Ready".
    void showStatusMessage(const QString& text) override;
    virtual void enableUpdates(bool enable);
    void applyConfigData(const QByteArray& bytes) override;
    void applyConfigSnapshot(const QByteArray& bytes, const VxConfigSnapshotPtr& snapshot) override;
    VxConfigSnapshotPtr takeConfigSnapshot() override;
    bool isUndoLocked() const override;
    virtual VxError openFile(const QString& path, bool import);
    virtual VxError loadConfig(const QString& path, bool import);
    virtual bool isConfigFile(const QString& path);
    virtual VxError saveConfigStatus();
    virtual bool saveDesignFile();
    virtual void refreshState();
    virtual void refreshNotices();
    virtual void updateActions();
    virtual bool maybeSave();
    virtual void collectNotices(VxNotices& notices);
    virtual void addExtraNotices(VxNotices& notices);
    virtual QString noticesText();
    virtual QString openFileFilter();
    virtual QString importFileFilter();
    virtual bool isRecentFilesEnabled();
    virtual bool isNoticeListEnabled();
    virtual bool blockSaveOnNotices();
    virtual bool confirmSaveOnNotices();
    virtual bool reopenLastFile();
    virtual bool isUndoEnabled();
    virtual bool isUndoPersistent();
    virtual void gotoNoticeOwner(VxLocation* location);
    virtual bool canNewConfig();
    virtual bool canOpenConfig();
    virtual bool canCloseConfig();
    virtual bool canImportConfig();
    virtual bool canSaveConfig();
    virtual bool canSaveConfigAs();
    virtual bool canExportConfig();
    virtual VxError newConfig();
    virtual VxError openConfig();
    virtual VxError closeConfig();
    virtual VxError importConfig();
    virtual VxSaveResult saveConfig();
    virtual VxSaveResult saveConfigAs(bool exportCopy);
    virtual VxError exportConfig();
    // Replaces the document with pasted configuration text (starting with
    // "<?xml"); a paste that does not load leaves the document as it was.
    virtual bool pasteConfigText(const QString& text);
    virtual bool reservedHook();
    virtual void startWithoutFile();

    // The dock and tool-bar toggles, then Reset View.
    QMenu* createPopupMenu() override;

    // The most severe type of the window's notices; the empty type for none.
    VxNoticeType currentNotices() override;
    void addWindowAction(QAction* action) override;

    // Clears the status message, then updateActions and updateTitle.
    void refreshUi();
    void updateTitle();
    // The "&Edit" menu between File and Help.
    void createEditMenu();
    // Creates menu (with parent) on first use, else adds a separator first
    // when asked; then adds the action. A null action changes nothing.
    static void addActionToMenu(QWidget* parent, QMenu*& menu, QAction* action, bool separatorFirst);
    // Parent of every box and dialog of the window.
    QWidget* widget();
    static QString designFileFilter();
    void showSaveResult(const VxSaveResult& result);
    void showError(const QString& prefix, const VxError& error);
    void showCritical(const QString& text);
    bool confirmNotices(int operation);
    bool confirmOverwriteChangedFile();
    VxError chooseAndOpenFile(bool import);
    // The application's request to open a file; true when it opened.
    bool openFileFromApplication(const QString& file);
    static QString operationVerb(int operation);
    static QString operationVerb(bool import);
    static QString operationTitle(int operation);
    static QString operationTitle(bool import);
    // Loads the undo history file when the history is kept across runs.
    void restoreUndoStorage();

    // A separator and the recent-file entries above Exit.
    void addRecentFileActions();
    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);
    void updateRecentFileActions();
    // The configuration file a drop carries (accepting the event), else
    // empty (ignoring it).
    QString acceptedDropPath(QDropEvent* event);
    void openPath(const QString& path, bool import);
    Qt::DropAction windowDropAction() const;
    static Qt::DropAction dropActionForModifiers();

    IVxConfigFileManager* fileManager() const { return m_fileManager; }
    VxConfigurationBase* configuration() const;
    const QString& lastFileName() const { return m_lastFileName; }
    bool codeGenerationFailed() const { return m_codeGenerationFailed; }
    bool openRequested() const { return m_openRequested; }
    const QByteArray& defaultState() const { return m_defaultState; }
    const VxNotices& notices() const { return m_notices; }
    const QStringList& recentFiles() const;

    QAction* newAction() const { return m_newAction; }
    QAction* openAction() const { return m_openAction; }
    QAction* closeAction() const { return m_closeAction; }
    QAction* saveAction() const { return m_saveAction; }
    QAction* saveAsAction() const { return m_saveAsAction; }
    QAction* importAction() const { return m_importAction; }
    QAction* exportAction() const { return m_exportAction; }
    QAction* openInExplorerAction() const { return m_openInExplorerAction; }
    QAction* toolBarToggleAction() const { return m_toolBarToggleAction; }
    QAction* noticeListToggleAction() const { return m_noticeListToggleAction; }
    QAction* resetViewAction() const { return m_resetViewAction; }
    QAction* showParametersAction() const { return m_showParametersAction; }
    QAction* copyAction() const { return m_copyAction; }
    QAction* pasteAction() const { return m_pasteAction; }
    QAction* debugAction() const { return m_debugAction; }
    const QVector<QAction*>& recentFileActions() const;
    QAction* recentFilesSeparator() const;
    QToolBar* mainToolBar() const { return m_mainToolBar; }
    QDockWidget* noticeDock() const { return m_noticeDock; }
    VxNoticeSetView* noticeView() const { return m_noticeView; }
    // Null when isUndoEnabled is false.
    VxUndoStack* undoStack() const { return m_undoStack.get(); }
    QMenu* editMenu() const { return m_editMenu; }

signals:
    void onNoticesUpdated(nimbar::config_toolkit::VxNotices& notices);

public slots:
    void on_actionResetViewTriggered();
    void on_actionShowAppArgsTriggered();
    virtual void on_actionCopyConfigTriggered();
    virtual void on_actionPasteConfigTriggered();
    virtual void on_actionDebugFunctionTriggered();
    void on_actionNewConfigTriggered();
    void on_actionOpenConfigTriggered();
    void on_actionCloseConfigTriggered();
    void on_actionImportConfigTriggered();
    void on_actionSaveConfigTriggered();
    void on_actionSaveAsConfigTriggered();
    void on_actionExportConfigTriggered();
    virtual void on_actionOpenContainingFolderTriggered();
    // "#open" runs Open, "#new" runs New; other links do nothing.
    virtual void on_linkActivated(const QString& link);
    virtual void onSaveStarted();
    virtual void onSaveFinished();
    virtual void gotoNotice(nimbar::config_toolkit::VxNotice notice);
    virtual void onConfigModifiedChanged();
    // Makes an editor in the middle of an edit commit its value.
    void commitEdits();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

    void createNoticeDock();
    void addVersionNotice(VxNotices& notices);
    // Inside openFile, whose end refreshes the window (refreshUi) once.
    bool isOpeningFile() const { return m_openingFile; }

private:
    void createActions();
    // Clears and sets again the focus of the focused widget.
    static void refocus();
    // Undoable restore of configuration bytes with updates off; the restore's status.
    VxError restoreConfigData(const QByteArray& bytes);
    // After a good save of the document itself (not of an exported copy): the
    // design file, then the window's marks. False, with `result` telling why,
    // when the design file failed.
    bool completeDocumentSave(VxSaveResult& result);

    IVxConfigFileManager* m_fileManager = nullptr;
    QString m_lastFileName;
    bool m_codeGenerationFailed = false;
    QAction* m_newAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_importAction = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_openInExplorerAction = nullptr;
    QAction* m_toolBarToggleAction = nullptr;
    QAction* m_noticeListToggleAction = nullptr;
    QAction* m_resetViewAction = nullptr;
    QAction* m_showParametersAction = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_pasteAction = nullptr;
    QAction* m_debugAction = nullptr;
    QToolBar* m_mainToolBar = nullptr;
    QDockWidget* m_noticeDock = nullptr;
    VxNoticeSetView* m_noticeView = nullptr;
    std::unique_ptr<VxUndoStack> m_undoStack;
    QMenu* m_editMenu = nullptr;
    VxNotices m_notices;
    bool m_notRefreshing = true;
    // While the window loads a file, changes of the document only mark a
    // refresh as due; the load's end runs it once.
    bool m_refreshDeferred = false;
    bool m_refreshDue = false;
    bool m_openingFile = false;
    VxRecentFiles* m_recentFiles = nullptr;
    bool m_openRequested = false;
    QByteArray m_defaultState;
};

} // namespace config_toolkit
} // namespace nimbar
