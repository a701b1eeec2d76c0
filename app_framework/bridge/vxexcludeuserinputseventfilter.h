#pragma once

#include "app_framework/utilities/vxwaitcursor.h"

#include <QObject>

#include <memory>
#include <optional>

namespace nimbar {
namespace config_toolkit {

// Swallows clicks, key presses, shortcuts and close requests for every object
// of the application while a synchronous environment load runs its nested
// event loop, so that the user can neither start another action nor close a
// window before the load ends. Timers, paint events and queued signals pass.
class VxExcludeUserInputsEventFilter : public QObject
{
public:
    explicit VxExcludeUserInputsEventFilter(QObject* parent = nullptr);
    ~VxExcludeUserInputsEventFilter() override;

    // Installs a new filter on the application object and, in a GUI
    // application without an override cursor, shows the wait cursor.
    static std::unique_ptr<VxExcludeUserInputsEventFilter> install();

    // Uninstalls the filter and restores the cursor if this filter set it.
    void remove();

    bool cursorSet() const { return m_waitCursor.has_value(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Engaged exactly when this filter set the override cursor.
    std::optional<VxWaitCursor> m_waitCursor;
};

} // namespace config_toolkit
} // namespace nimbar
