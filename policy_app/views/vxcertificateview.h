#pragma once

#include "policy_app/views/vxviewwrapper.h"

#include <memory>

class QMenu;
class QTableWidget;
class QToolButton;

namespace Ui {
class VxCertificateView;
}

namespace nimbar {
namespace security {

class VxConfigManager;

// The "Certificates" tab: the certificate files of the policy's chain of
// trust, one row each. Certificates are loaded from a file or created by the
// tool (the main window runs that on createCertificate and adds the result
// with addCertificate); rows are removed one at a time. The list is changed
// in place and every change announced with a description, so it is saved
// and undone like any other edit.
class VxCertificateView : public VxViewWrapper
{
    Q_OBJECT

public:
    // The manager and its configuration outlive the view; parent is the
    // main window's tab widget.
    VxCertificateView(VxConfigManager* manager, QWidget* parent);
    ~VxCertificateView() override;

    void gotoLocation(const config_toolkit::VxLocation& location) override;
    void showNotices(const config_toolkit::VxNotices& notices) override;

    QTableWidget* table() const;
    QToolButton* addButton() const { return m_addButton; }
    QMenu* addMenu() const { return m_addMenu.get(); }

public slots:
    // Appends the path as given: duplicates, missing files and empty texts included.
    void addCertificate(QString path);
    // Rebuilds the table from the chain of trust.
    void updateTable();
    void loadCertificate();

signals:
    void createCertificate();

private:
    // Removes entry row when its button still stands for it (see updateTable).
    void removeCertificate(int row, const QString& shownPath);

    std::unique_ptr<Ui::VxCertificateView> m_form;
    VxConfigManager* m_manager;
    QToolButton* m_addButton = nullptr;
    std::unique_ptr<QMenu> m_addMenu;
};

} // namespace security
} // namespace nimbar
