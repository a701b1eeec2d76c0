/*
 * Builds the "Device and Policy" form, whose two string properties, grouped in its own "General"
 * group, are bound to the project directory line edit and the device combo box. Each time the form
 * is shown, it disables the device choice and asks the controller for the device list.
 * deviceListChanged sorts the list, fills the combo box with family header rows and their targets
 * (only families whose name contains "orlin64" in any case), and makes the stored target current
 * again. updateControls keeps "OK" in step with both inputs, and gotoLocation turns a location at
 * the policy's gui target into targetMissed.
 */
#include "policy_app/views/vxcreatepolicyview.h"

#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/properties/vxbinding.h"
#include "policy_app/keltrove/ikeltrovecontroller.h"
#include "policy_app/views/vxviewsupport.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"
#include "ui_vxcreatepolicyview.h"

#include <QDir>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

namespace nimbar {
namespace security {

using config_toolkit::VxDialogs;

namespace {

const int commitOnEditingFinished = 0;

} // namespace

VxCreatePolicyView::VxCreatePolicyView(VxConfiguration* configuration, IKeltroveController* controller, QWidget* parent)
    : VxViewWrapper(configuration, tr("Device and Policy"), parent)
    , m_form(std::make_unique<Ui::VxCreatePolicyView>())
    , m_controller(controller)
    , m_general(QStringLiteral("General"), tr("General"))
    , m_prjFile(new config_toolkit::VxPropertyString(QStringLiteral("PrjFile"), tr("Prject File"), QString(), this))
    , m_target(new config_toolkit::VxPropertyString(QStringLiteral("target"), tr("target"), QString(), this))
{
    // The group holds both properties, and the window reads them through general(), projectFile()
    // and target().
    m_general.addProperty(m_prjFile);
    m_general.addProperty(m_target);

    Ui::VxCreatePolicyView* f = m_form.get();
    // setupUi must come before the bindings and connections below, because they use the form's
    // widgets.
    f->setupUi(this);
    config_toolkit::bindPropertyToLineEdit(m_prjFile, f->lePrjDir, commitOnEditingFinished);
    connect(f->bBrowse, &QToolButton::clicked, this, &VxCreatePolicyView::browseProjectDirectory);
    config_toolkit::bindPropertyToComboBox(m_target, f->cbChooseDevice, commitOnEditingFinished);
    // Whenever the controller reports a device list, the combo box is refilled.
    connect(m_controller, &IKeltroveController::deviceListChanged, this, &VxCreatePolicyView::deviceListChanged);
    // QOverload picks the int overload of currentIndexChanged, which Qt 5 also offers with a
    // QString argument.
    connect(f->cbChooseDevice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VxCreatePolicyView::updateControls);
    connect(f->lePrjDir, &QLineEdit::textChanged, this, &VxCreatePolicyView::updateControls);
    // The form, and so its fixed-size dialog, grows with the path it shows.
    keepTextVisible(f->lePrjDir);
}

VxCreatePolicyView::~VxCreatePolicyView() = default;

QPushButton* VxCreatePolicyView::okButton() const
{
    return m_form->bOK;
}

QPushButton* VxCreatePolicyView::cancelButton() const
{
    return m_form->bCancel;
}

void VxCreatePolicyView::setProjectDirectoryEnabled(bool enabled)
{
    m_form->bBrowse->setEnabled(enabled);
    m_form->lePrjDir->setEnabled(enabled);
    m_form->lblPrjDir->setEnabled(enabled);
}

void VxCreatePolicyView::showEvent(QShowEvent* event)
{
    // Until a fresh list arrives, no stale target can be accepted; deviceListChanged enables the
    // combo box again.
    m_form->cbChooseDevice->setEnabled(false);
    m_form->bOK->setEnabled(false);
    m_controller->deviceList();
    VxViewWrapper::showEvent(event);
}

void VxCreatePolicyView::deviceListChanged(QList<VxDeviceInfo> devices)
{
    QComboBox* combo = m_form->cbChooseDevice;
    // This is the stored target, which is made current again only if the new list still holds it.
    const QString remembered = m_target->typedValue();

    // Devices with the same sortKey and family end up next to each other, so each run of a family
    // gets one header row, because a header is added only when the family differs from the
    // previous row's; stable_sort keeps equal devices in their reported order.
    std::stable_sort(devices.begin(), devices.end(), [](const VxDeviceInfo& a, const VxDeviceInfo& b) {
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        if (a.family != b.family)
            return a.family < b.family;
        return a.target < b.target;
    });

    int current = -1;
    {
        // Filled silently: the combo box would make the first row it gets
        // current, and that is a family header, never a target.
        const QSignalBlocker quiet(combo);
        combo->clear();
        // A combo box's default model is a QStandardItemModel; with any other model the headers
        // are still added but stay selectable.
        auto* model = qobject_cast<QStandardItemModel*>(combo->model());
        QString lastFamily;
        for (const VxDeviceInfo& device : qAsConst(devices)) {
            if (!device.family.contains(QLatin1String("orlin64"), Qt::CaseInsensitive))
                continue;
            if (device.family != lastFamily) {
                combo->addItem(device.family);
                if (model) {
                    QStandardItem* header = model->item(combo->count() - 1);
                    // Without the selectable and enabled flags a header row is shown greyed and
                    // cannot be picked, so a row chosen by the user is always a target.
                    header->setFlags(header->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
                }
                lastFamily = device.family;
            }
            // The target is the row's text and its data, and if the stored target appears twice,
            // the last match wins. For example, with header 0, targets 1 and 2, header 3 and
            // target 4, a stored target equal to row 4 gives current 4.
            combo->addItem(device.target, device.target);
            if (device.target == remembered)
                current = combo->count() - 1;
        }
        // Adding to an empty combo box made row 0, a header, current. Resetting to -1 while still
        // blocked means that the unblocked call below is a real change and emits
        // currentIndexChanged when a target is found.
        combo->setCurrentIndex(-1);
    }
    // Without the remembered target in the list no row is current until the user picks one.
    combo->setCurrentIndex(current);
    combo->setEnabled(true);
    // This call is needed because, when current stays -1, the index does not change and no signal
    // calls updateControls.
    updateControls();
}

void VxCreatePolicyView::updateControls()
{
    // Only the presence of a directory is checked, not whether it exists.
    m_form->bOK->setEnabled(m_form->cbChooseDevice->currentIndex() != -1 && !m_form->lePrjDir->text().isEmpty());
    m_form->bCancel->setEnabled(true);
}

void VxCreatePolicyView::browseProjectDirectory()
{
    const QString chosen = VxDialogs::instance().existingDirectory(nullptr, QString(), QString());
    // An empty result means the dialog was cancelled, and the property keeps its value.
    if (chosen.isEmpty())
        return;
    m_prjFile->setValue(QDir::fromNativeSeparators(chosen));
    m_general.onConfigLoaded();
}

void VxCreatePolicyView::gotoLocation(const config_toolkit::VxLocation& location)
{
    const QString first = firstPathElement(location);
    const VxGuiProperties& gui = configuration()->gui;
    // Only a location whose first element is exactly the gui target's property path counts; other
    // gui fields and all other groups are ignored.
    if (first.startsWith(gui.name()) && first == propertyPath(gui.name(), gui.target.name()))
        emit targetMissed();
}

// Notices are ignored, because the only policy field tied to this form, the gui target, is handled
// in gotoLocation.
void VxCreatePolicyView::showNotices(const config_toolkit::VxNotices&)
{ }

} // namespace security
} // namespace nimbar
