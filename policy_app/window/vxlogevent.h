#pragma once

#include <QEvent>
#include <QString>

namespace nimbar {
namespace security {

// One log line on its way from any thread to the main window's log pane.
class VxLogEvent : public QEvent
{
public:
    explicit VxLogEvent(const QString& line);
    ~VxLogEvent() override;

    // Registered with Qt on first use, the same for the whole process.
    static QEvent::Type eventType();

    const QString& line() const { return m_line; }

private:
    QString m_line;
};

} // namespace security
} // namespace nimbar
