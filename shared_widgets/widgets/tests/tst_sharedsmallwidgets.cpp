/*
 * Exercises the small shared widgets and the helper functions with Qt Test. Each private slot is
 * one test, and a slot ending in "_data" feeds table rows to the slot of the same name without it,
 * read back with QFETCH. Children are found by object name or through their getters, signals are
 * counted with QSignalSpy, key and wheel input is sent synthetically, and the icon helpers are
 * checked pixel by pixel after rendering them at a known size.
 */
#include "shared_widgets/widgets/assetstoolbar.h"
#include "shared_widgets/widgets/keyswitchablefilterbox.h"
#include "shared_widgets/widgets/keyswitchabletreewidget.h"
#include "shared_widgets/widgets/nbkcombobox.h"
#include "shared_widgets/widgets/widgetutilities.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

using namespace tessaro::nbk::shared_toolkit;

namespace {

// Whether the box took the wheel event; an ignored one goes on to its parent
// (for a real, spontaneous event), as to the tree that holds the box.
bool sendWheel(QWidget* target, int delta)
{
    // The event aims at the middle of the widget in local coordinates, with the same point mapped
    // to the screen as its global position; the pixel delta is empty, so only the angle delta's y
    // counts, and -120 is one standard notch downwards.
    const QPointF position(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(position, target->mapToGlobal(position.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the accepted flag can be read straight after it returns.
    QApplication::sendEvent(target, &wheel);
    return wheel.isAccepted();
}

} // namespace

class TstSharedSmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void filterBox();
    void downLeavesTheFilterBox();
    void upLeavesTheTree_data();
    void upLeavesTheTree();
    void wheelNeedsFocus();
    void toolbarGroups_data();
    void toolbarGroups();
    void uniqueIndex_data();
    void uniqueIndex();
    void icons();
};

void TstSharedSmallWidgets::filterBox()
{
    FilterBox box;
    // The lookup ties the test to the object names FilterBox gives its line edit and clear button.
    QLineEdit* edit = box.findChild<QLineEdit*>(QStringLiteral("TEST_FILTER"));
    auto* clear = box.findChild<QToolButton*>(QStringLiteral("TEST_CLEAR_BUTTON"));
    QVERIFY(edit && clear);
    QCOMPARE(box.lineEdit(), edit);
    QCOMPARE(box.clearButton(), clear);
    QCOMPARE(edit->placeholderText(), QStringLiteral("Enter filter text..."));
    QCOMPARE(clear->toolTip(), QStringLiteral("Clear filter"));
    QCOMPARE(clear->statusTip(), QStringLiteral("Clear filter text."));
    QVERIFY(!clear->icon().isNull());

    // Each keystroke changes the text once, so two characters give two signals, and the second
    // carries the whole text "ab".
    QSignalSpy changes(&box, &FilterBox::filterTextChanged);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(1).at(0).toString(), QStringLiteral("ab"));
    // Setting the text from code emits too, as the third signal.
    box.setFilterText(QStringLiteral("set"));
    QCOMPARE(changes.size(), 3);
    // The click empties the field and emits a fourth signal carrying the empty string.
    clear->click();
    QCOMPARE(edit->text(), QString());
    QCOMPARE(changes.size(), 4);
    QCOMPARE(changes.last().at(0).toString(), QString());
}

void TstSharedSmallWidgets::downLeavesTheFilterBox()
{
    KeySwitchableFilterBox box;
    QSignalSpy down(&box, &KeySwitchableFilterBox::downArrowKeyPressed);
    // Only the down arrow is reported; the up arrow and an ordinary key stay with the line edit,
    // where X arrives as "x".
    QTest::keyClick(box.lineEdit(), Qt::Key_Down);
    QCOMPARE(down.size(), 1);
    QTest::keyClick(box.lineEdit(), Qt::Key_Up);
    QTest::keyClick(box.lineEdit(), Qt::Key_X);
    QCOMPARE(down.size(), 1);
    QCOMPARE(box.lineEdit()->text(), QStringLiteral("x"));
}

void TstSharedSmallWidgets::upLeavesTheTree_data()
{
    // The tree has four top-level rows, each with one child; "hidden" lists top-level rows to
    // hide, "leaves" says whether Key_Up emits upArrowKeyPressed, and "currentAfter" names the
    // top-level row current afterwards.
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<int>("current"); // top-level index; -1 none, 10 a child of the third row
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<int>("currentAfter");
    // Row 0 is the first visible row, so Up leaves the tree and row 0 stays current.
    QTest::newRow("first row") << QList<int>() << 0 << true << 0;
    // With rows 0 and 1 hidden, row 2 is the first visible row and Up leaves as well.
    QTest::newRow("rows before hidden") << QList<int> {0, 1} << 2 << true << 2;
    // Row 1 is still shown above row 2, so Up moves there instead of leaving.
    QTest::newRow("one row before shown") << QList<int> {0} << 2 << false << 1;
    // Without a current item nothing leaves, and -2 skips the check of the current row.
    QTest::newRow("no current row") << QList<int>() << -1 << false << -2;
    // Up from the only child of expanded row 2 lands on row 2 itself rather than leaving.
    QTest::newRow("child row") << QList<int>() << 10 << false << 2;
}

void TstSharedSmallWidgets::upLeavesTheTree()
{
    QFETCH(QList<int>, hidden);
    QFETCH(int, current);
    QFETCH(bool, leaves);
    QFETCH(int, currentAfter);

    KeySwitchableTreeWidget tree;
    for (int i = 0; i < 4; ++i) {
        auto* row = new QTreeWidgetItem(&tree, {QStringLiteral("row %1").arg(i)});
        new QTreeWidgetItem(row, {QStringLiteral("child %1").arg(i)});
    }
    // Expanding row 2 makes its child visible, so the child case can make it current.
    tree.topLevelItem(2)->setExpanded(true);
    for (int i : hidden)
        tree.topLevelItem(i)->setHidden(true);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // After showing: a view that gets the focus makes its first row current.
    if (current == 10)
        tree.setCurrentItem(tree.topLevelItem(2)->child(0));
    else if (current >= 0)
        tree.setCurrentItem(tree.topLevelItem(current));
    else
        tree.setCurrentIndex(QModelIndex());

    QSignalSpy up(&tree, &KeySwitchableTreeWidget::upArrowKeyPressed);
    QTest::keyClick(&tree, Qt::Key_Up);
    QCOMPARE(up.size(), leaves ? 1 : 0);
    // -2: whatever the tree's own handling chose, as long as it did not leave.
    if (currentAfter >= 0)
        QCOMPARE(tree.currentItem(), tree.topLevelItem(currentAfter));
}

void TstSharedSmallWidgets::wheelNeedsFocus()
{
    // The line edit beside the box gives the focus somewhere else to go.
    QWidget parent;
    auto* layout = new QHBoxLayout(&parent);
    auto* versions = new NbkComboBox(&parent);
    versions->addItems({QStringLiteral("1.0.0"), QStringLiteral("1.1.0"), QStringLiteral("2.0.0")});
    layout->addWidget(versions);
    auto* other = new QLineEdit(&parent);
    layout->addWidget(other);
    // The two policies set by NbkComboBox's constructor, read back directly.
    QCOMPARE(versions->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(versions->sizeAdjustPolicy(), QComboBox::AdjustToContents);
    parent.show();
    QVERIFY(QTest::qWaitForWindowActive(&parent));

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // Without the focus the wheel is ignored: the index stays 0 and the wheel does not hand the
    // box the focus.
    QVERIFY(!sendWheel(versions, -120));
    QCOMPARE(versions->currentIndex(), 0);
    QVERIFY(!versions->hasFocus());

    versions->setFocus();
    QTRY_VERIFY(versions->hasFocus());
    // With the focus the same notch is accepted and moves from "1.0.0" to "1.1.0", index 1.
    QVERIFY(sendWheel(versions, -120));
    QCOMPARE(versions->currentIndex(), 1);
}

void TstSharedSmallWidgets::toolbarGroups_data()
{
    // "groups" goes to AssetsToolbar's constructor, and "texts" lists the action texts expected,
    // in order.
    QTest::addColumn<int>("groups");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("0 means both") << 0
                                  << QStringList {QStringLiteral("&Show/Hide"), QStringLiteral("&Collapse All"),
                                                  QStringLiteral("&Expand All")};
    QTest::newRow("show/hide only") << 1 << QStringList {QStringLiteral("&Show/Hide")};
    QTest::newRow("collapse and expand") << 2
                                         << QStringList {QStringLiteral("&Collapse All"),
                                                         QStringLiteral("&Expand All")};
}

void TstSharedSmallWidgets::toolbarGroups()
{
    QFETCH(int, groups);
    QFETCH(QStringList, texts);
    QWidget owner;
    auto* layout = new QHBoxLayout(&owner);
    // The bar inserts itself at index 0 of the layout it is given.
    auto* bar = new AssetsToolbar(&owner, layout, groups);
    QCOMPARE(layout->indexOf(bar), 0);
    QCOMPARE(bar->iconSize(), QSize(16, 16));
    QStringList shown;
    for (QAction* action : bar->actions()) {
        shown << action->text();
        // The actions belong to the owner, not to the bar.
        QCOMPARE(action->parent(), &owner);
        QVERIFY(!action->icon().isNull());
    }
    QCOMPARE(shown, texts);

    QSignalSpy collapse(bar, &AssetsToolbar::collapseTree);
    QSignalSpy expand(bar, &AssetsToolbar::expandTree);
    QSignalSpy showHide(bar, &AssetsToolbar::filterBtnTriggered);
    // Show/Hide starts unchecked; triggering each action once checks it where it exists and fires
    // each signal once.
    QVERIFY(!bar->isFilterChecked());
    for (QAction* action : bar->actions())
        action->trigger();
    const bool hasShowHide = texts.contains(QStringLiteral("&Show/Hide"));
    QCOMPARE(bar->isFilterChecked(), hasShowHide);
    QCOMPARE(showHide.size(), hasShowHide ? 1 : 0);
    // Any row with more than one text holds Collapse All and Expand All, so both signals come once
    // there and never for Show/Hide alone.
    QCOMPARE(collapse.size(), texts.size() > 1 ? 1 : 0);
    QCOMPARE(expand.size(), texts.size() > 1 ? 1 : 0);
}

void TstSharedSmallWidgets::uniqueIndex_data()
{
    QTest::addColumn<QString>("text");
    // The case sensitivity is stored as int in the table and cast back in the test.
    QTest::addColumn<int>("caseSensitivity");
    QTest::addColumn<int>("index");
    // The items are "1.0.0", "1.1.0-beta" and "2.0.0", and the text may match anywhere in an item;
    // "1." is in the first two, so it is not unique.
    QTest::newRow("two matches") << "1." << int(Qt::CaseSensitive) << -1;
    // "2." occurs only in the third item, index 2.
    QTest::newRow("one match") << "2." << int(Qt::CaseSensitive) << 2;
    QTest::newRow("none") << "3" << int(Qt::CaseSensitive) << -1;
    // "BETA" matches "1.1.0-beta" only when case is ignored.
    QTest::newRow("case ignored") << "BETA" << int(Qt::CaseInsensitive) << 1;
    QTest::newRow("case kept") << "BETA" << int(Qt::CaseSensitive) << -1;
}

void TstSharedSmallWidgets::uniqueIndex()
{
    QFETCH(QString, text);
    QFETCH(int, caseSensitivity);
    QFETCH(int, index);
    QComboBox box;
    box.addItems({QStringLiteral("1.0.0"), QStringLiteral("1.1.0-beta"), QStringLiteral("2.0.0")});
    QCOMPARE(uniqueItemIndex(&box, text, static_cast<Qt::CaseSensitivity>(caseSensitivity)), index);
}

void TstSharedSmallWidgets::icons()
{
    QCOMPARE(standardIconSize(), QSize(16, 16));
    // The transparent icon renders at 16x16 with alpha 0 in its middle.
    const QImage empty = emptyIcon().pixmap(16, 16).toImage();
    QCOMPARE(empty.size(), QSize(16, 16));
    QCOMPARE(qAlpha(empty.pixel(8, 8)), 0);

    QPixmap red(16, 16);
    red.fill(Qt::red);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    const QIcon redIcon(red);
    const QIcon blueIcon(blue);

    // A null icon stays null whatever square is asked for.
    QVERIFY(iconWithColorSquare(QIcon(), 8, Qt::green).isNull());
    // At 32x32 the 8x8 green square covers (2,2), while (20,20) still shows the red icon.
    const QImage tinted = iconWithColorSquare(redIcon, 8, Qt::green).pixmap(32, 32).toImage();
    QCOMPARE(tinted.size(), QSize(32, 32));
    QCOMPARE(QColor(tinted.pixel(2, 2)), QColor(Qt::green));
    QCOMPARE(QColor(tinted.pixel(20, 20)), QColor(Qt::red));

    // Nothing at all still gives a 32x32 picture, transparent.
    const QImage nothing = composedIcon(QIcon(), QIcon(), QIcon()).pixmap(32, 32).toImage();
    QCOMPARE(nothing.size(), QSize(32, 32));
    QCOMPARE(qAlpha(nothing.pixel(16, 16)), 0);
    // Main at three quarters, the corner in the lower right quarter, the badge on top.
    const QImage both = composedIcon(redIcon, blueIcon, QIcon()).pixmap(32, 32).toImage();
    // Red main is drawn 24x24 from the top left and the blue corner 16x16 from (16,16): (4,4) is
    // red, (28,28) blue, and (28,4) lies in neither, so it stays transparent.
    QCOMPARE(QColor(both.pixel(4, 4)), QColor(Qt::red));
    QCOMPARE(QColor(both.pixel(28, 28)), QColor(Qt::blue));
    QCOMPARE(qAlpha(both.pixel(28, 4)), 0);
    const QImage badge = composedIcon(QIcon(), blueIcon, redIcon).pixmap(32, 32).toImage();
    // Without a main icon the blue corner fills the canvas, and the red badge, 11x11 at this size,
    // covers (2,2).
    QCOMPARE(QColor(badge.pixel(2, 2)), QColor(Qt::red));
    QCOMPARE(QColor(badge.pixel(20, 20)), QColor(Qt::blue));
}

// QTEST_MAIN builds the application object the widgets need and then runs every private slot.
QTEST_MAIN(TstSharedSmallWidgets)
#include "tst_sharedsmallwidgets.moc"
