#include "policy_app/window/vxlogtextedit.h"

#include "app_framework/utilities/fileutilities.h"
#include "app_framework/windows/vxdialogs.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>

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
    connect(m_clearShortcut, &QShortcut::activated, this, &QTextEdit::clear);
}

VxLogTextEdit::~VxLogTextEdit() = default;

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
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void VxLogTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    menu->addAction(tr("Save As"), this, &VxLogTextEdit::saveAs);
    QAction* clearAction = menu->addAction(tr("Clear"), this, &QTextEdit::clear);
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
    const VxError result = config_toolkit::replaceFileContents(fileName, toPlainText().toUtf8(), QIODevice::Text);
    if (result.isFailure())
        // The writer's message is "<file>: <cause>", for a failed open, write or commit alike.
        emit statusMessage(VxError(-1, tr("Failed to save output log file %1").arg(result.message())), 0);
}

} // namespace security
} // namespace nimbar
