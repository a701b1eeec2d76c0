#pragma once

#include "policy_app/views/vxcoreview.h"

namespace nimbar {
namespace security {

// The "CM4 Configuration" tab: the CM4 image's slots, key, debug options,
// version control, upgrade and encryption. The CM0+ rows, the watchdog and
// the protected SRAM of the shared form stay hidden.
class VxCoreCM4View : public VxCoreView
{
    Q_OBJECT

public:
    VxCoreCM4View(VxConfigManager* manager, QWidget* parent);
    ~VxCoreCM4View() override;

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
