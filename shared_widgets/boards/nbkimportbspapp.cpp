/*
 * The constructor sets up one folder-only dialog and routes its accepted signal to accept().
 * accept() checks the first selected path with the BSP or application test that matches the kind,
 * and keeps the dialog's state. It then either emits directorySelected or names the rejected
 * folder in a message box and calls open() again.
 */
#include "shared_widgets/boards/nbkimportbspapp.h"

#include "app_framework/windows/vxdialogs.h"
#include "environment/installation/environmentfactory.h"

#include <QFileDialog>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

NbkImportBspApp::NbkImportBspApp(const int& kind, QWidget* parent)
    : m_dialog(new QFileDialog(parent))
    , m_kind(kind)
{
    // Registering QDir lets directorySelected carry it over queued connections.
    qRegisterMetaType<QDir>();
    m_dialog->setFileMode(QFileDialog::Directory);
    m_dialog->setOption(QFileDialog::ShowDirsOnly, true);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(m_dialog, &QDialog::accepted, this, &NbkImportBspApp::accept);
}

NbkImportBspApp::~NbkImportBspApp()
{
    delete m_dialog;
}

void NbkImportBspApp::open()
{
    // m_dialog is a QPointer, so it is null once the parent widget has deleted the dialog.
    if (!m_dialog)
        return;
    m_dialog->restoreState(m_state);
    m_dialog->open();
}

void NbkImportBspApp::accept()
{
    const QString chosen = m_dialog->selectedFiles().value(0);
    const QDir directory(chosen);
    const bool acceptable
        = m_kind == 0 ? nbkqueryapi::isBspDirectory(directory) : nbkqueryapi::isApplicationDirectory(directory);
    // The state is kept even on rejection, so the reopened dialog returns to the folder just
    // tried.
    m_state = m_dialog->saveState();
    if (acceptable) {
        emit directorySelected(QDir(chosen));
        return;
    }
    const QString what = m_kind == 0 ? tr("BSP") : tr("application");
    nimbar::config_toolkit::VxDialogs::instance().messageBox(
        m_dialog, QMessageBox::Critical, tr("Location"),
        tr("Directory '%1' does not appear to be a Nimbarra\u2122 %2. Select another directory.").arg(chosen, what),
        QMessageBox::Close);
    open();
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
