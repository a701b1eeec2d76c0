/*
 * Puts a search entry, wrapped in an error frame, above a read-only plain text edit, and keeps the
 * highlighting, the find actions and the entry's error style in step. Every text change in the
 * entry, and every setText, runs updateHighlight. updateHighlight clears all formatting, marks
 * each occurrence and sets m_hasMatches; that flag then enables or disables find next and find
 * previous and chooses the error frame style. find starts from the text edit's cursor, and
 * updateHighlight resets that cursor to the start, so the first find after a new search begins at
 * the top.
 */
#include "app_framework/widgets/vxsearchabletextview.h"

#include "app_framework/widgets/errorframestyle.h"
#include "app_framework/widgets/vxlineeditwithbutton.h"
#include "configurator_core/notices/vxicons.h"
#include "shared_widgets/errorframe.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace nimbar {
namespace config_toolkit {

using tessaro::nbk::shared_toolkit::ErrorFrame;

namespace {

const QIcon& searchIcon()
{
    // The comma operator runs initToolkitResources before resourceIcon loads the path, and the
    // function-local static does both only once, on first use.
    static const QIcon icon = (initToolkitResources(), resourceIcon(QStringLiteral(":/images/search")));
    return icon;
}

// The action is owned by view and added to it, so its shortcut fires through view;
// WidgetWithChildrenShortcut limits this to times when the focus is in view or one of its
// children, and the shortcut is also shown when the action sits in a context menu.
QAction* makeFindAction(QWidget* view, const QString& text, const QString& toolTip, const QString& statusTip,
                        QKeySequence::StandardKey key)
{
    auto* action = new QAction(text, view);
    action->setToolTip(toolTip);
    action->setStatusTip(statusTip);
    action->setShortcut(key);
    action->setShortcutVisibleInContextMenu(true);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view->addAction(action);
    return action;
}

} // namespace

// Members initialize in declaration order, which matches the list here; the error frame receives
// m_searchBox, so m_searchBox must stay declared before m_errorFrame.
VxSearchableTextView::VxSearchableTextView(QWidget* parent)
    : QWidget(parent)
    , m_findNextAction(makeFindAction(this, tr("Find next"), tr("Find next"), tr("Find next."), QKeySequence::FindNext))
    , m_findPreviousAction(makeFindAction(this, tr("Find previous"), tr("Find previous"), tr("Find previous."),
                                          QKeySequence::FindPrevious))
    , m_findAction(makeFindAction(this, tr("Find"), tr("Focus the search entry field"),
                                  tr("Focus the search entry field."), QKeySequence::Find))
    , m_searchBox(new VxLineEditWithButton(this))
    , m_errorFrame(new ErrorFrame(m_searchBox, this))
    , m_textEdit(new QPlainTextEdit(this))
{
    m_findNextAction->setIcon(searchIcon());
    connect(m_findNextAction, &QAction::triggered, this, &VxSearchableTextView::findNext);
    connect(m_findPreviousAction, &QAction::triggered, this, &VxSearchableTextView::findPrevious);
    connect(m_findAction, &QAction::triggered, this, &VxSearchableTextView::focusFind);

    m_searchBox->lineEdit()->setPlaceholderText(tr("Enter search text..."));
    // The button takes over find next's icon, tooltip and enabled state, and clicking it triggers
    // find next.
    m_searchBox->button()->setDefaultAction(m_findNextAction);
    // Highlighting follows every text change, including changes from setSearchText, not just
    // typing.
    connect(m_searchBox->lineEdit(), &QLineEdit::textChanged, this, &VxSearchableTextView::updateHighlight);

    // A custom menu lets showContextMenu add the find actions to the standard entries.
    m_textEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_textEdit, &QWidget::customContextMenuRequested, this, &VxSearchableTextView::showContextMenu);
    m_textEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Measured on the font as the text edit resolved it, which is what it draws.
    m_textEdit->setTabStopDistance(4 * QFontMetricsF(m_textEdit->font()).averageCharWidth());
    m_textEdit->setReadOnly(true);
    m_textEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The highlighting changes character formats on every keystroke; nobody
    // can undo in a read-only text, so keeping those steps would only grow.
    m_textEdit->setUndoRedoEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_errorFrame);
    layout->addWidget(m_textEdit);
}

VxSearchableTextView::~VxSearchableTextView() = default;

void VxSearchableTextView::setText(const QString& text)
{
    m_textEdit->setPlainText(text);
    // setPlainText drops all character formats, so the current search text must be marked again in
    // the new text.
    updateHighlight(searchText());
}

QString VxSearchableTextView::searchText() const
{
    return m_searchBox->lineEdit()->text();
}

void VxSearchableTextView::setSearchText(const QString& searchText)
{
    m_searchBox->lineEdit()->setText(searchText);
}

void VxSearchableTextView::findNext()
{
    find(false);
}

void VxSearchableTextView::findPrevious()
{
    find(true);
}

void VxSearchableTextView::updateHighlight(const QString& searchText)
{
    QTextDocument* document = m_textEdit->document();
    QTextCursor cursor(document);
    // One edit block for the whole pass: the layout hears of the change once,
    // instead of once per occurrence, which on a long log with many
    // occurrences is the difference between milliseconds and seconds.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    // Resetting the whole document to a default format removes the marks left by the previous
    // search text before the new pass.
    cursor.setCharFormat(QTextCharFormat());
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::Start);
    m_hasMatches = false;

    if (!searchText.isEmpty()) {
        // This is the plain format just applied at the start of the document, with the highlight
        // attributes added to it.
        QTextCharFormat format = cursor.charFormat();
        format.setBackground(QColor(Qt::yellow));
        format.setForeground(QColor(Qt::black));
        format.setFontWeight(QFont::Bold);
        QTextCursor occurrence(document);
        for (;;) {
            // Each search starts where the previous occurrence's selection ends, so overlapping
            // occurrences are not marked: "aa" in "aaa" marks only the first two characters. A
            // null cursor means there is no further occurrence.
            occurrence = document->find(searchText, occurrence);
            if (occurrence.isNull())
                break;
            // Merging adds the highlight attributes to whatever format the occurrence already has.
            occurrence.mergeCharFormat(format);
            m_hasMatches = true;
        }
    }
    cursor.endEditBlock();
    // A collapsed cursor at the start replaces any match selected by an earlier find, so the next
    // find next begins at the top.
    m_textEdit->setTextCursor(cursor);

    // An empty entry counts as fine; only a non-empty text with no occurrence passes false.
    setErrorFrameStyle(m_errorFrame, searchText.isEmpty() || m_hasMatches);
    // With nothing to step to, both navigation actions and the box's button are disabled.
    m_findNextAction->setEnabled(m_hasMatches);
    m_findPreviousAction->setEnabled(m_hasMatches);
}

void VxSearchableTextView::showContextMenu(const QPoint& pos)
{
    // Guarded: the view, and with it the menu, may be gone when exec returns.
    const QPointer<QMenu> menu = m_textEdit->createStandardContextMenu();
    // The find actions follow the standard read-only entries, with their shortcuts shown.
    menu->addSeparator();
    menu->addAction(m_findAction);
    menu->addAction(m_findNextAction);
    menu->addAction(m_findPreviousAction);
    // The request comes from the viewport, in its coordinates.
    menu->exec(m_textEdit->viewport()->mapToGlobal(pos));
    // If the menu was already destroyed, the QPointer is null and deleting it does nothing.
    delete menu;
}

void VxSearchableTextView::focusFind()
{
    // Selecting the old text first makes the next keystroke replace it.
    m_searchBox->lineEdit()->selectAll();
    m_searchBox->lineEdit()->setFocus();
}

void VxSearchableTextView::find(bool backward)
{
    const QString text = searchText();
    if (text.isEmpty())
        return;
    // Default flags search forward and ignore case.
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextDocument* document = m_textEdit->document();
    // The search starts from the text edit's cursor, which holds the previously found match, so
    // repeated calls step through the occurrences.
    QTextCursor found = document->find(text, m_textEdit->textCursor(), flags);
    if (found.isNull()) {
        // Wrap around once, from the far end.
        QTextCursor from(document);
        // Example: find next after the last occurrence finds nothing, so the search restarts at
        // the start and selects the first occurrence; backward restarts at the end.
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = document->find(text, from, flags);
    }
    // Still null means the text has no occurrence at all, and the cursor stays unchanged.
    if (found.isNull())
        return;
    m_textEdit->setTextCursor(found);
    m_textEdit->ensureCursorVisible();
    // Focus moves into the text; the find shortcuts still work because their context covers the
    // view's children.
    m_textEdit->setFocus();
}

} // namespace config_toolkit
} // namespace nimbar
