/*
 * Tests the searchable text view: highlighting of every case-insensitive match, the red error
 * frame when nothing matches, find next and previous with wrap-around, shortcuts limited to the
 * view, the context menu's extra find actions, and tab stops with unwrapped lines. Most tests fill
 * the view with threeTimes, whose matches start at the positions in occurrences.
 */
#include "app_framework/widgets/vxlineeditwithbutton.h"
#include "app_framework/widgets/vxsearchabletextview.h"
#include "shared_widgets/errorframe.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace nimbar::config_toolkit;
using tessaro::nbk::shared_toolkit::ErrorFrame;

namespace {

// "abc" at 0, 8 and 16 (as "ABC"), spread over two lines.
const QString threeTimes = QStringLiteral("abc xyz abc\nxyz ABC xyz");
const QList<int> occurrences = {0, 8, 16};

// Reads the format a fresh cursor reports just after position, which is the format of the
// character at position.
QTextCharFormat formatAt(const QPlainTextEdit* edit, int position)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(position + 1); // the format of the character before the cursor
    return cursor.charFormat();
}

bool isHighlighted(const QPlainTextEdit* edit, int position)
{
    const QTextCharFormat format = formatAt(edit, position);
    // The highlight is a yellow background, black text and weight 75, which is QFont::Bold.
    return format.background().color() == QColor(Qt::yellow) && format.foreground().color() == QColor(Qt::black)
        && format.fontWeight() == 75;
}

int countRedPixelsOnLeftEdge(ErrorFrame* frame)
{
    // Grabs the frame as rendered and counts the exactly red pixels in column 0; a full red left
    // border gives one per row of the frame.
    const QImage image = frame->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        red += QColor(image.pixel(0, y)) == QColor(Qt::red) ? 1 : 0;
    return red;
}

} // namespace

class TstSearchableTextView : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void highlightsEveryOccurrence();
    void missingTermShowsRedFrame();
    void redBorderIsDrawnOnce();
    void findWrapsAround_data();
    void findWrapsAround();
    void shortcutsWorkOnlyInsideTheView();
    void contextMenuAddsFindActions();
    void tabStopsAndNoWrap();
};

void TstSearchableTextView::construction()
{
    VxSearchableTextView view;
    // Enabled until the first search text or text decides.
    QVERIFY(view.findNextAction()->isEnabled());
    QVERIFY(view.findPreviousAction()->isEnabled());
    QVERIFY(!view.hasMatches());
    QVERIFY(view.errorFrame()->valid);
    QVERIFY(view.textEdit()->isReadOnly());
    // The search box's button runs find next.
    QCOMPARE(view.searchBox()->button()->defaultAction(), view.findNextAction());
    QVERIFY(!view.findNextAction()->icon().isNull());
    QCOMPARE(view.findNextAction()->shortcut(), QKeySequence(QKeySequence::FindNext));
    // The shortcut acts only while focus is in the view or its children.
    QCOMPARE(view.findNextAction()->shortcutContext(), Qt::WidgetWithChildrenShortcut);

    view.setText(QStringLiteral("text"));
    // Text with no search text disables the actions, yet the frame stays valid: an empty search is
    // not an error.
    QVERIFY(!view.findNextAction()->isEnabled());
    QVERIFY(view.errorFrame()->valid);
}

void TstSearchableTextView::highlightsEveryOccurrence()
{
    VxSearchableTextView view;
    // The search text is set before the text, so highlighting must follow the text when it
    // arrives.
    view.setSearchText(QStringLiteral("ABC"));
    view.setText(threeTimes);

    for (int position : occurrences) {
        for (int offset = 0; offset < 3; ++offset)
            QVERIFY2(isHighlighted(view.textEdit(), position + offset), qPrintable(QString::number(position)));
    }
    // Positions 3 and 7 are the spaces around "xyz" on the first line.
    QVERIFY(!isHighlighted(view.textEdit(), 3));
    QVERIFY(!isHighlighted(view.textEdit(), 7));
    QVERIFY(view.hasMatches());
    QVERIFY(view.errorFrame()->valid);
    QCOMPARE(view.errorFrame()->styleSheet(), QString());
    QVERIFY(view.findNextAction()->isEnabled());
    QVERIFY(view.findPreviousAction()->isEnabled());
    // Highlighting leaves the caret where it was, at 0.
    QCOMPARE(view.textEdit()->textCursor().position(), 0);
}

void TstSearchableTextView::missingTermShowsRedFrame()
{
    VxSearchableTextView view;
    view.setText(threeTimes);
    // Typed keys go through the search box, so the view reacts to text typed there.
    QTest::keyClicks(view.searchBox()->lineEdit(), QStringLiteral("abc"));
    QVERIFY(isHighlighted(view.textEdit(), 8));

    // "abcd" occurs nowhere: every highlight goes and the frame turns red.
    QTest::keyClicks(view.searchBox()->lineEdit(), QStringLiteral("d"));
    for (int position = 0; position < threeTimes.size(); ++position)
        QVERIFY(!isHighlighted(view.textEdit(), position));
    QVERIFY(!view.errorFrame()->valid);
    // 22 is QFrame::StyledPanel (6) combined with QFrame::Plain (16).
    QCOMPARE(view.errorFrame()->frameStyle(), 22);
    QCOMPARE(view.errorFrame()->styleSheet(), QStringLiteral(".QFrame {border: 1px solid red}"));
    QVERIFY(!view.findNextAction()->isEnabled());
    QVERIFY(!view.findPreviousAction()->isEnabled());

    // An empty search text clears the error, yet leaves both actions disabled since there is
    // nothing to find.
    view.setSearchText(QString());
    QVERIFY(view.errorFrame()->valid);
    QCOMPARE(view.errorFrame()->frameShape(), QFrame::NoFrame);
    QCOMPARE(view.errorFrame()->styleSheet(), QString());
    QVERIFY(!view.findNextAction()->isEnabled());
    QVERIFY(!view.findPreviousAction()->isEnabled());
}

void TstSearchableTextView::redBorderIsDrawnOnce()
{
    VxSearchableTextView view;
    view.resize(300, 200);
    view.setText(threeTimes);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // No search text yet: the frame draws no border.
    QCOMPARE(countRedPixelsOnLeftEdge(view.errorFrame()), 0);

    view.setSearchText(QStringLiteral("missing"));
    const int frameHeight = view.errorFrame()->height();
    // A missing term draws red down the whole left edge, one pixel per row.
    QCOMPARE(countRedPixelsOnLeftEdge(view.errorFrame()), frameHeight);
    // The search box inside is a frame too; it must not get a second border.
    const QImage box = view.searchBox()->grab().toImage();
    QVERIFY(QColor(box.pixel(0, box.height() / 2)) != QColor(Qt::red));

    view.setSearchText(QStringLiteral("xyz"));
    // A term that is found removes the border again.
    QCOMPARE(countRedPixelsOnLeftEdge(view.errorFrame()), 0);
}

void TstSearchableTextView::findWrapsAround_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("expected");
    // A from of -1 leaves the cursor where setText left it, at 0, so the first match is found.
    QTest::newRow("next from the start") << -1 << false << 0;
    QTest::newRow("next") << 0 << false << 8;
    // From the last match at 16, next wraps to the first at 0; previous from 0 wraps to 16.
    QTest::newRow("next at the last wraps") << 16 << false << 0;
    QTest::newRow("previous") << 16 << true << 8;
    QTest::newRow("previous at the first wraps") << 0 << true << 16;
}

void TstSearchableTextView::findWrapsAround()
{
    QFETCH(int, from);
    QFETCH(bool, backward);
    QFETCH(int, expected);

    VxSearchableTextView view;
    view.setText(threeTimes);
    view.setSearchText(QStringLiteral("abc"));
    if (from >= 0) {
        QTextCursor cursor(view.textEdit()->document());
        cursor.setPosition(from);
        // Selects the three characters at from, as a found match would be.
        cursor.setPosition(from + 3, QTextCursor::KeepAnchor);
        view.textEdit()->setTextCursor(cursor);
    }
    backward ? view.findPrevious() : view.findNext();
    const QTextCursor found = view.textEdit()->textCursor();
    QCOMPARE(found.selectionStart(), expected);
    // Lower-cased since the match at 16 reads "ABC": the search ignores case.
    QCOMPARE(found.selectedText().toLower(), QStringLiteral("abc"));

    // Nothing to find: the selection stays.
    view.setSearchText(QString());
    view.textEdit()->setTextCursor(found);
    view.findNext();
    QCOMPARE(view.textEdit()->textCursor().selectionStart(), expected);
}

void TstSearchableTextView::shortcutsWorkOnlyInsideTheView()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new VxSearchableTextView;
    auto* outside = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(outside);
    view->setText(threeTimes);
    view->setSearchText(QStringLiteral("abc"));
    window.show();
    // The window must be active for its shortcuts to fire.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPlainTextEdit* text = view->textEdit();
    QLineEdit* entry = view->searchBox()->lineEdit();
    auto selectionStart = [text] { return text->textCursor().selectionStart(); };

    text->setFocus();
    // With focus in the text, the first FindNext selects the match at 0, the second the one at 8,
    // and FindPrevious returns to 0.
    QTest::keySequence(&window, QKeySequence::FindNext);
    QCOMPARE(selectionStart(), 0);
    QTest::keySequence(&window, QKeySequence::FindNext);
    QCOMPARE(selectionStart(), 8);
    QTest::keySequence(&window, QKeySequence::FindPrevious);
    QCOMPARE(selectionStart(), 0);

    // Find moves focus to the search box and selects its text.
    QTest::keySequence(&window, QKeySequence::Find);
    QCOMPARE(QApplication::focusWidget(), entry);
    QCOMPARE(entry->selectedText(), QStringLiteral("abc"));
    // FindNext from the search box searches on from the selection at 0 and hands focus back to the
    // text.
    QTest::keySequence(&window, QKeySequence::FindNext);
    QCOMPARE(selectionStart(), 8);
    QCOMPARE(QApplication::focusWidget(), text);

    outside->setFocus();
    // With focus outside the view neither shortcut reaches it, so the selection and focus stay.
    QTest::keySequence(&window, QKeySequence::FindNext);
    QCOMPARE(selectionStart(), 8);
    QTest::keySequence(&window, QKeySequence::Find);
    QCOMPARE(QApplication::focusWidget(), outside);
}

void TstSearchableTextView::contextMenuAddsFindActions()
{
    VxSearchableTextView view;
    view.setText(threeTimes);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The menu and its own entries are gone once it closes: note what it held.
    QStringList entries;
    QList<QAction*> last;
    // Fires once the menu's own event loop runs, because showContextMenu returns only after the
    // menu closes; it records each entry's objectName, "|" for a separator, and the last three
    // actions.
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions)
            entries << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        last = actions.mid(actions.size() - 3);
        menu->close();
    });
    // Should the menu not show up, nothing must stay open.
    QTimer::singleShot(5000, this, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    view.showContextMenu(QPoint(5, 5));

    const QString shown = entries.join(QLatin1Char(' '));
    // The find actions must follow a separator, so "|" is fourth from the end.
    QVERIFY2(entries.size() > 4 && entries.at(entries.size() - 4) == QLatin1String("|"), qPrintable(shown));
    QCOMPARE(last, (QList<QAction*> {view.findAction(), view.findNextAction(), view.findPreviousAction()}));
    const QStringList standard = entries.mid(0, entries.size() - 4);
    // The text edit's standard entries stay before that separator.
    QVERIFY2(standard.contains(QStringLiteral("edit-copy")) && standard.contains(QStringLiteral("select-all")),
             qPrintable(shown));
}

void TstSearchableTextView::tabStopsAndNoWrap()
{
    VxSearchableTextView view;
    view.resize(200, 200);
    const QString longLine = QString(500, QLatin1Char('x'));
    view.setText(QStringLiteral("\tA\nab\tA\n") + longLine);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QPlainTextEdit* text = view.textEdit();

    const qreal averageWidth = QFontMetricsF(text->font()).averageCharWidth();
    // Tab stops are four average characters apart.
    QCOMPARE(text->tabStopDistance(), 4 * averageWidth);
    // The A after a tab sits on the same stop whether two characters precede
    // the tab or none.
    auto leftOf = [text](int position) {
        QTextCursor cursor(text->document());
        cursor.setPosition(position);
        return text->cursorRect(cursor).left();
    };
    // Position 1 is the A on the first line; the second line starts at 3 after "\tA\n", so its A
    // after "ab\t" is at 6.
    QCOMPARE(leftOf(1), leftOf(6));
    // The tab is wider than three average characters.
    QVERIFY(leftOf(1) - leftOf(0) > 3 * averageWidth);

    QCOMPARE(text->lineWrapMode(), QPlainTextEdit::NoWrap);
    // The 500-character line stays one layout line, and the horizontal scroll bar gets a range
    // instead.
    QCOMPARE(text->document()->findBlockByNumber(2).layout()->lineCount(), 1);
    QVERIFY(text->horizontalScrollBar()->maximum() > 0);
}

// QTEST_MAIN builds the QApplication these widget tests need and runs every private slot.
QTEST_MAIN(TstSearchableTextView)
#include "tst_searchabletextview.moc"
