#include "policy_app/window/vxlogtextedit.h"

#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/log/vxlog.h"
#include "environment/installation/atomicfile.h"
#include "policy_app/window/vxlogevent.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace nimbar {
namespace security {

using config_toolkit::VxDialogs;
using config_toolkit::VxError;

namespace {

// Longer lines are shown unwrapped (see appendRunsToLog).
constexpr int kLongestWrappedLine = 4096;

} // namespace

VxLogTextEdit::VxLogTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    // Nobody can undo in a read-only pane; a long log would only fill the undo history.
    document()->setUndoRedoEnabled(false);
    setCurrentFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_defaultFormat = currentCharFormat();
    m_defaultColor = textColor();
    m_clearShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_C), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(m_clearShortcut, &QShortcut::activated, this, &VxLogTextEdit::clearLog);
}

VxLogTextEdit::~VxLogTextEdit()
{
    // The log must not call into a destroyed pane.
    detachFromLog();
}

void VxLogTextEdit::attachToLog()
{
    if (m_attached)
        return;
    if (!m_listener) {
        m_listener = [this](const char* data, int length) {
            QCoreApplication::postEvent(this, new VxLogEvent(QString::fromUtf8(data, length)), Qt::NormalEventPriority);
        };
    }
    config_toolkit::VxLog::instance().addListener(&m_listener);
    m_attached = true;
}

void VxLogTextEdit::detachFromLog()
{
    if (!m_attached)
        return;
    config_toolkit::VxLog::instance().removeListener(&m_listener);
    m_attached = false;
}

void VxLogTextEdit::customEvent(QEvent* event)
{
    if (event->type() != VxLogEvent::eventType())
        return;
    if (auto* logEvent = dynamic_cast<VxLogEvent*>(event)) {
        appendLog(logEvent->line());
        logEvent->accept();
    }
}

void VxLogTextEdit::appendLog(QString text)
{
    // Lines go through one queue, so they keep their order whether they were
    // logged or appended here, and the pane is filled a slice at a time.
    m_pending.append(text);
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, &VxLogTextEdit::flushPending);
}

QColor VxLogTextEdit::lineColor(const QString& line) const
{
    if (line.contains(QLatin1String(": ERROR :")) || line.startsWith(QLatin1String("Error:")))
        return QColor(Qt::red);
    if (line.contains(QLatin1String(": WARNING :")))
        return QColor(Qt::blue);
    return m_defaultColor;
}

void VxLogTextEdit::flushPending()
{
    m_flushScheduled = false;
    if (m_pending.takeDropped() > 0)
        announceOlderLinesLeft();
    if (m_pending.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    // Lines of one colour in a row go in as one run; the pane scrolls once.
    const int count = std::min(m_linesPerSlice, static_cast<int>(m_pending.size()));
    QVector<Run> runs;
    for (int i = 0; i < count; ++i) {
        QString line = m_pending.takeFirst();
        const QColor color = lineColor(line);
        if (!runs.isEmpty() && runs.last().second == color)
            runs.last().first += line;
        else
            runs.append(Run(std::move(line), color));
    }
    appendRunsToLog(runs);

    // The next slice is sized from what a line has cost so far.
    const double lineCostNs = double(timer.nsecsElapsed()) / count;
    m_lineCostNs = m_lineCostNs > 0 ? 0.7 * m_lineCostNs + 0.3 * lineCostNs : lineCostNs;
    m_linesPerSlice = std::clamp(static_cast<int>(sliceMs * 1e6 / std::max(m_lineCostNs, 1.0)),
                                 kMinimumLinesPerSlice, kMaximumLinesPerSlice);
    if (!m_pending.isEmpty()) {
        m_flushScheduled = true;
        QTimer::singleShot(0, this, &VxLogTextEdit::flushPending);
    }
}

QString VxLogTextEdit::warningLine(const QString& text)
{
    return QStringLiteral("%1 : C : WARNING : %2\n")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss,zzz")), text);
}

void VxLogTextEdit::appendToLog(QString line)
{
    appendToLog(line, m_defaultColor);
}

void VxLogTextEdit::appendToLog(QString line, QColor color)
{
    appendRunsToLog({Run(line, color)});
}

void VxLogTextEdit::appendRunsToLog(const QVector<Run>& runs)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const QTextBlock firstChanged = cursor.block();
    for (const Run& run : runs) {
        QTextCharFormat format = m_defaultFormat;
        format.setForeground(QBrush(run.second));
        cursor.setCharFormat(format);
        cursor.insertText(run.first);
    }
    // Word wrapping costs Qt time that grows with the square of a line's
    // length: one megabyte line of tool output would stall the window for
    // minutes. Such lines are not wrapped, which costs little. A line split
    // off a long one inherits its format, so every changed line is set.
    for (QTextBlock block = firstChanged; block.isValid(); block = block.next()) {
        const bool unwrapped = block.length() > kLongestWrappedLine;
        if (block.blockFormat().nonBreakableLines() != unwrapped) {
            QTextBlockFormat format;
            format.setNonBreakableLines(unwrapped);
            QTextCursor(block).mergeBlockFormat(format);
        }
    }
    cursor.endEditBlock();
    // A separate edit: one change that spans the whole pane would have Qt
    // lay out every line again.
    dropOldestLines();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void VxLogTextEdit::clearLog()
{
    clear();
    m_olderLinesLeft = false;
}

void VxLogTextEdit::setBounds(const VxLogBacklog::Bounds& bounds)
{
    m_bounds = bounds;
    m_pending.setBounds(bounds);
    dropOldestLines();
}

QString VxLogTextEdit::olderLinesLeftLine(const QString& logFile)
{
    if (logFile.isEmpty())
        return tr("Older lines have left this pane.\n");
    return tr("Older lines have left this pane; the log file %1 keeps every line.\n")
        .arg(QDir::toNativeSeparators(logFile));
}

void VxLogTextEdit::announceOlderLinesLeft()
{
    if (m_olderLinesLeft)
        return;
    m_olderLinesLeft = true;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    QTextCharFormat format = m_defaultFormat;
    format.setForeground(QBrush(QColor(Qt::blue)));
    cursor.insertText(olderLinesLeftLine(config_toolkit::VxLog::instance().logFilePath()), format);
}

void VxLogTextEdit::dropOldestLines()
{
    QTextDocument* doc = document();
    if (doc->blockCount() <= m_bounds.lines && doc->characterCount() <= m_bounds.chars)
        return;
    announceOlderLinesLeft();
    // Down to fifteen sixteenths of the bounds, so that lines leave in
    // batches rather than one with every new line.
    const int keptLines = m_bounds.lines - m_bounds.lines / 16;
    const qint64 keptChars = m_bounds.chars - m_bounds.chars / 16;
    int lines = doc->blockCount();
    qint64 chars = doc->characterCount();
    // The announcement stays first.
    const QTextBlock first = doc->firstBlock().next();
    QTextBlock last = first;
    while (last.isValid() && last.next().isValid() && (lines > keptLines || chars > keptChars)) {
        --lines;
        chars -= last.length();
        last = last.next();
    }
    if (!first.isValid() || last == first)
        return;
    QTextCursor cursor(doc);
    cursor.setPosition(first.position());
    cursor.setPosition(last.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void VxLogTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addAction(tr("Save As"), this, &VxLogTextEdit::saveAs);
    QAction* clearAction = menu->addAction(tr("Clear"), this, &VxLogTextEdit::clearLog);
    clearAction->setShortcut(m_clearShortcut->key());
    clearAction->setShortcutVisibleInContextMenu(true);
    menu->exec(event->globalPos());
}

void VxLogTextEdit::saveAs()
{
    const QString fileName = VxDialogs::instance().saveFileName(this, tr("Save Logs to File"), QDir::currentPath(),
                                                                tr("Log File (*.log)"));
    if (fileName.isEmpty())
        return;
    // UTF-8 through the atomic writer: every character survives, and a
    // failed save leaves the old file whole.
    QString reason;
    bool notOpened = false;
    if (tessaro::nbk::nbkqueryapi::writeFileAtomically(fileName, toPlainText().toUtf8(), &reason, QIODevice::Text,
                                                       &notOpened))
        return;
    emit statusMessage(VxError(-1,
                               notOpened ? tr("Failed to open output log file %1: %2").arg(fileName, reason)
                                         : tr("Failed to save output log file %1: %2").arg(fileName, reason)),
                       0);
}

} // namespace security
} // namespace nimbar
