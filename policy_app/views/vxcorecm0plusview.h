#pragma once

#include "policy_app/views/vxcoreview.h"

namespace nimbar {
namespace security {

// The "CM0+ Configuration" tab, titled "Configuration" by the main window
// for a single-image policy: the CM0+ image's settings and those that exist
// once per device (protected SRAM, watchdog, "Set image OK"). For a
// single-image policy it also shows the CM4 start address and the CM4 debug
// fields in place of the CM0+ ones.
class VxCoreCM0PlusView : public VxCoreView
{
    Q_OBJECT

public:
    VxCoreCM0PlusView(VxConfigManager* manager, QWidget* parent);
    ~VxCoreCM0PlusView() override;

    void gotoLocation(const config_toolkit::VxLocation& location) override;
    void showNotices(const config_toolkit::VxNotices& notices) override;

protected:
    VxImageProperties& imageGroup() const override;
    void updateEnabledStates() override;
    void updateVisibility() override;
    void updateLabels() override;
};

} // namespace security
} // namespace nimbar
