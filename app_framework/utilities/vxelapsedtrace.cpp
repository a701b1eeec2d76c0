/*
 * Times a scope from construction to destruction and writes one debug line at the end, either
 * always (no budget) or only when the budget was exceeded; updateTracedText logs a text only when
 * it changes.
 */
#include "app_framework/utilities/vxelapsedtrace.h"

#include "configurator_core/log/vxlogcategory.h"

namespace nimbar {
namespace config_toolkit {

VxElapsedTrace::VxElapsedTrace(int maxMs, const QString& label)
    : m_maxMs(maxMs)
    , m_label(label)
{
    m_timer.start();
}

VxElapsedTrace::~VxElapsedTrace()
{
    if (m_maxMs > 0) {
        const qint64 ms = m_timer.elapsed();
        if (ms <= m_maxMs) // "has not passed" the budget, as QElapsedTimer::hasExpired
            return;
        // One arg() call: a "%3" in the label (a file name) must stay as it is.
        qCDebug(lcLocal).noquote() << QStringLiteral("%1. Time expired. Elapsed %2. Max = %3 ms")
                                          .arg(m_label, elapsedText(ms), QString::number(m_maxMs));
    } else {
        qCDebug(lcLocal).noquote() << QStringLiteral("%1. Elapsed %2").arg(m_label, elapsedText());
    }
}

QString VxElapsedTrace::elapsedText() const
{
    return elapsedText(m_timer.elapsed());
}

QString VxElapsedTrace::elapsedText(qint64 ms)
{
    QString text = QStringLiteral("%1 ms").arg(ms);
    // Below one full minute the text is the millisecond count alone; from there the clock part
    // follows, each field padded to two digits: 3723004 gives "3723004 ms (01:02:03)".
    if (ms / 1000 >= 60) {
        const qint64 hours = ms / 3600000;
        const qint64 minutes = ms / 60000 - 60 * hours;
        const qint64 seconds = ms / 1000 - 60 * (ms / 60000);
        const QChar zero(QLatin1Char('0'));
        text += QStringLiteral(" (%1:%2:%3)")
                    .arg(hours, 2, 10, zero)
                    .arg(minutes, 2, 10, zero)
                    .arg(seconds, 2, 10, zero);
    }
    return text;
}

void updateTracedText(QString& current, const QString& newText)
{
    // An unchanged text is neither stored nor logged, so repeated calls with the same text write
    // one line.
    if (current == newText)
        return;
    current = newText;
    qCDebug(lcLocal).noquote() << newText;
}

} // namespace config_toolkit
} // namespace nimbar
