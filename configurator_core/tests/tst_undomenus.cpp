/*
 * Tests the undo and redo menus that VxUndoStack builds, using an UndoFixture that opens a small
 * document in a temporary directory and offers edits of a name and a size. Each VxUndoHistory
 * exposes an action, a tool button, a menu and a list of entries ordered newest first. Entry i
 * jumps i+1 steps, as the tips "Undo 2 changes" and "Undo 3 changes" and the index after each
 * trigger show. The tests check texts, tips, shortcuts, enabling, icons, hover weights, italics
 * for the saved state and placement, and that entries follow the stack's index after jumps and new
 * edits. iconImage lets tests compare icons pixel by pixel, and recordingProvider is put briefly
 * in VxUndoCommand::iconProvider to log the requests for entry icons.
 */
#include "testsupport/toolkit/undotestfixture.h"

#include "testsupport/environment/boundedcall.h"

#include "configurator_core/notices/vxicons.h"
#include "configurator_core/undo/vxundocommand.h"
#include "configurator_core/values/vxchangeids.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <sys/stat.h>

using namespace nimbar::config_toolkit;
using namespace undotest;

namespace {

// Renders at a fixed 16x16 and converts to ARGB32, so icons from different sources can be compared
// as images.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Each entry is a change id and a notice order. It is filled by recordingProvider, which as a free
// function has nowhere else to keep state, and cleared before each use.
QList<QPair<int, int>> s_providerCalls;

// Returns a solid red icon so a test can tell by pixel colour that this provider's icon was used.
QIcon recordingProvider(int changeId, const VxNoticeType& type)
{
    s_providerCalls.append({changeId, type.order()});
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

} // namespace

class TstUndoMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyHistory();
    void threeEditsListedAndJumpedOver();
    void twentyEntriesAtMost();
    void valuesInTheTipShowAsWritten();
    void entriesFollowTheHistory();
    void hoverHighlightsSteps();
    void savedStateIsItalic();
    void placementInToolBarAndMenu();
    void changeIcons_data();
    void changeIcons();
    void entryIconNamesTargetNotice();

private:
    std::unique_ptr<UndoFixture> openFixture();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstUndoMenus::initTestCase()
{
    // QStandardPaths test mode sends standard locations to test directories, so a run does not
    // touch the user's real files.
    QStandardPaths::setTestModeEnabled(true);
}

void TstUndoMenus::init()
{
    // A new directory per test keeps documents and any history file from carrying over to the next
    // test.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstUndoMenus::cleanup()
{
    // Moves the process out of the temporary directory before it is removed, so the directory
    // being deleted is not the current one.
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
}

std::unique_ptr<UndoFixture> TstUndoMenus::openFixture()
{
    // Returns null when open fails; every test checks this with QVERIFY before using the fixture.
    auto fixture = std::make_unique<UndoFixture>(m_dir->filePath(QStringLiteral("doc.json")));
    if (!fixture->open())
        return nullptr;
    return fixture;
}

void TstUndoMenus::emptyHistory()
{
    auto f = openFixture();
    QVERIFY(f);
    const VxUndoHistory& undo = f->stack->undoHistory();
    QVERIFY(!undo.action()->isEnabled());
    QCOMPARE(undo.action()->text(), QStringLiteral("Undo"));
    QVERIFY(!undo.button()->isEnabled());
    QVERIFY(!f->stack->undoHistory().menu()->menuAction()->isEnabled());
    QVERIFY(undo.entries().isEmpty());
    QVERIFY(f->stack->undoHistory().menu()->actions().isEmpty());
    QCOMPARE(f->stack->undoHistory().menu()->title(), QStringLiteral("&Undo"));
    QCOMPARE(f->stack->redoHistory().menu()->title(), QStringLiteral("&Redo"));
    // The undo action is added to the window itself, not only to the history's menu.
    QVERIFY(f->window.actions().contains(undo.action()));

    // A locked window keeps the history closed even with steps to undo.
    f->editName(QStringLiteral("beta"));
    QVERIFY(undo.action()->isEnabled());
    // Locking the window and refreshing disables the action and empties the entries, even though
    // one step could be undone.
    f->window.locked = true;
    f->stack->refresh();
    QVERIFY(!undo.action()->isEnabled());
    QVERIFY(undo.entries().isEmpty());
}

void TstUndoMenus::threeEditsListedAndJumpedOver()
{
    auto f = openFixture();
    QVERIFY(f);
    const QByteArray opened = f->bytes();
    f->editName(QStringLiteral("beta"));
    f->editSize(32);
    f->editName(QStringLiteral("gamma"));

    const VxUndoHistory& undo = f->stack->undoHistory();
    const QString third = QStringLiteral("Name changed from 'beta' to 'gamma'");
    // Newest change first: entry 0 undoes the latest edit.
    QCOMPARE(texts(undo.entries()),
             (QStringList {third, QStringLiteral("Size changed from '16' to '32'"),
                           QStringLiteral("Name changed from 'alpha' to 'beta'")}));
    // Only the first tip names its change; the others give the number of steps the entry jumps.
    QCOMPARE(statusTips(undo.entries()),
             (QStringList {"Undo: " + third, QStringLiteral("Undo 2 changes"), QStringLiteral("Undo 3 changes")}));
    QCOMPARE(undo.action()->text(), "Undo: " + third);
    QCOMPARE(undo.action()->toolTip(), "Undo: " + third);
    // Only the first entry carries the standard Undo key, with application-wide context.
    QCOMPARE(undo.entries()[0]->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(undo.entries()[0]->shortcutContext(), Qt::ApplicationShortcut);
    QVERIFY(undo.entries()[1]->shortcut().isEmpty());
    QVERIFY(f->stack->redoHistory().entries().isEmpty());

    // Entry 2 from index 3 jumps three steps to index 0 with a single apply, and the document's
    // bytes equal the opened file again.
    undo.entries()[2]->trigger();
    QCOMPARE(f->stack->index(), 0);
    QCOMPARE(f->window.applies, 1);
    QCOMPARE(f->bytes(), opened);
    // A status message is shown during the jump and then cleared with an empty string.
    QCOMPARE(f->window.statusMessages, (QStringList {QStringLiteral("Undo action. 3 changes"), QString()}));

    const VxUndoHistory& redo = f->stack->redoHistory();
    QCOMPARE(statusTips(redo.entries()),
             (QStringList {QStringLiteral("Redo: Name changed from 'alpha' to 'beta'"),
                           QStringLiteral("Redo 2 changes"), QStringLiteral("Redo 3 changes")}));
    // At index 0 nothing is left to undo. Redo entry 1 then jumps two steps forward, to the state
    // after the first two edits: beta and 32.
    QVERIFY(undo.entries().isEmpty());
    redo.entries()[1]->trigger();
    QCOMPARE(f->stack->index(), 2);
    QCOMPARE(f->bytes(), TinyDocumentFileManager::documentBytes(QStringLiteral("beta"), 32));
}

void TstUndoMenus::twentyEntriesAtMost()
{
    auto f = openFixture();
    QVERIFY(f);
    // Of 25 steps, the menu lists maxEntries, the newest: commands 24 down to 5.
    for (quint32 value = 1; value <= 25; ++value)
        f->editSize(value);

    const VxUndoHistory& undo = f->stack->undoHistory();
    QCOMPARE(undo.entries().size(), VxUndoHistory::maxEntries);
    QCOMPARE(undo.entries().first()->text(), f->stack->command(24)->text());
    QCOMPARE(undo.entries().last()->text(), f->stack->command(5)->text());
    QVERIFY(f->stack->redoHistory().entries().isEmpty());

    // Entry 2 jumps three steps from 25 to index 22. The size is 22 because the edit that reached
    // index k set it to k. The three skipped steps become redo entries.
    undo.entries()[2]->trigger();
    QCOMPARE(f->stack->index(), 22);
    QCOMPARE(f->window.applies, 1);
    QCOMPARE(f->configuration.size.typedValue(), 22u);
    QCOMPARE(f->stack->redoHistory().entries().size(), 3);
}

// The tip quotes the values of the change, which come from the document: a
// value that looks like markup shows as written, and no file it names is
// read when the tip shows (a FIFO that nobody writes would hang it).
void TstUndoMenus::valuesInTheTipShowAsWritten()
{
    auto f = openFixture();
    QVERIFY(f);
    const QString fifo = m_dir->filePath(QStringLiteral("pipe"));
    // A FIFO with no writer: any attempt to read it when the tip is shown would block, and the
    // bounded call below would fail.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString value = QStringLiteral("<img src=\"%1\">").arg(fifo);
    f->editName(value);

    const QString tip = f->stack->undoHistory().action()->toolTip();
    QTextDocument shown;
    // Qt::mightBeRichText is Qt's test for whether text looks like HTML. Whichever way the tip is
    // read, its plain text must show the value exactly as typed, markup included.
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    QCOMPARE(shown.toPlainText(), QStringLiteral("Undo: Name changed from 'alpha' to '%1'").arg(value));
    // Showing the tip must return within the bound, which a read of the FIFO named in the value
    // would prevent.
    QVERIFY(sentreltest::returnsWithin(60000, [&] { QToolTip::showText(QPoint(10, 10), tip); }));
    // The action text holds the raw value, unescaped.
    QCOMPARE(f->stack->undoHistory().action()->text(),
             QStringLiteral("Undo: Name changed from 'alpha' to '%1'").arg(value));
}

// The menus keep their entries from one change to the next; what they show
// and where they jump must still be the history's current state.
void TstUndoMenus::entriesFollowTheHistory()
{
    auto f = openFixture();
    QVERIFY(f);
    // Only the first edit is made while the window reports a policy error, so only the state at
    // index 1 carries that notice.
    f->window.notice = policyErrorNoticeType();
    f->editSize(1);
    f->window.notice = VxNoticeType();
    for (quint32 value = 2; value <= 5; ++value)
        f->editSize(value);
    VxUndoHistory& undo = f->stack->undoHistory();
    VxUndoHistory& redo = f->stack->redoHistory();
    // The entry back to the state with the error carries its badge, the others do not.
    QCOMPARE(undo.entries().size(), 5);
    // From index 5, entry 3 leads to index 1, the error state, so its icon differs. Entries 2 and
    // 4 lead to states without a notice and share an icon.
    QVERIFY(iconImage(undo.entries()[3]->icon()) != iconImage(undo.entries()[2]->icon()));
    QCOMPARE(iconImage(undo.entries()[4]->icon()), iconImage(undo.entries()[2]->icon()));

    // After a jump, the menus hold exactly the current entries, in order, with no leftover actions
    // from the previous state.
    f->stack->setIndex(2);
    QCOMPARE(undo.menu()->actions(), QList<QAction*>(undo.entries().toList()));
    QCOMPARE(redo.menu()->actions(), QList<QAction*>(redo.entries().toList()));
    QCOMPARE(texts(undo.entries()),
             (QStringList {QStringLiteral("Size changed from '1' to '2'"),
                           QStringLiteral("Size changed from '16' to '1'")}));
    QCOMPARE(statusTips(redo.entries()),
             (QStringList {QStringLiteral("Redo: Size changed from '2' to '3'"), QStringLiteral("Redo 2 changes"),
                           QStringLiteral("Redo 3 changes")}));
    // Now the first undo entry leads to the state with the error.
    QVERIFY(iconImage(undo.entries()[0]->icon()) != iconImage(undo.entries()[1]->icon()));

    // Redo entry 1 jumps two steps from 2 to 4; undo entry 0 then goes back one step, to 3.
    redo.entries()[1]->trigger();
    QCOMPARE(f->stack->index(), 4);
    QCOMPARE(f->configuration.size.typedValue(), 4u);
    undo.entries()[0]->trigger();
    QCOMPARE(f->stack->index(), 3);

    // A new edit drops the redo part; its entries leave the menu.
    f->editSize(9);
    QVERIFY(redo.entries().isEmpty());
    QVERIFY(redo.menu()->actions().isEmpty());
    QVERIFY(!redo.action()->isEnabled());
    QCOMPARE(texts(undo.entries()).first(), QStringLiteral("Size changed from '3' to '9'"));
    QCOMPARE(undo.entries().size(), 4);
    undo.entries()[3]->trigger();
    QCOMPARE(f->stack->index(), 0);
    QCOMPARE(f->configuration.size.typedValue(), 16u);
}

void TstUndoMenus::hoverHighlightsSteps()
{
    auto f = openFixture();
    QVERIFY(f);
    for (quint32 value = 1; value <= 5; ++value)
        f->editSize(value);
    VxUndoHistory& undo = f->stack->undoHistory();
    const QList<int> normal {50, 50, 50, 50, 50};
    // Every entry starts at the same weight, 50.
    QCOMPARE(weights(undo.entries()), normal);

    undo.entries()[2]->hover();
    // Hovering entry 2 raises entries 0 to 2, which are the steps that triggering it would undo.
    QCOMPARE(weights(undo.entries()), (QList<int> {75, 75, 75, 50, 50}));
    // The pointer leaving the menu itself, not only the signal.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(undo.menu(), &leave);
    QCOMPARE(weights(undo.entries()), normal);

    undo.entries()[0]->hover();
    QCOMPARE(weights(undo.entries()), (QList<int> {75, 50, 50, 50, 50}));
    // Showing the menu again also resets the highlight.
    emit undo.menu()->aboutToShow();
    QCOMPARE(weights(undo.entries()), normal);
}

void TstUndoMenus::savedStateIsItalic()
{
    auto f = openFixture();
    QVERIFY(f);
    f->editName(QStringLiteral("beta"));
    f->editSize(32);
    f->editName(QStringLiteral("gamma"));
    // Before the save the opened file is the clean state: the entry back to it.
    QCOMPARE(italics(f->stack->undoHistory().entries()), (QList<bool> {false, false, true}));

    // Saving adds no step. The clean state becomes the current one, index 3, which no undo entry
    // leads to, so none is italic.
    QCOMPARE(f->manager.save().status, VxSaveResult::Saved);
    QCOMPARE(f->stack->count(), 3);
    QCOMPARE(italics(f->stack->undoHistory().entries()), (QList<bool> {false, false, false}));

    // From index 1, the clean state at index 3 is two steps ahead, so redo entry 1 is italic.
    f->stack->setIndex(1);
    QCOMPARE(italics(f->stack->redoHistory().entries()), (QList<bool> {false, true}));
    QCOMPARE(italics(f->stack->undoHistory().entries()), (QList<bool> {false}));
}

void TstUndoMenus::placementInToolBarAndMenu()
{
    auto f = openFixture();
    QVERIFY(f);
    auto* toolBar = f->window.addToolBar(QStringLiteral("main"));
    QMenu* edit = f->window.menuBar()->addMenu(QStringLiteral("&Edit"));
    // addActions puts the history buttons on the tool bar and the history menus into the Edit menu
    // as submenus.
    f->stack->addActions(toolBar, edit);

    const VxUndoHistory& undo = f->stack->undoHistory();
    const VxUndoHistory& redo = f->stack->redoHistory();
    QCOMPARE(undo.button()->parent(), toolBar);
    QCOMPARE(redo.button()->parent(), toolBar);
    // In MenuButtonPopup mode, a click runs the default action and the arrow opens the history
    // menu.
    QCOMPARE(undo.button()->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(undo.button()->defaultAction(), undo.action());
    QCOMPARE(edit->actions().size(), 2);
    QCOMPARE(edit->actions()[0]->menu(), f->stack->undoHistory().menu());
    QCOMPARE(edit->actions()[1]->menu(), f->stack->redoHistory().menu());
    // After placement, the undo action carries no shortcut of its own.
    QVERIFY(undo.action()->shortcut().isEmpty());

    // Without a tool bar and a menu only the shortcut moves.
    UndoFixture bare(m_dir->filePath(QStringLiteral("other.json")));
    bare.stack->addActions(nullptr, nullptr);
    QVERIFY(bare.stack->undoHistory().action()->shortcut().isEmpty());
    QVERIFY(!bare.stack->undoHistory().button()->parent());
}

void TstUndoMenus::changeIcons_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("redo");
    QTest::addColumn<QString>("image");

    // Each row gives a change id, the direction, and the bundled image expected. An edit (id 0)
    // and ModifiedChanged pick the undo or redo image by direction; the other ids listed use the
    // same image in both directions.
    QTest::newRow("paste") << int(VxChangeId::Pasted) << false << ":/images/paste";
    QTest::newRow("closed") << int(VxChangeId::Closed) << true << ":/images/new";
    QTest::newRow("saved") << int(VxChangeId::Saved) << false << ":/images/save";
    QTest::newRow("saved as") << int(VxChangeId::SavedAs) << true << ":/images/save";
    QTest::newRow("opened undo") << int(VxChangeId::Opened) << false << ":/images/open";
    QTest::newRow("opened redo") << int(VxChangeId::Opened) << true << ":/images/open";
    QTest::newRow("import") << int(VxChangeId::Import) << false << ":/images/import";
    QTest::newRow("edit undo") << 0 << false << ":/images/undo";
    QTest::newRow("edit redo") << 0 << true << ":/images/redo";
    QTest::newRow("modified redo") << int(VxChangeId::ModifiedChanged) << true << ":/images/redo";
}

void TstUndoMenus::changeIcons()
{
    QFETCH(int, id);
    QFETCH(bool, redo);
    QFETCH(QString, image);

    // Loads the toolkit's resources so the ":/images/..." paths resolve.
    initToolkitResources();
    // Offscreen runs have no icon theme, so the bundled images show.
    QCOMPARE(iconImage(VxUndoCommand::changeIcon(redo, id)), iconImage(QIcon(image)));
}

void TstUndoMenus::entryIconNamesTargetNotice()
{
    auto f = openFixture();
    QVERIFY(f);
    f->window.notice = policyErrorNoticeType();
    f->editName(QStringLiteral("beta"));
    f->window.notice = infoNoticeType();
    f->editName(QStringLiteral("gamma"));

    // The original provider is put back before any QCOMPARE, since a failing comparison returns
    // from the test and would otherwise leave recordingProvider installed for later tests.
    const VxUndoCommand::IconProvider original = VxUndoCommand::iconProvider;
    VxUndoCommand::iconProvider = &recordingProvider;
    s_providerCalls.clear();
    // Jumping to index 0 builds two redo entries and asks for one icon each: the state after the
    // first edit has the error (order 10), and the info-only state gives -1.
    f->stack->setIndex(0);
    VxUndoCommand::iconProvider = original;

    // Each redo entry is badged with the notice of the state it leads to: an
    // error after the first edit, nothing for a state with information only.
    QCOMPARE(s_providerCalls, (QList<QPair<int, int>> {{0, 10}, {0, -1}}));
    // A red pixel at the centre shows that the entry uses the provider's icon.
    QCOMPARE(iconImage(f->stack->redoHistory().entries()[0]->icon()).pixelColor(4, 4), QColor(Qt::red));

    // Without a custom icon the entry shows the composed change icon.
    f->stack->refresh();
    QVERIFY(!f->stack->redoHistory().entries()[0]->icon().isNull());
}

QTEST_MAIN(TstUndoMenus)
#include "tst_undomenus.moc"
