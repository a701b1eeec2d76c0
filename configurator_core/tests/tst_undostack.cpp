/*
 * Tests VxUndoStack, which records changes of the fixture's configuration as steps holding the
 * document's serialized bytes and restores a state by applying those bytes to the window. count()
 * is the number of steps and index() the current position. stateBytes(0) is the baseline before
 * any step, and stateBytes(i) the state after step i. The tests cover byte-exact undo, which
 * changes are recorded or serialized, folding of signals into the current step, the step limit,
 * dropping redo steps, notice types, what opening a file does, folding by a collector, and the
 * stack's registration as active stack and sink.
 */
#include "testsupport/toolkit/undotestfixture.h"

#include "configurator_core/undo/vxundochangecollector.h"
#include "configurator_core/undo/vxundochangesink.h"
#include "configurator_core/undo/vxundocommand.h"
#include "configurator_core/values/vxchangeids.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace undotest;

class TstUndoStack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editsUndoToOpenedStateByteForByte();
    void ignoredChangesAreNotSerialized_data();
    void ignoredChangesAreNotSerialized();
    void folding_data();
    void folding();
    void limitMovesBaseline();
    void recordingDiscardsRedo();
    void noticeTypeOfSteps_data();
    void noticeTypeOfSteps();
    void openClearsUnlessPersistent();
    void openSerializesOnce();
    void collectorFoldsGroupIntoOneStep();
    void activeStackLifetime();
    void constructionKeepsLoadedDocument();

private:
    std::unique_ptr<UndoFixture> openFixture();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstUndoStack::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TstUndoStack::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstUndoStack::cleanup()
{
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

std::unique_ptr<UndoFixture> TstUndoStack::openFixture()
{
    auto fixture = std::make_unique<UndoFixture>(m_dir->filePath(QStringLiteral("doc.json")));
    if (!fixture->open())
        return nullptr;
    return fixture;
}

void TstUndoStack::editsUndoToOpenedStateByteForByte()
{
    auto f = openFixture();
    QVERIFY(f);
    const QByteArray opened = readBytes(f->path);
    QCOMPARE(f->stack->count(), 0);
    // Right after open, the baseline equals the file on disk.
    QCOMPARE(f->stack->stateBytes(0), opened);

    f->editName(QStringLiteral("beta"));
    f->editSize(32);
    f->editName(QStringLiteral("gamma"));
    QCOMPARE(f->stack->count(), 3);
    QCOMPARE(f->stack->index(), 3);
    QCOMPARE(f->stack->command(0)->text(), QStringLiteral("Name changed from 'alpha' to 'beta'"));
    // Edits made through the widgets are recorded with change id 0.
    QCOMPARE(f->stack->command(0)->changeId(), 0);
    QCOMPARE(f->stack->command(1)->text(), QStringLiteral("Size changed from '16' to '32'"));

    // Three steps are undone with a single apply, which also puts the old value back in the
    // widgets.
    f->stack->setIndex(0);
    QCOMPARE(f->bytes(), opened);
    QCOMPARE(f->nameEdit.text(), QStringLiteral("alpha"));
    QCOMPARE(f->window.applies, 1);
    // The signals of the restore recorded nothing.
    QCOMPARE(f->stack->count(), 3);

    // Moving forward to index 2 restores the state after the second step, including the size
    // field.
    f->stack->setIndex(2);
    QCOMPARE(f->bytes(), TinyDocumentFileManager::documentBytes(QStringLiteral("beta"), 32));
    QCOMPARE(f->sizeEdit.text(), QStringLiteral("32"));
}

// Changes the stack must not record cost no serialization either: during a
// load the document is half-built and must not be written.
void TstUndoStack::ignoredChangesAreNotSerialized_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("serializations");

    // Columns: the condition set up before the change, the change id, the expected step count, and
    // the number of serializations. The single edit made first is already one step.
    QTest::newRow("ignored id") << "" << -1 << 1 << 0;
    QTest::newRow("loading") << "loading" << 0 << 1 << 0;
    QTest::newRow("undo locked") << "locked" << 0 << 1 << 0;
    // A ClearHistory change leaves no steps and costs two serializations.
    QTest::newRow("clear history") << "" << int(VxChangeId::ClearHistory) << 0 << 2;
    QTest::newRow("recorded") << "" << 0 << 2 << 1;
}

void TstUndoStack::ignoredChangesAreNotSerialized()
{
    QFETCH(QString, condition);
    QFETCH(int, id);
    QFETCH(int, steps);
    QFETCH(int, serializations);

    auto f = openFixture();
    QVERIFY(f);
    f->editName(QStringLiteral("beta"));
    QCOMPARE(f->stack->count(), 1);

    f->configuration.setLoading(condition == QLatin1String("loading"));
    f->window.locked = condition == QLatin1String("locked");
    {
        // Change the value without the signals that would record it, then
        // announce it once with the row's id.
        const QSignalBlocker blocker(&f->configuration.name);
        f->configuration.name.setValue(QStringLiteral("quiet"));
    }
    // The counter is reset after setup, so only serializations caused by addChange are counted.
    f->manager.serializations = 0;
    f->stack->addChange(QStringLiteral("change"), id);
    QCOMPARE(f->manager.serializations, serializations);
    QCOMPARE(f->stack->count(), steps);

    // Both flags are reset so the fixture is torn down neither loading nor locked.
    f->configuration.setLoading(false);
    f->window.locked = false;
}

// Steps, each "widget:value" (an edit through the name field), "set:value"
// (a direct set: only the modified flag reports it), "quiet:value" (no signal)
// or "emit:text:id" (a configuration change signal).
void TstUndoStack::folding_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("id");

    // Editing back to the opened value through the widget still adds a second step.
    QTest::newRow("edit and edit back") << QStringList {"widget:beta", "widget:alpha"} << 2
                                        << "Name changed from 'beta' to 'alpha'" << 0;
    // A signal whose state matches the current step's bytes adds no step and keeps the step's
    // text.
    QTest::newRow("same state twice") << QStringList {"widget:beta", "emit:Other:0"} << 1
                                      << "Name changed from 'alpha' to 'beta'" << 0;
    // set:beta makes a step with empty text and id -9000, as the row "text replaces empty" shows.
    // "Saved" with -8030 then sets both the text and the id, and the later edit with id 0 changes
    // neither.
    QTest::newRow("edit never renames") << QStringList {"set:beta", "emit:Saved:-8030", "emit:Edit:0"} << 1 << "Saved"
                                        << -8030;
    // -8000 replaces "Saved" and -8030, while in the next row -9000 does not.
    QTest::newRow("closer id renames") << QStringList {"set:beta", "emit:Saved:-8030", "emit:Import:-8000"} << 1
                                       << "Import" << -8000;
    QTest::newRow("farther id keeps") << QStringList {"set:beta", "emit:Saved:-8030", "emit:Modified:-9000"} << 1
                                      << "Saved" << -8030;
    QTest::newRow("text replaces empty") << QStringList {"set:beta"} << 1 << "" << -9000;
    QTest::newRow("rename") << QStringList {"widget:beta", "emit:Renamed:-9020"} << 1 << "Renamed" << 0;
    // The quiet change makes the state differ from the current step, so the rename is recorded as
    // a second step with its own id.
    QTest::newRow("rename needs same state")
        << QStringList {"widget:beta", "quiet:gamma", "emit:Renamed:-9020"} << 2 << "Renamed" << -9020;
    // -9030 replaces the current step's bytes with the gamma state and keeps its text and id; the
    // final check confirms the bytes.
    QTest::newRow("replace state") << QStringList {"widget:beta", "quiet:gamma", "emit:Replaced:-9030"} << 1
                                   << "Name changed from 'alpha' to 'beta'" << 0;
    // Setting the opened value again leaves no step.
    QTest::newRow("back at baseline") << QStringList {"set:alpha"} << 0 << "" << 0;
}

void TstUndoStack::folding()
{
    QFETCH(QStringList, actions);
    QFETCH(int, steps);
    QFETCH(QString, text);
    QFETCH(int, id);

    auto f = openFixture();
    QVERIFY(f);
    QString lastValue;
    for (const QString& action : actions) {
        const QStringList parts = action.split(QLatin1Char(':'));
        if (parts[0] == QLatin1String("widget")) {
            f->editName(parts[1]);
        } else if (parts[0] == QLatin1String("set")) {
            f->configuration.name.setValue(parts[1]);
            f->configuration.setModified(true);
        } else if (parts[0] == QLatin1String("quiet")) {
            const QSignalBlocker blocker(&f->configuration.name);
            f->configuration.name.setValue(parts[1]);
        } else {
            // Emitting on the configuration reaches the stack the same way a real change would.
            emit f->configuration.configurationChanged(parts[1], parts[2].toInt());
        }
        // lastValue tracks only the actions that set the name; the size stays at 16, which gives
        // the expected bytes.
        if (parts[0] != QLatin1String("emit"))
            lastValue = parts[1];
    }

    QCOMPARE(f->stack->count(), steps);
    // With no steps there is no current command to check.
    if (steps == 0)
        return;
    const VxUndoCommand* current = f->stack->currentCommand();
    QCOMPARE(current->text(), text);
    QCOMPARE(current->changeId(), id);
    // The current step always holds the document's state.
    QCOMPARE(current->bytes(), TinyDocumentFileManager::documentBytes(lastValue, 16));
}

void TstUndoStack::limitMovesBaseline()
{
    auto f = openFixture();
    QVERIFY(f);
    // 101 edits exceed stepLimit by one. The oldest step is dropped and the baseline moves to size
    // 1, so step 0 now goes from 1 to 2, and setIndex(100) reaches size 101, which makes stepLimit
    // 100.
    for (quint32 value = 1; value <= 101; ++value)
        f->editSize(value);

    QCOMPARE(f->stack->count(), VxUndoStack::stepLimit);
    QCOMPARE(f->stack->index(), VxUndoStack::stepLimit);
    QCOMPARE(f->stack->stateBytes(0), TinyDocumentFileManager::documentBytes(QStringLiteral("alpha"), 1));
    QCOMPARE(f->stack->command(0)->text(), QStringLiteral("Size changed from '1' to '2'"));

    f->stack->setIndex(0);
    QCOMPARE(f->configuration.size.typedValue(), 1u);
    f->stack->setIndex(100);
    QCOMPARE(f->configuration.size.typedValue(), 101u);
}

void TstUndoStack::recordingDiscardsRedo()
{
    auto f = openFixture();
    QVERIFY(f);
    f->editSize(1);
    f->editSize(2);
    f->editSize(3);
    // At index 1, steps 2 and 3 can be redone; the name edit drops them and becomes step 2,
    // keeping size 1.
    f->stack->setIndex(1);
    QVERIFY(f->stack->canRedo());

    f->editName(QStringLiteral("beta"));
    QCOMPARE(f->stack->count(), 2);
    QCOMPARE(f->stack->index(), 2);
    QVERIFY(!f->stack->canRedo());
    QCOMPARE(f->stack->stateBytes(2), TinyDocumentFileManager::documentBytes(QStringLiteral("beta"), 1));
}

void TstUndoStack::noticeTypeOfSteps_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("stepOrder");
    QTest::addColumn<int>("baselineOrder");

    // Columns: the notice order reported by the window, the order expected for the step, and the
    // order expected for the baseline.
    QTest::newRow("error") << 10 << 10 << 10;
    QTest::newRow("warning") << 20 << 20 << 20;
    // Information never marks a step; the baseline keeps it.
    QTest::newRow("info") << 40 << -1 << 40;
    QTest::newRow("none") << -1 << -1 << -1;
}

void TstUndoStack::noticeTypeOfSteps()
{
    QFETCH(int, order);
    QFETCH(int, stepOrder);
    QFETCH(int, baselineOrder);

    UndoFixture f(m_dir->filePath(QStringLiteral("doc.json")));
    // The notice is set before open, so the baseline captures it too.
    f.window.notice = VxNoticeType::fromKind(order);
    QVERIFY(f.open());
    f.editName(QStringLiteral("beta"));

    QCOMPARE(f.stack->stateNoticeType(0).order(), baselineOrder);
    QCOMPARE(f.stack->stateNoticeType(1).order(), stepOrder);

    // A second signal for the same state only refreshes the step's type.
    f.window.notice = VxNoticeType::warning();
    // The signal matches the current state, so it adds no step and only updates the step's type to
    // the warning (20).
    emit f.configuration.configurationChanged(QString(), 0);
    QCOMPARE(f.stack->count(), 1);
    QCOMPARE(f.stack->stateNoticeType(1).order(), 20);
}

// One serialization per open serves the clean point, the history's baseline
// and the modified check until something changes the document.
void TstUndoStack::openSerializesOnce()
{
    auto f = std::make_unique<UndoFixture>(m_dir->filePath(QStringLiteral("doc.json")));
    QVERIFY(f->open());
    // Closing and opening again means the second open finds a document already open.
    f->manager.closeConfiguration();

    // A document that was open is serialized once more, to be put back should the load fail.
    f->manager.serializations = 0;
    QVERIFY(f->open());
    // Editors still holding input are asked to commit it, as a serialization would.
    QSignalSpy commits(&f->manager, &IVxConfigFileManager::commitEdits);
    QVERIFY(!f->manager.isModified());
    QCOMPARE(commits.count(), 1);
    // The single serialization is the one made by open; neither the modified check nor the
    // baseline needed another.
    QCOMPARE(f->manager.serializations, 1);
    QCOMPARE(f->stack->stateBytes(0), readBytes(f->path));

    // A change, even one made back, is compared by its bytes again.
    f->editName(QStringLiteral("gamma"));
    QVERIFY(f->manager.isModified());
    f->stack->setIndex(0);
    QVERIFY(!f->manager.isModified());
    QCOMPARE(f->bytes(), readBytes(f->path));
}

void TstUndoStack::openClearsUnlessPersistent()
{
    auto f = openFixture();
    QVERIFY(f);
    f->editName(QStringLiteral("beta"));
    // Opening again without a history file clears the steps and takes the new file as baseline.
    QVERIFY(f->open());
    QCOMPARE(f->stack->count(), 0);
    QCOMPARE(f->stack->stateBytes(0), readBytes(f->path));

    // With the history file in use, opening is a step like any other.
    QVERIFY(!f->stack->loadStorage());
    QVERIFY(f->stack->isPersistent());
    f->editName(QStringLiteral("beta"));
    QVERIFY(f->open());
    // Two steps: the edit, then the open, recorded with the Opened id and the bytes of the file on
    // disk.
    QCOMPARE(f->stack->count(), 2);
    QCOMPARE(f->stack->currentCommand()->changeId(), int(VxChangeId::Opened));
    QCOMPARE(f->stack->currentCommand()->bytes(), readBytes(f->path));
}

void TstUndoStack::collectorFoldsGroupIntoOneStep()
{
    auto f = openFixture();
    QVERIFY(f);
    {
        // While the collector is active, both edits are folded into it; the stack records nothing
        // until the scope ends.
        VxUndoChangeCollector collector(QString(), VxChangeId::Collector, true);
        QCOMPARE(VxUndoChangeCollector::active(), &collector);
        f->manager.serializations = 0;
        f->editName(QStringLiteral("beta"));
        f->editSize(40);
        // Folding costs no serialization until the group ends.
        QCOMPARE(f->manager.serializations, 0);
        QCOMPARE(f->stack->count(), 0);
    }
    // One step with the first edit's text and id 0, but its bytes hold both edits: beta and 40.
    QCOMPARE(f->stack->count(), 1);
    QCOMPARE(f->stack->command(0)->changeId(), 0);
    QCOMPARE(f->stack->command(0)->text(), QStringLiteral("Name changed from 'alpha' to 'beta'"));
    QCOMPARE(f->stack->stateBytes(1), TinyDocumentFileManager::documentBytes(QStringLiteral("beta"), 40));
    QVERIFY(!VxUndoChangeCollector::active());
}

void TstUndoStack::activeStackLifetime()
{
    {
        UndoFixture f(m_dir->filePath(QStringLiteral("doc.json")));
        // Constructing the fixture makes its stack the active stack and the active sink.
        QCOMPARE(VxUndoStack::activeStack(), f.stack.get());
        QCOMPARE(IVxUndoChangeSink::activeSink(), static_cast<IVxUndoChangeSink*>(f.stack.get()));
        VxUndoChangeCollector collector(QString(), VxChangeId::Collector, true);
        QVERIFY(VxUndoChangeCollector::active());
        // Destroying the stack clears the active stack, the active sink and the active collector,
        // even though the collector is still alive.
        f.stack.reset();
        QVERIFY(!VxUndoStack::activeStack());
        QVERIFY(!IVxUndoChangeSink::activeSink());
        QVERIFY(!VxUndoChangeCollector::active());
    }
    // Without a stack a collector stays inactive.
    VxUndoChangeCollector collector(QString(), VxChangeId::Collector, true);
    QVERIFY(!VxUndoChangeCollector::active());
}

void TstUndoStack::constructionKeepsLoadedDocument()
{
    auto f = openFixture();
    QVERIFY(f);
    f->editName(QStringLiteral("beta"));
    f->stack.reset();
    // A new stack built over a configuration that is already loaded applies nothing: the name
    // stays beta and applies stays 0.
    f->stack = std::make_unique<VxUndoStack>(&f->window, &f->manager, &f->configuration);
    QCOMPARE(f->configuration.name.typedValue(), QStringLiteral("beta"));
    QCOMPARE(f->window.applies, 0);
}

QTEST_MAIN(TstUndoStack)
#include "tst_undostack.moc"
