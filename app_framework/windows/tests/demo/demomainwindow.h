#pragma once

#include "app_framework/windows/tests/demo/demofilemanager.h"
#include "app_framework/windows/vxmainwindowext.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace demo {

// The window's switches; fixed at construction, since some are asked while
// the window attaches its manager.
struct DemoSwitches
{
    bool recentFiles = true;
    bool noticeList = true;
    bool blockSaveOnNotices = false;
    bool confirmSaveOnNotices = true;
    bool reopenLastFile = false;
    bool undo = true;
    bool undoPersistent = false;
};

// The document, its manager and its code generator, wired together.
struct DemoDocument
{
    DemoDocument();

    DemoConfiguration configuration;
    DemoFileManager manager;
    DemoCodeGenerator generator;
};

// The demo configurator's window: the three groups bound to widgets on
// three tabs, the menus a configurator builds from the base's actions, and
// a record of the hooks the base calls.
class DemoMainWindow : public VxMainWindowExt
{
    Q_OBJECT

public:
    explicit DemoMainWindow(DemoDocument* document, const DemoSwitches& switches = DemoSwitches(),
                            QWidget* parent = nullptr);

    VxError loadConfig(const QString& path, bool import) override;
    void startWithoutFile() override;
    void gotoNoticeOwner(VxLocation* location) override;
    bool saveDesignFile() override;
    bool isRecentFilesEnabled() override { return m_switches.recentFiles; }
    bool isNoticeListEnabled() override { return m_switches.noticeList; }
    bool blockSaveOnNotices() override { return m_switches.blockSaveOnNotices; }
    bool confirmSaveOnNotices() override { return m_switches.confirmSaveOnNotices; }
    bool reopenLastFile() override { return m_switches.reopenLastFile; }
    bool isUndoEnabled() override { return m_switches.undo; }
    bool isUndoPersistent() override { return m_switches.undoPersistent; }

    QTabWidget* tabs() const { return m_tabs; }
    QLineEdit* keysEdit() const { return m_keysEdit; }
    QLineEdit* addressEdit() const { return m_addressEdit; }
    QComboBox* portCombo() const { return m_portCombo; }
    QCheckBox* enabledCheck() const { return m_enabledCheck; }
    QLineEdit* commentEdit() const { return m_commentEdit; }
    QSpinBox* retriesSpin() const { return m_retriesSpin; }
    QMenu* viewMenu() const { return m_viewMenu; }

    // What the base asked of the hooks.
    QStringList loadedPaths;
    int startsWithoutFile = 0;
    QStringList gotoTargets;
    bool designFileSaves = true;

public slots:
    void on_actionCopyConfigTriggered() override;
    void on_actionPasteConfigTriggered() override;

private:
    DemoDocument* m_document;
    DemoSwitches m_switches;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_keysEdit = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QComboBox* m_portCombo = nullptr;
    QCheckBox* m_enabledCheck = nullptr;
    QLineEdit* m_commentEdit = nullptr;
    QSpinBox* m_retriesSpin = nullptr;
    QMenu* m_viewMenu = nullptr;
};

} // namespace demo
