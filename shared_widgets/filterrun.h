#pragma once

#include "shared_widgets/filterpattern.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Tests a typed filter pattern against the rows of a list in slices between
// turns of the event loop, so that typing and painting go on while a costly
// pattern works through thousands of rows. A slice ends after a fixed amount
// of the pattern's work or some tens of milliseconds of the thread's time,
// whichever comes first; a run that fits into one slice ends before start()
// returns. A new start supersedes an unfinished run, whose answers are
// dropped.
//
//   m_run->start(text, rows.size(), [&](int i, const FilterPattern& p) { return p.matches(rows[i]); },
//                [this](const QVector<bool>& shown, bool tooCostly) { ... });
class FilterRun : public QObject
{
    Q_OBJECT

public:
    // Whether row `row` is shown, asked once per row in row order.
    using RowTest = std::function<bool(int row, const FilterPattern& pattern)>;
    // Every row's answer, once all are in; `tooCostly` when the pattern
    // reached its bound on some text.
    using Finish = std::function<void(const QVector<bool>& shown, bool tooCostly)>;

    explicit FilterRun(QObject* parent = nullptr);
    ~FilterRun() override;

    void start(const QString& patternText, int rows, RowTest test, Finish finish);

    // The same over a list's rows, those below the top-level items (its
    // categories) of `tree` as they stand, answered by row. An owner that
    // deletes rows drops the run (cancel) first.
    using ItemTest = std::function<bool(const QTreeWidgetItem* row, const FilterPattern& pattern)>;
    using ItemsFinish = std::function<void(const QHash<const QTreeWidgetItem*, bool>& shown, bool tooCostly)>;
    void startOnRows(const QString& patternText, const QTreeWidget* tree, ItemTest test, ItemsFinish finish);
    // Whether the pattern matches the text of one of the list's columns in the row.
    static bool matchesAnyColumn(const QTreeWidgetItem* row, const FilterPattern& pattern);
    // Drops an unfinished run: for an owner that is about to delete its rows.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    // A run has ended and its answers are applied.
    void finished();

private:
    void runSlice();

    QTimer m_nextSlice;
    bool m_running = false;
    std::unique_ptr<FilterPattern> m_pattern;
    QVector<bool> m_shown;
    int m_next = 0;
    RowTest m_test;
    Finish m_finish;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
