/*
 * Holds the form shared by both image views. The constructor binds the slot and debug fields of
 * both cores, then connects configurationChanged and configLoaded to the three virtual update
 * slots, which the subclasses override. showLoadedState runs those slots directly for a view built
 * after a load. Subclasses call bindImageFields from their own constructors, because it depends on
 * the pure virtual imageGroup. Fields are named as property paths of group and property, and
 * gotoImageLocation and showImageNotices find them with findChild by the first element of a
 * location's path, limited to names that start with the group's name.
 */
#include "policy_app/views/vxcoreview.h"

#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/properties/vxbinding.h"
#include "configurator_core/undo/vxundochangecollector.h"
#include "configurator_core/values/vxchangeids.h"
#include "policy_app/views/vxviewsupport.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"
#include "ui_vxcoreview.h"

#include <QAction>

namespace nimbar {
namespace security {

using config_toolkit::VxDialogs;
using config_toolkit::VxProperty;
using config_toolkit::VxPropertyUInt;
using config_toolkit::VxValidationMask;
using namespace debug_enums;

namespace {

// Passed as the last argument of every binding call in this file.
const int commitOnEditingFinished = 0;

bool isOpenPort(const VxDapProperties& port)
{
    // A port counts as open only when both permission is Allowed and control is Open. Either one
    // alone is not enough.
    return port.permission.typedValue() == VxDapPermission::Allowed && port.control.typedValue() == VxDapControl::Open;
}

// One action for every marked line edit; it lives as long as the process.
QAction* errorAction()
{
    // A QAction can be added to many widgets, so sharing this one lets showImageNotices remove the
    // mark from any line edit through the same pointer.
    static QAction* const action = new QAction(config_toolkit::errorNoticeIcon(), QString(), nullptr);
    return action;
}

} // namespace

VxCoreView::VxCoreView(VxConfigManager* manager, const QString& title, QWidget* parent)
    : VxViewWrapper(manager->policyConfiguration(), title, parent)
    , m_form(std::make_unique<Ui::VxCoreView>())
    , m_tabWidget(parent)
    , m_manager(manager)
{
    // setupUi must run before the bindings, which use the form's widgets.
    m_form->setupUi(this);
    bindSharedFields();

    VxConfiguration* config = configuration();
    // The slots run in the order connected: enabled states, then visibility, then labels. The same
    // order is used for configLoaded and in showLoadedState.
    connect(config, &config_toolkit::VxConfigurationBase::configurationChanged, this, &VxCoreView::updateEnabledStates);
    connect(config, &config_toolkit::VxConfigurationBase::configurationChanged, this, &VxCoreView::updateVisibility);
    connect(config, &config_toolkit::VxConfigurationBase::configurationChanged, this, &VxCoreView::updateLabels);
    connect(config, &config_toolkit::VxConfigurationBase::configLoaded, this, &VxCoreView::updateEnabledStates);
    connect(config, &config_toolkit::VxConfigurationBase::configLoaded, this, &VxCoreView::updateVisibility);
    connect(config, &config_toolkit::VxConfigurationBase::configLoaded, this, &VxCoreView::updateLabels);
}

VxCoreView::~VxCoreView() = default;

void VxCoreView::showLoadedState()
{
    updateEnabledStates();
    updateVisibility();
    updateLabels();
}

void VxCoreView::updateEnabledStates()
{ }

void VxCoreView::updateVisibility()
{ }

void VxCoreView::updateLabels()
{ }

void VxCoreView::bindSharedFields()
{
    VxConfiguration* config = configuration();
    Ui::VxCoreView* f = m_form.get();
    const QString address = tr("The Address must be multiple of 0x400");
    const QString size = tr("The Size must be multiple of 0x400");
    // Binds a slot field with the hex-or-decimal validator and names it "group|property". Its tip
    // reads, for example, "The Address must be multiple of 0x400 and in range MIN-MAX", with both
    // bounds in the property's display base.
    const auto slot = [&address, &size](VxPropertyUInt* property, QLineEdit* lineEdit, const VxImageProperties& group,
                                        bool isAddress) {
        config_toolkit::bindPropertyToLineEditWithValidator(
            property, lineEdit, config_toolkit::validationMaskRegex(VxValidationMask::HexOrDecimal),
            commitOnEditingFinished);
        // The name is what findChild looks up when a notice or location points at this property.
        lineEdit->setObjectName(propertyPath(group.name(), property->name()));
        lineEdit->setStatusTip(tr("%1 and in range %2-%3.")
                                   .arg(isAddress ? address : size, boundText(property->options().minimum, *property),
                                        boundText(property->options().maximum, *property)));
    };

    // Both cores' slot and debug fields are bound in each view. Each subclass hides the fields of
    // the other core.
    slot(&config->cm0p.boot_address, f->leCM0PBootStart, config->cm0p, true);
    slot(&config->cm0p.boot_size, f->leCM0PBootSize, config->cm0p, false);
    bindDebugOption(&config->debug.m0p, f->cbCM0PDebugOption, config->cm0p);
    config_toolkit::bindPropertyToComboBox(&config->debug.m0p.key, f->cbCM0PDebugKeyId, commitOnEditingFinished);
    f->cbCM0PDebugKeyId->setObjectName(propertyPath(config->cm0p.name(), config->debug.m0p.key.name()));
    slot(&config->cm4.boot_address, f->leCM4BootStart, config->cm4, true);
    slot(&config->cm4.boot_size, f->leCM4BootSize, config->cm4, false);
    bindDebugOption(&config->debug.m4, f->cbCM4DebugOption, config->cm4);
    config_toolkit::bindPropertyToComboBox(&config->debug.m4.key, f->cbCM4DebugKeyId, commitOnEditingFinished);
    f->cbCM4DebugKeyId->setObjectName(propertyPath(config->cm4.name(), config->debug.m4.key.name()));
    slot(&config->cm0p.upgrade_address, f->leCM0PUpgradeStart, config->cm0p, true);
    slot(&config->cm0p.upgrade_size, f->leCM0PUpgradeSize, config->cm0p, false);
    slot(&config->cm4.upgrade_address, f->leCM4UpgradeStart, config->cm4, true);
    slot(&config->cm4.upgrade_size, f->leCM4UpgradeSize, config->cm4, false);
}

// A port read as Allowed with control Open has no debug option. Its option
// property keeps whatever was derived while the control still held its
// default, so the box would claim an option the file does not hold. The box
// shows no choice for such a port, nothing is written for it, and the user's
// first pick is applied to permission and control even when it equals that
// stale option (which the binding alone would take for no change).
void VxCoreView::bindDebugOption(VxDapProperties* port, QComboBox* comboBox, const VxImageProperties& group)
{
    config_toolkit::bindPropertyToComboBox(&port->debug_option, comboBox, commitOnEditingFinished);
    comboBox->setObjectName(propertyPath(group.name(), port->debug_option.name()));

    // For an open port, the selection is cleared. Otherwise, if nothing is selected, the entry
    // whose data matches debug_option is reselected. findData returns -1 when there is no match,
    // which leaves the box empty.
    const auto showChoice = [port, comboBox] {
        if (isOpenPort(*port))
            comboBox->setCurrentIndex(-1);
        else if (comboBox->currentIndex() < 0)
            comboBox->setCurrentIndex(comboBox->findData(port->debug_option.value()));
    };
    // Connected after the binding, so this runs after the binding has selected the option.
    for (VxProperty* property :
         std::initializer_list<VxProperty*> {&port->permission, &port->control, &port->debug_option})
        connect(property, &VxProperty::valueChanged, comboBox, showChoice);

    // activated is emitted only for a user's choice, not for programmatic changes such as the ones
    // showChoice makes.
    connect(comboBox, QOverload<int>::of(&QComboBox::activated), this, [port, comboBox](int index) {
        // Nothing is done here for a port that is not open, and nothing for an empty index.
        if (index < 0 || !isOpenPort(*port))
            return; // the binding's commit changed the option, and with it the port
        // This collector is scoped to the lambda body, so the control change and its announcement
        // below happen while it exists.
        config_toolkit::VxUndoChangeCollector oneStep(QString(), config_toolkit::VxChangeId::Collector, true);
        const QString oldControl = port->control.valueText();
        // This applies the picked option to the port's permission and control.
        port->onDebugOptionChanged();
        // The old control text is taken before the change, and the announcement carries the box's
        // name and text as the sender.
        emit port->control.senderValueChanged(comboBox->objectName(), port->control.displayName(),
                                              comboBox->currentText(), oldControl, port->control.valueText());
    });
}

// This calls the pure virtual imageGroup, so it may run only from a subclass constructor, never
// from this class's constructor.
void VxCoreView::bindImageFields()
{
    VxImageProperties& g = imageGroup();
    Ui::VxCoreView* f = m_form.get();
    bindComboBox(&g.boot_auth, f->cbSigningId);
    bindLineEdit(&g.monotonic, f->leMonotonicCounterId, true, true);
    // This tip formats the bounds with plain arg, so they show in decimal, unlike the slot tips,
    // which use boundText.
    f->leMonotonicCounterId->setStatusTip(tr("The %1 range %2-%3.")
                                              .arg(g.monotonic.displayName())
                                              .arg(g.monotonic.options().minimum)
                                              .arg(g.monotonic.options().maximum));
    bindLineEdit(&g.rollback_counter, f->leRollbackCounter, true, true);
    bindLineEdit(&g.version, f->leImgVer, false, true);
    config_toolkit::bindPropertyToButton(&g.upgrade, f->chUpgrade, commitOnEditingFinished);
    nameField(f->chUpgrade, g.upgrade);
    bindComboBox(&g.smif_id, f->cbExternMemory);
    config_toolkit::bindPropertyToButton(&g.encrypt, f->chEncryptUpdateImg, commitOnEditingFinished);
    nameField(f->chEncryptUpdateImg, g.encrypt);
    config_toolkit::bindPropertyToRadioButtons(&g.encrypt_key_id, {f->rbKey1, f->rbKey12}, commitOnEditingFinished);
    bindLineEdit(&g.encrypt_peer, f->leEncryptKeyPeer, false, false);
}

// validator selects the hex-or-decimal binding, and named gives the field its group path.
void VxCoreView::bindLineEdit(VxProperty* property, QLineEdit* lineEdit, bool validator, bool named)
{
    if (validator)
        config_toolkit::bindPropertyToLineEditWithValidator(
            property, lineEdit, config_toolkit::validationMaskRegex(VxValidationMask::HexOrDecimal),
            commitOnEditingFinished);
    else
        config_toolkit::bindPropertyToLineEdit(property, lineEdit, commitOnEditingFinished);
    if (named)
        nameField(lineEdit, *property);
}

void VxCoreView::bindComboBox(VxProperty* property, QComboBox* comboBox)
{
    config_toolkit::bindPropertyToComboBox(property, comboBox, commitOnEditingFinished);
    nameField(comboBox, *property);
}

void VxCoreView::nameField(QWidget* field, const VxProperty& property)
{
    // The name is the property path of the image group and the property. gotoImageLocation and
    // showImageNotices compare a location's first path element with it.
    field->setObjectName(propertyPath(imageGroup().name(), property.name()));
}

QString VxCoreView::boundText(int bound, const VxPropertyUInt& property)
{
    // The bound is cast to uint and then formatted in the property's display base.
    return numberText(static_cast<uint>(bound), property.displayBase());
}

void VxCoreView::browseEncryptPeer()
{
    const QString chosen = VxDialogs::instance().openFileName(nullptr, QString(), QString(), QString());
    // A cancelled dialog leaves the peer path unchanged.
    if (chosen.isEmpty())
        return;
    // The file is stored relative to the policy folder.
    imageGroup().encrypt_peer.setValue(pathRelativeToPolicy(m_manager, chosen));
}

void VxCoreView::gotoImageLocation(const config_toolkit::VxLocation& location)
{
    // Locations whose first element does not start with this view's group name are ignored. For
    // example, the CM4 view ignores a cm0p location.
    const QString first = firstPathElement(location);
    if (!first.startsWith(imageGroup().name()))
        return;
    // The tab is shown first, so focus then lands on a visible field.
    showInTabWidget(m_tabWidget);
    // If no child has that name, the tab is still shown but no field gets focus.
    if (auto* field = findChild<QWidget*>(first))
        field->setFocus(Qt::OtherFocusReason);
}

void VxCoreView::showImageNotices(const config_toolkit::VxNotices& notices, const QList<QLineEdit*>& markedLineEdits,
                                  const QList<QComboBox*>& markedComboBoxes)
{
    // Earlier marks are cleared first: the shared action is removed from the listed line edits,
    // and every item of the listed combo boxes loses its icon.
    QAction* action = errorAction();
    for (QLineEdit* lineEdit : markedLineEdits)
        lineEdit->removeAction(action);
    for (QComboBox* comboBox : markedComboBoxes) {
        for (int i = 0; i < comboBox->count(); ++i)
            comboBox->setItemIcon(i, QIcon());
    }

    const QString group = imageGroup().name();
    for (const config_toolkit::VxNotice& notice : notices) {
        // Notices without a location, or for another group, are skipped.
        const QString first = notice.location() ? firstPathElement(*notice.location()) : QString();
        if (!first.startsWith(group))
            continue;
        QWidget* field = findChild<QWidget*>(first);
        if (auto* comboBox = qobject_cast<QComboBox*>(field)) {
            // A combo box is marked on its currently selected item.
            comboBox->setItemIcon(comboBox->currentIndex(), fieldErrorIcon());
        } else if (auto* lineEdit = qobject_cast<QLineEdit*>(field)) {
            // A line edit is marked by the shared action at its leading edge. update repaints the
            // field so the icon shows.
            lineEdit->addAction(action, QLineEdit::LeadingPosition);
            lineEdit->update();
        }
    }
}

} // namespace security
} // namespace nimbar
