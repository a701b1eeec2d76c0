#pragma once

#include "configurator_core/values/vxerror.h"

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
    // scrolls to the end once.
    void appendRunsToLog(const QVector<Run>& runs);

signals:
    void statusMessage(nimbar::config_toolkit::VxError error, int duration = 0);

public slots:
    // The text is appended as it is; a line brings its own "\n".
    void appendToLog(QString line);
    void appendToLog(QString line, QColor color);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void saveAs();

    QTextCharFormat m_defaultFormat;
    QColor m_defaultColor;
    QShortcut* m_clearShortcut = nullptr;
};

} // namespace security
} // namespace nimbar
