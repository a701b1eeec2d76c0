/*
 * Shows the policy's chain-of-trust list as a two-column table, with a read-only path and a delete
 * button in each row, and edits that list in place. The add button's menu either loads a file
 * through loadCertificate, which passes a policy-relative path to addCertificate, or emits
 * createCertificate for its receiver to handle. addCertificate and removeCertificate each save the
 * old text, change the list, emit the property's valueChanged and then the configuration's
 * configurationChanged, and then call updateTable. The table is therefore rebuilt from the model
 * after every change instead of being patched.
 */
#include "policy_app/views/vxcertificateview.h"

#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/notices/vxicons.h"
#include "policy_app/views/vxviewsupport.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"
#include "ui_vxcertificateview.h"

#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace nimbar {
namespace security {

using config_toolkit::VxDialogs;

namespace {

const QIcon& addCertificateIcon()
{
    // The comma operator runs initToolkitResources before the resource lookup, and the static
    // makes both happen only on the first call. The icon is used only when the theme has no
    // "add_certificate" icon.
    static const QIcon fallback
        = (config_toolkit::initToolkitResources(), config_toolkit::resourceIcon(QStringLiteral(":/images/add")));
    return fallback;
}

} // namespace

VxCertificateView::VxCertificateView(VxConfigManager* manager, QWidget* parent)
    : VxViewWrapper(manager->policyConfiguration(), viewTitle(CertificateView), parent)
    , m_form(std::make_unique<Ui::VxCertificateView>())
    , m_manager(manager)
    , m_addMenu(std::make_unique<QMenu>(tr("Add certificate")))
{
    // setupUi must come first, because tCertificates and toolBarLayout, used below, exist only
    // after it.
    m_form->setupUi(this);
    // The rows' delete buttons take their icon from the toolkit's resources.
    config_toolkit::initToolkitResources();

    // Each action's status tip repeats its own text.
    QAction* create = m_addMenu->addAction(tr("Create new certificate"));
    create->setStatusTip(create->text());
    connect(create, &QAction::triggered, this, &VxCertificateView::createCertificate);
    QAction* load = m_addMenu->addAction(tr("Load existing certificate"));
    load->setStatusTip(load->text());
    connect(load, &QAction::triggered, this, &VxCertificateView::loadCertificate);

    // The toolbar and button are created without a parent and are reparented by the addWidget
    // calls below.
    auto* toolBar = new QToolBar;
    m_addButton = new QToolButton;
    m_addButton->setIcon(QIcon::fromTheme(QStringLiteral("add_certificate"), addCertificateIcon()));
    m_addButton->setToolTip(tr("Add certificate"));
    m_addButton->setStatusTip(tr("Add certificate"));
    // With InstantPopup, a click opens the menu directly, so the button needs no action of its
    // own.
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    // The menu is owned by m_addMenu, not by the button, and lives as long as the view.
    m_addButton->setMenu(m_addMenu.get());
    toolBar->addWidget(m_addButton);
    m_form->toolBarLayout->addWidget(toolBar);

    // Column 0 (the path) takes the spare width, and the other columns (the delete button) are
    // sized to their content.
    QHeaderView* header = m_form->tCertificates->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

VxCertificateView::~VxCertificateView() = default;

QTableWidget* VxCertificateView::table() const
{
    return m_form->tCertificates;
}

void VxCertificateView::updateTable()
{
    // Rows are removed from last to first until none remain. The table deletes each row's item and
    // cell widget along with the row.
    QTableWidget* certificates = m_form->tCertificates;
    while (certificates->rowCount() > 0)
        certificates->removeRow(certificates->rowCount() - 1);

    const QStringList& list = configuration()->misc.chain_of_trust.typedValue();
    for (int i = 0; i < list.size(); ++i) {
        const QString path = list.at(i);
        certificates->insertRow(i);
        // Read-only: the list is edited through its buttons, and a typed
        // change here would be thrown away at the next refill.
        auto* pathItem = new QTableWidgetItem(path);
        pathItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        certificates->setItem(i, 0, pathItem);
        auto* remove = new QToolButton;
        remove->setIcon(config_toolkit::resourceIcon(QStringLiteral(":/images/delete")));
        certificates->setCellWidget(i, 1, remove);
        // Row index and path are captured by value when the table is built, so removeCertificate
        // can check both against the list as it is at the time of the click.
        connect(remove, &QToolButton::clicked, this, [this, i, path]() { removeCertificate(i, path); });
    }
}

void VxCertificateView::addCertificate(QString path)
{
    VxPropertyStringCollection& chain = configuration()->misc.chain_of_trust;
    const QString oldText = chain.valueText();
    // The list is changed through valueRef, and the change is announced here in two steps: first
    // the property's valueChanged with its display name and before and after text, then a
    // configurationChanged with a readable description.
    chain.valueRef().append(path);
    emit chain.valueChanged(chain.displayName(), oldText, chain.valueText());
    emit configuration()->configurationChanged(tr("Certificate \"%1\" added.").arg(path), 0);
    updateTable();
}

void VxCertificateView::removeCertificate(int row, const QString& shownPath)
{
    VxPropertyStringCollection& chain = configuration()->misc.chain_of_trust;
    // The list may have changed since the table was built (a load or an undo
    // before the refill): a button that no longer stands for its entry
    // removes nothing.
    if (row < 0 || row >= chain.typedValue().size() || chain.typedValue().at(row) != shownPath)
        return;
    // After the check above, this equals shownPath.
    const QString path = chain.typedValue().at(row);
    const QString oldText = chain.valueText();
    chain.valueRef().removeAt(row);
    // The old text is captured before removeAt so the announcement carries both states.
    emit chain.valueChanged(chain.displayName(), oldText, chain.valueText());
    emit configuration()->configurationChanged(tr("Certificate \"%1\" removed.").arg(path), 0);
    updateTable();
}

void VxCertificateView::loadCertificate()
{
    const QString chosen = VxDialogs::instance().openFileName(nullptr, QString(), QString(), QString());
    // An empty result means the dialog was cancelled, and nothing is added.
    if (chosen.isEmpty())
        return;
    // The list stores the path relative to the policy folder, not the absolute path the dialog
    // returned.
    addCertificate(pathRelativeToPolicy(m_manager, chosen));
}

// No notice location belongs to this tab, so both overrides do nothing.
void VxCertificateView::gotoLocation(const config_toolkit::VxLocation&)
{ }

void VxCertificateView::showNotices(const config_toolkit::VxNotices&)
{ }

} // namespace security
} // namespace nimbar
