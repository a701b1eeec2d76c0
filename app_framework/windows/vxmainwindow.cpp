#include "app_framework/windows/vxmainwindow.h"

#include "configurator_core/values/vxapplicationbasename.h"

#include <QSettings>
#include <QStandardPaths>

namespace nimbar {
namespace config_toolkit {

VxMainWindow::VxMainWindow(QWidget* parent)
    : QMainWindow(parent)
{ }

VxMainWindow::~VxMainWindow() = default;

QSettings* VxMainWindow::settings()
{
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Set on every call so that any user-scope INI settings opened elsewhere in
    // the process land in the same folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessaro_Technologies_AG"),
                              QStringLiteral("Nimbarra/%1").arg(applicationBaseName()));
    return &settings;
}

} // namespace config_toolkit
} // namespace nimbar
