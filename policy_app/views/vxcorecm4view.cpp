/*
 * Sets up the shared core form for the CM4 image. It binds the cm4 group's fields and hides every
 * CM0+ row, the watchdog and the protected SRAM. Its update overrides react only to the cm4
 * upgrade and encryption flags and to the CM4 debug option. Unlike the CM0+ view, it does not
 * check single-image mode and changes no label text by mode.
 */
#include "policy_app/views/vxcorecm4view.h"

#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"
#include "ui_vxcoreview.h"

namespace nimbar {
namespace security {

using debug_enums::VxDebugEnum;

VxCoreCM4View::VxCoreCM4View(VxConfigManager* manager, QWidget* parent)
    : VxCoreView(manager, viewTitle(CoreCm4View), parent)
{
    // bindImageFields is called here rather than in the base constructor, so its imageGroup call
    // resolves to cm4.
    bindImageFields();
    connect(form()->bEncryptKeyPeer, &QToolButton::clicked, this, &VxCoreView::browseEncryptPeer);
}

VxCoreCM4View::~VxCoreCM4View() = default;

VxImageProperties& VxCoreCM4View::imageGroup() const
{
    return configuration()->cm4;
}

void VxCoreCM4View::updateEnabledStates()
{
    const VxConfiguration* config = configuration();
    Ui::VxCoreView* f = form();
    // The upgrade slot fields follow the cm4 upgrade flag.
    const bool upgrade = config->cm4.upgrade.typedValue();
    f->leCM4UpgradeStart->setEnabled(upgrade);
    f->leCM4UpgradeSize->setEnabled(upgrade);
    const bool encrypt = config->cm4.encrypt.typedValue();
    for (QWidget* widget : std::initializer_list<QWidget*> {f->rbKey1, f->rbKey12, f->lEncryptKeyPeer,
                                                            f->leEncryptKeyPeer, f->bEncryptKeyPeer})
        widget->setEnabled(encrypt);
    // The CM4 key id is usable only when the CM4 debug option is AllowedByCertificte.
    f->cbCM4DebugKeyId->setEnabled(config->debug.m4.debug_option.typedValue() == VxDebugEnum::AllowedByCertificte);
}

void VxCoreCM4View::updateVisibility()
{
    Ui::VxCoreView* f = form();
    // These rows are hidden on every update, independent of the configuration.
    for (QWidget* widget : std::initializer_list<QWidget*> {
             f->lCM0PBootStart, f->leCM0PBootStart, f->lCM0PBootSize, f->leCM0PBootSize, f->lCM0PDebugOption,
             f->cbCM0PDebugOption, f->lCM0PDebugKeyId, f->cbCM0PDebugKeyId, f->lCM0PUpgradeStart, f->leCM0PUpgradeStart,
             f->lCM0PUpgradeSize, f->leCM0PUpgradeSize, f->gbWDT, f->gbSRAM, f->lRAMProtectorAddress,
             f->leRAMProtectorAddress, f->lRAMProtectorSize, f->leRAMProtectorSize})
        widget->setVisible(false);
}

void VxCoreCM4View::updateLabels()
{
    Ui::VxCoreView* f = form();
    f->lCM4BootStart->setText(tr("Start address:"));
    f->lCM4UpgradeStart->setText(tr("Start address:"));
    f->lCM4BootSize->setText(tr("Slot size (bytes):"));
    f->lCM4UpgradeSize->setText(tr("Slot size (bytes):"));
}

void VxCoreCM4View::gotoLocation(const config_toolkit::VxLocation& location)
{
    gotoImageLocation(location);
}

void VxCoreCM4View::showNotices(const config_toolkit::VxNotices& notices)
{
    Ui::VxCoreView* f = form();
    // Only the CM4 slot fields, the monotonic counter and the signing box are cleared and marked.
    // The external memory box is not.
    showImageNotices(
        notices,
        {f->leCM4BootStart, f->leCM4BootSize, f->leCM4UpgradeStart, f->leCM4UpgradeSize, f->leMonotonicCounterId},
        {f->cbSigningId});
}

} // namespace security
} // namespace nimbar
