/*
 * Pushes the wait cursor only when the application object is a QGuiApplication, and pops it only
 * if it was pushed.
 */
#include "app_framework/utilities/vxwaitcursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace nimbar {
namespace config_toolkit {

VxWaitCursor::VxWaitCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_pushed = true;
    }
}

VxWaitCursor::~VxWaitCursor()
{
    // Skips restoring when the application object is already gone.
    if (m_pushed && QCoreApplication::instance())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace config_toolkit
} // namespace nimbar
