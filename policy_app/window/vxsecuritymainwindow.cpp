/*
 * Builds the security policy window: File, Edit, View and Execute menus, a tool bar with the probe
 * box, the log dock and the tab views, and sends each device command to the controller with the
 * policy's target, the selected probe and the policy file. The tab views are made on first need by
 * makeViews, and notices collected before then are kept and shown once the views exist. The
 * controller's runningChanged drives updateActions, which disables commands while one runs.
 * Commands whose outcome matters here go through runThen with a callback that gets success or
 * failure. A save that leaves custom key files missing queues them in the VxKeyCreateState.
 */
#include "policy_app/window/vxsecuritymainwindow.h"

#include "app_framework/utilities/saferichtext.h"
#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/log/vxlog.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/notices/vxlocation.h"
#include "configurator_core/properties/vxbinding.h"
#include "configurator_core/undo/vxundostack.h"
#include "configurator_core/values/vxcommandlineparser.h"
#include "policy_app/keltrove/ikeltrovecontroller.h"
#include "policy_app/views/vxadvancedview.h"
#include "policy_app/views/vxcertificateview.h"
#include "policy_app/views/vxcorecm0plusview.h"
#include "policy_app/views/vxcorecm4view.h"
#include "policy_app/views/vxcreatecertificateview.h"
#include "policy_app/views/vxcreatepolicyview.h"
#include "policy_app/views/vxkeypairview.h"
#include "policy_app/views/vxviewsupport.h"
#include "policy_app/window/vxconditionalwidget.h"
#include "policy_app/window/vxfirstpaintwatcher.h"
#include "policy_app/window/vxkeycreatestate.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsettingsdialog.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicylookup.h"
#include "policy_model/vxpolicytexts.h"
#include "policy_model/vxpropertiesxml.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

// The application's images (window icon, Execute and log icons), registered
// when the program loads, so that every window has them (outside any
// namespace, as Qt's resource functions are global).
static void initSentrelResources()
{
    Q_INIT_RESOURCE(sentrel);
}

static void cleanupSentrelResources()
{
    Q_CLEANUP_RESOURCE(sentrel);
}

namespace {

// Its constructor registers the resources and its destructor removes them again, so they exist for
// as long as the program's static objects.
struct SentrelResources
{
    SentrelResources() { initSentrelResources(); }
    ~SentrelResources() { cleanupSentrelResources(); }
};

// Built during static initialization, so the images are there before any window asks for them.
const SentrelResources s_resources;

} // namespace

namespace nimbar {
namespace security {

using config_toolkit::VxConditionalWidget;
using config_toolkit::VxDialogs;
using config_toolkit::VxError;
using config_toolkit::VxLog;
using config_toolkit::VxSaveResult;
using debug_enums::VxDebugEnum;

namespace {

const QString kUsePathKey = QStringLiteral("options/keltrove-use-path");
const QString kPathKey = QStringLiteral("options/keltrove-path");
const QString kLastTargetKey = QStringLiteral("new-project/last-target");
// A path ending in this name is treated as standing for its folder by isConfigFile and loadConfig.
const QString kCompanionName = QStringLiteral(".keltrove");
const QSize kFirstStartSize(1100, 760);

// One entry of the Read Public Keys menu: its untranslated text, the key slot passed to
// readPublicKey, and the file name the save dialog proposes.
struct ReadKeyEntry
{
    const char* text;
    int keyId;
    const char* fileName;
};

// The key slots a device answers for; slot 11 has no public key to read.
const ReadKeyEntry kReadKeyEntries[] = {
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#1 EDCH Device Public Key"), 1,
     "edch_device_public_key.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#2 ECDSA Device Public Key"), 2,
     "ecdsa_device_public_key.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#3 Arvelle Public Key"), 3,
     "arvelle_public_key.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#4 HSM Public Key"), 4, "hsm_public_key.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#5 OEM Public Key"), 5, "oem_public_key.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#6 Custom Public Key1"), 6,
     "custom_public_key_1.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#7 Custom Public Key2"), 7,
     "custom_public_key_2.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#8 Custom Public Key3"), 8,
     "custom_public_key_3.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#9 Custom Public Key4"), 9,
     "custom_public_key_4.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#10 Custom Public Key5"), 10,
     "custom_public_key_5.pem"},
    {QT_TRANSLATE_NOOP("nimbar::security::VxSecurityMainWindow", "Slot#12 Device Group Public Key"), 12,
     "device_group_public_key.pem"},
};

// Drops mnemonic markers for status tips, so "Get Device &Info" becomes "Get Device Info".
QString withoutAmpersands(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Lays one view out in a dialog of its own.
void putIntoDialog(QDialog& dialog, QWidget* view)
{
    // A layout built on the dialog becomes its layout and takes the view in as a child of the
    // dialog.
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(view);
}

} // namespace

// Order matters here: m_createPolicyView must exist before createActions, which reads its title
// for the target action.
VxSecurityMainWindow::VxSecurityMainWindow(VxConfigManager* manager, IKeltroveController* controller, QWidget* parent)
    : VxMainWindowExt(parent)
    , m_configuration(manager->policyConfiguration())
    , m_configManager(manager)
    , m_controller(controller)
    , m_newConfigDialog(this)
{
    setConfigFileManager(manager);

    m_tabWidget = new QTabWidget(this);
    // Shows the text with links while nothing is open and the tabs once a policy is open;
    // updateActions switches between the two.
    m_conditionalWidget = new VxConditionalWidget<QTabWidget>(
        m_tabWidget, tr("Create <a href='#new'>new</a> or <a href='#open'>open</a> existing configuration"), this);
    connect(m_conditionalWidget, &config_toolkit::VxConditionalWidgetBase::linkActivated, this,
            &VxSecurityMainWindow::on_linkActivated);
    setCentralWidget(m_conditionalWidget);

    m_createPolicyView = new VxCreatePolicyView(m_configuration, m_controller, m_tabWidget);
    putIntoDialog(m_newConfigDialog, m_createPolicyView);
    // The dialog takes the size of the view's size hint and cannot be resized.
    m_newConfigDialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_createPolicyView->okButton(), &QPushButton::clicked, &m_newConfigDialog, &QDialog::accept);
    connect(m_createPolicyView->cancelButton(), &QPushButton::clicked, &m_newConfigDialog, &QDialog::reject);

    // Their views are made when the dialogs are first opened (advancedDialog,
    // createCertificateDialog): the first paint does not show them.
    m_advancedDialog.setWindowTitle(viewTitle(AdvancedView));
    m_createCertificateDialog.setWindowTitle(viewTitle(CreateCertificateView));

    // Created before any save can run, since saveConfig hands missing keys to it.
    m_keyCreateState = new VxKeyCreateState(m_controller, this);

    createActions();
    addRecentFileActions();

    // The tab views are made after the first paint (makeViews), which shows
    // the start page; a load made before them finds them in place.
    connect(m_configuration, &VxConfiguration::configLoading, this, &VxSecurityMainWindow::makeViews);
    // configLoading comes before configLoaded, so a load finds the views in place when it
    // refreshes them.
    connect(m_configuration, &VxConfiguration::configLoaded, this, &VxSecurityMainWindow::onConfigurationLoaded);

    setMinimumSize(640, 480);
    // Without a stored geometry: room for the tool bar with the probe box,
    // the Keys table and the status text (within the screen's free area).
    setPreferredSize(kFirstStartSize);
    // Called once for the state at construction; with no views yet it only refreshes the UI and
    // remembers the policy file.
    onConfigurationLoaded();
}

VxSecurityMainWindow::~VxSecurityMainWindow()
{
    // Editors still open commit while the views are destroyed; their changes
    // and the driver's signals must not reach this window any more.
    disconnect(m_configuration, nullptr, this, nullptr);
    // All of the controller's signals are disconnected, including runningChanged and
    // probeListChanged, which processCommandLine connected.
    disconnect(m_controller, nullptr, this, nullptr);
    // A window that never saw the application quit must not leave the log
    // calling into a destroyed object.
    m_logTextEdit->detachFromLog();
    // m_wasRunning means updateActions pushed a busy cursor that no later call popped; this pops
    // it, keeping the application's cursor stack balanced.
    if (m_wasRunning)
        QApplication::restoreOverrideCursor();
}

// Views are made lazily, so even this const accessor creates them first; callers always find all
// four tabs.
QTabWidget* VxSecurityMainWindow::tabWidget() const
{
    const_cast<VxSecurityMainWindow*>(this)->makeViews();
    return m_tabWidget;
}

const std::vector<VxViewWrapper*>& VxSecurityMainWindow::views() const
{
    const_cast<VxSecurityMainWindow*>(this)->makeViews();
    return m_views;
}

// Runs once only: m_views is filled on the first call and never emptied again.
void VxSecurityMainWindow::makeViews()
{
    if (!m_views.empty())
        return;
    m_certificateView = new VxCertificateView(m_configManager, m_tabWidget);
    m_cm4View = new VxCoreCM4View(m_configManager, m_tabWidget);
    m_cm0pView = new VxCoreCM0PlusView(m_configManager, m_tabWidget);
    auto* keysView = new VxKeyPairView(m_configManager, m_tabWidget);
    // This order is the tab order that refreshTabVisibility keeps.
    m_views = {keysView, m_cm4View, m_cm0pView, m_certificateView};

    for (VxViewWrapper* view : m_views)
        connect(view, &VxViewWrapper::tabVisibleChanged, this, &VxSecurityMainWindow::refreshTabVisibility);
    // The certificate view asks for the create-certificate dialog, which is made on this first
    // request.
    connect(m_certificateView, &VxCertificateView::createCertificate, this,
            [this] { runDialog(*createCertificateDialog()); });

    // A policy opened before the views existed has already been refreshed, so its bound values are
    // pushed into the new views here.
    if (m_configManager->isOpen()) {
        // What the refresh after that load and the views' own answers to it did.
        for (VxViewWrapper* view : m_views)
            config_toolkit::showBoundValues(view);
        m_cm4View->showLoadedState();
        m_cm0pView->showLoadedState();
    }
    showLoadInViews();
    // Notices gathered by collectNotices before the views existed are shown once and then dropped.
    if (m_noticesBeforeViews) {
        for (VxViewWrapper* view : m_views)
            view->showNotices(*m_noticesBeforeViews);
        m_noticesBeforeViews.reset();
    }
}

QDialog* VxSecurityMainWindow::advancedDialog()
{
    // Made on first open only; later calls return the same dialog with its view.
    if (!m_advancedView) {
        // Made after the policy's load: its fields show the values as that load's refresh would.
        m_advancedView = new VxAdvancedView(m_configManager, &m_advancedDialog);
        config_toolkit::showBoundValues(m_advancedView);
        putIntoDialog(m_advancedDialog, m_advancedView);
    }
    return &m_advancedDialog;
}

QDialog* VxSecurityMainWindow::createCertificateDialog()
{
    // Like advancedDialog, built once; its createCertificate signal is connected only here, so it
    // is connected once only.
    if (!m_createCertificateView) {
        m_createCertificateView = new VxCreateCertificateView(m_configManager, &m_createCertificateDialog);
        config_toolkit::showBoundValues(m_createCertificateView);
        putIntoDialog(m_createCertificateDialog, m_createCertificateView);
        connect(m_createCertificateView, &VxCreateCertificateView::createCertificate, this,
                &VxSecurityMainWindow::createCertificate);
    }
    return &m_createCertificateDialog;
}

void VxSecurityMainWindow::createActions()
{
    // File menu and tool bar: New, Open, Save; Open in System Explorer and Settings in the menu.
    for (QAction* action : {newAction(), openAction(), saveAction()}) {
        insertFileAction(action);
        mainToolBar()->addAction(action);
    }
    insertFileAction(openInExplorerAction());
    m_settingsAction = new QAction(tr("Se&ttings..."), this);
    m_settingsAction->setStatusTip(tr("Open the settings window"));
    connect(m_settingsAction, &QAction::triggered, this, &VxSecurityMainWindow::performSettingsDialog);
    insertFileAction(m_settingsAction);

    // Takes its text from the create-policy view, which the constructor made before this call.
    m_targetAction = new QAction(m_createPolicyView->title(), this);
    m_targetAction->setStatusTip(withoutAmpersands(m_targetAction->text()));
    connect(m_targetAction, &QAction::triggered, this, &VxSecurityMainWindow::selectTarget);
    // The create-policy view's targetMissed signal opens the same target dialog as the menu entry.
    connect(m_createPolicyView, &VxCreatePolicyView::targetMissed, this, &VxSecurityMainWindow::selectTarget);
    insertFileAction(m_targetAction);

    // Without an undo stack there is no Edit menu and no undo buttons.
    if (undoStack()) {
        createEditMenu();
        mainToolBar()->addSeparator();
        undoStack()->addActions(mainToolBar(), editMenu());
    }
    mainToolBar()->addSeparator();

    // The log pane; its errors (a failed Save As) are shown at once.
    auto* logDock = new QDockWidget(tr("Log"), this);
    logDock->setObjectName(QStringLiteral("dockWindowLog"));
    m_logTextEdit = new VxLogTextEdit(logDock);
    m_logTextEdit->setObjectName(QStringLiteral("m_logTextEdit"));
    logDock->setWidget(m_logTextEdit);
    addDockWidget(Qt::BottomDockWidgetArea, logDock);
    // Direct, so the error box opens while saveAs is still emitting; the signal's duration is not
    // passed on.
    connect(m_logTextEdit, &VxLogTextEdit::statusMessage, this, &VxSecurityMainWindow::showLogPaneError,
            Qt::DirectConnection);

    m_viewMenu = insertMenu(tr("&View"));
    m_advancedAction = new QAction(config_toolkit::resourceIcon(QStringLiteral(":/images/notes")),
                                   m_advancedDialog.windowTitle(), this);
    m_advancedAction->setStatusTip(withoutAmpersands(m_advancedAction->text()));
    connect(m_advancedAction, &QAction::triggered, this, [this] { runDialog(*advancedDialog()); });
    m_viewMenu->addAction(m_advancedAction);
    m_viewMenu->addSeparator();
    // The notice list toggle is added only when the base window provides one.
    if (noticeListToggleAction())
        m_viewMenu->addAction(noticeListToggleAction());
    QAction* logToggle = logDock->toggleViewAction();
    logToggle->setIcon(config_toolkit::resourceIcon(QStringLiteral(":/images/notes")));
    logToggle->setStatusTip(tr("Show/hide the Log."));
    m_viewMenu->addAction(logToggle);
    m_viewMenu->addAction(toolBarToggleAction());
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(resetViewAction());

    createExecuteMenu();

    // Probe selection and refresh on the tool bar.
    mainToolBar()->addSeparator();
    mainToolBar()->addWidget(new QLabel(tr("Probe:"), this));
    m_probeCombo = new QComboBox(this);
    m_probeCombo->setPlaceholderText(tr("No probe selected"));
    m_probeCombo->setStatusTip(tr("Select probe"));
    // At least 50 average character widths wide; with 7-pixel characters that is 350 pixels.
    QSize minimum = m_probeCombo->sizeHint();
    minimum.setWidth(std::max(minimum.width(), 50 * fontMetrics().averageCharWidth()));
    m_probeCombo->setMinimumSize(minimum);
    // Fires for every index change, including the change to -1 that clear() causes, unless signals
    // are blocked as in probeListChanged.
    connect(m_probeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VxSecurityMainWindow::onProbeSelected);
    mainToolBar()->addWidget(m_probeCombo);

    m_refreshProbesAction
        = new QAction(config_toolkit::resourceIcon(QStringLiteral(":/images/reset")), tr("Refresh Probe List"), this);
    m_refreshProbesAction->setStatusTip(m_refreshProbesAction->text());
    connect(m_refreshProbesAction, &QAction::triggered, this, &VxSecurityMainWindow::refreshProbes);
    mainToolBar()->addAction(m_refreshProbesAction);
}

void VxSecurityMainWindow::createExecuteMenu()
{
    // The Execute menu serves both the menu bar and the tool button, which opens it with a single
    // click (InstantPopup).
    m_executeMenu = insertMenu(tr("E&xecute"));
    m_executeButton = new QToolButton(this);
    m_executeButton->setIcon(
        QIcon::fromTheme(QStringLiteral("execute"), config_toolkit::resourceIcon(QStringLiteral(":/images/gears"))));
    m_executeButton->setMenu(m_executeMenu);
    m_executeButton->setPopupMode(QToolButton::InstantPopup);
    m_executeButton->setStatusTip(withoutAmpersands(m_executeMenu->title()));
    m_executeButton->setToolTip(m_executeButton->statusTip());
    mainToolBar()->addWidget(m_executeButton);

    // Builds one menu entry wired to a slot with no arguments and returns it for enabling in
    // updateActions.
    const auto addEntry = [this](const QString& text, void (VxSecurityMainWindow::*slot)()) {
        auto* action = new QAction(text, this);
        action->setStatusTip(withoutAmpersands(text));
        connect(action, &QAction::triggered, this, slot);
        m_executeMenu->addAction(action);
        return action;
    };
    m_deviceInfoAction = addEntry(tr("Get Device &Info"), &VxSecurityMainWindow::execGetDeviceInfo);
    m_entranceExamAction = addEntry(tr("Run &Entrance Exam"), &VxSecurityMainWindow::execEntranceExam);
    m_entranceExamEraseAction
        = addEntry(tr("Run &Entrance Exam and Erase User &Flash"), &VxSecurityMainWindow::execEntranceExamAndErase);
    m_provisionAction = addEntry(tr("&Provision Device"), &VxSecurityMainWindow::execProvisionDevice);
    m_reprovisionAction = addEntry(tr("&Reprovision Device"), &VxSecurityMainWindow::execReprovisionDevice);

    QMenu* readKeys = m_executeMenu->addMenu(tr("Read Public &Keys"));
    readKeys->menuAction()->setStatusTip(tr("Read Public Keys"));
    for (const ReadKeyEntry& entry : kReadKeyEntries) {
        auto* action = new QAction(tr(entry.text), this);
        action->setStatusTip(withoutAmpersands(action->text()));
        // Copied for each entry, so each action reads its own slot into its own proposed file.
        const int keyId = entry.keyId;
        const QString fileName = QString::fromLatin1(entry.fileName);
        connect(action, &QAction::triggered, this, [this, keyId, fileName] { execReadPublicKey(keyId, fileName); });
        readKeys->addAction(action);
        // Kept so that updateActions can enable the read actions whenever a probe is selected.
        m_readKeyActions.push_back(action);
    }
}

// Views, the log listener and the tool path are set up before the controller's signals are
// connected and before any command starts.
void VxSecurityMainWindow::processCommandLine(config_toolkit::VxCommandLineParser& parser)
{
    makeViews();
    installLogListener();
    applyToolPathSettings();
    connect(m_controller, &IKeltroveController::runningChanged, this, &VxSecurityMainWindow::updateActions);
    connect(m_controller, &IKeltroveController::probeListChanged, this, &VxSecurityMainWindow::probeListChanged);
    // Kept for newConfig, which proposes it as the target before the last one remembered.
    m_target = parser.value(QStringLiteral("target"));
    VxMainWindowExt::processCommandLine(parser);

    // Started inside a project without naming one: its policy opens.
    if (parser.positionalArguments().isEmpty()) {
        // With no file on the command line, the current folder's policy opens; a failed open
        // closes the configuration so that the start page shows.
        const QString path = findPolicyFile(QDir::currentPath(), settings());
        if (!path.isEmpty() && openFile(path, false).isFailure())
            m_configManager->closeConfiguration();
    }
    startVersionAfterPaint();
}

void VxSecurityMainWindow::startVersionAfterPaint()
{
    // Starting a process forks this one: while the first page is being
    // painted, its copy-on-write faults would land in that paint.
    QWidget* page = m_conditionalWidget->stackedLayout()->currentWidget();
    // A page that is not shown will not be painted, so the command starts at once instead of
    // waiting for a paint that never comes.
    if (!page || !page->isVisible()) {
        startVersionCommand();
        return;
    }
    auto* watcher = new VxFirstPaintWatcher(page, this);
    // Queued, so the command starts on a later turn of the event loop, after the paint has
    // returned.
    connect(watcher, &VxFirstPaintWatcher::painted, this, &VxSecurityMainWindow::startVersionCommand,
            Qt::QueuedConnection);
}

void VxSecurityMainWindow::startVersionCommand()
{
    // The callback gets the command's success and hands it to versionCommandDone.
    runThen(
        m_controller, this, [this] { return m_controller->version(); },
        [this](bool successful) { versionCommandDone(successful); });
}

void VxSecurityMainWindow::applyToolPathSettings()
{
    // The environment variable comes first; the stored path is used only when the variable is
    // empty and the custom-path option is on, and otherwise an empty path goes to the controller.
    QString path = qEnvironmentVariable("KELTROVE");
    QSettings* store = settings();
    if (path.isEmpty() && store->value(kUsePathKey, false).toBool())
        path = store->value(kPathKey, QString()).toString();
    m_controller->setToolPath(path);
}

void VxSecurityMainWindow::installLogListener()
{
    m_logTextEdit->attachToLog();
    const QString logFile = VxLog::instance().logFilePath();
    // Logged through the log rather than into the pane, so the line reaches both the pane, through
    // the listener just attached, and the log file.
    if (!logFile.isEmpty())
        VxLog::instance().log(tr("Log file: %1\n\n").arg(logFile));
}

void VxSecurityMainWindow::appendLog(QString message)
{
    // Goes through the pane's queue, so the message lands after log lines that are still waiting.
    m_logTextEdit->appendLog(message);
}

void VxSecurityMainWindow::aboutToQuit()
{
    // The pane stops listening before the base class finishes quitting.
    m_logTextEdit->detachFromLog();
    VxMainWindowExt::aboutToQuit();
}

void VxSecurityMainWindow::updateActions()
{
    // m_probeCombo is set late in createActions; until then the Execute actions that this method
    // enables may not exist yet.
    if (!m_probeCombo) {
        // Still being built: only the base's actions exist.
        VxMainWindowExt::updateActions();
        return;
    }
    const bool running = m_controller->isRunning();
    const bool open = m_configManager->isOpen();

    // m_wasRunning marks the start and end of each run, so the busy cursor is pushed once and
    // popped once per run, and the label is created or removed only then.
    if (running) {
        if (!m_wasRunning) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            if (!m_runningLabel) {
                m_runningLabel = new QLabel(tr("keltrove is running"), this);
                statusBar()->addPermanentWidget(m_runningLabel, 0);
            }
        }
        m_wasRunning = true;
        // A command runs, so whatever was said about a missing tool is old.
        showNotFound(false);
    } else {
        if (m_wasRunning) {
            QApplication::restoreOverrideCursor();
            if (m_runningLabel) {
                statusBar()->removeWidget(m_runningLabel);
                m_runningLabel->deleteLater();
                m_runningLabel = nullptr;
            }
        }
        m_wasRunning = false;
    }

    const bool probe = !probeId().isEmpty();
    m_targetAction->setEnabled(!running && open);
    m_advancedAction->setEnabled(!running && open);
    // Index 0 is the text with the New and Open links, and index 1 is the tabs.
    m_conditionalWidget->setCurrentIndex(open ? 1 : 0);
    newAction()->setEnabled(!running);
    m_refreshProbesAction->setEnabled(!running);
    m_probeCombo->setEnabled(!running);
    m_deviceInfoAction->setEnabled(!running && probe);
    // Device commands that use the policy need an open policy and a probe; Get Device Info and the
    // key reads need only a probe.
    for (QAction* action : {m_entranceExamAction, m_entranceExamEraseAction, m_provisionAction, m_reprovisionAction})
        action->setEnabled(!running && open && probe);
    for (QAction* action : m_readKeyActions)
        action->setEnabled(!running && probe);

    // The base runs first, so these three settings override whatever it enabled.
    VxMainWindowExt::updateActions();
    for (QAction* action : {saveAction(), saveAsAction(), exportAction()})
        action->setEnabled(!running && open);
}

void VxSecurityMainWindow::onProbeSelected()
{
    // After clear() both text and id are empty, so nothing is logged for the unselected box.
    const QString text = m_probeCombo->currentText();
    const QString id = m_probeCombo->currentData().toString();
    if (!text.isEmpty() && !id.isEmpty())
        appendLog(tr("Probe %1 with id %2 selected.\n").arg(text, id));
    // Probe ids are what the programmer tool reports.
    m_probeCombo->setToolTip(config_toolkit::plainAutoText(id));
    // Enables or disables the probe-dependent commands for the new choice.
    updateActions();
}

void VxSecurityMainWindow::refreshProbes()
{
    // The list comes back later through probeListChanged.
    m_controller->probeList();
    appendLog(VxLogTextEdit::warningLine(
        tr("If the kit or programmer is not displayed in the device list, verify that it has switched to DAPLink "
           "mode.")));
}

void VxSecurityMainWindow::probeListChanged(QList<VxProbeInfo> probes)
{
    // Read before the rebuild, because clear() forgets the current item.
    const QString previous = m_probeCombo->currentIndex() >= 0 ? m_probeCombo->currentData().toString() : QString();
    int selected = -1;
    {
        // Rebuilding the list is no choice of the user: only the probe kept
        // selected, if any, counts as selected again below.
        const QSignalBlocker blocker(m_probeCombo);
        m_probeCombo->clear();
        for (int i = 0; i < probes.size(); ++i) {
            const VxProbeInfo& probe = probes.at(i);
            // Entries are numbered from 1, for example "1. <name>", and carry the probe id as
            // their data.
            m_probeCombo->addItem(QIcon(), QStringLiteral("%1. %2").arg(QString::number(i + 1), probe.name), probe.id);
            m_probeCombo->setItemData(i, config_toolkit::plainAutoText(probe.id), Qt::ToolTipRole);
            // The first probe with the previous id is chosen again; with ids A, B and B selected
            // before, index 1 is chosen.
            if (selected < 0 && !previous.isEmpty() && probe.id == previous)
                selected = i;
        }
        m_probeCombo->setCurrentIndex(-1);
    }
    // Moving from -1 to the kept probe emits currentIndexChanged, which calls onProbeSelected;
    // otherwise it is called here so the tooltip and actions match the empty choice.
    if (selected >= 0)
        m_probeCombo->setCurrentIndex(selected);
    else
        onProbeSelected();
}

void VxSecurityMainWindow::versionCommandDone(bool successful)
{
    // A working tool leads straight to a probe list; the not-found label appears only when the
    // process could not be started, not when the command merely failed.
    if (successful)
        m_controller->probeList();
    else if (m_controller->lastStartFailed())
        showNotFound(true);
}

void VxSecurityMainWindow::showNotFound(bool shown)
{
    // Can be called again and again: the label is created only when missing and removed only when
    // present.
    if (shown && !m_notFoundLabel) {
        m_notFoundLabel = new QLabel(
            tr("Keltrove was not found. Set its path in File > Settings or in the KELTROVE environment variable."),
            this);
        statusBar()->addPermanentWidget(m_notFoundLabel, 1);
    } else if (!shown && m_notFoundLabel) {
        statusBar()->removeWidget(m_notFoundLabel);
        m_notFoundLabel->deleteLater();
        m_notFoundLabel = nullptr;
    }
}

void VxSecurityMainWindow::performSettingsDialog()
{
    QSettings* store = settings();
    VxToolPathSettings value;
    value.useCustomPath = store->value(kUsePathKey, false).toBool();
    value.path = store->value(kPathKey, QString()).toString();
    VxSettingsDialog dialog(this);
    dialog.setSettings(value);
    if (dialog.exec() != QDialog::Accepted)
        return;
    store->setValue(kUsePathKey, dialog.settings().useCustomPath);
    store->setValue(kPathKey, dialog.settings().path);
    // Written to disk before the new path is applied and checked with the version command.
    store->sync();
    applyToolPathSettings();
    m_controller->version();
}

void VxSecurityMainWindow::showLogPaneError(const VxError& error)
{
    // Shows only the message of the error, in a modal box over the window.
    VxDialogs::instance().critical(this, tr("Error"), error.message());
}

void VxSecurityMainWindow::closeEvent(QCloseEvent* event)
{
    // Resets m_closing on every return, including the early one when the user refuses to close.
    struct ClosingScope
    {
        bool& flag;
        ~ClosingScope() { flag = false; }
    } closing {m_closing};
    // While this is set, a save made during closing (the base's prompt to save) queues no key
    // creation.
    m_closing = true;
    if (m_controller->isRunning()) {
        const QMessageBox::StandardButton answer = VxDialogs::instance().question(
            this, QGuiApplication::applicationDisplayName(),
            tr("keltrove is still running. Closing the window stops it, which can leave a device partly provisioned "
               "or a key file incomplete.\n\nClose anyway?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // An ignored event leaves the window open and the command running.
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    VxMainWindowExt::closeEvent(event);
}

QString VxSecurityMainWindow::policyTarget() const
{
    // Empty when no target device has been chosen; checkTarget and saveConfig test for that.
    return m_configuration->gui.target.value().toString();
}

QString VxSecurityMainWindow::probeId() const
{
    // Empty while no probe is selected (index -1), as after a rebuilt list that lost the previous
    // probe.
    return m_probeCombo->currentIndex() >= 0 ? m_probeCombo->currentData().toString() : QString();
}

int VxSecurityMainWindow::runDialog(QDialog& dialog)
{
    // Every dialog of this window is run modally through this one call, which returns exec()'s
    // result code.
    return dialog.exec();
}

void VxSecurityMainWindow::refreshTabVisibility()
{
    // Updates stay off while tabs are inserted and removed, so the widget repaints only once.
    m_tabWidget->setUpdatesEnabled(false);
    // Counts the visible views so far, so that a view shown again returns to its place in m_views
    // order; with keys, CM4, CM0+ and certificate and CM4 hidden, showing CM4 inserts it at index
    // 1.
    int index = 0;
    for (VxViewWrapper* view : m_views) {
        const int current = m_tabWidget->indexOf(view);
        if (view->isTabVisible()) {
            if (current < 0)
                m_tabWidget->insertTab(index, view, view->title());
            ++index;
        } else if (current >= 0) {
            m_tabWidget->removeTab(current);
        }
    }
    m_tabWidget->setUpdatesEnabled(true);
}

void VxSecurityMainWindow::showLoadInViews()
{
    m_certificateView->updateTable();
    refreshTabVisibility();
    // A single-image policy renames the CM0+ tab and hides the CM4 tab.
    const bool singleImage = m_configuration->isSingleImage();
    const int cm0pTab = m_tabWidget->indexOf(m_cm0pView);
    if (cm0pTab >= 0)
        m_tabWidget->setTabText(cm0pTab, viewTitle(singleImage ? CoreSingleImageView : CoreCm0pView));
    m_cm4View->setTabVisible(!singleImage);
}

void VxSecurityMainWindow::onConfigurationLoaded()
{
    // Views made later show this load when they are made.
    if (!m_views.empty())
        showLoadInViews();
    // An open of the window refreshes it once at its end.
    if (!isOpeningFile())
        refreshUi();
    // Only a configuration with a file on disk is remembered as the last policy.
    if (!m_configManager->absoluteFilePath().isEmpty())
        rememberLastPolicyFile(*settings(), m_configManager->absoluteFilePath());
}

void VxSecurityMainWindow::collectNotices(config_toolkit::VxNotices& notices)
{
    if (m_configManager->isOpen())
        m_configuration->notices(notices);
    emit onNoticesUpdated(notices);
    // Before the views exist, a copy is kept for makeViews; a later call replaces that copy.
    if (m_views.empty())
        m_noticesBeforeViews = std::make_unique<config_toolkit::VxNotices>(notices);
    for (VxViewWrapper* view : m_views)
        view->showNotices(notices);
}

void VxSecurityMainWindow::gotoNoticeOwner(config_toolkit::VxLocation* location)
{
    // A notice without a location leads nowhere.
    if (!location)
        return;
    // The owner may sit in a view that is not made yet, so the views are made first.
    makeViews();
    for (VxViewWrapper* view : m_views)
        view->gotoLocation(*location);
    m_createPolicyView->gotoLocation(*location);
}

bool VxSecurityMainWindow::isConfigFile(const QString& path)
{
    // A project folder and its companion file lead to the project's policy.
    const QFileInfo file(path);
    // Every folder counts; loadConfig then looks for a policy inside it.
    if (file.isDir())
        return true;
    // The companion name counts only when a file of that name exists.
    if (path.endsWith(kCompanionName) && file.isFile())
        return true;
    return VxMainWindowExt::isConfigFile(path);
}

VxError VxSecurityMainWindow::loadConfig(const QString& path, bool import)
{
    // A companion path stands for its folder, so "<project>/" followed by kCompanionName becomes
    // "<project>".
    const QString base = path.endsWith(kCompanionName) ? QFileInfo(path).path() : path;
    const QFileInfo baseInfo(base);
    if (baseInfo.isDir()) {
        const QString file = findPolicyFile(baseInfo.absoluteFilePath(), settings());
        // A folder without a policy file gives an error naming that folder, and nothing is loaded.
        if (file.isEmpty()) {
            return VxError(-1,
                           tr("The \"%1\" folder or \"policy\" subfolder do not contain policy files.")
                               .arg(QDir::toNativeSeparators(base)));
        }
        return VxMainWindowExt::loadConfig(file, import);
    }
    return VxMainWindowExt::loadConfig(base, import);
}

void VxSecurityMainWindow::startWithoutFile()
{
    m_configManager->closeConfiguration();
}

void VxSecurityMainWindow::selectTarget()
{
    // The same dialog as New Configuration, with the project folder locked; only the target is
    // taken back from it.
    m_newConfigDialog.setWindowTitle(m_createPolicyView->title());
    m_createPolicyView->target().setValue(policyTarget());
    m_createPolicyView->projectFile().setValue(policyFolder(m_configManager));
    m_createPolicyView->setProjectDirectoryEnabled(false);
    if (runDialog(m_newConfigDialog) != QDialog::Accepted)
        return;
    const QString target = m_createPolicyView->target().value().toString();
    m_configuration->gui.target.setValue(target);
    // Remembered so that newConfig can propose it when no target came on the command line.
    settings()->setValue(kLastTargetKey, target);
}

VxError VxSecurityMainWindow::newConfig()
{
    // The general properties are saved as XML first, so that a cancelled dialog puts them back as
    // they were.
    const QString kept = writePropertiesXml(m_createPolicyView->general());
    m_createPolicyView->setProjectDirectoryEnabled(true);
    m_createPolicyView->projectFile().setValue(QString());
    QString proposed = m_target;
    // The command line's target comes first, then the last one chosen.
    if (proposed.isEmpty())
        proposed = settings()->value(kLastTargetKey).toString();
    if (!proposed.isEmpty())
        m_createPolicyView->target().setValue(proposed);

    m_newConfigDialog.setWindowTitle(tr("New Configuration"));
    if (runDialog(m_newConfigDialog) != QDialog::Accepted) {
        readPropertiesXml(kept, m_createPolicyView->general());
        m_createPolicyView->general().onConfigLoaded();
        // A cancelled dialog is no error, so the caller shows none.
        return VxError::success();
    }

    const QString target = m_createPolicyView->target().value().toString();
    settings()->setValue(kLastTargetKey, target);
    // The open configuration is closed before the new project's folder is created.
    closeConfig();

    const QDir dir(m_createPolicyView->projectFile().value().toString());
    dir.mkpath(QStringLiteral("."));
    // mkpath reports no reason, so the folder's existence decides success.
    if (!dir.exists())
        return VxError(-1, tr("Failed to create directory %1").arg(QDir::toNativeSeparators(dir.absolutePath())));

    const QDir policyFolder(dir.absoluteFilePath(QStringLiteral("policy")));
    // Any .json file in the policy subfolder, hidden or system ones included, counts as an
    // existing policy.
    if (policyFolder.exists()
        && !policyFolder.entryList({QStringLiteral("*.json")}, QDir::AllEntries | QDir::Hidden | QDir::System)
                .isEmpty()) {
        const QMessageBox::StandardButton answer = VxDialogs::instance().question(
            this, tr("Overwrite files"),
            tr("\"%1\" already contains policy files. Do you want to overwrite the existing files?")
                .arg(QDir::toNativeSeparators(dir.absolutePath())),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return VxError::success();
    }

    // Whatever policy was remembered for this project, the new one opens.
    removeLastPolicyFile(*settings(), dir.absoluteFilePath(QStringLiteral("policy/zzz")));
    // Only the finished() of this very "init" may open the result.
    const QString folder = dir.absolutePath();
    // The target and folder are copied into the command; its success goes to policyFileCreated.
    runThen(
        m_controller, this, [this, target, folder] { return m_controller->createPolicyFiles(target, folder); },
        [this](bool successful) { policyFileCreated(successful); });
    return VxError::success();
}

void VxSecurityMainWindow::policyFileCreated(bool successful)
{
    if (successful) {
        // Looks in the project folder chosen in the dialog, which the command has just filled.
        const QString file = findPolicyFile(m_createPolicyView->projectFile().value().toString(), settings());
        openFile(file, false);
    } else {
        VxDialogs::instance().critical(this, tr("Failed to create policy files"),
                                       tr("Failed to create policy files. View the log for details."));
    }
}

VxSaveResult VxSecurityMainWindow::saveConfig()
{
    const VxSaveResult result = VxMainWindowExt::saveConfig();
    // Anything but a completed save returns untouched and starts no key creation.
    if (result.status != VxSaveResult::Saved)
        return result;
    // Keys are made on the next save: closing would cut their creation short.
    if (m_closing)
        return result;
    const QDir dir(policyFolder(m_configManager));
    std::vector<int> missing;
    // Relative key paths resolve against the policy folder; a custom key whose path is set but
    // whose file is missing there is collected.
    for (int id : VxKeyCollection::customKeyIds()) {
        const config_toolkit::VxProperty* property = m_configuration->keys.keyProperty(id);
        const QString path = property ? property->value().toString() : QString();
        if (!path.isEmpty() && !QFileInfo::exists(dir.absoluteFilePath(path)))
            missing.push_back(id);
    }
    // Without a target no keys can be made, so none are queued.
    if (!missing.empty() && !policyTarget().isEmpty())
        createMissingKeys(missing);
    return result;
}

void VxSecurityMainWindow::createMissingKeys(const std::vector<int>& keyIds)
{
    // The same checks as before a device command: the policy must be saved and unmodified, and a
    // target set.
    if (!saveIfModified() || m_configManager->isModified() || !checkTarget())
        return;
    const QString policyFile = m_configManager->absoluteFilePath();
    const QDir dir(policyFolder(m_configManager));
    QVector<VxKeyRequest> keys;
    for (int id : keyIds) {
        const config_toolkit::VxProperty* property = m_configuration->keys.keyProperty(id);
        // Slots without a key property are skipped; each file becomes an absolute path in the
        // policy folder.
        if (property)
            keys.append(VxKeyRequest {id, dir.absoluteFilePath(property->value().toString())});
    }
    // The state drops ids already queued or running for this policy file, so saving twice requests
    // no key twice.
    m_keyCreateState->add(policyTarget(), policyFile, keys);
}

bool VxSecurityMainWindow::saveIfModified()
{
    // An unmodified configuration needs no save and lets the caller go on.
    if (!isConfigModified())
        return true;
    if (!VxDialogs::instance().confirm(this, QGuiApplication::applicationDisplayName(),
                                       tr("The configuration has been modified and will be saved")))
        return false;
    if (!canSaveConfig())
        return false;
    // Returns true even after a failed save; callers check isModified() afterwards, so a failed
    // save still stops them.
    showSaveResult(saveConfig());
    refreshUi();
    return true;
}

bool VxSecurityMainWindow::checkTarget()
{
    if (!policyTarget().isEmpty())
        return true;
    VxDialogs::instance().warning(this, tr("No target selected"),
                                  tr("The target device family has not been configured"));
    return false;
}

bool VxSecurityMainWindow::isExecAllowed()
{
    if (!saveIfModified() || m_configManager->isModified() || !checkTarget())
        return false;
    const VxDebugProperties& debug = m_configuration->debug;
    const bool m0pDisabled = debug.m0p.debug_option.typedValue() == VxDebugEnum::Disabled;
    const bool m4Disabled = debug.m4.debug_option.typedValue() == VxDebugEnum::Disabled;
    // SWD closes when both cores are disabled, or when a single-image policy disables the CM4
    // core.
    if ((m0pDisabled && m4Disabled) || (m_configuration->isSingleImage() && m4Disabled)) {
        if (!VxDialogs::instance().confirm(
                this, QGuiApplication::applicationDisplayName(),
                tr("The policy will close out SWD ports on the chip, preventing any reprogramming of application "
                   "image via SWD. Please ensure you have a valid image programmed on the chip before provisioning "
                   "the chip.")))
            return false;
    }
    // Each warning needs its own confirmation; refusing either stops the command.
    if (debug.sysap.debug_option.typedValue() == VxDebugEnum::Disabled) {
        if (!VxDialogs::instance().confirm(
                this, QGuiApplication::applicationDisplayName(),
                tr("The policy will close out System DAP on the chip, preventing further reprovisioning.")))
            return false;
    }
    return true;
}

void VxSecurityMainWindow::execGetDeviceInfo()
{
    // Only the target is checked here; updateActions enables these entries only while a probe is
    // selected.
    if (checkTarget())
        m_controller->deviceInfo(policyTarget(), probeId());
}

void VxSecurityMainWindow::execEntranceExam()
{
    if (checkTarget())
        m_controller->entranceExam(policyTarget(), probeId());
}

void VxSecurityMainWindow::execEntranceExamAndErase()
{
    if (checkTarget())
        m_controller->eraseUserFlash(policyTarget(), probeId());
}

void VxSecurityMainWindow::execProvisionDevice()
{
    // A refused or failed check is noted in the log as a warning line.
    if (!isExecAllowed()) {
        appendLog(VxLogTextEdit::warningLine(tr("Provisioning skipped.")));
        return;
    }
    // Provisioning uses the saved policy file, which isExecAllowed has just made sure is
    // unmodified.
    m_controller->provisionDevice(policyTarget(), probeId(), m_configManager->absoluteFilePath());
}

void VxSecurityMainWindow::execReprovisionDevice()
{
    if (!isExecAllowed()) {
        appendLog(VxLogTextEdit::warningLine(tr("Reprovisioning skipped.")));
        return;
    }
    m_controller->reprovisionDevice(policyTarget(), probeId(), m_configManager->absoluteFilePath());
}

void VxSecurityMainWindow::execReadPublicKey(int keyId, QString outputFile)
{
    // Without a target there is nothing to read from, and without a policy
    // there is no folder to propose.
    if (!checkTarget())
        return;
    const QString folder = keysOrPolicyFolder(m_configManager);
    // cleanPath joins the folder and the slot's default name into one normalised path, removing
    // any "." or doubled separators.
    const QString proposed = QDir::cleanPath(folder + QDir::separator() + outputFile);
    const QString chosen = VxDialogs::instance().saveFileName(this, tr("Save file"), proposed, tr("Pem File (*.pem)"));
    // A cancelled dialog returns an empty name and reads nothing.
    if (!chosen.isEmpty())
        m_controller->readPublicKey(policyTarget(), probeId(), keyId, chosen);
}

void VxSecurityMainWindow::createCertificate()
{
    // The completion below adds to m_certificateView, which makeViews makes sure exists.
    makeViews();
    if (!saveIfModified() || m_configManager->isModified() || !checkTarget())
        return;
    const VxGuiProperties& gui = m_configuration->gui;
    const QString path = gui.certOutputPath.value().toString();
    if (path.isEmpty()) {
        VxDialogs::instance().critical(this, tr("Error"), tr("The certificate path must be configured"));
        return;
    }
    // The configured path is taken relative to the policy folder, and an existing file there is
    // never overwritten.
    const QFileInfo file(QDir(policyFolder(m_configManager)), path);
    if (file.exists()) {
        VxDialogs::instance().critical(
            this, tr("Error"),
            tr("The certificate file already exists: %1").arg(QDir::toNativeSeparators(file.absoluteFilePath())));
        return;
    }
    // The dialog closes before the command starts, so the command's output is seen in the log
    // pane.
    m_createCertificateDialog.close();

    VxCertificateFields fields;
    fields.subject = gui.certSubjectName.value().toString();
    fields.country = gui.certCountry.value().toString();
    fields.state = gui.certState.value().toString();
    fields.organization = gui.certOrganization.value().toString();
    fields.issuer = gui.certIssuer.value().toString();
    fields.privateKey = gui.certPrivateKeyPath.value().toString();
    fields.encoding = gui.certEncoding.typedValue();
    // Only the end of this very command may add the certificate; a request
    // refused because an earlier certificate's command still runs leaves that
    // command's completion in place.
    const QString target = policyTarget();
    const QString probe = probeId();
    const QString output = file.absoluteFilePath();
    // The values are copied now, so later edits cannot change this command; on success the
    // configured path, not the absolute one, is added to the certificate view.
    runThen(
        m_controller, this,
        [this, target, probe, fields, output] { return m_controller->createCertificate(target, probe, fields, output); },
        [this, path](bool successful) {
            if (successful)
                m_certificateView->addCertificate(path);
        });
}

} // namespace security
} // namespace nimbar
