#pragma once

#include "policy_app/views/vxviewwrapper.h"

#include <memory>

class QScrollArea;

namespace Ui {
class VxAdvancedView;
}

namespace nimbar {
namespace security {

class VxConfigManager;

// The content of the main window's "Advanced" dialog: the device-wide
// settings the image tabs do not show (System DAP, RMA, start-up clock,
// bootloader, reprovisioning, the bootloader's watchdog). Edits go into the
// policy at once; notices are neither marked nor reached here.
class VxAdvancedView : public VxViewWrapper
{
    Q_OBJECT

public:
    // The manager and its configuration outlive the view.
    VxAdvancedView(VxConfigManager* manager, QWidget* parent);
    ~VxAdvancedView() override;

    void gotoLocation(const config_toolkit::VxLocation& location) override;
    void showNotices(const config_toolkit::VxNotices& notices) override;
    // Wide enough for the whole form beside the scroll bar.
    QSize sizeHint() const override;

public slots:
    void updateEnabledStates();
    void updateSwapFields();
    void browseHexFile();
    void browseJwtFile();

private:
    void bindFields();
    // The HEX or JWT dialog: a name that does not exist yet is accepted.
    QString chooseBootloaderFile(const QString& filter);

    std::unique_ptr<Ui::VxAdvancedView> m_form;
    VxConfigManager* m_manager;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace security
} // namespace nimbar
