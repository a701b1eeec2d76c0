#pragma once

#include "app_framework/windows/vxmainwindowext.h"
#include "policy_app/keltrove/vxprobeinfo.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;

namespace nimbar {
namespace config_toolkit {
template <class Content> class VxConditionalWidget;
}
} // namespace nimbar

namespace nimbar {
namespace security {

class IKeltroveController;
class VxAdvancedView;
class VxCertificateView;
class VxConfigManager;
class VxConfiguration;
class VxCoreCM0PlusView;
class VxCoreCM4View;
class VxCreateCertificateView;
class VxCreatePolicyView;
class VxKeyCreateState;
class VxLogTextEdit;
class VxViewWrapper;

// The policy configurator's main window. Its centre is a start page or the
// tabs of the open policy's views; it opens a policy from a project folder,
// its ".keltrove" file or the policy file itself, creates projects and keys
// through Keltrove, and runs the device commands on the selected probe. The
// log pane shows every log line, coloured, on the GUI thread, whichever
// thread wrote it.
class VxSecurityMainWindow : public config_toolkit::VxMainWindowExt
{
    Q_OBJECT

public:
    // The manager and the controller are not owned and outlive the window.
    VxSecurityMainWindow(VxConfigManager* manager, IKeltroveController* controller, QWidget* parent = nullptr);
    ~VxSecurityMainWindow() override;

    void processCommandLine(config_toolkit::VxCommandLineParser& parser) override;
    void updateActions() override;
    config_toolkit::VxError loadConfig(const QString& path, bool import) override;
    bool isConfigFile(const QString& path) override;
    void collectNotices(config_toolkit::VxNotices& notices) override;
    void gotoNoticeOwner(config_toolkit::VxLocation* location) override;
    config_toolkit::VxError newConfig() override;
    config_toolkit::VxSaveResult saveConfig() override;
    void startWithoutFile() override;

    // Runs the "Device and Policy" dialog to choose the policy's target.
    void selectTarget();
    // Queues the creation of the custom keys whose files are missing.
    void createMissingKeys(const std::vector<int>& keyIds);

    // Hands the tool path to the controller: KELTROVE, else the custom path
    // when the settings ask for one, else empty (the controller looks it up).
    void applyToolPathSettings();
    // Attaches the log pane to the process-wide log and logs the log file's name.
    void installLogListener();

    VxLogTextEdit* logTextEdit() const { return m_logTextEdit; }
    QComboBox* probeCombo() const { return m_probeCombo; }
    QAction* refreshProbesAction() const { return m_refreshProbesAction; }
    QAction* settingsAction() const { return m_settingsAction; }
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* executeMenu() const { return m_executeMenu; }
    QToolButton* executeButton() const { return m_executeButton; }
    QAction* targetAction() const { return m_targetAction; }
    QAction* advancedAction() const { return m_advancedAction; }
    QAction* deviceInfoAction() const { return m_deviceInfoAction; }
    QAction* entranceExamAction() const { return m_entranceExamAction; }
    QAction* entranceExamEraseAction() const { return m_entranceExamEraseAction; }
    QAction* provisionAction() const { return m_provisionAction; }
    QAction* reprovisionAction() const { return m_reprovisionAction; }
    const std::vector<QAction*>& readKeyActions() const { return m_readKeyActions; }
    // The tab views are made on the first call of either, at the latest when
    // the command line is processed or a policy starts loading.
    QTabWidget* tabWidget() const;
    const std::vector<VxViewWrapper*>& views() const;
    config_toolkit::VxConditionalWidget<QTabWidget>* conditionalWidget() const { return m_conditionalWidget; }
    VxCreatePolicyView* createPolicyView() const { return m_createPolicyView; }
    QDialog* newConfigDialog() { return &m_newConfigDialog; }
    // The dialogs' views are made on the first call.
    QDialog* advancedDialog();
    QDialog* createCertificateDialog();
    // Null until the dialog was first asked for.
    VxAdvancedView* advancedView() const { return m_advancedView; }
    VxCreateCertificateView* createCertificateView() const { return m_createCertificateView; }
    VxKeyCreateState* keyCreateState() const { return m_keyCreateState; }
    const QString& target() const { return m_target; }


public slots:
    // Queues the text for the log pane, behind the log's lines.
    void appendLog(QString message);
    void aboutToQuit() override;
    void performSettingsDialog();
    void probeListChanged(QList<nimbar::security::VxProbeInfo> probes);
    void refreshTabVisibility();
    void createCertificate();
    void execGetDeviceInfo();
    void execEntranceExam();
    void execEntranceExamAndErase();
    void execProvisionDevice();
    void execReprovisionDevice();
    void execReadPublicKey(int keyId, QString outputFile);
    bool isExecAllowed();

protected:
    // While Keltrove runs, closing asks first: stopping it can leave a device
    // partly provisioned or a key file incomplete.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onProbeSelected();
    void refreshProbes();
    void showLogPaneError(const nimbar::config_toolkit::VxError& error);
    void onConfigurationLoaded();

private:
    void createActions();
    void createExecuteMenu();
    // Makes the tab views once. Made after a load, they show what that load
    // gave them and the notices collected before them.
    void makeViews();
    // What a load changes in the views and their tabs.
    void showLoadInViews();
    bool saveIfModified();
    bool checkTarget();
    QString policyTarget() const;
    QString probeId() const;
    // Runs a dialog of this window; the answer is QDialog::Accepted or Rejected.
    int runDialog(QDialog& dialog);
    void showNotFound(bool shown);
    // The version check (then the probe list) once the central page has
    // been painted.
    void startVersionAfterPaint();
    void startVersionCommand();
    // The ends of the version check and of a new project's "init".
    void versionCommandDone(bool successful);
    void policyFileCreated(bool successful);

    VxConfiguration* m_configuration = nullptr;
    VxConfigManager* m_configManager = nullptr;
    IKeltroveController* m_controller = nullptr;
    bool m_wasRunning = false;
    QAction* m_targetAction = nullptr;
    QMenu* m_executeMenu = nullptr;
    QToolButton* m_executeButton = nullptr;
    VxCreatePolicyView* m_createPolicyView = nullptr;
    QDialog m_newConfigDialog;
    QDialog m_advancedDialog;
    QDialog m_createCertificateDialog;
    VxAdvancedView* m_advancedView = nullptr;
    VxCreateCertificateView* m_createCertificateView = nullptr;
    VxCertificateView* m_certificateView = nullptr;
    VxCoreCM4View* m_cm4View = nullptr;
    VxCoreCM0PlusView* m_cm0pView = nullptr;
    VxLogTextEdit* m_logTextEdit = nullptr;
    QAction* m_advancedAction = nullptr;
    QAction* m_deviceInfoAction = nullptr;
    QAction* m_entranceExamAction = nullptr;
    QAction* m_entranceExamEraseAction = nullptr;
    QAction* m_provisionAction = nullptr;
    QAction* m_reprovisionAction = nullptr;
    std::vector<QAction*> m_readKeyActions;
    QAction* m_settingsAction = nullptr;
    QAction* m_refreshProbesAction = nullptr;
    QComboBox* m_probeCombo = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    config_toolkit::VxConditionalWidget<QTabWidget>* m_conditionalWidget = nullptr;
    std::vector<VxViewWrapper*> m_views;
    // The notices of the last collection while there were no views yet.
    std::unique_ptr<config_toolkit::VxNotices> m_noticesBeforeViews;
    QMenu* m_viewMenu = nullptr;
    QLabel* m_runningLabel = nullptr;
    QLabel* m_notFoundLabel = nullptr;
    QString m_target;
    // One queue for the keys of every save, so that no key is made twice.
    VxKeyCreateState* m_keyCreateState = nullptr;
    // The close prompt's save must not start commands that closing would cut.
    bool m_closing = false;
};

} // namespace security
} // namespace nimbar
