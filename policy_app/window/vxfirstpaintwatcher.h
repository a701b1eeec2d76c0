#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace nimbar {
namespace security {

// Emits painted once, after the widget's first paint event has been handled,
// or when no paint came within the bound (a window that is never exposed);
// then deletes itself.
class VxFirstPaintWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBoundMs = 3000;

    VxFirstPaintWatcher(QWidget* widget, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void painted();

private:
    void finish();

    QPointer<QWidget> m_widget;
    QTimer m_bound;
    bool m_done = false; // the paint was seen
    bool m_finished = false;
};

} // namespace security
} // namespace nimbar
