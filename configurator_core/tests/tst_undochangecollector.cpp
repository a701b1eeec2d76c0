/*
 * Tests VxUndoChangeCollector: while a sink exists, a collector made with collecting set to true
 * becomes active and takes the changes routed to it, then hands one change to the sink when it is
 * destroyed. FakeSink registers itself as the active sink when constructed and clears the active
 * collector when destroyed. Its configurationChanged copies the history's routing, so a test can
 * send changes the way the real history would. cleanup() requires both pointers to be null after
 * every test, so each case must destroy its collectors and sinks before it returns.
 */
#include "configurator_core/undo/vxundochangecollector.h"
#include "configurator_core/undo/vxundochangesink.h"

#include <QtTest>

#include <memory>

using namespace nimbar::config_toolkit;

namespace {

using Change = QPair<QString, int>;
using Changes = QList<Change>;

// Stands in for the undo history: records what collectors hand over and,
// like the history, routes changes to the active collector.
class FakeSink : public IVxUndoChangeSink
{
public:
    // Registering in the constructor is what lets collectors created afterwards become active;
    // cleanup() then expects activeSink() to be null again once the sink is gone.
    FakeSink() { setActiveSink(this); }
    // A collector that outlives this sink is no longer active when it ends, which
    // historyGoneBeforeCollectorEnds relies on.
    ~FakeSink() override { VxUndoChangeCollector::clearActive(); }

    void addChange(const QString& text, int id) override { recorded.append({text, id}); }

    // While a collector is active, the change is folded into it and nothing is recorded; otherwise
    // it is recorded at once.
    void configurationChanged(const QString& text, int id)
    {
        if (VxUndoChangeCollector* collector = VxUndoChangeCollector::active())
            collector->fold(text, id);
        else
            addChange(text, id);
    }

    // Changes in the order they arrived; tests compare the whole list.
    Changes recorded;
};

} // namespace

class tst_UndoChangeCollector : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void withoutHistoryDoesNothing();
    void folds_data();
    void folds();
    void notCollectingStaysInactive();
    void nestedFoldsIntoOutermost();
    void historyGoneBeforeCollectorEnds();
};

void tst_UndoChangeCollector::cleanup()
{
    // Runs after every test function and every data row, so a collector or sink left active fails
    // here instead of leaking into later tests.
    QCOMPARE(VxUndoChangeCollector::active(), nullptr);
    QCOMPARE(IVxUndoChangeSink::activeSink(), nullptr);
}

void tst_UndoChangeCollector::withoutHistoryDoesNothing()
{
    // No sink exists yet, so even with collecting set to true the collector does not become
    // active, and fold() leaves its given id and text unchanged.
    auto collector = std::make_unique<VxUndoChangeCollector>(QString(), -9010, true);
    QCOMPARE(VxUndoChangeCollector::active(), nullptr);
    collector->fold("Edit", 0);
    QCOMPARE(collector->id(), -9010);
    QCOMPARE(collector->text(), QString());

    // A history that appears later does not adopt it.
    FakeSink sink;
    // The sink came later, so destroying the collector records nothing.
    collector.reset();
    QVERIFY(sink.recorded.isEmpty());
}

void tst_UndoChangeCollector::folds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("id");
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<Change>("recorded");

    // Trace: the empty-text change and the later change with its own id do not set the id; only
    // the edit with id 0 does, so one change ("Size changed", 0) is recorded.
    QTest::newRow("first real change gives the id")
        << QString() << -9010 << Changes {{"", -9000}, {"Size changed", 0}, {"Imported", -8000}}
        << Change {"Size changed", 0};
    // A change with id -1 leaves both the collector's empty text and its id as given, yet one
    // change is still recorded when it ends.
    QTest::newRow("ignored change") << QString() << -9010 << Changes {{"Noise", -1}} << Change {"", -9010};
    // The -9020 change replaces the text with "Renamed", while the id 0 from the earlier edit
    // stays.
    QTest::newRow("rename replaces a text")
        << QString() << -9010 << Changes {{"Size changed", 0}, {"Renamed", -9020}} << Change {"Renamed", 0};
    // Neither -9030 nor -9020 sets an id; the later edit sets id 0 but does not replace the text
    // "Renamed".
    QTest::newRow("rename and replace give no id")
        << QString() << -9010 << Changes {{"State", -9030}, {"Renamed", -9020}, {"Edit", 0}} << Change {"Renamed", 0};
    // A collector given its own text and id keeps both, even though an edit with id 0 is folded
    // into it.
    QTest::newRow("own text and id kept")
        << "Paste" << -8050 << Changes {{"Size changed", 0}} << Change {"Paste", -8050};
    QTest::newRow("nothing folded") << "Group" << -9010 << Changes {} << Change {"Group", -9010};
}

void tst_UndoChangeCollector::folds()
{
    QFETCH(QString, text);
    QFETCH(int, id);
    QFETCH(Changes, changes);

    FakeSink sink;
    {
        VxUndoChangeCollector collector(text, id, true);
        // With a sink present, the collector is active as soon as it is constructed.
        QCOMPARE(VxUndoChangeCollector::active(), &collector);
        for (const Change& change : changes)
            sink.configurationChanged(change.first, change.second);
        // While collecting, the sink records nothing; the single hand-over happens at the end of
        // the scope.
        QVERIFY(sink.recorded.isEmpty());
    }
    QFETCH(Change, recorded);
    QCOMPARE(sink.recorded, Changes {recorded});

    // Once ended, changes are recorded one by one again.
    sink.configurationChanged("Later", 0);
    // After the collector ends, "Later" is recorded directly, making two entries.
    QCOMPARE(sink.recorded.size(), 2);
}

void tst_UndoChangeCollector::notCollectingStaysInactive()
{
    FakeSink sink;
    {
        // With collecting set to false, the collector never becomes active, fold() leaves its id
        // alone, and its end records nothing.
        VxUndoChangeCollector collector("Group", -9010, false);
        QCOMPARE(VxUndoChangeCollector::active(), nullptr);
        collector.fold("Edit", 0);
        QCOMPARE(collector.id(), -9010);
    }
    QVERIFY(sink.recorded.isEmpty());
}

void tst_UndoChangeCollector::nestedFoldsIntoOutermost()
{
    FakeSink sink;
    {
        VxUndoChangeCollector outer(QString(), -9010, true);
        {
            // A collector created while another is active does not replace it, so changes keep
            // going to the outer one.
            VxUndoChangeCollector inner("Inner", -9010, true);
            QCOMPARE(VxUndoChangeCollector::active(), &outer);
            sink.configurationChanged("First", 0);
            // Folding straight into the inner collector leaves its own text and id untouched.
            inner.fold("Direct", -8000);
            QCOMPARE(inner.text(), QString("Inner"));
            QCOMPARE(inner.id(), -9010);
        }
        QCOMPARE(VxUndoChangeCollector::active(), &outer);
        // The inner collector's end hands nothing to the sink.
        QVERIFY(sink.recorded.isEmpty());
        // The outer id was already set by "First", so this change with -8000 does not alter what
        // is recorded.
        sink.configurationChanged("Second", -8000);
    }
    QCOMPARE(sink.recorded, (Changes {{"First", 0}}));
}

void tst_UndoChangeCollector::historyGoneBeforeCollectorEnds()
{
    auto sink = std::make_unique<FakeSink>();
    // The collector is constructed after the sink, so the sink is destroyed first, by the reset
    // below, and the collector's own destruction happens only at the end of the function.
    VxUndoChangeCollector collector("Group", -9010, true);
    QCOMPARE(VxUndoChangeCollector::active(), &collector);
    // The history clears both pointers when it goes; the collector must then
    // end without touching it.
    sink.reset();
    QCOMPARE(VxUndoChangeCollector::active(), nullptr);
    QCOMPARE(IVxUndoChangeSink::activeSink(), nullptr);
}

QTEST_GUILESS_MAIN(tst_UndoChangeCollector)
#include "tst_undochangecollector.moc"
