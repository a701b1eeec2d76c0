#pragma once

#include "policy_app/views/vxviewwrapper.h"

#include <QMap>
#include <QPointer>

#include <memory>

class QTableWidget;
class QTableWidgetItem;

namespace Ui {
class VxKeyPairView;
}

namespace nimbar {
namespace config_toolkit {
class VxProperty;
}

namespace security {

class VxConfigManager;

// The "Keys" tab: the twelve keys of the policy with id, description and
// key file path. The paths of the keys the user supplies are typed into the
// table (stored exactly as typed) or chosen in a file dialog (stored
// relative to the policy's folder); the device keys' paths are read-only.
// Notices about a key path mark its cell.
class VxKeyPairView : public VxViewWrapper
{
    Q_OBJECT

public:
    // The manager and its configuration outlive the view; parent is the
    // main window's tab widget.
    VxKeyPairView(VxConfigManager* manager, QWidget* parent);
    ~VxKeyPairView() override;

    void gotoLocation(const config_toolkit::VxLocation& location) override;
    void showNotices(const config_toolkit::VxNotices& notices) override;

    QTableWidget* table() const;
    // The "Path" cell of each key, by the name of the key's path property.
    const QMap<QString, QTableWidgetItem*>& pathItems() const { return m_pathItems; }

private slots:
    void onCellChanged(int row, int column);
    void browseKeyPath(int keyId);

private:
    void addKeyRow(int keyId, const QString& description, config_toolkit::VxProperty* property, bool userKey);
    // The property name a location or notice of the keys group names; empty for another group.
    QString keyPropertyName(const config_toolkit::VxLocation& location) const;

    std::unique_ptr<Ui::VxKeyPairView> m_form;
    VxConfigManager* m_manager;
    QPointer<QWidget> m_tabWidget;
    QMap<QString, QTableWidgetItem*> m_pathItems;
};

} // namespace security
} // namespace nimbar
