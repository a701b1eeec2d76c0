// Set-up and one filter keystroke of the board selection (500 and 5,000
// boards in 50 categories, three versions each, chips) and of the library
// list (2,000 libraries), on databases generated at run time. Beside each,
// in the same run: a plain QTreeWidget with the same rows and a combo box
// per row, sorted, columns fitted; for the filters, a walk over that tree
// that hides the rows one regular expression (compiled once) does not find
// in the name. Thread CPU time, median of 7 rounds, offscreen. Beside them
// the longest turn of the event loop while a costly pattern is filtered, in
// the thread's time.

#include "manifests/manifestdbmaker.h"
#include "shared_widgets/boards/boardselectionwidget.h"
#include "shared_widgets/filterrun.h"
#include "shared_widgets/library/librarywidget.h"
#include "shared_widgets/widgets/filterbox.h"
#include "testsupport/environment/groupbuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

using namespace tessaro::nbk::nbkqueryapi;
using namespace tessaro::nbk::shared_toolkit;

namespace {

constexpr int kRounds = 7;
constexpr int kCategories = 50;
const QStringList kCommits {QStringLiteral("release-v1.0.0"), QStringLiteral("release-v1.1.0"),
                            QStringLiteral("latest-v2.X")};

qint64 threadNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Thread CPU time in ms of `timed`, after `prepare`.
double measureOnce(const std::function<void()>& prepare, const std::function<void()>& timed)
{
    prepare();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const qint64 start = threadNs();
    timed();
    // Deferred deletions and layouts belong to the work.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return double(threadNs() - start) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of kRounds rounds.
double measure(const std::function<void()>& prepare, const std::function<void()>& timed)
{
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round)
        rounds.push_back(measureOnce(prepare, timed));
    return median(rounds);
}

void goal(const char* name, double figure, double limit)
{
    std::printf("goal %s: %.2f against %.2f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

struct Row
{
    QString category;
    QString name;
    QString first;
    QString second;
    QString description;
    QString summary;
};

// With a `description`, every group has that one (and a summary with a "y").
std::shared_ptr<ManifestDb> database(const QString& kind, int count, QVector<Row>* rows,
                                     const QString& description = QString())
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("%1_%2").arg(kind.toUpper()).arg(i, 5, 10, QLatin1Char('0'));
        const QString category = QStringLiteral("Category %1").arg(i % kCategories, 2, 10, QLatin1Char('0'));
        // Without a "y" in the names of a set with one description, a
        // pattern looking for one goes on to the descriptions.
        const QString name = QStringLiteral("%1 %2 of the %3 %4")
                                 .arg(kind)
                                 .arg(i)
                                 .arg(description.isEmpty() ? QStringLiteral("family") : QStringLiteral("group"))
                                 .arg(i % 97);
        const QString mcu = QStringLiteral("MCU-%1").arg(i % 13);
        const QString radio = i % 3 == 0 ? mcu : QStringLiteral("RADIO-%1").arg(i % 7);
        const QString desc = !description.isEmpty()
            ? description
            : QStringLiteral("Describes %1 with feature-%2 and its peripherals, "
                             "pins, clocks and the examples that come with it.")
                  .arg(name)
                  .arg(i);
        const QString summary = QStringLiteral("Summary of %1.").arg(name);
        db->addGroup(buildGroup({{"kind", kind == QLatin1String("board") ? "bsp" : "lib"},
                                 {"id", id},
                                 {"name", name},
                                 {"category", category},
                                 {"commits", kCommits},
                                 {"mcu", mcu},
                                 {"radio", radio},
                                 {"desc", desc},
                                 {"summary", summary}}));
        rows->append({category, name, mcu, radio, desc, summary});
    }
    return db;
}

// The plain tree the widgets are measured against: the same rows, a box of
// three versions per row (and a check box for libraries), sorted, fitted.
// Rows first, boxes after, as the widgets do: a box put in before further
// rows makes every later insertion update its persistent index.
void fillPlainTree(QTreeWidget& tree, const QVector<Row>& rows, bool library, bool followLongest = false)
{
    tree.clear();
    tree.setSortingEnabled(false);
    QHash<QString, QTreeWidgetItem*> categories;
    QVector<QTreeWidgetItem*> items;
    for (const Row& row : rows) {
        QTreeWidgetItem*& category = categories[row.category];
        if (!category)
            category = new QTreeWidgetItem(&tree, {row.category});
        auto* item = new QTreeWidgetItem(category);
        item->setText(0, row.name);
        if (library) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        } else {
            item->setText(1, row.first);
            item->setText(2, row.second);
        }
        items.append(item);
    }
    tree.setSortingEnabled(true);
    tree.sortByColumn(0, Qt::AscendingOrder);
    for (QTreeWidgetItem* item : qAsConst(items)) {
        auto* versions = new QComboBox;
        if (followLongest)
            versions->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const QString& commit : kCommits)
            versions->addItem(commit, commit);
        if (library)
            tree.setItemWidget(item, 1, new QCheckBox);
        tree.setItemWidget(item, library ? 2 : 3, versions);
    }
    for (int column = 0; column < tree.columnCount(); ++column)
        tree.resizeColumnToContents(column);
}

void plainWalk(QTreeWidget& tree, const QString& pattern)
{
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = tree.topLevelItem(i);
        bool any = false;
        for (int j = 0; j < category->childCount(); ++j) {
            QTreeWidgetItem* row = category->child(j);
            const bool shown = expression.match(row->text(0)).hasMatch();
            row->setHidden(!shown);
            any = any || shown;
        }
        category->setHidden(!any);
    }
}

// A filter runs in slices after the keystroke: the keystroke's work ends
// with its last slice.
void typeAndWait(FilterBox* box, FilterRun* run, const QString& text)
{
    box->setFilterText(text);
    while (run->isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lays out and paints what the last filter left, as the window does before
// the user types again: a tree view puts its layout off until it paints, and
// the turns of the next filter would pay for it.
void settle(QWidget& widget)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    for (QTreeWidget* tree : widget.findChildren<QTreeWidget*>())
        tree->viewport()->repaint();
}

// The longest thread time in ms between two turns of the event loop while
// the text is typed and filtered, up to the end of the run; and the time of
// the turn after it, in which the tree lays out and paints the rows shown.
std::pair<double, double> longestTurn(QWidget& widget, FilterBox* box, FilterRun* run, const QString& text)
{
    // What earlier work left for the event loop is not the filter's.
    settle(widget);
    QTimer tick;
    qint64 last = threadNs();
    qint64 longest = 0;
    const auto turn = [&] {
        const qint64 now = threadNs();
        longest = std::max(longest, now - last);
        last = now;
    };
    QObject::connect(&tick, &QTimer::timeout, turn);
    tick.start(0);
    QEventLoop loop;
    QObject::connect(run, &FilterRun::finished, &loop, [&] {
        turn();
        tick.stop();
        loop.quit();
    });
    QTimer::singleShot(0, box, [box, text] { box->setFilterText(text); });
    last = threadNs();
    loop.exec();
    const qint64 finished = threadNs();
    settle(widget);
    return {double(longest) / 1e6, double(threadNs() - finished) / 1e6};
}

void showAt(QWidget& widget)
{
    widget.resize(1100, 700);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        std::printf("a window was not exposed within the wait\n");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QVector<Row> rows500;
    QVector<Row> rows5000;
    QVector<Row> libraryRows;
    const auto db500 = database(QStringLiteral("board"), 500, &rows500);
    const auto db5000 = database(QStringLiteral("board"), 5000, &rows5000);
    const auto libraries = database(QStringLiteral("library"), 2000, &libraryRows);

    // Boards.
    BoardSelectionWidget boards(nullptr, true, true, QString(), nullptr);
    showAt(boards);
    QTreeWidget plain;
    plain.setColumnCount(4);
    showAt(plain);
    BoardSelectionWidget::Options options;
    const auto setupWith = [&](const std::shared_ptr<ManifestDb>& db, bool versions) {
        options.manifestDb = db;
        options.showVersions = versions;
        boards.setup(options);
    };
    // Each set-up into an emptied tree (emptying a full one is another
    // figure), 500 and 5,000 in turn, so that neither meets only the heap
    // the other left.
    const auto emptyDb = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    const auto emptyBoards = [&] { setupWith(emptyDb, true); };
    std::vector<double> rounds500;
    std::vector<double> rounds5000;
    for (int round = 0; round < kRounds; ++round) {
        rounds500.push_back(measureOnce(emptyBoards, [&] { setupWith(db500, true); }));
        rounds5000.push_back(measureOnce(emptyBoards, [&] { setupWith(db5000, true); }));
    }
    const double setup500 = median(rounds500);
    const double setup5000 = median(rounds5000);
    const double plain5000 = measure([&] { plain.clear(); }, [&] { fillPlainTree(plain, rows5000, false); });
    const double bare5000 = measure(emptyBoards, [&] { setupWith(db5000, false); });
    const double again5000 = measure([&] { setupWith(db5000, true); }, [&] { setupWith(db5000, true); });
    QTreeWidget plainSmall;
    plainSmall.setColumnCount(4);
    showAt(plainSmall);
    const double plain500 = measure([&] { plainSmall.clear(); }, [&] { fillPlainTree(plainSmall, rows500, false); });
    std::printf("board set-up, 500 boards: %.1f ms; plain tree: %.1f ms\n", setup500, plain500);
    std::printf("board set-up, 5,000 boards: %.1f ms; plain tree: %.1f ms\n", setup5000, plain5000);
    std::printf("per board, 5,000 against 500: %.2f; plain tree: %.2f\n", (setup5000 / 5000) / (setup500 / 500),
                (plain5000 / 5000) / (plain500 / 500));
    std::printf("board set-up without versions, 5,000 boards: %.1f ms\n", bare5000);
    const double query = measure([] {}, [&] { db5000->bspGroups({}); });
    std::printf("of which the database's reduced copies of 5,000 boards: %.1f ms\n", query);
    std::printf("board set-up over 5,000 listed boards: %.1f ms\n", again5000);

    setupWith(db5000, true);
    auto* filter = boards.findChild<FilterBox*>();
    auto* run = boards.findChild<FilterRun*>();
    const auto clearFilter = [filter, run] { typeAndWait(filter, run, QString()); };
    const double keystroke
        = measure(clearFilter, [&] { typeAndWait(filter, run, QStringLiteral("of the family 42$")); });
    const double descriptionOnly
        = measure(clearFilter, [&] { typeAndWait(filter, run, QStringLiteral("feature-4242 ")); });
    // The plain tree opens the categories the widget's filter opened, so
    // that both lay out the same rows.
    const auto showAll = [&] {
        plainWalk(plain, QString());
        QTreeWidget* shown = boards.findChild<QTreeWidget*>();
        for (int i = 0; i < plain.topLevelItemCount(); ++i) {
            QTreeWidgetItem* category = plain.topLevelItem(i);
            const auto same = shown->findItems(category->text(0), Qt::MatchExactly);
            category->setExpanded(!same.isEmpty() && same.first()->isExpanded());
        }
    };
    const double walk = measure(showAll, [&] { plainWalk(plain, QStringLiteral("of the family 42$")); });
    const double walkDescription = measure(showAll, [&] { plainWalk(plain, QStringLiteral("feature-4242 ")); });
    std::printf("board filter keystroke, 5,000 boards: %.1f ms; plain walk: %.1f ms\n", keystroke, walk);
    std::printf("board filter found in descriptions only: %.1f ms; plain walk: %.1f ms\n", descriptionOnly,
                walkDescription);
    // A pattern that searches from every start of a text; the bench set's
    // names match it, boards whose 10 KB descriptions come first do not.
    const QString costly = QStringLiteral("(?:w|o|r|d| )*[yz]");
    clearFilter();
    const auto costlyTurn = longestTurn(boards, filter, run, costly);
    clearFilter();

    // Libraries.
    LibraryWidget list;
    showAt(list);
    QTreeWidget plainList;
    plainList.setColumnCount(3);
    showAt(plainList);
    const double populate
        = measure([&] { list.populate(emptyDb, true, {}); }, [&] { list.populate(libraries, true, {}); });
    const double plainPopulate
        = measure([&] { plainList.clear(); }, [&] { fillPlainTree(plainList, libraryRows, true); });
    // The list's version boxes follow their longest entry, as the plain
    // boxes here do not: the same plain tree with such boxes.
    const double plainFollowing
        = measure([&] { plainList.clear(); }, [&] { fillPlainTree(plainList, libraryRows, true, true); });
    auto* listFilter = list.findChild<FilterBox*>();
    auto* listRun = list.findChild<FilterRun*>();
    const auto clearListFilter = [listFilter, listRun] { typeAndWait(listFilter, listRun, QString()); };
    const double listKeystroke = measure(
        clearListFilter, [&] { typeAndWait(listFilter, listRun, QStringLiteral("of the family 42$")); });
    const double listWalk = measure([&] { plainWalk(plainList, QString()); },
                                    [&] { plainWalk(plainList, QStringLiteral("of the family 42$")); });
    std::printf("library populate, 2,000 libraries: %.1f ms; plain tree: %.1f ms; plain tree with boxes that follow "
                "their longest entry: %.1f ms\n",
                populate, plainPopulate, plainFollowing);
    std::printf("library filter keystroke: %.1f ms; plain walk: %.1f ms\n", listKeystroke, listWalk);

    // Boards whose descriptions are 10 KB of numbered words: each search of
    // one is short, 5,000 of them are not.
    QString longDescription;
    for (int i = 0; longDescription.size() < 10 * 1024; ++i)
        longDescription += QStringLiteral("word%1 ").arg(i);
    QVector<Row> longRows;
    const auto longDb = database(QStringLiteral("board"), 5000, &longRows, longDescription);
    setupWith(longDb, true);
    clearFilter();
    const auto longCostlyTurn = longestTurn(boards, filter, run, costly);
    std::printf("board filter with a pattern that searches from every start, 5,000 boards: longest turn %.1f ms, "
                "then the layout of the rows shown %.1f ms; with 10 KB descriptions: %.1f ms, then %.1f ms\n",
                costlyTurn.first, costlyTurn.second, longCostlyTurn.first, longCostlyTurn.second);
    // A pattern with nested repeats, which backtracks on every text until the
    // engine's limit stops it.
    const QString nested = QStringLiteral("(\\w+\\s?)*$");
    clearFilter();
    const auto longNestedTurn = longestTurn(boards, filter, run, nested);
    clearFilter();
    setupWith(db5000, true);
    clearFilter();
    const auto nestedTurn = longestTurn(boards, filter, run, nested);
    clearFilter();
    std::printf("board filter with nested repeats, 5,000 boards: longest turn %.1f ms, then %.1f ms; with 10 KB "
                "descriptions: %.1f ms, then %.1f ms\n",
                nestedTurn.first, nestedTurn.second, longNestedTurn.first, longNestedTurn.second);

    // A pasted alternation of 10 KB that no text holds: every board's texts
    // are searched with it.
    QString alternation;
    for (int i = 0; alternation.size() < 10 * 1024; ++i)
        alternation += QStringLiteral("%1feature-%2x").arg(i == 0 ? QString() : QStringLiteral("|")).arg(i);
    const double alternationRun = measure(clearFilter, [&] { typeAndWait(filter, run, alternation); });
    // Beside it: the expression compiled once and matched against the same
    // texts of every board.
    const double plainAlternation = measure(
        [] {},
        [&] {
            const QRegularExpression expression(alternation, QRegularExpression::CaseInsensitiveOption);
            int found = 0;
            for (const Row& row : qAsConst(rows5000)) {
                for (const QString* text : {&row.name, &row.first, &row.second, &row.description, &row.summary})
                    found += expression.match(*text).hasMatch() ? 1 : 0;
            }
            if (found != 0)
                std::printf("the alternation was found %d times\n", found);
        });
    std::printf("board filter with a 10 KB alternation, 5,000 boards: %.1f ms; compiled once and matched: %.1f ms\n",
                alternationRun, plainAlternation);

    // Boards whose descriptions of 3 and 8 KB run from "Wireless kit" to a
    // full stop: lazy patterns search each from one start to its end.
    const QStringList lazyPatterns {QStringLiteral("^w.*?\\.$"), QStringLiteral("wireless.*?\\.$"),
                                    QStringLiteral("^wireless.*?$"), QStringLiteral("w.+?\\.$")};
    for (const int size : {3 * 1024, 8 * 1024}) {
        QString wireless = QStringLiteral("Wireless kit");
        while (wireless.size() < size)
            wireless += QStringLiteral(" with a radio, a sensor and the pins");
        wireless += QLatin1Char('.');
        QVector<Row> wirelessRows;
        setupWith(database(QStringLiteral("board"), 5000, &wirelessRows, wireless), true);
        QStringList shown;
        double longest = 0;
        for (const QString& pattern : lazyPatterns) {
            clearFilter();
            longest = std::max(longest, longestTurn(boards, filter, run, pattern).first);
            int rows = 0;
            for (QTreeWidgetItemIterator it(boards.findChild<QTreeWidget*>(),
                                            QTreeWidgetItemIterator::NotHidden | QTreeWidgetItemIterator::NoChildren);
                 *it; ++it)
                ++rows;
            shown << QString::number(rows);
        }
        std::printf("board filter with lazy patterns, 5,000 boards with %d KB descriptions: rows shown %s of 5000; "
                    "longest turn %.1f ms\n",
                    size / 1024, qPrintable(shown.join(QLatin1String(", "))), longest);
    }
    clearFilter();

    goal("board_setup_5000_vs_plain_tree", setup5000 / plain5000, 1.50);
    goal("board_setup_linear_5000_vs_500", (setup5000 / 5000) / (setup500 / 500), 1.30);
    goal("board_filter_keystroke_5000_vs_plain_walk", keystroke / walk, 2.00);
    goal("board_filter_description_only_5000_vs_plain_walk", descriptionOnly / walkDescription, 3.00);
    goal("library_populate_2000_vs_plain_tree", populate / plainPopulate, 1.50);
    goal("library_filter_keystroke_2000_vs_plain_walk", listKeystroke / listWalk, 2.00);
    goal("board_filter_costly_pattern_longest_turn_ms_5000", costlyTurn.first, 200.0);
    goal("board_filter_costly_pattern_long_descriptions_longest_turn_ms_5000", longCostlyTurn.first, 200.0);
    goal("board_filter_nested_repeats_longest_turn_ms_5000", nestedTurn.first, 200.0);
    goal("board_filter_nested_repeats_long_descriptions_longest_turn_ms_5000", longNestedTurn.first, 200.0);
    goal("board_filter_long_alternation_5000_vs_compiled_once", alternationRun / plainAlternation, 2.50);
    return 0;
}
