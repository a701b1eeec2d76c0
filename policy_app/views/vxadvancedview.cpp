/*
 * Builds the advanced settings page from a designer form placed inside a scroll area and ties each
 * field to a property of the policy configuration held by the manager. The constructor sets up the
 * form and binds the fields. It then runs updateSwapFields and updateEnabledStates once, so that
 * visibility and enabled states match the loaded values. After that, the same two slots run
 * whenever the properties they read emit valueChanged. The HEX and JWT browse buttons open a file
 * dialog in the keys or policy folder and store the chosen name relative to the policy. sizeHint
 * asks for room for the whole form, with the height capped by the screen.
 */
#include "policy_app/views/vxadvancedview.h"

#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/properties/vxbinding.h"
#include "policy_app/views/vxviewsupport.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"
#include "ui_vxadvancedview.h"

#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace nimbar {
namespace security {

using config_toolkit::VxDialogs;
using config_toolkit::VxProperty;
using config_toolkit::VxPropertyUInt;
using namespace debug_enums;

namespace {

// Passed as the last argument of every bind call in bindFields, so all fields of this view share
// one setting.
const int commitOnEditingFinished = 0;

// Formats a limit from the property's options in the base the property reports for display,
// casting the int limit to uint first.
QString rangeBound(int bound, const VxPropertyUInt& property)
{
    return numberText(static_cast<uint>(bound), property.displayBase());
}

} // namespace

// manager is dereferenced at once to reach the policy configuration, so it must not be null.
VxAdvancedView::VxAdvancedView(VxConfigManager* manager, QWidget* parent)
    : VxViewWrapper(manager->policyConfiguration(), viewTitle(AdvancedView), parent)
    , m_form(std::make_unique<Ui::VxAdvancedView>())
    , m_manager(manager)
{
    m_content = new QWidget;
    m_form->setupUi(m_content);
    m_scrollArea = new QScrollArea;
    // Resizable so the form widens with the area, while the 400 by 500 minimum keeps a usable part
    // visible.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setMinimumSize(400, 500);
    m_scrollArea->setWidget(m_content);
    // The layout on this view holds only the scroll area; sizeHint adds its margins.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_scrollArea);

    bindFields();
    // The bindings filled the combo boxes after the form's layouts had
    // measured the group boxes; measure again so that the first size fits.
    for (QGroupBox* group : m_content->findChildren<QGroupBox*>())
        group->updateGeometry();
    updateSwapFields();
    updateEnabledStates();
}

VxAdvancedView::~VxAdvancedView() = default;

void VxAdvancedView::bindFields()
{
    using namespace config_toolkit;
    VxConfiguration* config = configuration();
    VxDebugProperties& debug = config->debug;
    VxBootloaderProperties& bootloader = config->bootloader;
    Ui::VxAdvancedView* f = m_form.get();

    bindPropertyToComboBox(&debug.sysap.permission, f->cbSysAP, commitOnEditingFinished);
    bindPropertyToButton(&debug.sysap.flashr, f->chFlashRead, commitOnEditingFinished);
    bindPropertyToButton(&debug.sysap.flashw, f->chFlashWright, commitOnEditingFinished);
    bindPropertyToComboBox(&debug.rma_permission, f->cbRMAPermision, commitOnEditingFinished);
    bindPropertyToComboBox(&debug.rma_key, f->cbRMAKeyId, commitOnEditingFinished);
    // Built from the property's option limits, and the same text goes to both the status tip and
    // the tool tip.
    const QString addressTip
        = tr("The Address range %1-%2.")
              .arg(rangeBound(debug.rma_destroyflash_start.options().minimum, debug.rma_destroyflash_start),
                   rangeBound(debug.rma_destroyflash_start.options().maximum, debug.rma_destroyflash_start));
    f->leFlashAddressStart->setStatusTip(addressTip);
    f->leFlashAddressStart->setToolTip(addressTip);
    bindPropertyToLineEdit(&debug.rma_destroyflash_start, f->leFlashAddressStart, commitOnEditingFinished);
    const QString sizeTip
        = tr("The Size range %1-%2.")
              .arg(rangeBound(debug.rma_destroyflash_size.options().minimum, debug.rma_destroyflash_size),
                   rangeBound(debug.rma_destroyflash_size.options().maximum, debug.rma_destroyflash_size));
    f->leFlashSize->setStatusTip(sizeTip);
    f->leFlashSize->setToolTip(sizeTip);
    bindPropertyToLineEdit(&debug.rma_destroyflash_size, f->leFlashSize, commitOnEditingFinished);
    bindPropertyToComboBox(&bootloader.clock_freq, f->cbStartupClock, commitOnEditingFinished);
    bindPropertyToComboBox(&bootloader.listen_window, f->cbDebugListenWindow, commitOnEditingFinished);
    bindPropertyToComboBox(&debug.bootloader_mode, f->cbBLMode, commitOnEditingFinished);
    bindPropertyToComboBox(&bootloader.boot_auth, f->cbSigningKey, commitOnEditingFinished);
    bindPropertyToLineEdit(&debug.bootloader_hex_path, f->leHEX, commitOnEditingFinished);
    bindPropertyToLineEdit(&debug.bootloader_jwt_path, f->leJWT, commitOnEditingFinished);
    bindPropertyToButton(&config->misc.reprovision_boot_loader, f->chReprovisioningBL, commitOnEditingFinished);
    bindPropertyToButton(&config->misc.reprovision_keys_and_policies, f->chReprovisioningPolicies,
                         commitOnEditingFinished);
    bindPropertyToLineEdit(&bootloader.statusPartitionStart, f->leStatusPartitionStart, commitOnEditingFinished);
    bindPropertyToLineEdit(&bootloader.statusPartitionSize, f->leStatusPartitionSize, commitOnEditingFinished);
    bindPropertyToLineEdit(&bootloader.scratchStart, f->leScratchStart, commitOnEditingFinished);
    bindPropertyToLineEdit(&bootloader.scratchSize, f->leScratchSize, commitOnEditingFinished);
    bindPropertyToLineEdit(&bootloader.wdt_timeout, f->leWDTTimeout, commitOnEditingFinished);
    bindPropertyToGroupBox(&bootloader.wdt_enable, f->gbWDT, commitOnEditingFinished);

    connect(f->bHEX, &QToolButton::clicked, this, &VxAdvancedView::browseHexFile);
    connect(f->bJWT, &QToolButton::clicked, this, &VxAdvancedView::browseJwtFile);
    // upgrade_mode has no widget bound in this view, yet its changes still show or hide the swap
    // fields.
    connect(&bootloader.upgrade_mode, &VxProperty::valueChanged, this, &VxAdvancedView::updateSwapFields);
    // Each of these slots recomputes every state it owns, so the order of these connections does
    // not matter.
    connect(&bootloader.wdt_enable, &VxProperty::valueChanged, this, &VxAdvancedView::updateEnabledStates);
    connect(&debug.bootloader_mode, &VxProperty::valueChanged, this, &VxAdvancedView::updateEnabledStates);
    connect(&debug.sysap.permission, &VxProperty::valueChanged, this, &VxAdvancedView::updateEnabledStates);
}

void VxAdvancedView::updateEnabledStates()
{
    const VxConfiguration* config = configuration();
    Ui::VxAdvancedView* f = m_form.get();
    // Any permission other than Disabled enables both flash checkboxes.
    const bool flashAccess = config->debug.sysap.permission.typedValue() != VxDapPermission::Disabled;
    f->chFlashRead->setEnabled(flashAccess);
    f->chFlashWright->setEnabled(flashAccess);
    // Only the Custom bootloader mode enables the signing key and the HEX and JWT label, field and
    // button; any other mode disables all eight widgets.
    const bool custom = config->debug.bootloader_mode.typedValue() == VxBootloaderMode::Custom;
    for (QWidget* widget : std::initializer_list<QWidget*> {f->lSigningKey, f->cbSigningKey, f->lHEX, f->leHEX, f->bHEX,
                                                            f->lJWT, f->leJWT, f->bJWT})
        widget->setEnabled(custom);
    // The timeout field follows wdt_enable, which the gbWDT group box itself is bound to.
    f->leWDTTimeout->setEnabled(config->bootloader.wdt_enable.typedValue());
}

void VxAdvancedView::updateSwapFields()
{
    Ui::VxAdvancedView* f = m_form.get();
    // The ten partition and scratch widgets are shown only in SWAP mode; they are hidden rather
    // than disabled, so they take no room otherwise.
    const bool swap = configuration()->bootloader.upgrade_mode.typedValue() == btldr_enums::VxUpgradeMode::SWAP;
    for (QWidget* widget :
         std::initializer_list<QWidget*> {f->lStatusPartition, f->lStatusPartitionStart, f->leStatusPartitionStart,
                                          f->lStatusPartitionSize, f->leStatusPartitionSize, f->lScratch,
                                          f->lScratchStart, f->leScratchStart, f->lScratchSize, f->leScratchSize})
        widget->setVisible(swap);
}

void VxAdvancedView::browseHexFile()
{
    const QString chosen = chooseBootloaderFile(tr("HEX files (*.hex);;All files (*.*)"));
    // An empty result, as from a cancelled dialog, leaves the stored HEX path as it was.
    if (!chosen.isEmpty())
        configuration()->debug.bootloader_hex_path.setValue(pathRelativeToPolicy(m_manager, chosen));
}

void VxAdvancedView::browseJwtFile()
{
    const QString chosen = chooseBootloaderFile(tr("JWT files (*.jwt);;All files (*.*)"));
    // Same rule as for HEX: an empty choice keeps the stored JWT path.
    if (!chosen.isEmpty())
        configuration()->debug.bootloader_jwt_path.setValue(pathRelativeToPolicy(m_manager, chosen));
}

QString VxAdvancedView::chooseBootloaderFile(const QString& filter)
{
    // The file may be made later, so any name is accepted; the policy merely
    // names it.
    return VxDialogs::instance().openNewFileName(QApplication::activeWindow(), tr("Open"),
                                                 keysOrPolicyFolder(m_manager), filter);
}

QSize VxAdvancedView::sizeHint() const
{
    // The scroll area asks only for its minimum width, which leaves the
    // choices of the wider combo boxes cut off once the scroll bar is shown,
    // and for a height that hides most of the form; ask for the whole form,
    // as far as the screen has room for it.
    QSize hint = VxViewWrapper::sizeHint();
    // The margins come from the view's own layout around the scroll area.
    const QMargins margins = layout()->contentsMargins();
    // Worked example: a content width of 500, a scroll bar of 15, a frame of 1 and margins of 9 on
    // each side give 500 + 15 + 2 + 18 = 535.
    const int formWidth = m_content->sizeHint().width() + m_scrollArea->verticalScrollBar()->sizeHint().width()
        + 2 * m_scrollArea->frameWidth() + margins.left() + margins.right();
    // With a content height of 900, the frames and margins add 20, giving 920; a screen with 1000
    // available then caps it at 800.
    int formHeight = m_content->sizeHint().height() + 2 * m_scrollArea->frameWidth() + margins.top() + margins.bottom();
    // Without a screen, the uncapped height is used.
    if (const QScreen* screen = this->screen())
        formHeight = qMin(formHeight, screen->availableGeometry().height() * 4 / 5);
    // Taking the larger value keeps anything the wrapper's own hint asks for beyond the form.
    hint.setWidth(qMax(hint.width(), formWidth));
    hint.setHeight(qMax(hint.height(), formHeight));
    return hint;
}

// Left empty, so a request to go to a location has no effect on this view.
void VxAdvancedView::gotoLocation(const config_toolkit::VxLocation&)
{ }

// Left empty, so notices are not marked anywhere in this view.
void VxAdvancedView::showNotices(const config_toolkit::VxNotices&)
{ }

} // namespace security
} // namespace nimbar
