#pragma once

#include "app_framework/windows/vxmainwindowext.h"
#include "configurator_core/log/ivxlog.h"
#include "policy_app/keltrove/vxprobeinfo.h"

#include <QList>
#include <QString>

#include <deque>

class QAction;
class QComboBox;
class QLabel;

namespace nimbar {
namespace security {

class IKeltroveController;
class VxConfigManager;
class VxConfiguration;
class VxLogTextEdit;

// The policy configurator's main window. It drives Keltrove through the
// controller: the version check and probe list at start-up, the probe
// selection, the tool's settings, and the log pane in which every log line
// appears, coloured, on the GUI thread, whichever thread wrote it.
class VxSecurityMainWindow : public config_toolkit::VxMainWindowExt
{
    Q_OBJECT

public:
    // The manager and the controller are not owned and outlive the window.
    VxSecurityMainWindow(VxConfigManager* manager, IKeltroveController* controller, QWidget* parent = nullptr);
    ~VxSecurityMainWindow() override;

    void processCommandLine(config_toolkit::VxCommandLineParser& parser) override;
    void updateActions() override;

    // Hands the tool path to the controller: KELTROVE, else the custom path
    // when the settings ask for one, else empty (the controller looks it up).
    void applyToolPathSettings();
    // Registers the listener that brings every log line into the log pane.
    void installLogListener();

    VxLogTextEdit* logTextEdit() const { return m_logTextEdit; }
    QComboBox* probeCombo() const { return m_probeCombo; }
    QAction* refreshProbesAction() const { return m_refreshProbesAction; }
    QAction* settingsAction() const { return m_settingsAction; }
    QMenu* viewMenu() const { return m_viewMenu; }
    const QString& target() const { return m_target; }

    // About this long is spent filling the log pane per turn of the event loop;
    // the number of lines per turn follows from what a line has cost so far.
    static constexpr int logSliceMs = 10;

public slots:
    void appendLog(QString message);
    void aboutToQuit() override;
    void performSettingsDialog();
    void probeListChanged(QList<nimbar::security::VxProbeInfo> probes);
    void versionCommandDone(bool successful);

protected:
    void customEvent(QEvent* event) override;
    // While Keltrove runs, closing asks first: stopping it can leave a device
    // partly provisioned or a key file incomplete.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onProbeSelected();
    void refreshProbes();
    void showLogPaneError(const nimbar::config_toolkit::VxError& error);

private:
    void createActions();
    void flushLog();
    QColor logLineColor(const QString& line) const;
    void showNotFound(bool shown);

    VxConfiguration* m_configuration = nullptr;
    VxConfigManager* m_configManager = nullptr;
    IKeltroveController* m_controller = nullptr;
    bool m_wasRunning = false;
    VxLogTextEdit* m_logTextEdit = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_refreshProbesAction = nullptr;
    QComboBox* m_probeCombo = nullptr;
    QMenu* m_viewMenu = nullptr;
    config_toolkit::VxLogListener m_logListener;
    bool m_listenerInstalled = false;
    QLabel* m_runningLabel = nullptr;
    QLabel* m_notFoundLabel = nullptr;
    QString m_target;

    // Lines waiting for the log pane, oldest first.
    std::deque<QString> m_pendingLog;
    bool m_logFlushScheduled = false;
    int m_linesPerSlice = 64;
    double m_lineCostNs = 0;
};

} // namespace security
} // namespace nimbar
