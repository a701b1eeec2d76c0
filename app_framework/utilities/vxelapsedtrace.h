#pragma once

#include <QElapsedTimer>
#include <QString>

namespace nimbar {
namespace config_toolkit {

// Traces how long a scope took, as a debug line of the "LOCAL" category:
// "%1. Elapsed %2" without a budget (maxMs <= 0), or, only when the budget was
// used up, "%1. Time expired. Elapsed %2. Max = %3 ms".
class VxElapsedTrace
{
public:
    VxElapsedTrace(int maxMs, const QString& label);
    ~VxElapsedTrace();

    VxElapsedTrace(const VxElapsedTrace&) = delete;
    VxElapsedTrace& operator=(const VxElapsedTrace&) = delete;

    QString elapsedText() const;
    // "%1 ms", followed by " (hh:mm:ss)" from one minute on.
    static QString elapsedText(qint64 ms);

private:
    QElapsedTimer m_timer;
    int m_maxMs;
    QString m_label;
};

// When newText differs from current, stores it and writes it as a debug line
// of the "LOCAL" category.
void updateTracedText(QString& current, const QString& newText);

} // namespace config_toolkit
} // namespace nimbar
