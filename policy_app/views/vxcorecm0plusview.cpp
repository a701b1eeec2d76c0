/*
 * Sets up the shared core form for the CM0+ image. After binding the image group's fields, it also
 * binds the device-wide settings kept in the bootloader and cm0p groups: protected SRAM, watchdog
 * and "Set image OK". The three update overrides run after each change or load and switch fields
 * on four facts: whether cm0p upgrade and encryption are on, which debug options are
 * AllowedByCertificte, and whether the policy is single-image. In single-image mode the CM4 boot
 * start and CM4 debug rows are shown and the CM0+ debug rows hidden. The CM4 size and upgrade rows
 * stay hidden in both modes.
 */
#include "policy_app/views/vxcorecm0plusview.h"

#include "configurator_core/properties/vxbinding.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"
#include "ui_vxcoreview.h"

namespace nimbar {
namespace security {

using btldr_enums::VxUpgradeMode;
using debug_enums::VxDebugEnum;

VxCoreCM0PlusView::VxCoreCM0PlusView(VxConfigManager* manager, QWidget* parent)
    : VxCoreView(manager, viewTitle(CoreCm0pView), parent)
{
    // bindImageFields calls the virtual imageGroup. Called from this constructor, that call
    // resolves to cm0p; called from the base constructor, it would not.
    bindImageFields();

    VxConfiguration* config = configuration();
    VxBootloaderProperties& bootloader = config->bootloader;
    Ui::VxCoreView* f = form();
    // The protected SRAM lives in the bootloader group but is shown, and
    // located by its notices, as part of the CM0+ image.
    bindLineEdit(&bootloader.sramStart, f->leRAMProtectorAddress, true, true);
    // The tip shows the property's own minimum and maximum in its display base.
    f->leRAMProtectorAddress->setStatusTip(
        tr("The Protection RAM address must be aligned with size and in range %1-%2.")
            .arg(boundText(bootloader.sramStart.options().minimum, bootloader.sramStart),
                 boundText(bootloader.sramStart.options().maximum, bootloader.sramStart)));
    bindLineEdit(&bootloader.sramSize, f->leRAMProtectorSize, true, true);
    f->leRAMProtectorSize->setStatusTip(
        tr("The Protection RAM size must be power of 2 and in range %1-%2.")
            .arg(boundText(bootloader.sramSize.options().minimum, bootloader.sramSize),
                 boundText(bootloader.sramSize.options().maximum, bootloader.sramSize)));
    // The watchdog timeout has no validator and no name, so no notice can mark or focus it.
    bindLineEdit(&config->cm0p.wdt_timeout, f->leWDTimeout, false, false);
    config_toolkit::bindPropertyToGroupBox(&config->cm0p.wdt_enable, f->gbWDT, 0);
    config_toolkit::bindPropertyToButton(&config->cm0p.set_img_ok, f->chSetImgOk, 0);

    // The encryption peer's "..." button stores the chosen file in cm0p.encrypt_peer, because the
    // base's imageGroup resolves to cm0p here.
    connect(f->bEncryptKeyPeer, &QToolButton::clicked, this, &VxCoreView::browseEncryptPeer);
}

VxCoreCM0PlusView::~VxCoreCM0PlusView() = default;

VxImageProperties& VxCoreCM0PlusView::imageGroup() const
{
    return configuration()->cm0p;
}

void VxCoreCM0PlusView::updateEnabledStates()
{
    const VxConfiguration* config = configuration();
    Ui::VxCoreView* f = form();
    // The upgrade slot fields can be edited only while the image upgrade is switched on.
    const bool upgrade = config->cm0p.upgrade.typedValue();
    f->leCM0PUpgradeStart->setEnabled(upgrade);
    f->leCM0PUpgradeSize->setEnabled(upgrade);
    const bool encrypt = config->cm0p.encrypt.typedValue();
    // The key choice and the peer path, with its label and button, follow the encryption flag.
    for (QWidget* widget : std::initializer_list<QWidget*> {f->rbKey1, f->rbKey12, f->lEncryptKeyPeer,
                                                            f->leEncryptKeyPeer, f->bEncryptKeyPeer})
        widget->setEnabled(encrypt);
    // A debug key id can be chosen only when that core's debug option is AllowedByCertificte.
    f->cbCM4DebugKeyId->setEnabled(config->debug.m4.debug_option.typedValue() == VxDebugEnum::AllowedByCertificte);
    f->cbCM0PDebugKeyId->setEnabled(config->debug.m0p.debug_option.typedValue() == VxDebugEnum::AllowedByCertificte);
    // The timeout is editable only while the watchdog group box is checked.
    f->leWDTimeout->setEnabled(config->cm0p.wdt_enable.typedValue());
    // Both boot start addresses are locked in single-image mode and editable otherwise.
    const bool multiImage = !config->isSingleImage();
    f->leCM0PBootStart->setEnabled(multiImage);
    f->leCM4BootStart->setEnabled(multiImage);
}

void VxCoreCM0PlusView::updateVisibility()
{
    const VxConfiguration* config = configuration();
    Ui::VxCoreView* f = form();
    const bool single = config->isSingleImage();
    // "Set image OK" is shown only for the SWAP upgrade mode.
    f->chSetImgOk->setVisible(config->bootloader.upgrade_mode.typedValue() == VxUpgradeMode::SWAP);
    // In single-image mode this tab also carries the CM4 start address and the CM4 debug rows.
    for (QWidget* widget : std::initializer_list<QWidget*> {f->lCM4BootStart, f->leCM4BootStart, f->lCM4DebugOption,
                                                            f->cbCM4DebugOption, f->lCM4DebugKeyId, f->cbCM4DebugKeyId})
        widget->setVisible(single);
    for (QWidget* widget : std::initializer_list<QWidget*> {f->lCM0PDebugOption, f->cbCM0PDebugOption,
                                                            f->lCM0PDebugKeyId, f->cbCM0PDebugKeyId})
        widget->setVisible(!single);
    // These CM4 rows are hidden whatever the mode.
    for (QWidget* widget :
         std::initializer_list<QWidget*> {f->lCM4BootSize, f->leCM4BootSize, f->lCM4UpgradeStart, f->leCM4UpgradeStart,
                                          f->lCM4UpgradeSize, f->leCM4UpgradeSize})
        widget->setVisible(false);
}

void VxCoreCM0PlusView::updateLabels()
{
    Ui::VxCoreView* f = form();
    // The watchdog title names CM4 for a single-image policy and CM0+ otherwise.
    f->gbWDT->setTitle(configuration()->isSingleImage() ? tr("Start WDT in CM4:") : tr("Start WDT in CM0+:"));
    f->lCM0PBootStart->setText(tr("Start address:"));
    f->lCM0PUpgradeStart->setText(tr("Start address:"));
    f->lCM0PBootSize->setText(tr("Slot size (bytes):"));
    f->lCM0PUpgradeSize->setText(tr("Slot size (bytes):"));
    f->lCM4BootStart->setText(tr("CM4 start address:"));
}

void VxCoreCM0PlusView::gotoLocation(const config_toolkit::VxLocation& location)
{
    gotoImageLocation(location);
}

void VxCoreCM0PlusView::showNotices(const config_toolkit::VxNotices& notices)
{
    Ui::VxCoreView* f = form();
    // The line edits and combo boxes listed here have their error marks cleared before new ones
    // are set. This list includes the SRAM fields and the external memory box, which the CM4 view
    // does not mark.
    showImageNotices(notices,
                     {f->leCM0PBootStart, f->leCM0PBootSize, f->leCM0PUpgradeStart, f->leCM0PUpgradeSize,
                      f->leRAMProtectorAddress, f->leRAMProtectorSize, f->leMonotonicCounterId},
                     {f->cbSigningId, f->cbExternMemory});
}

} // namespace security
} // namespace nimbar
