/*
 * Keeps an in-memory log of the display hooks the console base class calls, and lets tests read it
 * back three ways: the raw calls, only the appended lines, or one tagged text per call. Every hook
 * goes through record, which appends under m_recordLock. Every reader copies the log under the
 * same lock, so it gets a consistent snapshot while other threads add messages. adjustType also
 * rewrites the type it is given through the table that setTypeAdjustment fills.
 */
#include "testsupport/toolkit/recordingconsole.h"

namespace vxtest {

RecordingConsole::~RecordingConsole() = default;

QVector<RecordingConsole::Call> RecordingConsole::calls() const
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    // Returned by value, so the caller's copy stays valid after the lock is released and later
    // calls are not seen in it.
    return m_calls;
}

QStringList RecordingConsole::lines() const
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    QStringList result;
    for (const Call& call : m_calls) {
        if (call.hook == Hook::AppendLine)
            result.append(call.text);
    }
    return result;
}

QStringList RecordingConsole::trace() const
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    QStringList result;
    for (const Call& call : m_calls) {
        switch (call.hook) {
        case Hook::BeginFirstMessage:
            result.append(QStringLiteral("begin"));
            break;
        case Hook::UpdateView:
            result.append(QStringLiteral("update"));
            break;
        case Hook::AppendLine:
            result.append(QStringLiteral("line:") + call.text);
            break;
        case Hook::InsertText:
            result.append(QStringLiteral("insert:") + call.text);
            break;
        case Hook::InsertAltText:
            result.append(QStringLiteral("alt:") + call.text);
            break;
        case Hook::AdjustType:
            // The number is the type as adjustType received it, before any mapping: a call given 5
            // yields "adjust:5" even when 5 is mapped to 9.
            result.append(QStringLiteral("adjust:%1").arg(call.type));
            break;
        }
    }
    return result;
}

void RecordingConsole::clearCalls()
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_calls.clear();
}

void RecordingConsole::setTypeAdjustment(int from, int to)
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    // insert replaces an earlier mapping for the same `from`, so the latest call wins.
    m_adjustments.insert(from, to);
}

void RecordingConsole::beginFirstMessage()
{
    record(Hook::BeginFirstMessage);
}

void RecordingConsole::updateView()
{
    record(Hook::UpdateView);
}

void RecordingConsole::appendLine(const QString& line)
{
    record(Hook::AppendLine, line);
}

void RecordingConsole::insertText(const QString& text)
{
    record(Hook::InsertText, text);
}

void RecordingConsole::insertAltText(const QString& text)
{
    record(Hook::InsertAltText, text);
}

void RecordingConsole::adjustType(int& type)
{
    // record takes the lock itself, so it has to run before the guard below; locking the
    // non-recursive std::mutex twice in one thread would deadlock.
    record(Hook::AdjustType, QString(), type);
    std::lock_guard<std::mutex> guard(m_recordLock);
    // value(type, type) leaves unmapped types unchanged: with 3 mapped to 7, a 3 becomes 7 and a 4
    // stays 4.
    type = m_adjustments.value(type, type);
}

void RecordingConsole::record(Hook hook, const QString& text, int type)
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_calls.append(Call {hook, text, type});
}

} // namespace vxtest
