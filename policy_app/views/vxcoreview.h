#pragma once

#include "policy_app/views/vxviewwrapper.h"

#include <QList>
#include <QPointer>

#include <memory>

class QAction;
class QComboBox;
class QLineEdit;

namespace Ui {
class VxCoreView;
}

namespace nimbar {
namespace config_toolkit {
class VxProperty;
class VxPropertyString;
class VxPropertyUInt;
} // namespace config_toolkit

namespace security {

class VxConfigManager;
class VxDapProperties;
class VxImageProperties;

// The form shared by the CM4 and CM0+ image views: the boot and upgrade
// slots of both cores with their debug settings, version control, the
// watchdog, encryption and the protected SRAM. It binds what both views
// share (slots and debug fields); each subclass binds its own image group,
// hides what belongs to the other core and refreshes enabled states,
// visibility and labels after every change or load of the policy.
class VxCoreView : public VxViewWrapper
{
    Q_OBJECT

public:
    // The manager and its configuration outlive the view; parent is the
    // main window's tab widget.
    VxCoreView(VxConfigManager* manager, const QString& title, QWidget* parent);
    ~VxCoreView() override;

    VxConfigManager* manager() const { return m_manager; }
    // What the view does after a load: for a view made after it.
    void showLoadedState();

public slots:
    // The "..." of the encryption peer path: stores the chosen file relative to the policy folder.
    void browseEncryptPeer();

protected slots:
    virtual void updateEnabledStates();
    virtual void updateVisibility();
    virtual void updateLabels();

protected:
    Ui::VxCoreView* form() const { return m_form.get(); }
    // The image group g the subclass edits.
    virtual VxImageProperties& imageGroup() const = 0;

    // The bindings of the image group g, in the same order in both views.
    void bindImageFields();
    // Bindings of the subclasses, each naming the field "g|property" when named is set.
    void bindLineEdit(config_toolkit::VxProperty* property, QLineEdit* lineEdit, bool validator, bool named);
    void bindComboBox(config_toolkit::VxProperty* property, QComboBox* comboBox);
    void nameField(QWidget* field, const config_toolkit::VxProperty& property);
    // A range bound of the property as its tips show it: in the property's display base.
    static QString boundText(int bound, const config_toolkit::VxPropertyUInt& property);

    // The notice operations of both image views, for the group prefix of
    // imageGroup() and the fields whose marks are cleared first.
    void gotoImageLocation(const config_toolkit::VxLocation& location);
    void showImageNotices(const config_toolkit::VxNotices& notices, const QList<QLineEdit*>& markedLineEdits,
                          const QList<QComboBox*>& markedComboBoxes);

private:
    void bindSharedFields();
    void bindDebugOption(VxDapProperties* port, QComboBox* comboBox, const VxImageProperties& group);

    std::unique_ptr<Ui::VxCoreView> m_form;
    QPointer<QWidget> m_tabWidget;
    VxConfigManager* m_manager;
};

} // namespace security
} // namespace nimbar
