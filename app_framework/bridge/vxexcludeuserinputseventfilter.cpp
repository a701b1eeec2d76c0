/*
 * Blocks user input across the whole application while it is installed. install() creates a filter
 * and puts it on the application object. Only in a GUI application with no override cursor yet
 * does it also engage a wait cursor. eventFilter swallows mouse presses and releases, double
 * clicks, key events, shortcuts and close events, and passes everything else on. remove() or the
 * destructor takes the filter off and drops only the cursor this filter set.
 */
#include "app_framework/bridge/vxexcludeuserinputseventfilter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

namespace nimbar {
namespace config_toolkit {

VxExcludeUserInputsEventFilter::VxExcludeUserInputsEventFilter(QObject* parent)
    : QObject(parent)
{ }

VxExcludeUserInputsEventFilter::~VxExcludeUserInputsEventFilter()
{
    // Destroying the pointer that install returned is enough to undo it; after an explicit remove,
    // the second removal and the reset change nothing.
    remove();
}

std::unique_ptr<VxExcludeUserInputsEventFilter> VxExcludeUserInputsEventFilter::install()
{
    auto filter = std::make_unique<VxExcludeUserInputsEventFilter>();
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the filter is returned but blocks nothing.
    if (app)
        app->installEventFilter(filter.get());
    // A cursor someone else set (an outer load among them) stays theirs to restore.
    if (qobject_cast<QGuiApplication*>(app) && !QGuiApplication::overrideCursor())
        filter->m_waitCursor.emplace();
    return filter;
}

void VxExcludeUserInputsEventFilter::remove()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_waitCursor.reset();
}

bool VxExcludeUserInputsEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Close:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        // Returning true stops delivery to the watched object.
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace config_toolkit
} // namespace nimbar
