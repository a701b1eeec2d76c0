#pragma once

#include "policy_app/views/vxviewwrapper.h"

#include <memory>

namespace Ui {
class VxCreateCertificateView;
}

namespace nimbar {
namespace security {

class VxConfigManager;

// The form of the main window's create-certificate dialog: the fields of a
// device-certificate request (subject, country, state, organization, issuer,
// root key, output file, encoding). They live in the policy's gui group, so
// they are saved with the policy. "Create certificate" only asks the main
// window, which checks the request and runs the tool.
class VxCreateCertificateView : public VxViewWrapper
{
    Q_OBJECT

public:
    // The manager and its configuration outlive the view.
    VxCreateCertificateView(VxConfigManager* manager, QWidget* parent);
    ~VxCreateCertificateView() override;

    void gotoLocation(const config_toolkit::VxLocation& location) override;
    void showNotices(const config_toolkit::VxNotices& notices) override;

public slots:
    void browsePrivateKey();
    void browseCertificatePath();

signals:
    void createCertificate();

private:
    std::unique_ptr<Ui::VxCreateCertificateView> m_form;
    VxConfigManager* m_manager;
};

} // namespace security
} // namespace nimbar
