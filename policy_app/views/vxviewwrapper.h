#pragma once

#include "configurator_core/notices/vxlocation.h"
#include "configurator_core/notices/vxnotice.h"

#include <QString>
#include <QWidget>

namespace nimbar {
namespace security {

class VxConfiguration;

// An editor page of the policy configurator: a tab of the main window or the
// content of one of its dialogs. It edits the policy configuration it is
// given and ties validation notices to its fields through the field names:
// a field bound to a property is named "group|property", the first element
// of the path of every notice location about that property.
class VxViewWrapper : public QWidget
{
    Q_OBJECT

public:
    // The configuration is not owned and outlives the view.
    VxViewWrapper(VxConfiguration* configuration, const QString& title, QWidget* parent);
    ~VxViewWrapper() override;

    VxConfiguration* configuration() const { return m_configuration; }
    // The text of the view's tab (or dialog).
    const QString& title() const { return m_title; }
    bool isTabVisible() const { return m_tabVisible; }
    // Emits tabVisibleChanged when the flag changes.
    void setTabVisible(bool visible);

    // Brings the view and the field that the location names forward, when
    // the location is the view's own.
    virtual void gotoLocation(const config_toolkit::VxLocation& location) = 0;
    // Marks the fields the notices name and clears the marks of the previous call.
    virtual void showNotices(const config_toolkit::VxNotices& notices) = 0;

signals:
    void tabVisibleChanged();

protected:
    // The first element of the location's path; empty for an empty path.
    static QString firstPathElement(const config_toolkit::VxLocation& location);
    // Makes this view the current page of tabWidget when that is a tab
    // widget holding it.
    void showInTabWidget(QWidget* tabWidget);

private:
    VxConfiguration* m_configuration;
    bool m_tabVisible = true;
    QString m_title;
};

} // namespace security
} // namespace nimbar
