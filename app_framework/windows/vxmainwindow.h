#pragma once

#include <QMainWindow>

class QSettings;

namespace nimbar {
namespace config_toolkit {

// Base main window of every configurator. For now it holds only the
// process-wide settings object; the window frame (menus, status bar, saved
// geometry, start-up step) is added to this class in place.
class VxMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit VxMainWindow(QWidget* parent = nullptr);
    ~VxMainWindow() override;

    // The application's INI settings file in user scope under the generic data
    // folder (Tessaro_Technologies_AG/Nimbarra/<application base name>.ini).
    // Created on the first call, kept until exit, never owned by the caller.
    static QSettings* settings();
};

} // namespace config_toolkit
} // namespace nimbar
