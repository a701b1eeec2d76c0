#include "shared_widgets/filterrun.h"

#include <QElapsedTimer>
#include <QTreeWidget>

#if defined(Q_OS_UNIX)
#include <ctime>
#endif

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

// About 16 MB of text searched with a plain pattern, some milliseconds: the
// filters of the toolkit's lists at their usual sizes (thousands of rows
// with short descriptions) fit into one slice and end with the keystroke.
constexpr quint64 kSliceWork = quint64(1) << 24;
// However the work went, a slice yields after this much of the thread's
// time. Time the thread spent waiting for the processor does not count:
// on a busy machine a small list still filters at once.
constexpr qint64 kSliceNanoseconds = 40 * 1000 * 1000;

qint64 threadNanoseconds()
{
#if defined(Q_OS_UNIX)
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
#else
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.nsecsElapsed();
#endif
}

} // namespace

FilterRun::FilterRun(QObject* parent)
    : QObject(parent)
{
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, &FilterRun::runSlice);
}

FilterRun::~FilterRun() = default;

void FilterRun::start(const QString& patternText, int rows, RowTest test, Finish finish)
{
    cancel();
    m_pattern = std::make_unique<FilterPattern>(patternText);
    m_shown.fill(false, qMax(rows, 0));
    m_next = 0;
    m_test = std::move(test);
    m_finish = std::move(finish);
    m_running = true;
    runSlice();
}

void FilterRun::startOnRows(const QString& patternText, const QTreeWidget* tree, ItemTest test, ItemsFinish finish)
{
    QVector<QTreeWidgetItem*> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* category = tree->topLevelItem(i);
        for (int j = 0; j < category->childCount(); ++j)
            rows.append(category->child(j));
    }
    start(
        patternText, rows.size(),
        [rows, test = std::move(test)](int row, const FilterPattern& pattern) { return test(rows.at(row), pattern); },
        [rows, finish = std::move(finish)](const QVector<bool>& shown, bool tooCostly) {
            QHash<const QTreeWidgetItem*, bool> answers;
            answers.reserve(rows.size());
            for (int i = 0; i < rows.size(); ++i)
                answers.insert(rows.at(i), shown.at(i));
            finish(answers, tooCostly);
        });
}

bool FilterRun::matchesAnyColumn(const QTreeWidgetItem* row, const FilterPattern& pattern)
{
    // Every column of the list, those the row leaves empty too.
    const int columns = row->treeWidget() ? row->treeWidget()->columnCount() : row->columnCount();
    for (int column = 0; column < columns; ++column) {
        if (pattern.matches(row->text(column)))
            return true;
    }
    return false;
}

void FilterRun::cancel()
{
    m_nextSlice.stop();
    m_running = false;
    m_test = nullptr;
    m_finish = nullptr;
    m_pattern.reset();
    m_shown.clear();
}

void FilterRun::runSlice()
{
    // The thread's time costs a system call; the wall clock, which it never
    // outruns, tells when it is worth asking.
    QElapsedTimer wall;
    wall.start();
    const qint64 startTime = threadNanoseconds();
    const quint64 startWork = m_pattern->work();
    while (m_next < m_shown.size()) {
        m_shown[m_next] = m_test(m_next, *m_pattern);
        ++m_next;
        if (m_next == m_shown.size())
            break;
        if (m_pattern->work() - startWork >= kSliceWork
            || (wall.nsecsElapsed() >= kSliceNanoseconds && threadNanoseconds() - startTime >= kSliceNanoseconds)) {
            m_nextSlice.start();
            return;
        }
    }
    // The owner may start another run from its finish: hand the answers
    // over first.
    const QVector<bool> shown = std::move(m_shown);
    const bool tooCostly = m_pattern->wasTooCostly();
    const Finish finish = std::move(m_finish);
    cancel();
    finish(shown, tooCostly);
    if (!m_running)
        emit finished();
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
