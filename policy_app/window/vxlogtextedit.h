#pragma once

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

    // Appends the runs in order, each in its colour, as one edit, and then
    // scrolls to the end once. Then the oldest lines leave while the pane
    // holds more than its bounds allow.
    void appendRunsToLog(const QVector<Run>& runs);

    // Only the line and character bounds apply here; lines are cut before
    // they come (VxLogBacklog).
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
    // The text is appended as it is; a line brings its own "\n".
    void appendToLog(QString line);
    void appendToLog(QString line, QColor color);
    void clearLog();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void saveAs();
    void dropOldestLines();

    QTextCharFormat m_defaultFormat;
    QColor m_defaultColor;
    QShortcut* m_clearShortcut = nullptr;
    VxLogBacklog::Bounds m_bounds = VxLogBacklog::paneBounds();
    bool m_olderLinesLeft = false;
};

} // namespace security
} // namespace nimbar
