/*
 * Polls every 5 ms for the active modal dialog and hands the first visible one to the answer
 * callback. When the time limit is up, it stops polling and fails the running test if a dialog is
 * still open or none came.
 */
#include "testsupport/toolkit/modalanswer.h"

#include <QApplication>
#include <QTest>

namespace vxtest {

ModalAnswer::ModalAnswer(std::function<void(QDialog&)> answer, int timeoutMs)
    : m_answer(std::move(answer))
    , m_timeoutMs(timeoutMs)
{
    // The limit counts from construction, not from when the dialog appears.
    m_clock.start();
    m_timer.setInterval(5);
    // A dialog's exec runs its own event loop, which still delivers this timer's events, so the
    // answer runs while exec blocks.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

ModalAnswer::~ModalAnswer() = default;

void ModalAnswer::poll()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // `m_answered` makes the answer run once; a later dialog is not answered.
    if (!m_answered && dialog && dialog->isVisible()) {
        m_answered = true;
        m_title = dialog->windowTitle();
        m_answer(*dialog);
        return;
    }
    if (m_clock.elapsed() < m_timeoutMs)
        return;
    m_timer.stop();
    // For example, if the answer leaves the dialog open and it is still visible at 10000 ms, the
    // dialog is rejected and the test fails.
    if (dialog && dialog->isVisible()) {
        dialog->reject();
        QTest::qFail("A modal dialog was still open when the time was up", __FILE__, __LINE__);
    } else if (!m_answered) {
        QTest::qFail("No modal dialog came to answer", __FILE__, __LINE__);
    }
}

} // namespace vxtest
