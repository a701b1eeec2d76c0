#include "policy_app/window/vxfirstpaintwatcher.h"

#include <QEvent>
#include <QWidget>

namespace nimbar {
namespace security {

VxFirstPaintWatcher::VxFirstPaintWatcher(QWidget* widget, QObject* parent)
    : QObject(parent)
    , m_widget(widget)
{
    widget->installEventFilter(this);
    m_bound.setSingleShot(true);
    connect(&m_bound, &QTimer::timeout, this, &VxFirstPaintWatcher::finish);
    m_bound.start(kBoundMs);
}

bool VxFirstPaintWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // The paint itself runs after this filter: the end comes through the loop.
    if (!m_done && watched == m_widget && event->type() == QEvent::Paint) {
        m_done = true;
        QMetaObject::invokeMethod(this, &VxFirstPaintWatcher::finish, Qt::QueuedConnection);
    }
    return false;
}

void VxFirstPaintWatcher::finish()
{
    // Once only: the bound and a queued paint end may both arrive.
    if (m_finished)
        return;
    m_finished = true;
    m_done = true;
    m_bound.stop();
    if (m_widget)
        m_widget->removeEventFilter(this);
    emit painted();
    deleteLater();
}

} // namespace security
} // namespace nimbar
