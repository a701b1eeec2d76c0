// The configurator window's costs that users feel, each beside a baseline
// measured in the same run:
//
// - start: this program starts itself 15 times per kind, alternating; each
//   child measures from main to the end of its window's first paint. Kinds:
//   a bare QMainWindow with a label, and the demo configurator's window (dock,
//   undo stack, settings with nine recent files and a layout) after
//   initialize and show. Goal: median <= 1.5x the bare one.
// - notices: 10,000 mixed notices through refreshNotices into the dock, with
//   the repaint that shows them; re-sorting by each column; one filter
//   toggle. Beside each, the same on a plain QTreeWidget with the same texts
//   and icons. Goals: refresh <= 5x, sort and filter <= 2x, and the cost per
//   notice at 50,000 within 1.5x of that at 10,000.
// - search: one keystroke's highlighting in the searchable text view on a
//   2 MB log, for a rare term and one with 20,000 matches (printed only).

#include "app_framework/widgets/vxlineeditwithbutton.h"
#include "app_framework/widgets/vxsearchabletextview.h"
#include "app_framework/windows/tests/demo/demomainwindow.h"
#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/notices/vxnoticesetview.h"
#include "configurator_core/values/vxcommandlineparser.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace nimbar::config_toolkit;

namespace {

// Each kind is started 15 times, alternating with the other, so the start part runs 30 child
// processes.
constexpr int kStartRuns = 15;
// Rounds for each notices and search figure; the median of nine is the fifth.
constexpr int kRounds = 9;

double ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// values is sorted as a copy; an empty list gives 0, which happens in benchStart when every child
// of a kind failed.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// unit is printed after both the figure and the limit; the goal is met when the figure is at most
// the limit.
void goal(const char* name, double figure, double limit, const char* unit)
{
    std::printf("goal %s: %.2f%s against %.2f%s: %s\n", name, figure, unit, limit, unit,
                figure <= limit ? "met" : "missed");
}

// Waiting until the window is exposed keeps showing it out of later timings; if the wait fails,
// only a line is printed and the bench goes on.
void showExposed(QWidget* widget)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        std::printf("a window was not exposed within the wait\n");
}

// Paints everything that is due now.
void paintNow(QWidget* widget)
{
    // repaint paints at once, and processEvents then handles whatever the timed work posted, such
    // as deferred updates, so the timing covers all painting due.
    widget->repaint();
    QCoreApplication::processEvents();
}

// ---- start ------------------------------------------------------------

// Notes the end of the first paint of the window's widgets: the first
// paint event starts the pass, the next turn of the loop comes after it.
class FirstPaint : public QObject
{
public:
    // The filter is installed on the whole application so that it sees paint events of every child
    // widget of the window, not only of the window itself.
    FirstPaint(QWidget* window, const QElapsedTimer& sinceMain)
        : m_window(window)
        , m_sinceMain(sinceMain)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the first paint event of any widget whose top-level window is m_window starts the
        // timing end; m_seen keeps later paints from scheduling again.
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            m_seen = true;
            // A zero-timeout single shot runs on the next turn of the event loop, after the
            // current paint pass has finished, so the figure covers the whole first paint and not
            // just its first widget.
            QTimer::singleShot(0, [this] {
                std::printf("paint_ms=%.3f\n", ms(m_sinceMain.nsecsElapsed()));
                // The parent reads paint_ms= from the child's standard output, so the line is
                // flushed before the loop exits.
                std::fflush(stdout);
                // Exiting with 0 ends app.exec in runStartChild, which returns that code from the
                // child.
                QCoreApplication::exit(0);
            });
        }
        // Returning false never swallows an event; the filter only watches.
        return false;
    }

private:
    QWidget* m_window;
    // Reference to the timer started in main, which lives for the whole child run.
    const QElapsedTimer& m_sinceMain;
    bool m_seen = false;
};

// Runs in a child process: "bare" shows a QMainWindow with a label, and any other kind builds,
// initializes and shows the demo window; either way the loop ends when FirstPaint exits it.
int runStartChild(const QString& kind, int argc, char** argv, const QElapsedTimer& sinceMain)
{
    QApplication app(argc, argv);
    if (kind == QLatin1String("bare")) {
        QMainWindow window;
        window.setCentralWidget(new QLabel(QStringLiteral("Bare window"), &window));
        FirstPaint watch(&window, sinceMain);
        window.show();
        return app.exec();
    }
    demo::DemoDocument document;
    demo::DemoMainWindow window(&document);
    // The parser is given only the program path, so the demo window starts with no file arguments.
    VxCommandLineParser parser(QStringLiteral("Demo"), false, QDir::current());
    parser.process(QStringList {QCoreApplication::applicationFilePath()}, true);
    window.initialize(&app, parser, false);
    FirstPaint watch(&window, sinceMain);
    window.show();
    const int code = app.exec();
    // The start-up step ran after the paint; leave without writing settings.
    return code;
}

// Writes the settings a returning user has: nine recent files and a layout.
void prepareSettings(const QString& folder)
{
    // Run in the parent before any child starts: the window saves its settings once so that each
    // demo child restores a returning user's state.
    demo::DemoDocument document;
    demo::DemoMainWindow window(&document);
    QStringList recent;
    for (int i = 0; i < 9; ++i)
        recent << QStringLiteral("%1/project-%2/design.tcfg").arg(folder).arg(i);
    QSettings* settings = VxMainWindow::settings();
    // The shared settings are cleared first so nothing from earlier runs stays in them.
    settings->clear();
    window.restoreSettings();
    window.resize(1024, 700);
    window.show();
    // Showing the resized window and processing events lets it settle before saveSettings stores
    // its state.
    QCoreApplication::processEvents();
    window.saveSettings();
    // The recent list is set after saveSettings, so it is the last value written for that key
    // before the sync.
    settings->setValue(QStringLiteral("VxMainWindow/recentFileList"), recent);
    // sync writes the settings to disk so the child processes can read them.
    settings->sync();
}

double benchStart(const QString& settingsHome)
{
    prepareSettings(settingsHome);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The children get the same data and config folders that main set for this process, so they
    // find the settings prepared above.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), settingsHome + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsHome + QStringLiteral("/config"));

    std::vector<double> bare;
    std::vector<double> demoTimes;
    for (int run = 0; run < 2 * kStartRuns; ++run) {
        // Even runs start the bare kind and odd runs the demo kind.
        const QString kind = run % 2 == 0 ? QStringLiteral("bare") : QStringLiteral("demo");
        QProcess child;
        child.setProcessEnvironment(environment);
        // The child is this same program, which takes the --start-child branch in main.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-child"), kind});
        // A child that takes over 30 s is killed and its run dropped, so a kind may end up with
        // fewer than kStartRuns figures.
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished(5000);
            std::printf("start child %s did not finish in 30 s\n", qPrintable(kind));
            continue;
        }
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const int at = out.indexOf(QStringLiteral("paint_ms="));
        if (at < 0) {
            std::printf("start child %s printed no figure: %s\n", qPrintable(kind),
                        qPrintable(QString::fromUtf8(child.readAllStandardError()).left(400)));
            continue;
        }
        // 9 is the length of paint_ms=, and the figure ends at the newline, e.g.
        // "paint_ms=123.456\n" gives 123.456.
        const double value = out.mid(at + 9).section(QLatin1Char('\n'), 0, 0).toDouble();
        (run % 2 == 0 ? bare : demoTimes).push_back(value);
    }
    const double bareMedian = median(bare);
    const double demoMedian = median(demoTimes);
    std::printf("start, main to first paint (median of %d each): bare %.1f ms, demo window %.1f ms, ratio %.2f\n",
                kStartRuns, bareMedian, demoMedian, bareMedian > 0 ? demoMedian / bareMedian : 0.0);
    // Without a bare figure the returned ratio is 1e9, so the start goal reads missed, while the
    // printed ratio shows 0.
    return bareMedian > 0 ? demoMedian / bareMedian : 1e9;
}

// ---- notices ----------------------------------------------------------

class BenchWindow : public demo::DemoMainWindow
{
public:
    using demo::DemoMainWindow::DemoMainWindow;
    // Hook through which the bench hands its prepared notices to the window: they are appended to
    // the list the window builds.
    void addExtraNotices(VxNotices& notices) override { notices.insert(notices.end(), extra.begin(), extra.end()); }
    VxNotices extra;
};

// The type cycles with i % 4 through policy error, warning, task and info, so a quarter of the
// notices are warnings.
const VxNoticeType& typeFor(int i)
{
    switch (i % 4) {
    case 0:
        return policyErrorNoticeType();
    case 1:
        return VxNoticeType::warning();
    case 2:
        return VxNoticeType::task();
    default:
        return infoNoticeType();
    }
}

VxNotices makeNotices(int count)
{
    VxNotices notices;
    notices.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // 7919 and 997 are distinct primes, so the product walks property numbers 0 to 996 in a
        // scattered order and neighbouring notices get unrelated texts for the sorts to reorder;
        // 50,000 × 7919 still fits in an int.
        const int property = (i * 7919) % 997;
        auto location = std::make_shared<VxGenericLocation>(
            QStringLiteral("Image %1 property %2").arg(i % 13).arg(property),
            QStringList {QStringLiteral("image%1|p%2").arg(i % 13).arg(property)});
        notices.emplace_back(
            typeFor(i), location,
            QStringLiteral("Value %1 of property %2 lies outside bank %3.").arg(i).arg(property).arg(i % 31));
    }
    return notices;
}

// Baseline fill: the tree is cleared, then all items are added in one call, with the type icon in
// column 0, the message in column 2, the location text in column 3 and column 1 left empty.
void fillPlain(QTreeWidget& plain, const VxNotices& notices)
{
    plain.clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(int(notices.size()));
    for (const VxNotice& notice : notices) {
        auto* item = new QTreeWidgetItem;
        item->setIcon(0, notice.type().icon());
        item->setText(2, notice.message());
        item->setText(3, notice.location()->text());
        items << item;
    }
    plain.addTopLevelItems(items);
}

struct NoticeFigures
{
    double refresh = 0;
    double plainRefresh = 0;
    double sortRatio = 0; // the worst column
    double filter = 0;
    double plainFilter = 0;
};

// The tree dock and the plain tree are both shown; with withSortAndFilter false only the refresh
// is timed, which is how the 50,000 run is made.
NoticeFigures benchNotices(int count, bool withSortAndFilter)
{
    demo::DemoDocument document;
    BenchWindow window(&document);
    window.extra = makeNotices(count);
    window.resize(1200, 800);
    showExposed(&window);
    // The dock's tree is looked up by the object name TEST_VIEW and used without a null check.
    auto* tree = window.noticeView()->findChild<QTreeWidget*>(QStringLiteral("TEST_VIEW"));

    QTreeWidget plain;
    plain.setColumnCount(4);
    plain.setHeaderLabels(
        {QStringLiteral("Type"), QStringLiteral("Fix"), QStringLiteral("Description"), QStringLiteral("Location")});
    // Sorting is on in the plain tree, so its fill and the sort calls below run with sorting
    // enabled.
    plain.setSortingEnabled(true);
    plain.resize(1200, 300);
    showExposed(&plain);

    NoticeFigures figures;
    std::vector<double> refresh;
    std::vector<double> plainRefresh;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        window.refreshNotices();
        paintNow(tree->viewport());
        refresh.push_back(ms(timer.nsecsElapsed()));

        timer.restart();
        // The baseline is filled from window.notices(), the same notices the dock shows after the
        // refresh.
        fillPlain(plain, window.notices());
        paintNow(plain.viewport());
        plainRefresh.push_back(ms(timer.nsecsElapsed()));
    }
    figures.refresh = median(refresh);
    figures.plainRefresh = median(plainRefresh);
    std::printf("notices %6d: refresh + paint %9.1f ms, plain tree %8.1f ms, ratio %5.2f (%.2f us per notice)\n", count,
                figures.refresh, figures.plainRefresh, figures.refresh / figures.plainRefresh,
                1000.0 * figures.refresh / count);
    if (!withSortAndFilter)
        return figures;

    for (int column = 0; column < 4; ++column) {
        std::vector<double> sorted;
        std::vector<double> plainSorted;
        for (int round = 0; round < kRounds; ++round) {
            // The order alternates each round, so every sort reverses the previous one and
            // reorders all rows.
            const Qt::SortOrder order = round % 2 == 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
            QElapsedTimer timer;
            timer.start();
            tree->sortByColumn(column, order);
            paintNow(tree->viewport());
            sorted.push_back(ms(timer.nsecsElapsed()));

            timer.restart();
            plain.sortByColumn(column, order);
            paintNow(plain.viewport());
            plainSorted.push_back(ms(timer.nsecsElapsed()));
        }
        // Only the worst column's ratio is kept for the sort goal.
        const double ratio = median(sorted) / median(plainSorted);
        figures.sortRatio = std::max(figures.sortRatio, ratio);
        std::printf("notices %6d: sort by column %d %9.1f ms, plain tree %8.1f ms, ratio %5.2f\n", count, column,
                    median(sorted), median(plainSorted), ratio);
    }

    // The second action of the notice view's first toolbar is taken as the warnings filter; each
    // trigger toggles it.
    QAction* warnings = window.noticeView()->findChild<QToolBar*>()->actions().at(1);
    std::vector<double> filter;
    std::vector<double> plainFilter;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        warnings->trigger();
        paintNow(tree->viewport());
        filter.push_back(ms(timer.nsecsElapsed()));

        // Even rounds hide and odd rounds show, following the dock's toggle; the baseline checks
        // every row, hiding rows whose text starts with Value and whose notice at the same index
        // in window.notices() is a warning.
        const bool hide = round % 2 == 0;
        timer.restart();
        for (int row = 0; row < plain.topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = plain.topLevelItem(row);
            if (item->text(2).startsWith(QLatin1String("Value"))
                && window.notices()[size_t(row)].type() == VxNoticeType::warning())
                item->setHidden(hide);
        }
        paintNow(plain.viewport());
        plainFilter.push_back(ms(timer.nsecsElapsed()));
    }
    figures.filter = median(filter);
    figures.plainFilter = median(plainFilter);
    std::printf("notices %6d: filter toggle %9.1f ms, plain tree %8.1f ms, ratio %5.2f\n", count, figures.filter,
                figures.plainFilter, figures.filter / figures.plainFilter);
    return figures;
}

// ---- search -----------------------------------------------------------

void benchSearch()
{
    // Builds a log of at least 2 × 1024 × 1024 characters; the reserve leaves room for the last
    // line, which may pass the limit.
    QString log;
    log.reserve(2 * 1024 * 1024 + 200);
    for (int line = 0; log.size() < 2 * 1024 * 1024; ++line) {
        log += QStringLiteral("2024-05-01 12:%1 [INFO] component-%2: processed request %3")
                   .arg(line % 60, 2, 10, QLatin1Char('0'))
                   .arg(line % 17)
                   .arg(line);
        if (line < 20000)
            log += QStringLiteral(" after a timeout");
        if (line == 4242)
            log += QStringLiteral(" zebracorn");
        log += QLatin1Char('\n');
    }
    VxSearchableTextView view;
    view.resize(1000, 700);
    showExposed(&view);
    view.setText(log);
    for (const QString& term : {QStringLiteral("zebracorn"), QStringLiteral("timeout")}) {
        std::vector<double> times;
        for (int round = 0; round < kRounds; ++round) {
            // Each round sets all but the last character of the term and paints, so the timed
            // keystroke is the one that completes the term, e.g. zebracor then n.
            view.setSearchText(term.left(term.size() - 1));
            paintNow(&view);
            QElapsedTimer timer;
            timer.start();
            // The key goes to the search box's line edit, as a user's typing would.
            QTest::keyClick(view.searchBox()->lineEdit(), term.back().toLatin1());
            paintNow(view.textEdit()->viewport());
            times.push_back(ms(timer.nsecsElapsed()));
        }
        // The search figures are printed only; no goal compares them.
        std::printf("search, one keystroke on a 2 MB log, \"%s\": %.1f ms\n", qPrintable(term), median(times));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    // The timer starts first thing, so a child's figure runs from main to its first paint.
    sinceMain.start();
    // The offscreen platform is used unless the caller chose one; the children inherit it through
    // the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && qstrcmp(argv[1], "--start-child") == 0) {
        // QApplication in the child is given only the program name, so --start-child and the kind
        // are not passed to Qt.
        int childArgc = 1;
        return runStartChild(QString::fromLatin1(argv[2]), childArgc, argv, sinceMain);
    }

    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before QApplication is built, so the settings written by prepareSettings and the windows
    // go under the temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    QApplication app(argc, argv);
    // Debug and info logging is turned off so it neither mixes with the printed figures nor adds
    // to their time.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));

    // One part alone (for profiling): "start", "notices" or "search".
    const QString only = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    // With no argument every part runs; otherwise only the named one.
    const auto runs = [&only](const char* part) { return only.isEmpty() || only == QLatin1String(part); };

    // startRatio stays 0 when the start part is skipped, and its goal is then not printed.
    const double startRatio = runs("start") ? benchStart(home.path()) : 0;
    NoticeFigures small;
    NoticeFigures large;
    if (runs("notices")) {
        // 10,000 notices get every figure; 50,000 only the refresh, for the per-notice scaling
        // goal.
        small = benchNotices(10000, true);
        large = benchNotices(50000, false);
    }
    if (runs("search"))
        benchSearch();

    std::printf("\n");
    if (runs("start"))
        goal("start", startRatio, 1.5, "x");
    if (runs("notices")) {
        goal("notice refresh", small.refresh / small.plainRefresh, 5.0, "x");
        goal("notice sort", small.sortRatio, 2.0, "x");
        goal("notice filter", small.filter / small.plainFilter, 2.0, "x");
        // Per-notice cost at 50,000 over that at 10,000, e.g. 3000 ms (60 us each) against 500 ms
        // (50 us each) gives 1.2, met against 1.5.
        goal("notice refresh per notice at 50000", (large.refresh / 50000) / (small.refresh / 10000), 1.5, "x");
    }
    return 0;
}
