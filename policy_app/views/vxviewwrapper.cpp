#include "policy_app/views/vxviewwrapper.h"

#include <QTabWidget>

namespace nimbar {
namespace security {

VxViewWrapper::VxViewWrapper(VxConfiguration* configuration, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_configuration(configuration)
    , m_title(title)
{ }

VxViewWrapper::~VxViewWrapper() = default;

void VxViewWrapper::setTabVisible(bool visible)
{
    if (visible == m_tabVisible)
        return;
    m_tabVisible = visible;
    emit tabVisibleChanged();
}

QString VxViewWrapper::firstPathElement(const config_toolkit::VxLocation& location)
{
    const QStringList path = location.path();
    return path.isEmpty() ? QString() : path.first();
}

void VxViewWrapper::showInTabWidget(QWidget* tabWidget)
{
    // The tab widget puts its pages into a stack of its own, so the view's
    // parent is no longer the tab widget; and a view whose tab is hidden is
    // not a page at all.
    auto* tabs = qobject_cast<QTabWidget*>(tabWidget);
    if (tabs && tabs->indexOf(this) >= 0)
        tabs->setCurrentWidget(this);
}

} // namespace security
} // namespace nimbar
