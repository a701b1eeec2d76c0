/*
 * Collects the details for a new certificate. Each field is bound to a property of the
 * configuration's gui group, so the values are stored with the policy. The two browse buttons
 * store the chosen files as paths relative to the policy folder. The Create button only emits
 * createCertificate, and this view creates nothing itself. Notices and locations are ignored.
 */
#include "policy_app/views/vxcreatecertificateview.h"

#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/properties/vxbinding.h"
#include "policy_app/views/vxviewsupport.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"
#include "ui_vxcreatecertificateview.h"

#include <QApplication>
#include <QBitmap>

namespace nimbar {
namespace security {

using config_toolkit::VxDialogs;

namespace {

const int commitOnEditingFinished = 0;

const QIcon& informationIcon()
{
    // The comma operator runs initToolkitResources before the resource lookup, and the static does
    // both only on the first call. The theme's "dialog-information" icon is preferred over the
    // resource icon.
    static const QIcon icon = (config_toolkit::initToolkitResources(),
                               QIcon::fromTheme(QStringLiteral("dialog-information"),
                                                config_toolkit::resourceIcon(QStringLiteral(":/images/info"))));
    return icon;
}

} // namespace

VxCreateCertificateView::VxCreateCertificateView(VxConfigManager* manager, QWidget* parent)
    : VxViewWrapper(manager->policyConfiguration(), viewTitle(CreateCertificateView), parent)
    , m_form(std::make_unique<Ui::VxCreateCertificateView>())
    , m_manager(manager)
{
    Ui::VxCreateCertificateView* f = m_form.get();
    f->setupUi(this);
    // The icon is drawn at 16x16, and its mask lets the background show through the label's
    // transparent parts.
    const QPixmap information = informationIcon().pixmap(16, 16);
    f->lInfoIcon->setPixmap(information);
    f->lInfoIcon->setMask(information.mask());

    VxGuiProperties& gui = configuration()->gui;
    using config_toolkit::bindPropertyToLineEdit;
    // The bound line edits write straight into the gui properties, so these values are stored with
    // the policy.
    bindPropertyToLineEdit(&gui.certSubjectName, f->leSubject, commitOnEditingFinished);
    bindPropertyToLineEdit(&gui.certCountry, f->leCountry, commitOnEditingFinished);
    bindPropertyToLineEdit(&gui.certState, f->leState, commitOnEditingFinished);
    bindPropertyToLineEdit(&gui.certOrganization, f->leOrganization, commitOnEditingFinished);
    bindPropertyToLineEdit(&gui.certIssuer, f->leIssuerName, commitOnEditingFinished);
    bindPropertyToLineEdit(&gui.certPrivateKeyPath, f->leKeyPath, commitOnEditingFinished);
    bindPropertyToLineEdit(&gui.certOutputPath, f->leCertificatePath, commitOnEditingFinished);
    config_toolkit::bindPropertyToComboBox(&gui.certEncoding, f->cbEncoding, commitOnEditingFinished);

    connect(f->bBrowesKeyPath, &QToolButton::clicked, this, &VxCreateCertificateView::browsePrivateKey);
    connect(f->bBrowesDevCert, &QToolButton::clicked, this, &VxCreateCertificateView::browseCertificatePath);
    // Create only re-emits the click as createCertificate. Its receiver does the work.
    connect(f->bCreate, &QPushButton::clicked, this, &VxCreateCertificateView::createCertificate);
    // Paths and names show whole: the dialog grows with them.
    for (QLineEdit* field : {f->leSubject, f->leCountry, f->leState, f->leOrganization, f->leIssuerName, f->leKeyPath,
                             f->leCertificatePath})
        keepTextVisible(field);
}

VxCreateCertificateView::~VxCreateCertificateView() = default;

void VxCreateCertificateView::browsePrivateKey()
{
    // A cancelled dialog leaves the key path unchanged, and a chosen one is stored relative to the
    // policy folder.
    const QString chosen = VxDialogs::instance().openFileName(nullptr, QString(), QString(), QString());
    if (!chosen.isEmpty())
        configuration()->gui.certPrivateKeyPath.setValue(pathRelativeToPolicy(m_manager, chosen));
}

void VxCreateCertificateView::browseCertificatePath()
{
    // The certificate does not exist yet: any name is accepted, and choosing
    // an existing one replaces nothing (the main window refuses it later).
    const QString chosen = VxDialogs::instance().openNewFileName(QApplication::activeWindow(), tr("Open"),
                                                                 keysOrPolicyFolder(m_manager), tr("All files (*.*)"));
    // An empty result means the dialog was cancelled.
    if (!chosen.isEmpty())
        configuration()->gui.certOutputPath.setValue(pathRelativeToPolicy(m_manager, chosen));
}

// This tab has no notice locations, so both overrides do nothing.
void VxCreateCertificateView::gotoLocation(const config_toolkit::VxLocation&)
{ }

void VxCreateCertificateView::showNotices(const config_toolkit::VxNotices&)
{ }

} // namespace security
} // namespace nimbar
