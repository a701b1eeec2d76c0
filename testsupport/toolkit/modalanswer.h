#pragma once

// Answers a window's own modal dialog (a QDialog it runs with exec) from
// inside the dialog's event loop, within a time limit:
//
//   vxtest::ModalAnswer answer([](QDialog& dialog) { dialog.accept(); });
//   window.settingsAction()->trigger();
//   QVERIFY(answer.answered());
//
// While it lives, it looks for an active modal dialog every few
// milliseconds and calls the answer once with it. A dialog still open when
// the time is up is rejected, so that a test never hangs on it, and the
// running test function fails.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace vxtest {

class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QDialog&)> answer, int timeoutMs = 10000);
    ~ModalAnswer();

    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    bool answered() const { return m_answered; }
    // The title of the dialog that was answered.
    QString title() const { return m_title; }

private:
    void poll();

    std::function<void(QDialog&)> m_answer;
    int m_timeoutMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_answered = false;
    QString m_title;
};

} // namespace vxtest
