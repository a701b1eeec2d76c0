#pragma once

// A status console that shows nothing and records every call of its display
// hooks, in order, for tests of the console model and of what is printed to
// a console:
//
//   vxtest::RecordingConsole console;
//   console.addMessage("Build failed", tessaro::nbk::shared_toolkit::Unclassified, 0);
//   QCOMPARE(console.lines(), QStringList {"Build failed"});
//
// The record is guarded, so several threads may add messages at once.

#include "shared_widgets/console/statusconsolebase.h"

#include <QHash>
#include <QStringList>
#include <QVector>

#include <mutex>

namespace vxtest {

class RecordingConsole : public tessaro::nbk::shared_toolkit::StatusConsoleBase
{
public:
    enum class Hook { BeginFirstMessage, UpdateView, AppendLine, InsertText, InsertAltText, AdjustType };

    struct Call
    {
        Hook hook;
        QString text; // of AppendLine, InsertText and InsertAltText
        int type = -1; // of AdjustType: the type it was given
    };

    RecordingConsole() = default;
    ~RecordingConsole() override;

    QVector<Call> calls() const;
    // The texts of the appendLine calls, in order.
    QStringList lines() const;
    // Every call in one text each: "begin", "update", "line:…", "insert:…",
    // "alt:…", "adjust:5".
    QStringList trace() const;
    void clearCalls();

    // adjustType turns `from` into `to` from now on.
    void setTypeAdjustment(int from, int to);

protected:
    void beginFirstMessage() override;
    void updateView() override;
    void appendLine(const QString& line) override;
    void insertText(const QString& text) override;
    void insertAltText(const QString& text) override;
    void adjustType(int& type) override;

private:
    void record(Hook hook, const QString& text = QString(), int type = -1);

    mutable std::mutex m_recordLock;
    QVector<Call> m_calls;
    QHash<int, int> m_adjustments;
};

} // namespace vxtest
