/*
 * Defines the event that carries one log line to the pane under a type number shared by the whole
 * process.
 */
#include "policy_app/window/vxlogevent.h"

namespace nimbar {
namespace security {

VxLogEvent::VxLogEvent(const QString& line)
    : QEvent(eventType())
    , m_line(line)
{ }

VxLogEvent::~VxLogEvent() = default;

QEvent::Type VxLogEvent::eventType()
{
    // A function-local static is set up once, even with threads, so every event gets the same type
    // number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace security
} // namespace nimbar
