#include "policy_app/window/vxsecuritymainwindow.h"

#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/log/vxlog.h"
#include "configurator_core/values/vxcommandlineparser.h"
#include "policy_app/keltrove/ikeltrovecontroller.h"
#include "policy_app/window/vxlogevent.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsettingsdialog.h"
#include "policy_model/vxconfigmanager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace nimbar {
namespace security {

using config_toolkit::VxDialogs;
using config_toolkit::VxError;
using config_toolkit::VxLog;

namespace {

const QString kUsePathKey = QStringLiteral("options/keltrove-use-path");
const QString kPathKey = QStringLiteral("options/keltrove-path");
constexpr int kMinimumLinesPerSlice = 16;
constexpr int kMaximumLinesPerSlice = 16384;

} // namespace

VxSecurityMainWindow::VxSecurityMainWindow(VxConfigManager* manager, IKeltroveController* controller, QWidget* parent)
    : VxMainWindowExt(parent)
    , m_configuration(manager->policyConfiguration())
    , m_configManager(manager)
    , m_controller(controller)
{
    setConfigFileManager(manager);
    createActions();
    addRecentFileActions();
    setMinimumSize(640, 480);
}

VxSecurityMainWindow::~VxSecurityMainWindow()
{
    // A window that never saw the application quit must not leave the log
    // calling into a destroyed object.
    if (m_listenerInstalled)
        VxLog::instance().removeListener(&m_logListener);
    if (m_wasRunning)
        QApplication::restoreOverrideCursor();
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

    // The log pane; its errors (a failed Save As) are shown at once.
    auto* logDock = new QDockWidget(tr("Log"), this);
    logDock->setObjectName(QStringLiteral("dockWindowLog"));
    m_logTextEdit = new VxLogTextEdit(logDock);
    m_logTextEdit->setObjectName(QStringLiteral("m_logTextEdit"));
    logDock->setWidget(m_logTextEdit);
    addDockWidget(Qt::BottomDockWidgetArea, logDock);
    connect(m_logTextEdit, &VxLogTextEdit::statusMessage, this, &VxSecurityMainWindow::showLogPaneError,
            Qt::DirectConnection);

    m_viewMenu = insertMenu(tr("&View"));
    m_viewMenu->addSeparator();
    if (noticeListToggleAction())
        m_viewMenu->addAction(noticeListToggleAction());
    QAction* logToggle = logDock->toggleViewAction();
    logToggle->setIcon(QIcon(QStringLiteral(":/images/notes")));
    logToggle->setStatusTip(tr("Show/hide the Log."));
    m_viewMenu->addAction(logToggle);
    m_viewMenu->addAction(toolBarToggleAction());
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(resetViewAction());

    // Probe selection and refresh on the tool bar.
    mainToolBar()->addSeparator();
    mainToolBar()->addWidget(new QLabel(tr("Probe:"), this));
    m_probeCombo = new QComboBox(this);
    m_probeCombo->setPlaceholderText(tr("No probe selected"));
    m_probeCombo->setStatusTip(tr("Select probe"));
    QSize minimum = m_probeCombo->sizeHint();
    minimum.setWidth(std::max(minimum.width(), 50 * fontMetrics().averageCharWidth()));
    m_probeCombo->setMinimumSize(minimum);
    connect(m_probeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VxSecurityMainWindow::onProbeSelected);
    mainToolBar()->addWidget(m_probeCombo);

    m_refreshProbesAction = new QAction(QIcon(QStringLiteral(":/images/reset")), tr("Refresh Probe List"), this);
    m_refreshProbesAction->setStatusTip(m_refreshProbesAction->text());
    connect(m_refreshProbesAction, &QAction::triggered, this, &VxSecurityMainWindow::refreshProbes);
    mainToolBar()->addAction(m_refreshProbesAction);
}

void VxSecurityMainWindow::processCommandLine(config_toolkit::VxCommandLineParser& parser)
{
    installLogListener();
    applyToolPathSettings();
    connect(m_controller, &IKeltroveController::runningChanged, this, &VxSecurityMainWindow::updateActions);
    connect(m_controller, &IKeltroveController::probeListChanged, this, &VxSecurityMainWindow::probeListChanged);
    // One-shot: versionCommandDone disconnects itself; a refused request never finishes.
    connect(m_controller, &IKeltroveController::finished, this, &VxSecurityMainWindow::versionCommandDone);
    if (!m_controller->version())
        disconnect(m_controller, &IKeltroveController::finished, this, &VxSecurityMainWindow::versionCommandDone);
    m_target = parser.value(QStringLiteral("target"));
    VxMainWindowExt::processCommandLine(parser);
}

void VxSecurityMainWindow::applyToolPathSettings()
{
    QString path = qEnvironmentVariable("KELTROVE");
    QSettings* store = settings();
    if (path.isEmpty() && store->value(kUsePathKey, false).toBool())
        path = store->value(kPathKey, QString()).toString();
    m_controller->setToolPath(path);
}

void VxSecurityMainWindow::installLogListener()
{
    if (!m_logListener) {
        m_logListener = [this](const char* data, int length) {
            QCoreApplication::postEvent(this, new VxLogEvent(QString::fromUtf8(data, length)), Qt::NormalEventPriority);
        };
    }
    if (!m_listenerInstalled) {
        VxLog::instance().addListener(&m_logListener);
        m_listenerInstalled = true;
    }
    const QString logFile = VxLog::instance().logFilePath();
    if (!logFile.isEmpty())
        VxLog::instance().log(tr("Log file: %1\n\n").arg(logFile));
}

void VxSecurityMainWindow::customEvent(QEvent* event)
{
    if (event->type() != VxLogEvent::eventType())
        return;
    if (auto* logEvent = dynamic_cast<VxLogEvent*>(event)) {
        appendLog(logEvent->line());
        logEvent->accept();
    }
}

void VxSecurityMainWindow::appendLog(QString message)
{
    // Lines go through one queue, so they keep their order whether they were
    // logged or appended here, and the pane is filled a slice at a time.
    m_pendingLog.push_back(std::move(message));
    if (m_logFlushScheduled)
        return;
    m_logFlushScheduled = true;
    QTimer::singleShot(0, this, &VxSecurityMainWindow::flushLog);
}

QColor VxSecurityMainWindow::logLineColor(const QString& line) const
{
    if (line.contains(QLatin1String(": ERROR :")) || line.startsWith(QLatin1String("Error:")))
        return QColor(Qt::red);
    if (line.contains(QLatin1String(": WARNING :")))
        return QColor(Qt::blue);
    return m_logTextEdit->defaultColor();
}

void VxSecurityMainWindow::flushLog()
{
    m_logFlushScheduled = false;
    if (m_pendingLog.empty())
        return;
    QElapsedTimer timer;
    timer.start();
    // Lines of one colour in a row go in as one run; the pane scrolls once.
    const int count = std::min(m_linesPerSlice, static_cast<int>(m_pendingLog.size()));
    QVector<VxLogTextEdit::Run> runs;
    for (int i = 0; i < count; ++i) {
        QString line = std::move(m_pendingLog.front());
        m_pendingLog.pop_front();
        const QColor color = logLineColor(line);
        if (!runs.isEmpty() && runs.last().second == color)
            runs.last().first += line;
        else
            runs.append(VxLogTextEdit::Run(std::move(line), color));
    }
    m_logTextEdit->appendRunsToLog(runs);

    // The next slice is sized from what a line has cost so far.
    const double lineCostNs = double(timer.nsecsElapsed()) / count;
    m_lineCostNs = m_lineCostNs > 0 ? 0.7 * m_lineCostNs + 0.3 * lineCostNs : lineCostNs;
    m_linesPerSlice = std::clamp(static_cast<int>(logSliceMs * 1e6 / std::max(m_lineCostNs, 1.0)),
                                 kMinimumLinesPerSlice, kMaximumLinesPerSlice);
    if (!m_pendingLog.empty()) {
        m_logFlushScheduled = true;
        QTimer::singleShot(0, this, &VxSecurityMainWindow::flushLog);
    }
}

void VxSecurityMainWindow::aboutToQuit()
{
    if (m_listenerInstalled) {
        VxLog::instance().removeListener(&m_logListener);
        m_listenerInstalled = false;
    }
    VxMainWindowExt::aboutToQuit();
}

void VxSecurityMainWindow::updateActions()
{
    if (!m_probeCombo) {
        // Still being built: only the base's actions exist.
        VxMainWindowExt::updateActions();
        return;
    }
    const bool running = m_controller->isRunning();
    const bool open = m_configManager->isOpen();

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

    newAction()->setEnabled(!running);
    m_refreshProbesAction->setEnabled(!running);
    m_probeCombo->setEnabled(!running);

    VxMainWindowExt::updateActions();
    for (QAction* action : {saveAction(), saveAsAction(), exportAction()})
        action->setEnabled(!running && open);
}

void VxSecurityMainWindow::onProbeSelected()
{
    const QString text = m_probeCombo->currentText();
    const QString id = m_probeCombo->currentData().toString();
    if (!text.isEmpty() && !id.isEmpty())
        appendLog(tr("Probe %1 with id %2 selected.\n").arg(text, id));
    m_probeCombo->setToolTip(id);
    updateActions();
}

void VxSecurityMainWindow::refreshProbes()
{
    m_controller->probeList();
    appendLog(VxLogTextEdit::warningLine(
        tr("If the kit or programmer is not displayed in the device list, verify that it has switched to DAPLink "
           "mode.")));
}

void VxSecurityMainWindow::probeListChanged(QList<VxProbeInfo> probes)
{
    const QString previous = m_probeCombo->currentIndex() >= 0 ? m_probeCombo->currentData().toString() : QString();
    int selected = -1;
    {
        // Rebuilding the list is no choice of the user: only the probe kept
        // selected, if any, counts as selected again below.
        const QSignalBlocker blocker(m_probeCombo);
        m_probeCombo->clear();
        for (int i = 0; i < probes.size(); ++i) {
            const VxProbeInfo& probe = probes.at(i);
            m_probeCombo->addItem(QIcon(), QStringLiteral("%1. %2").arg(QString::number(i + 1), probe.name), probe.id);
            m_probeCombo->setItemData(i, probe.id, Qt::ToolTipRole);
            if (selected < 0 && !previous.isEmpty() && probe.id == previous)
                selected = i;
        }
        m_probeCombo->setCurrentIndex(-1);
    }
    if (selected >= 0)
        m_probeCombo->setCurrentIndex(selected);
    else
        onProbeSelected();
}

void VxSecurityMainWindow::versionCommandDone(bool successful)
{
    disconnect(m_controller, &IKeltroveController::finished, this, &VxSecurityMainWindow::versionCommandDone);
    if (successful)
        m_controller->probeList();
    else if (m_controller->lastStartFailed())
        showNotFound(true);
}

void VxSecurityMainWindow::showNotFound(bool shown)
{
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
    store->sync();
    applyToolPathSettings();
    m_controller->version();
}

void VxSecurityMainWindow::showLogPaneError(const VxError& error)
{
    VxDialogs::instance().critical(this, tr("Error"), error.message());
}

void VxSecurityMainWindow::closeEvent(QCloseEvent* event)
{
    if (m_controller->isRunning()) {
        const QMessageBox::StandardButton answer = VxDialogs::instance().question(
            this, QGuiApplication::applicationDisplayName(),
            tr("keltrove is still running. Closing the window stops it, which can leave a device partly provisioned "
               "or a key file incomplete.\n\nClose anyway?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    VxMainWindowExt::closeEvent(event);
}

} // namespace security
} // namespace nimbar
