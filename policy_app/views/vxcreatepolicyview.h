#pragma once

#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "policy_app/keltrove/vxdeviceinfo.h"
#include "policy_app/views/vxviewwrapper.h"

#include <QList>

#include <memory>

class QPushButton;

namespace Ui {
class VxCreatePolicyView;
}

namespace nimbar {
namespace security {

class IKeltroveController;

// The form of the main window's "Device and Policy" dialog: a project
// directory and a target device from the tool's device list (the Orlin 64
// families, grouped under family header rows). It keeps both answers in
// properties of its own, which the window reads after "OK" for a new policy
// or a new target. A notice at the policy's gui target asks the window for a
// target through targetMissed.
class VxCreatePolicyView : public VxViewWrapper
{
    Q_OBJECT

public:
    // The configuration and the controller outlive the view.
    VxCreatePolicyView(VxConfiguration* configuration, IKeltroveController* controller, QWidget* parent);
    ~VxCreatePolicyView() override;

    void gotoLocation(const config_toolkit::VxLocation& location) override;
    void showNotices(const config_toolkit::VxNotices& notices) override;

    // Enables the project directory row (label, line edit, "...").
    void setProjectDirectoryEnabled(bool enabled);

    // The buttons the window connects to its dialog's accept and reject.
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;

    config_toolkit::VxProperties& general() { return m_general; }
    config_toolkit::VxPropertyString& projectFile() { return *m_prjFile; }
    config_toolkit::VxPropertyString& target() { return *m_target; }

public slots:
    void deviceListChanged(QList<nimbar::security::VxDeviceInfo> devices);
    void updateControls();
    void browseProjectDirectory();

signals:
    void targetMissed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::VxCreatePolicyView> m_form;
    IKeltroveController* m_controller;
    config_toolkit::VxProperties m_general;
    config_toolkit::VxPropertyString* m_prjFile;
    config_toolkit::VxPropertyString* m_target;
};

} // namespace security
} // namespace nimbar
