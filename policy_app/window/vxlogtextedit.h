#pragma once

#include "configurator_core/log/ivxlog.h"
#include "configurator_core/values/vxerror.h"
#include "policy_app/window/vxlogbacklog.h"

#include <QColor>
#include <QPair>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QVector>

class QShortcut;

namespace nimbar {
namespace security {

// The read-only pane in which the user follows what Keltrove and the
// configurator report. Lines arrive coloured and are appended at the end;
// the pane always shows the newest one. Alt+C or the context menu clears it,
// and the context menu saves its text to a file.
//
// The pane keeps a tail of the log, not all of it: past its bounds (lines or
// characters) the oldest lines leave, and the first time they do a line at
// the top says so and names the log file, which keeps every byte.
//
// Attached to the process-wide log, the pane owns the way there: the log's
// listener posts each text to the pane (from any thread), the text waits in a
// bounded queue (VxLogBacklog), and each turn of the event loop moves a slice
// of it in, coloured by lineColor(), sized so that a slice takes about
// sliceMs.
class VxLogTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    // One piece of text in one colour.
    using Run = QPair<QString, QColor>;

    explicit VxLogTextEdit(QWidget* parent = nullptr);
    ~VxLogTextEdit() override;

    // "<local time> : C : WARNING : <text>\n", which the main window shows as a warning.
    static QString warningLine(const QString& text);

    // The colour of lines appended without one.
    QColor defaultColor() const { return m_defaultColor; }
    // Red for an ERROR line, blue for a WARNING line, else the default.
    QColor lineColor(const QString& line) const;

    // Registers the listener that brings every log line into the pane;
    // detachFromLog (or the pane's end) removes it.
    void attachToLog();
    void detachFromLog();

    // About this long is spent filling the pane per turn of the event loop;
    // the lines per turn follow from what a line has cost so far. Measured
    // with bench_keltrove_log (Release, a busy 8-core machine): with 10 ms
    // 100,000 tool lines reached the pane in 0.97x the time of one plain
    // insert of the same text, the longest stall of the loop being 62 ms
    // (the goal is 100 ms).
    static constexpr int sliceMs = 10;
    // Bounds of the lines per turn: the first slice is kMinimumLinesPerSlice
    // times four, before any line has been measured.
    static constexpr int kMinimumLinesPerSlice = 16;
    static constexpr int kMaximumLinesPerSlice = 16384;

    // Appends the runs in order, each in its colour, as one edit, and then
    // scrolls to the end once. Then the oldest lines leave while the pane
    // holds more than its bounds allow.
    void appendRunsToLog(const QVector<Run>& runs);

    // The bounds of the pane and of the lines waiting for it; lines are cut
    // while they wait (VxLogBacklog).
    const VxLogBacklog::Bounds& bounds() const { return m_bounds; }
    void setBounds(const VxLogBacklog::Bounds& bounds);
    // Puts the line at the top that says older lines have left the pane,
    // unless it is there already.
    void announceOlderLinesLeft();
    // The line at the top once older lines have left.
    static QString olderLinesLeftLine(const QString& logFile);

signals:
    void statusMessage(nimbar::config_toolkit::VxError error, int duration = 0);

public slots:
    // Queues the text behind the log's lines: it reaches the pane in order,
    // a slice per turn, cut and bounded like them.
    void appendLog(QString text);
    // The text is appended at once as it is; a line brings its own "\n".
    void appendToLog(QString line);
    void appendToLog(QString line, QColor color);
    void clearLog();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The posted lines of the log's listener.
    void customEvent(QEvent* event) override;

private:
    void saveAs();
    void dropOldestLines();
    void flushPending();

    QTextCharFormat m_defaultFormat;
    QColor m_defaultColor;
    QShortcut* m_clearShortcut = nullptr;
    VxLogBacklog::Bounds m_bounds = VxLogBacklog::paneBounds();
    bool m_olderLinesLeft = false;

    config_toolkit::VxLogListener m_listener;
    bool m_attached = false;
    // Lines waiting for the pane, oldest first, bounded like the pane.
    VxLogBacklog m_pending;
    bool m_flushScheduled = false;
    int m_linesPerSlice = 4 * kMinimumLinesPerSlice;
    double m_lineCostNs = 0;
};

} // namespace security
} // namespace nimbar
