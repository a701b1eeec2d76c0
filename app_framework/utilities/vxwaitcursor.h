#pragma once

namespace nimbar {
namespace config_toolkit {

// Shows the wait cursor as the application's override cursor for the
// duration of a scope; nested guards stack. Does nothing without a
// QGuiApplication.
class VxWaitCursor
{
public:
    VxWaitCursor();
    ~VxWaitCursor();

    VxWaitCursor(const VxWaitCursor&) = delete;
    VxWaitCursor& operator=(const VxWaitCursor&) = delete;

private:
    bool m_pushed = false;
};

} // namespace config_toolkit
} // namespace nimbar
