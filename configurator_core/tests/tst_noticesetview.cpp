/*
 * Drives VxNoticeSetView through its child widgets: the tree named TEST_VIEW, the checkable filter
 * actions, the copy action on the tree and the fix buttons placed in column 1. Helpers build
 * notices from compact "E:message@loc" strings and read the visible rows back by the location text
 * in column 3. init empties the "VxNoticeSetView" settings group and the clipboard before each
 * test, and initTestCase puts the settings file in Qt's test location first. Tests usually add
 * filter actions, call restoreState, then setNotices; two tests restore after setNotices to show
 * that order works too.
 */
#include "app_framework/windows/vxmainwindow.h"
#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/notices/vxnoticesetview.h"

#include <QtTest>

#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolBar>
#include <QTreeWidget>

using namespace nimbar::config_toolkit;

namespace {

// Shared record of what RecordingFixup instances did; several fixups may write into one log.
struct FixupLog
{
    QStringList applied; // "<fix text>@<location text>" per apply
    // Kept only to compare pointer identity with the original location, never dereferenced.
    std::vector<const VxLocation*> received;
};

class RecordingFixup : public VxNoticeFixup
{
public:
    // The log is not owned; each test declares it before the view, so it outlives the fixups the
    // view holds.
    RecordingFixup(QString label, FixupLog* log)
        : label(std::move(label))
        , log(log)
    { }
    // Unlike a fix that takes ownership, this one leaves the location in place and only records
    // the fix text, the location text and the pointer it got.
    void apply(std::unique_ptr<VxLocation>& location) override
    {
        log->applied << label + QLatin1Char('@') + location->text();
        log->received.push_back(location.get());
    }
    QString text() const override { return label; }

private:
    QString label;
    FixupLog* log;
};

std::shared_ptr<VxLocation> location(const QString& text)
{
    return std::make_shared<VxGenericLocation>(text, QStringList {QStringLiteral("group|") + text});
}

const VxNoticeType& typeOf(QChar kind)
{
    switch (kind.unicode()) {
    case 'E':
        return policyErrorNoticeType();
    case 'W':
        return VxNoticeType::warning();
    case 'T':
        return VxNoticeType::task();
    case 'I':
        return infoNoticeType();
    default:
        return VxNoticeType::sideEffect();
    }
}

// "E:message@loc" per entry: kind letter (E, W, T, I, S), message, location text.
VxNotices noticesOf(const QStringList& entries)
{
    VxNotices notices;
    for (const QString& entry : entries) {
        // The first '@' splits the entry, so a location may contain '|' or '@' but a message may
        // not contain '@'. Tracing "E:bad@e1": at is 5, the location is mid(6) = "e1" and the
        // message is mid(2, 3) = "bad".
        const int at = entry.indexOf(QLatin1Char('@'));
        notices.emplace_back(typeOf(entry.at(0)), location(entry.mid(at + 1)), entry.mid(2, at - 2));
    }
    return notices;
}

QTreeWidget* treeOf(VxNoticeSetView& view)
{
    // The view names its tree TEST_VIEW so tests can find it without a public accessor.
    return view.findChild<QTreeWidget*>(QStringLiteral("TEST_VIEW"));
}

QList<QAction*> filterActionsOf(VxNoticeSetView& view)
{
    QList<QAction*> result;
    // Filter actions are the checkable direct children of the view; the copy action sits on the
    // tree and is not checkable, so it is excluded. The tests expect them in the order they were
    // added.
    for (QAction* action : view.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->isCheckable())
            result << action;
    }
    return result;
}

QAction* filterActionFor(VxNoticeSetView& view, const VxNoticeType& type)
{
    for (QAction* action : filterActionsOf(view)) {
        // Each filter action carries its VxNoticeType in its data.
        if (action->data().value<VxNoticeType>() == type)
            return action;
    }
    return nullptr;
}

QAction* copyActionOf(VxNoticeSetView& view)
{
    // The copy action is expected to be the tree's first action.
    const auto actions = treeOf(view)->actions();
    return actions.isEmpty() ? nullptr : actions.first();
}

// Location texts of the visible rows, top to bottom.
QStringList visibleRows(VxNoticeSetView& view)
{
    QStringList rows;
    QTreeWidget* tree = treeOf(view);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        // Filtered rows stay in the tree but are hidden, so hidden items are skipped here.
        if (!tree->topLevelItem(row)->isHidden())
            rows << tree->topLevelItem(row)->text(3);
    }
    return rows;
}

QTreeWidgetItem* itemAt(VxNoticeSetView& view, const QString& locationText)
{
    // Exact match on column 3; tests keep location texts unique, so the first match is the only
    // one.
    const auto found = treeOf(view)->findItems(locationText, Qt::MatchExactly, 3);
    return found.isEmpty() ? nullptr : found.first();
}

void addStandardFilters(VxNoticeSetView& view)
{
    view.addFilterAction(policyErrorNoticeType());
    view.addFilterAction(VxNoticeType::warning());
    view.addFilterAction(VxNoticeType::task());
    view.addFilterAction(infoNoticeType());
}

} // namespace

class TstNoticeSetView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void rowsAndFilterTexts_data();
    void rowsAndFilterTexts();
    void withoutFilterActions();
    void filterActionHidesItsType();
    void sorting_data();
    void sorting();
    void copySelection();
    void fixMenuAppliesChosenFixToClone();
    void doubleClickEmitsNotice();
    void rebuildMovesFocusOffFixButton();
    void hasFocusWithinDescendants();
    void stateSurvivesNewView();
    void restoreState_data();
    void restoreState();
};

void TstNoticeSetView::initTestCase()
{
    // Test mode sends QSettings to a throwaway location; the check below confirms that before init
    // starts deleting the settings group.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("NoticeViewTest"));
    // The program runs with this locale; the C locale would compare digits as text.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(VxMainWindow::settings()->fileName().contains(QStringLiteral(".qttest")));
}

void TstNoticeSetView::init()
{
    // Removing the whole group means no filters or sort order leak from one test into the next.
    VxMainWindow::settings()->remove(QStringLiteral("VxNoticeSetView"));
    QApplication::clipboard()->clear();
}

void TstNoticeSetView::rowsAndFilterTexts_data()
{
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("filterTexts"); // Error, Warning, Task, Info

    // The side effect gets neither a row nor a filter action; counts use the singular for one ("1
    // Error") and the plural for zero ("0 Tasks").
    QTest::newRow("side effect dropped") << QStringList {"E:bad@e1", "S:moved@s1", "W:odd@w1"}
                                         << QStringList {"e1", "w1"}
                                         << QStringList {"1 Error", "1 Warning", "0 Tasks", "0 Infos"};
    // Rows appear by severity and, within one type, in input order: e1, e2, e3 keep their relative
    // order from the mixed input.
    QTest::newRow("plural") << QStringList {"W:a@w1", "E:b@e1", "W:c@w2", "E:d@e2", "E:f@e3", "I:g@i1"}
                            << QStringList {"e1", "e2", "e3", "w1", "w2", "i1"}
                            << QStringList {"3 Errors", "2 Warnings", "0 Tasks", "1 Info"};
    // With only side effects no row shows, yet all four filter actions remain with zero counts.
    QTest::newRow("only side effects") << QStringList {"S:x@s1", "S:y@s2"} << QStringList {}
                                       << QStringList {"0 Errors", "0 Warnings", "0 Tasks", "0 Infos"};
}

void TstNoticeSetView::rowsAndFilterTexts()
{
    QFETCH(QStringList, notices);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, filterTexts);

    VxNoticeSetView view;
    addStandardFilters(view);
    view.restoreState();
    view.setNotices(noticesOf(notices));

    QCOMPARE(visibleRows(view), rows);
    // The row count equals the visible rows, so side effects create no items at all rather than
    // hidden ones.
    QCOMPARE(treeOf(view)->topLevelItemCount(), rows.size());
    QStringList texts;
    for (QAction* action : filterActionsOf(view))
        texts << action->text();
    QCOMPARE(texts, filterTexts);
    QVERIFY(!view.findChild<QToolBar*>()->isHidden());
    // One filter widget named TEST_FILTER per added filter action, on a toolbar that is shown
    // because filters exist.
    QCOMPARE(view.findChildren<QWidget*>(QStringLiteral("TEST_FILTER")).size(), 4);
}

void TstNoticeSetView::withoutFilterActions()
{
    VxNoticeSetView view;
    view.restoreState();
    view.setNotices(noticesOf({"E:a@e1", "W:b@w1"}));
    // With no filter actions the toolbar stays hidden and every row shows.
    QVERIFY(view.findChild<QToolBar*>()->isHidden());
    QCOMPARE(visibleRows(view).size(), 2);

    view.saveState();
    QSettings* settings = VxMainWindow::settings();
    QVERIFY(settings->contains(QStringLiteral("VxNoticeSetView/filters")));
    // saveState still writes the filters key, as an empty list.
    QCOMPARE(settings->value(QStringLiteral("VxNoticeSetView/filters")).toStringList(), QStringList());
}

void TstNoticeSetView::filterActionHidesItsType()
{
    VxNoticeSetView view;
    addStandardFilters(view);
    view.restoreState();
    view.setNotices(noticesOf({"E:a@e1", "W:b@w1", "W:c@w2"}));

    QAction* warnings = filterActionFor(view, VxNoticeType::warning());
    QVERIFY(warnings);
    // Triggering a checkable action flips its check state; unchecked means that type is hidden.
    warnings->trigger(); // unchecks and refilters
    QCOMPARE(visibleRows(view), QStringList {"e1"});

    // The check mark survives a rebuild; only the text follows the new content.
    view.setNotices(noticesOf({"W:d@w3", "E:e@e2"}));
    QCOMPARE(visibleRows(view), QStringList {"e2"});
    QCOMPARE(warnings->text(), QStringLiteral("1 Warning"));

    warnings->trigger();
    // Re-checking shows w3 again, placed after the error by severity.
    QCOMPARE(visibleRows(view), (QStringList {"e2", "w3"}));
}

void TstNoticeSetView::sorting_data()
{
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("rows");

    const QStringList mixed {"W:w@w1", "T:t@t1", "E:e@e1", "E:e@e2"};
    // Column 0 sorts by type order with input index breaking ties; descending reverses the whole
    // list, ties included.
    QTest::newRow("severity ascending, ties by index") << mixed << 0 << false << QStringList {"e1", "e2", "w1", "t1"};
    QTest::newRow("severity descending, ties reversed") << mixed << 0 << true << QStringList {"t1", "w1", "e2", "e1"};

    const QStringList numbered {"E:Item 10@a", "E:item 2@b", "E:apple@c"};
    // Message sort is case-insensitive and numeric-aware under the en_US default set in
    // initTestCase: "apple" < "item 2" < "Item 10".
    QTest::newRow("message numeric, case-insensitive") << numbered << 2 << false << QStringList {"c", "b", "a"};
    QTest::newRow("message descending") << numbered << 2 << true << QStringList {"a", "b", "c"};

    const QStringList same {"E:same@x3", "E:same@x1", "E:same@x2"};
    // Equal messages fall back to input index: x3 was added first, so ascending gives x3, x1, x2
    // and descending reverses it.
    QTest::newRow("equal messages ascending by index") << same << 2 << false << QStringList {"x3", "x1", "x2"};
    QTest::newRow("equal messages descending by index") << same << 2 << true << QStringList {"x2", "x1", "x3"};

    // The location column also compares numbers as numbers and ignores case: "Slot 9" before "slot
    // 10".
    QTest::newRow("location numeric") << QStringList {"E:m@slot 10", "E:m@Slot 9"} << 3 << false
                                      << QStringList {"Slot 9", "slot 10"};
}

void TstNoticeSetView::sorting()
{
    QFETCH(QStringList, notices);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QStringList, rows);

    VxNoticeSetView view;
    view.setNotices(noticesOf(notices));
    // Sorting works straight on the tree, with no restoreState call.
    treeOf(view)->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QCOMPARE(visibleRows(view), rows);
}

void TstNoticeSetView::copySelection()
{
    VxNoticeSetView view;
    view.setNotices(noticesOf({"W:Slot %1 is odd@cm4|slot", "E:Key missing@keys|key1"}));
    QAction* copy = copyActionOf(view);
    QVERIFY(copy);
    QCOMPARE(copy->text(), QStringLiteral("Copy"));
    // Copy stays disabled until something is selected.
    QVERIFY(!copy->isEnabled());

    QApplication::clipboard()->setText(QStringLiteral("before"));
    copy->trigger(); // nothing selected: the clipboard stays as it was
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    QTreeWidget* tree = treeOf(view);
    itemAt(view, QStringLiteral("keys|key1"))->setSelected(true);
    QVERIFY(copy->isEnabled());
    copy->trigger();
    // Copied text has the form "Type: message [location]".
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Error: Key missing [keys|key1]"));

    // Placeholders inside a message are text, not format.
    tree->clearSelection();
    QVERIFY(!copy->isEnabled());
    itemAt(view, QStringLiteral("cm4|slot"))->setSelected(true);
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Warning: Slot %1 is odd [cm4|slot]"));

    // A rebuild clears the selection and so disables Copy again.
    view.setNotices(noticesOf({"E:x@y"}));
    // setNotices rebuilds the tree and clears the selection, so Copy is disabled again.
    QVERIFY(!copy->isEnabled());
}

void TstNoticeSetView::fixMenuAppliesChosenFixToClone()
{
    FixupLog log;
    VxNotices notices = noticesOf({"W:plain@w1"});
    const auto fixedLocation = location(QStringLiteral("cm0p|boot_size"));
    // One notice with two fixes and one with none, so the fix column shows both cases.
    notices.emplace_back(policyErrorNoticeType(), fixedLocation, QStringLiteral("too small"),
                         VxNoticeFixups {std::make_shared<RecordingFixup>(QStringLiteral("Grow"), &log),
                                         std::make_shared<RecordingFixup>(QStringLiteral("Shrink"), &log)});

    VxNoticeSetView view;
    view.setNotices(notices);
    QTreeWidget* tree = treeOf(view);
    // A notice without fixes gets no widget in column 1; a fixed one gets a button whose menu
    // lists the fixes in order.
    QVERIFY(!tree->itemWidget(itemAt(view, QStringLiteral("w1")), 1));
    auto* button = qobject_cast<QPushButton*>(tree->itemWidget(itemAt(view, QStringLiteral("cm0p|boot_size")), 1));
    QVERIFY(button);
    QVERIFY(button->menu());
    const auto entries = button->menu()->actions();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0)->text(), QStringLiteral("Grow"));
    QCOMPARE(entries.at(1)->text(), QStringLiteral("Shrink"));

    // Choosing the second entry applies only that fix, and to a location that is not the original
    // object: the view hands the fix a clone.
    entries.at(1)->trigger();
    QCOMPARE(log.applied, QStringList {"Shrink@cm0p|boot_size"});
    QCOMPARE(log.received.size(), size_t(1));
    QVERIFY(log.received.front() != fixedLocation.get());

    // Column 1 sorts notices without fixes first.
    tree->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(visibleRows(view), (QStringList {"w1", "cm0p|boot_size"}));
    tree->sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(visibleRows(view), (QStringList {"cm0p|boot_size", "w1"}));
}

void TstNoticeSetView::doubleClickEmitsNotice()
{
    const VxNotices notices = noticesOf({"E:first@e1", "W:second@w1"});
    VxNoticeSetView view;
    view.setNotices(notices);
    std::vector<std::shared_ptr<VxLocation>> received;
    // The lambda holds received by reference; both live in this test's scope with the view, and
    // `this` is the connection's context.
    connect(&view, &VxNoticeSetView::gotoNotice, this,
            [&received](const VxNotice& notice) { received.push_back(notice.location()); });

    QTreeWidget* tree = treeOf(view);
    QTreeWidgetItem* item = itemAt(view, QStringLiteral("w1"));
    // A double-click on any column emits gotoNotice with that row's notice; the location pointer
    // equals the input's, so the notice passed on shares the location rather than cloning it.
    for (int column = 0; column < 4; ++column)
        emit tree->itemDoubleClicked(item, column);
    QCOMPARE(received.size(), size_t(4));
    for (const auto& location : received)
        QCOMPARE(location.get(), notices.at(1).location().get());
}

void TstNoticeSetView::rebuildMovesFocusOffFixButton()
{
    FixupLog log;
    VxNotices notices;
    notices.emplace_back(policyErrorNoticeType(), location(QStringLiteral("e1")), QStringLiteral("m"),
                         VxNoticeFixups {std::make_shared<RecordingFixup>(QStringLiteral("Fix"), &log)});
    // A shown, active window is needed for focus to move at all; the view is parented to it and
    // goes with it.
    QWidget window;
    auto* view = new VxNoticeSetView(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setNotices(notices);

    // QPointer becomes null once the button is deleted, which lets the test observe that deletion.
    QPointer<QWidget> button = treeOf(*view)->itemWidget(treeOf(*view)->topLevelItem(0), 1);
    QVERIFY(button);
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QVERIFY(hasFocusWithin(treeOf(*view)));

    // A rebuild while a fix button has focus first moves focus out of the tree; the old button may
    // be deleted later, so the check waits for it.
    view->setNotices(notices);
    QVERIFY(!hasFocusWithin(treeOf(*view)));
    QTRY_VERIFY(button.isNull()); // the old button goes with its content
    QVERIFY(treeOf(*view)->itemWidget(treeOf(*view)->topLevelItem(0), 1));
}

// hasFocusWithin is true for the focused widget itself and for any ancestor of it, false for
// unrelated widgets and for nullptr.
void TstNoticeSetView::hasFocusWithinDescendants()
{
    QWidget window;
    auto* outer = new QWidget(&window);
    auto* inner = new QWidget(outer);
    auto* edit = new QLineEdit(inner);
    auto* other = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(hasFocusWithin(outer));
    QVERIFY(hasFocusWithin(edit));
    QVERIFY(!hasFocusWithin(other));

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QVERIFY(!hasFocusWithin(outer));
    QVERIFY(!hasFocusWithin(nullptr));
}

void TstNoticeSetView::stateSurvivesNewView()
{
    const VxNotices notices = noticesOf({"E:b@e1", "W:a@w1", "T:c@t1"});
    {
        VxNoticeSetView view;
        addStandardFilters(view);
        view.restoreState();
        view.setNotices(notices);
        filterActionFor(view, VxNoticeType::task())->trigger();
        filterActionFor(view, policyErrorNoticeType())->trigger();
        treeOf(view)->sortByColumn(2, Qt::DescendingOrder);
        view.saveState();
    }
    QSettings* settings = VxMainWindow::settings();
    // sync writes the settings to disk so the separate QSettings reading the file sees them.
    settings->sync();
    QSettings file(settings->fileName(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("VxNoticeSetView"));
    QStringList filters = file.value(QStringLiteral("filters")).toStringList();
    filters.sort();
    // filters stores the orders of the unchecked types as strings, here error (10) and task (30);
    // sorting removes any dependence on the stored order.
    QCOMPARE(filters, (QStringList {"10", "30"}));
    QCOMPARE(file.value(QStringLiteral("sortColumn")).toInt(), 2);
    // 1 is Qt::DescendingOrder.
    QCOMPARE(file.value(QStringLiteral("sortOrder")).toInt(), 1);

    VxNoticeSetView view;
    addStandardFilters(view);
    view.setNotices(notices);
    // restoreState after setNotices still applies both the filters and the sort to the rows
    // already shown.
    view.restoreState();
    QVERIFY(!filterActionFor(view, policyErrorNoticeType())->isChecked());
    QVERIFY(filterActionFor(view, VxNoticeType::warning())->isChecked());
    QVERIFY(!filterActionFor(view, VxNoticeType::task())->isChecked());
    QCOMPARE(treeOf(view)->sortColumn(), 2);
    QCOMPARE(treeOf(view)->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(visibleRows(view), QStringList {"w1"});
}

void TstNoticeSetView::restoreState_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("saved");

    // Nothing stored gives column 0 ascending with every type shown, and saving writes an empty
    // filter list.
    QTest::newRow("nothing stored") << QVariantMap {} << 0 << 0 << QStringList {"e1", "e2", "w1"} << QStringList {};
    QTest::newRow("warnings hidden") << QVariantMap {{"filters", QStringList {"20"}}} << 0 << 0
                                     << QStringList {"e1", "e2"} << QStringList {"20"};
    // Orders that match no filter action and non-numeric entries are ignored and are not written
    // back on save.
    QTest::newRow("unknown order ignored") << QVariantMap {{"filters", QStringList {"99", "abc"}}} << 0 << 0
                                           << QStringList {"e1", "e2", "w1"} << QStringList {};
    // Location text descending puts w1 above e2 above e1.
    QTest::newRow("location descending") << QVariantMap {{"sortColumn", 3}, {"sortOrder", 1}} << 3 << 1
                                         << QStringList {"w1", "e2", "e1"} << QStringList {};
    // Values that are not numbers, or are outside the column count or the sort orders, fall back
    // to column 0 ascending.
    QTest::newRow("non-numeric values") << QVariantMap {{"sortColumn", "x"}, {"sortOrder", "y"}} << 0 << 0
                                        << QStringList {"e1", "e2", "w1"} << QStringList {};
    QTest::newRow("out of range values") << QVariantMap {{"sortColumn", 9}, {"sortOrder", 7}} << 0 << 0
                                         << QStringList {"e1", "e2", "w1"} << QStringList {};
}

void TstNoticeSetView::restoreState()
{
    QFETCH(QVariantMap, stored);
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, saved);

    QSettings* settings = VxMainWindow::settings();
    settings->beginGroup(QStringLiteral("VxNoticeSetView"));
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        settings->setValue(it.key(), it.value());
    settings->endGroup();

    VxNoticeSetView view;
    addStandardFilters(view);
    view.setNotices(noticesOf({"W:c@w1", "E:a@e1", "E:b@e2"}));
    // Start from a sort the restore has to undo.
    treeOf(view)->sortByColumn(2, Qt::DescendingOrder);
    view.restoreState();
    QCOMPARE(treeOf(view)->sortColumn(), column);
    QCOMPARE(int(treeOf(view)->header()->sortIndicatorOrder()), order);
    QCOMPARE(visibleRows(view), rows);

    view.saveState();
    // The saved filters match what the restore actually applied.
    QCOMPARE(settings->value(QStringLiteral("VxNoticeSetView/filters")).toStringList(), saved);
}

QTEST_MAIN(TstNoticeSetView)
#include "tst_noticesetview.moc"
