// The board selection on the demo configurator's Boards tab, on a real
// manifest database loaded from the fixture manifests, and on small hand-
// built databases where the manifests cannot say it.

#include "app_framework/windows/tests/demo/demoselectionpages.h"
#include "manifests/bspgroup.h"
#include "manifests/manifestdbmaker.h"
#include "shared_widgets/boards/spancolumnsstyleddelegate.h"
#include "shared_widgets/filterrun.h"
#include "shared_widgets/widgets/keyswitchablefilterbox.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/groupbuilder.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;
using namespace tessaro::nbk::shared_toolkit;

namespace {

// Root of the fixture BSP folders, fixed at build time by SENTREL_BSP_FIXTURES; the import tests
// read TARGET_MY_KIT, TARGET_APP1 and MY_BOARD under it.
const QString kFixtures = QStringLiteral(SENTREL_BSP_FIXTURES);

// The rows not hidden, in tree order: "Category/" when expanded, "  Board".
QStringList shownRows(QTreeWidget* tree)
{
    // Collapse alone does not drop a child from the list, since the iterator tests only isHidden;
    // the trailing slash on a category is what records its expansion.
    QStringList rows;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        const QTreeWidgetItem* row = *it;
        // Only board rows have a parent: an expanded Kits gives "Kits/" followed by "  Legacy kit"
        // and its other boards.
        if (row->parent())
            rows << QStringLiteral("  ") + row->text(0);
        else
            rows << row->text(0) + (row->isExpanded() ? QStringLiteral("/") : QString());
    }
    return rows;
}

// A database of hand-built boards.
std::shared_ptr<ManifestDb> boardsOf(const QList<QVariantMap>& boards)
{
    // Every hand-built database declares version 3.1, and each map gets kind "bsp" before it goes
    // to buildGroup, so callers give only the board's own fields.
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    // The loop variable is a copy, so inserting "kind" leaves the caller's list untouched.
    for (QVariantMap fields : boards) {
        fields.insert(QStringLiteral("kind"), QStringLiteral("bsp"));
        db->addGroup(buildGroup(fields));
    }
    return db;
}

// The longest time the thread spent between two turns of the event loop
// while it watched a filter run, up to the run's end.
class StallWatch
{
public:
    // m_last starts here, so the first gap runs from construction to the first tick; the clock is
    // the thread's processor time.
    explicit StallWatch(FilterRun* run)
    {
        m_last = sentreltest::threadMilliseconds();
        // A zero-interval timer fires once per turn of the event loop, so the gap between two
        // ticks is how long that turn was busy, for example with a filter slice.
        QObject::connect(&m_tick, &QTimer::timeout, [this] { turn(); });
        // The finished signal takes one last measure and stops ticking; with m_tick as context the
        // connection is dropped when the watch is destroyed.
        QObject::connect(run, &FilterRun::finished, &m_tick, [this] {
            turn();
            m_tick.stop();
        });
        m_tick.start(0);
    }
    qint64 longest() const { return m_longest; }

private:
    void turn()
    {
        const qint64 now = sentreltest::threadMilliseconds();
        // Ticks at 100, 103 and 260 ms give gaps of 3 and 157 ms, so longest becomes 157.
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// A board description of 10 KB: one run of five letters and spaces, or
// numbered words.
QString longDescription(bool numbered)
{
    // The numbered form runs word0 to word1261: 10 words of 6 characters, 90 of 7 and 900 of 8
    // give 7,890, and 262 more of 9 pass 10,240.
    QString description;
    for (int i = 0; description.size() < 10 * 1024; ++i)
        description += numbered ? QStringLiteral("word%1 ").arg(i) : QStringLiteral("word ");
    // The text ends after a trailing space with '!' for the numbered form and '.' for the plain
    // one.
    return description + QLatin1Char(numbered ? '!' : '.');
}

} // namespace

// Each test gets a fresh DemoPagesHost over the one database from initTestCase; m_tabs, m_pages,
// m_boards and m_tree point into that host and hold only between init and cleanup.
class TstBoardSelection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsByCategory();
    void bestVersion_data();
    void bestVersion();
    void generationSwitches();
    void noneChipsAreSpanned();
    void filter_data();
    void filter();
    void hidingTheCurrentRowEmptiesThePane();
    void descriptionPane();
    void hostileManifestTexts();
    void descriptionReadsNoFile();
    void deeplyNestedDescriptions_data();
    void deeplyNestedDescriptions();
    void formattedDescription();
    void versionHeaderKeepsTheSort();
    void autoFill();
    void browseForParentFolder();
    void choiceAndName();
    void withoutVersionsOrDatabase();
    void oneSpanDelegate();
    void importBsp();
    void importWithoutPrefix();
    void importedFormats_data();
    void importedFormats();
    void loadErrorsAreUtf8();
    void arrowKeysMoveTheFocus();
    void manyBoardsWithLongDescriptions();
    void lazyPatternsFindLongDescriptions_data();
    void lazyPatternsFindLongDescriptions();
    void costlyFilterLeavesTheWindowResponsive_data();
    void costlyFilterLeavesTheWindowResponsive();
    void newerFilterSupersedesAnUnfinishedOne();

private:
    QTreeWidgetItem* row(const QString& name) const;
    QComboBox* versions(const QString& name) const;
    // Looks up a widget by object name anywhere under the board selection; null when there is
    // none, and a test then fails on it.
    template <typename T> T* child(const char* name) const { return m_boards->findChild<T*>(QLatin1String(name)); }
    void setup(const BoardSelectionWidget::Options& options);
    // Chooses folder in the import dialog, as a user of "Browse for BSP..." would.
    void import(const QString& folder);
    // `count` boards "Board <n> (large)" in 50 categories, all with the one
    // description; every summary holds a "y".
    void setupLongDescriptions(int count, const QString& description);
    // Sets the filter text and waits until the filter has run over every row.
    void filterTo(const QString& text);
    // The board rows shown.
    int shownBoards() const;

    // Loaded once in initTestCase and handed to every test's host.
    std::shared_ptr<ManifestDb> m_db;
    // Scripted answers for the message, folder and URL dialogs; made before the host in init and
    // destroyed after it in cleanup.
    std::unique_ptr<vxtest::ScriptedDialogs> m_dialogs;
    std::unique_ptr<demo::DemoPagesHost> m_host;
    QTabWidget* m_tabs = nullptr;
    demo::DemoSelectionPages* m_pages = nullptr;
    BoardSelectionWidget* m_boards = nullptr;
    QTreeWidget* m_tree = nullptr;
};

void TstBoardSelection::initTestCase()
{
    QString error;
    // A failed load fails the whole run and shows the loader's error text.
    m_db = demo::loadDemoManifests(&error);
    QVERIFY2(m_db, qPrintable(error));
}

void TstBoardSelection::init()
{
    m_dialogs = std::make_unique<vxtest::ScriptedDialogs>();
    // The host is rebuilt for each test so one test's set-up, imports and filter text do not carry
    // into the next.
    m_host = std::make_unique<demo::DemoPagesHost>(m_db, nullptr, 0);
    // The window must be exposed before any test clicks, types or moves focus.
    QVERIFY(m_host->exposed());
    m_tabs = m_host->tabs();
    m_pages = m_host->pages();
    m_boards = m_pages->boards();
    m_tree = child<QTreeWidget>("treeBoards");
    QVERIFY(m_tree);
}

void TstBoardSelection::cleanup()
{
    // The reverse of the order in init: the host and its widgets go first, then the dialog
    // scripts.
    m_host.reset();
    m_dialogs.reset();
}

QTreeWidgetItem* TstBoardSelection::row(const QString& name) const
{
    return demo::rowNamed(m_tree, name);
}

QComboBox* TstBoardSelection::versions(const QString& name) const
{
    // Column 3 is Version, and its cell holds the combo box as an item widget; imported rows have
    // none, so the cast then gets null.
    return qobject_cast<QComboBox*>(m_tree->itemWidget(row(name), 3));
}

void TstBoardSelection::setup(const BoardSelectionWidget::Options& options)
{
    // Without the flush below, findChild could still reach a version box of the previous tree that
    // has the same combobox_ name.
    m_boards->setup(options);
    // The old version boxes go by deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstBoardSelection::import(const QString& folder)
{
    // The file dialog is looked up only after the click and must be visible before it is driven.
    child<QPushButton>("importButton")->click();
    QFileDialog* dialog = m_boards->findChild<QFileDialog*>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The parent directory is set first so that selectFile names an entry of the shown directory.
    dialog->setDirectory(QFileInfo(folder).absolutePath());
    dialog->selectFile(folder);
    // Called through QDialog, where accept() is public; being virtual, the call still runs the
    // file dialog's own accept, as pressing Open would.
    static_cast<QDialog*>(dialog)->accept();
}

void TstBoardSelection::rowsByCategory()
{
    QCOMPARE(m_tabs->tabText(0), QStringLiteral("Boards"));
    // Everything is expanded so each category gets its slash; categories and boards come in name
    // order, and "<Unspecified group>" sorts first because '<' precedes the letters.
    m_tree->expandAll();
    QCOMPARE(shownRows(m_tree),
             QStringList({"<Unspecified group>/", "  Loose board", "  Old-generation board", "  Spare board", "Kits/",
                          "  Legacy kit", "  My first kit", "  Orlin 64 evaluation kit", "  Your kit", "Modules/",
                          "  BLE module", "  Cellular module", "  Dual radio module", "  Wi-Fi module", "Prototyping/",
                          "  Breadboard adapter", "  Mini board", "  Sensor shield"}));
    QCOMPARE(m_tree->headerItem()->text(0), QStringLiteral("Kit Name"));
    QCOMPARE(m_tree->headerItem()->text(1), QStringLiteral("MCU/SOC/SIP"));
    QCOMPARE(m_tree->headerItem()->text(2), QStringLiteral("Connectivity"));
    QCOMPARE(m_tree->headerItem()->text(3), QStringLiteral("Version"));

    QTreeWidgetItem* kits = row(QStringLiteral("Kits"));
    // UserRole+1 holds the row kind as a registered ItemType and UserRole holds the board id; the
    // typeName check pins the metatype's fully qualified name.
    QCOMPARE(kits->data(0, Qt::UserRole + 1).value<BoardSelectionWidget::ItemType>(),
             BoardSelectionWidget::CategoryItem);
    QTreeWidgetItem* eval = row(QStringLiteral("Orlin 64 evaluation kit"));
    QCOMPARE(eval->data(0, Qt::UserRole + 1).value<BoardSelectionWidget::ItemType>(), BoardSelectionWidget::BoardItem);
    QCOMPARE(QMetaType::typeName(eval->data(0, Qt::UserRole + 1).userType()),
             "tessaro::nbk::shared_toolkit::BoardSelectionWidget::ItemType");
    QCOMPARE(eval->data(0, Qt::UserRole).toString(), QStringLiteral("KIT_ORL64_EVAL"));
    // Board rows can be selected but not edited, checked or dragged.
    QCOMPARE(eval->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(eval->text(1), QStringLiteral("ORL64-SIP"));
    // Equal chips are spanned, different ones not; a missing chip is "<none>".
    QCOMPARE(eval->data(1, Qt::UserRole + 2).toBool(), true);
    QCOMPARE(eval->data(2, Qt::UserRole + 2).toBool(), true);
    QTreeWidgetItem* your = row(QStringLiteral("Your kit"));
    QCOMPARE(your->text(2), QStringLiteral("<none>"));
    QCOMPARE(your->data(1, Qt::UserRole + 2).toBool(), false);
    QCOMPARE(row(QStringLiteral("My first kit"))->data(2, Qt::UserRole + 2).toBool(), false);
    QVERIFY(child<QComboBox>("combobox_Orlin 64 evaluation kit"));
    QVERIFY(child<QPushButton>("importButton")->isEnabled());
    // Without a storage there is nothing to create with.
    QVERIFY(!child<QPushButton>("createButton")->isVisibleTo(m_boards));
}

void TstBoardSelection::bestVersion_data()
{
    // Each row names a board, the texts its version box lists in any order, and the commit
    // expected as the current item's data.
    QTest::addColumn<QString>("board");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("current");
    QTest::newRow("latest over releases and a branch")
        << "Orlin 64 evaluation kit" << QStringList {"1.0.0", "2.X", "2.1.0", "develop"} << "latest-v2.X";
    QTest::newRow("releases only: the highest") << "My first kit" << QStringList {"1.0.0", "1.2.0"} << "release-v1.2.0";
    QTest::newRow("branches only: the greatest text") << "Wi-Fi module" << QStringList {"feature-x", "main"} << "main";
    // The entry shows seven characters of the hash while its data holds the full commit.
    QTest::newRow("a commit hash") << "BLE module" << QStringList {"3f2a9c1"}
                                   << "3f2a9c1e5b7d4f60a8c2e1d3b5f7a9c0e2d4f6a8";
    // The board's latest line is left out of the box, so of the two releases the higher, 3.0.0, is
    // chosen.
    QTest::newRow("latest too new for the tools")
        << "Cellular module" << QStringList {"2.0.0", "3.0.0"} << "release-v3.0.0";
    QTest::newRow("two latest lines") << "Dual radio module" << QStringList {"1.X", "2.X"} << "latest-v2.X";
    // The board's item for the old flow is not listed, so 1.1.0 is the only entry.
    QTest::newRow("old flow version left out") << "Breadboard adapter" << QStringList {"1.1.0"} << "release-v1.1.0";
}

void TstBoardSelection::bestVersion()
{
    QFETCH(QString, board);
    QFETCH(QStringList, entries);
    QFETCH(QString, current);
    QComboBox* box = versions(board);
    QVERIFY(box);
    QCOMPARE(box->objectName(), QStringLiteral("combobox_") + board);
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    // Shown in the manifest's order, whichever is current.
    std::sort(texts.begin(), texts.end());
    // Both sides are sorted because the box keeps the manifest's order, while the data row lists
    // them in another.
    std::sort(entries.begin(), entries.end());
    QCOMPARE(texts, entries);
    QCOMPARE(box->currentData().toString(), current);
    // currentVersionCommit follows the current tree row, so the row is made current first.
    m_tree->setCurrentItem(row(board));
    QCOMPARE(m_boards->currentVersionCommit(), current);
}

void TstBoardSelection::generationSwitches()
{
    // The demo allows old BSPs; by default only the new generation counts.
    BoardSelectionWidget::Options options;
    // Options carrying only the database: the old-generation boards drop out and Mini board keeps
    // one entry, release-v2.0.0.
    options.manifestDb = m_db;
    setup(options);
    QVERIFY(!row(QStringLiteral("Legacy kit")));
    QVERIFY(!row(QStringLiteral("Old-generation board")));
    QCOMPARE(versions(QStringLiteral("Mini board"))->count(), 1);
    QCOMPARE(versions(QStringLiteral("Mini board"))->currentData().toString(), QStringLiteral("release-v2.0.0"));

    // Old format only: Legacy kit appears, the new-only Your kit goes, and Mini board's box
    // switches to its old release.
    options.allowOldBspFormat = true;
    options.allowNewBspFormat = false;
    setup(options);
    QVERIFY(row(QStringLiteral("Legacy kit")));
    QVERIFY(!row(QStringLiteral("Your kit")));
    QCOMPARE(versions(QStringLiteral("Mini board"))->currentData().toString(), QStringLiteral("release-v1.0.0"));

    // Without the version column every board is listed, whatever its items.
    options.showVersions = false;
    setup(options);
    QVERIFY(row(QStringLiteral("Your kit")) && row(QStringLiteral("Legacy kit")));
    QVERIFY(m_tree->isColumnHidden(3));
}

void TstBoardSelection::noneChipsAreSpanned()
{
    BoardSelectionWidget::Options options
        = demo::demoBoardOptions(boardsOf({{{"id", "CHIPLESS"}, {"name", "Chipless"}, {"mcu", ""}, {"radio", ""}},
                                           {{"id", "TWO"}, {"name", "Two chips"}, {"mcu", "A"}, {"radio", "B"}},
                                           {{"id", "LOOSE"}, {"name", "Loose"}, {"category", ""}},
                                           {{"id", "LOOSE2"}, {"name", "Loose too"}, {"category", ""}}}));
    setup(options);
    QTreeWidgetItem* chipless = row(QStringLiteral("Chipless"));
    QCOMPARE(chipless->text(1), QStringLiteral("<none>"));
    QCOMPARE(chipless->text(2), QStringLiteral("<none>"));
    QVERIFY(chipless->data(1, Qt::UserRole + 2).toBool() && chipless->data(2, Qt::UserRole + 2).toBool());
    QVERIFY(!row(QStringLiteral("Two chips"))->data(1, Qt::UserRole + 2).toBool());
    // Two boards without category share one row.
    QCOMPARE(row(QStringLiteral("<Unspecified group>"))->childCount(), 2);
}

void TstBoardSelection::filter_data()
{
    // Each text is a regular expression matched without regard to case; "[" does not compile, and
    // every row is then hidden instead of shown.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    // "Your kit" goes; "Sensor shield" stays for its description.
    QTest::newRow("^my") << "^my" << QStringList {"Kits/", "  My first kit", "Prototyping/", "  Sensor shield"};
    QTest::newRow("chips, any case") << "orl64-sip" << QStringList {"Kits/", "  Orlin 64 evaluation kit"};
    QTest::newRow("summary") << "2.54 mm" << QStringList {"Prototyping/", "  Breadboard adapter"};
    QTest::newRow("invalid pattern hides all") << "[" << QStringList();
}

void TstBoardSelection::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    // Only categories with rows end up expanded, whatever they were before.
    m_tree->collapseAll();
    // Modules is expanded beforehand so the check below sees that expansion after filtering
    // depends only on matches.
    row(QStringLiteral("Modules"))->setExpanded(true);
    // The text is typed key by key into the line edit, as a user would type it.
    QTest::keyClicks(child<QLineEdit>("TEST_FILTER"), text);
    QCOMPARE(shownRows(m_tree), rows);
    // A category the filter hides must not stay expanded or selected.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = m_tree->topLevelItem(i);
        if (category->isHidden())
            QVERIFY(!category->isExpanded() && !category->isSelected());
    }

    // Clearing shows every row again and leaves the expansion alone.
    QStringList expanded;
    // The expansion is recorded after filtering and compared after clearing: clearing shows the
    // rows again but neither expands nor collapses anything.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        expanded << QString::number(m_tree->topLevelItem(i)->isExpanded());
    // clearFilter is called on the filter box itself, not on the line edit the typing went to.
    child<KeySwitchableFilterBox>("filterLineEdit")->clearFilter();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        QCOMPARE(QString::number(m_tree->topLevelItem(i)->isExpanded()), expanded.at(i));
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        QVERIFY(!(*it)->isHidden());
}

void TstBoardSelection::hidingTheCurrentRowEmptiesThePane()
{
    // The first argument of treeItemChanged is the current row's name, and an empty string when
    // there is no current row.
    QSignalSpy changed(m_boards, &BoardSelectionWidget::treeItemChanged);
    auto* pane = child<QTextBrowser>("textBrowserDescription");
    m_tree->setCurrentItem(row(QStringLiteral("Your kit")));
    QCOMPARE(changed.last().first().toString(), QStringLiteral("Your kit"));
    QVERIFY(pane->toPlainText().contains(QStringLiteral("Bring your own radio.")));
    // "^my" hides Your kit, the current row, so the tree drops its current item, the signal gives
    // an empty name and the pane empties.
    child<KeySwitchableFilterBox>("filterLineEdit")->setFilterText(QStringLiteral("^my"));
    QCOMPARE(m_tree->currentItem(), nullptr);
    QCOMPARE(changed.last().first().toString(), QString());
    QCOMPARE(pane->toPlainText(), QString());
}

void TstBoardSelection::descriptionPane()
{
    auto* pane = child<QTextBrowser>("textBrowserDescription");
    m_tree->setCurrentItem(row(QStringLiteral("Orlin 64 evaluation kit")));
    // The pane holds the name, a blank line, then the summary and the description.
    QCOMPARE(pane->toPlainText(),
             QStringLiteral("Orlin 64 evaluation kit\n\nThe reference kit with both cores.\n"
                            "Evaluation kit for the Orlin 64 dual-core system in package."));
    // The description keeps its markup; the name is a link to the documentation.
    QVERIFY(pane->toHtml().contains(QStringLiteral("font-weight:600")));
    QVERIFY(pane->toHtml().contains(QStringLiteral("href=\"https://docs.example.invalid/kits/orl64-eval\"")));
    // The browser follows no link itself and takes no focus; every click reaches the widget as
    // anchorClicked.
    QVERIFY(!pane->openLinks() && !pane->openExternalLinks());
    QCOMPARE(pane->focusPolicy(), Qt::NoFocus);

    // An http(s) link goes to the dialog seam; any other does nothing.
    m_dialogs->acceptUrl();
    // Three clicks give exactly one request, from the https link; the file and javascript links
    // reach nothing.
    emit pane->anchorClicked(QUrl(QStringLiteral("https://docs.example.invalid/kits/orl64-eval")));
    QCOMPARE(m_dialogs->last().url, QUrl(QStringLiteral("https://docs.example.invalid/kits/orl64-eval")));
    emit pane->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit pane->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    QCOMPARE(m_dialogs->requests().size(), 1);
}

void TstBoardSelection::hostileManifestTexts()
{
    // Markup in the name and summary must appear as literal text, and the doc field is a
    // javascript URL.
    setup(demo::demoBoardOptions(boardsOf({{{"id", "EVIL"},
                                            {"name", "<b>Evil</b><img src=\"/dev/zero\">"},
                                            {"summary", "<a href=\"file:///etc\">sum</a>"},
                                            {"desc", "<img src=\"/dev/zero\"><a href=\"javascript:x()\">more</a>"},
                                            {"doc", "javascript:alert(1)"}}})));
    auto* pane = child<QTextBrowser>("textBrowserDescription");
    m_tree->setCurrentItem(row(QStringLiteral("<b>Evil</b><img src=\"/dev/zero\">")));
    // Name and summary are text; the description's image is not read.
    QVERIFY(pane->toPlainText().startsWith(QStringLiteral("<b>Evil</b><img src=\"/dev/zero\">")));
    QVERIFY(pane->toPlainText().contains(QStringLiteral("<a href=\"file:///etc\">sum</a>")));
    emit pane->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    emit pane->anchorClicked(QUrl(QStringLiteral("javascript:x()")));
    // Neither the doc link nor the description's javascript link reaches the URL script.
    QCOMPARE(m_dialogs->requests().size(), 0);
}

// A description that names a FIFO: the pane keeps its markup but reads
// nothing it names (opening a FIFO that nobody writes waits for ever).
void TstBoardSelection::descriptionReadsNoFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // The FIFO gets owner read and write (0600); QFile::encodeName turns the path into the local
    // 8-bit form mkfifo takes.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    setup(demo::demoBoardOptions(
        boardsOf({{{"id", "PIPED"},
                   {"name", "Piped"},
                   {"desc",
                    QStringLiteral("<b>Bold</b> <img src=\"%1\"><table background=\"%1\"><tr><td>x</td></tr>"
                                   "</table>")
                        .arg(fifo)}}})));
    auto* pane = child<QTextBrowser>("textBrowserDescription");
    // grab() paints the pane, so anything the document would load on layout or paint is asked for
    // inside this call.
    const auto select = [&] {
        m_tree->setCurrentItem(row(QStringLiteral("Piped")));
        pane->grab();
    };
    // The first selection is bounded at 60 seconds, so a blocked open of the FIFO fails the test
    // instead of hanging the run; select() is called again below for the checks.
    QVERIFY(sentreltest::returnsWithin(60000, select));
    select();
    QVERIFY(pane->toPlainText().startsWith(QStringLiteral("Piped\n")));
    QVERIFY(pane->toPlainText().contains(QStringLiteral("\nBold")));
    QVERIFY(pane->toHtml().contains(QStringLiteral("font-weight:600")));
    // The FIFO's path holds "pipe"; its absence from the HTML means neither the image nor the
    // table background kept it.
    QVERIFY(!pane->toHtml().contains(QStringLiteral("pipe")));
}

void TstBoardSelection::deeplyNestedDescriptions_data()
{
    QTest::addColumn<QString>("open");
    // The same tags closed at once: markup that Qt reads in linear time.
    QTest::addColumn<QString>("closed");
    // One open unit repeated to 160 KB: the 8-character list unit takes about 20,480 repetitions
    // and so about that many levels.
    QTest::newRow("lists") << "<ul><li>"
                           << "<ul><li></li></ul>";
    QTest::newRow("numbered lists") << "<ol><li>"
                                    << "<ol><li></li></ol>";
    QTest::newRow("divisions") << "<div>"
                               << "<div></div>";
    QTest::newRow("tables") << "<table><tr><td>"
                            << "<table><tr><td></td></tr></table>";
}

// A board described by 160 KB of nesting: Qt's parser would take 10 to 20
// seconds over it at every selection. The pane shows its text at once.
void TstBoardSelection::deeplyNestedDescriptions()
{
    QFETCH(QString, open);
    QFETCH(QString, closed);
    // Starting from "Nested " (7 characters), the unit is appended until the text reaches 163,840
    // characters or more.
    const auto repeated = [](const QString& unit) {
        QString desc = QStringLiteral("Nested ");
        while (desc.size() < 160 * 1024)
            desc += unit;
        return desc;
    };
    setup(demo::demoBoardOptions(boardsOf({{{"id", "DEEP"}, {"name", "Deep"}, {"desc", repeated(open)}},
                                           {{"id", "FLAT"}, {"name", "Flat"}, {"desc", repeated(closed)}}})));
    auto* pane = child<QTextBrowser>("textBrowserDescription");
    const auto select = [&](const QString& name) {
        // The clock is the thread's processor time, so time spent by other processes is left out.
        const qint64 start = sentreltest::threadMilliseconds();
        m_tree->setCurrentItem(row(name));
        pane->grab();
        return sentreltest::threadMilliseconds() - start;
    };
    // Only a hang is caught by the clock; the cost is compared below.
    QVERIFY(sentreltest::returnsWithin(60000, [&] { select(QStringLiteral("Deep")); }));
    // Both measures are taken after the bounded first call, so neither holds a hang.
    const qint64 nestedMs = select(QStringLiteral("Deep"));
    const qint64 closedMs = select(QStringLiteral("Flat"));
    // Read by Qt's parser, the nesting costs twenty to eighty times as much
    // as the tags closed at once; told from the markup, less than they do.
    qInfo("processor time, nested: %lld ms, closed at once: %lld ms", nestedMs, closedMs);
    // With Flat at 40 ms, Deep must stay under 80 ms; parsed as nesting at twenty times the cost
    // it would take 800 ms.
    QVERIFY(nestedMs < 2 * closedMs);
    // Deep is selected last so the pane holds its document for the checks below.
    select(QStringLiteral("Deep"));
    // Its text, as plain text, cut with the markup.
    QVERIFY2(pane->toPlainText().startsWith(QStringLiteral("Deep\n")), qPrintable(pane->toPlainText()));
    QVERIFY(pane->toPlainText().contains(QStringLiteral("Nested")));
    // A cut text ends with the ellipsis character.
    QVERIFY(pane->toPlainText().endsWith(QChar(0x2026)));
    // No block belongs to a list and the root has no child frames: the cut description shows as
    // plain text, with no lists or tables.
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
        QVERIFY(!block.textList());
    QVERIFY(pane->document()->rootFrame()->childFrames().isEmpty());
}

// A board description's formatting shows in the pane: bold text, a list, a
// link and a table.
void TstBoardSelection::formattedDescription()
{
    setup(demo::demoBoardOptions(
        boardsOf({{{"id", "FORM"},
                   {"name", "Formatted"},
                   {"desc",
                    QStringLiteral("<p><b>Bold</b> with <a href=\"https://example.invalid\">a link</a></p>"
                                   "<ul><li>one</li><li>two</li></ul>"
                                   "<table border=1><tr><td>c1</td><td>c2</td></tr></table>")}}})));
    auto* pane = child<QTextBrowser>("textBrowserDescription");
    m_tree->setCurrentItem(row(QStringLiteral("Formatted")));
    QTextDocument* shown = pane->document();
    // endsWith skips the name and blank line that head the pane; the paragraph, each list item and
    // each table cell become one line.
    QVERIFY2(shown->toPlainText().endsWith(QStringLiteral("\nBold with a link\none\ntwo\nc1\nc2\n")),
             qPrintable(shown->toPlainText()));
    QVERIFY(pane->toHtml().contains(QStringLiteral("font-weight:600")));
    QVERIFY(pane->toHtml().contains(QStringLiteral("href=\"https://example.invalid\"")));
    // Exactly the two list items belong to a text list.
    int items = 0;
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
        items += block.textList() ? 1 : 0;
    QCOMPARE(items, 2);
    // The table must be the root's first child frame; qobject_cast gives null for any other kind
    // of frame.
    auto* table = qobject_cast<QTextTable*>(shown->rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->columns(), 2);
}

void TstBoardSelection::versionHeaderKeepsTheSort()
{
    QHeaderView* header = m_tree->header();
    // Clicks the middle of a header section, in the header viewport's coordinates.
    const auto click = [header](int section) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
    };
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Clicking Version leaves the sort on column 0, ascending, so Legacy kit stays first under
    // Kits.
    click(3);
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(row(QStringLiteral("Kits"))->child(0)->text(0), QStringLiteral("Legacy kit"));

    // Column 1 does sort; its direction after one click is read from the indicator instead of
    // assumed.
    click(1);
    QCOMPARE(header->sortIndicatorSection(), 1);
    QTreeWidgetItem* kits = row(QStringLiteral("Kits"));
    QStringList chips;
    for (int i = 0; i < kits->childCount(); ++i)
        chips << kits->child(i)->text(1);
    QStringList sorted = chips;
    std::sort(sorted.begin(), sorted.end());
    if (header->sortIndicatorOrder() == Qt::DescendingOrder)
        std::reverse(sorted.begin(), sorted.end());
    QCOMPARE(chips, sorted);
    // Version again: the chips order stays.
    const Qt::SortOrder order = header->sortIndicatorOrder();
    click(3);
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), order);
}

void TstBoardSelection::autoFill()
{
    // Records each provider call's arguments; location stays -1 for folder calls, whose record
    // holds only the commit.
    struct Call
    {
        QString commit;
        QString board;
        QString folder;
        int location = -1;
    };
    QVector<Call> folderCalls;
    QVector<Call> nameCalls;
    BoardSelectionWidget::Options options;
    options.manifestDb = m_db;
    options.autoFillDirectory = true;
    options.autoFillBspName = true;
    // A null item is recorded as "null" and gets the folder /work/disk.
    options.directoryProvider = [&](std::shared_ptr<ManifestItem> item) {
        folderCalls.append({item ? item->commit() : QStringLiteral("null"), QString(), QString(), -1});
        return QStringLiteral("/work/%1").arg(item ? item->commit() : QStringLiteral("disk"));
    };
    // The name is the board in capitals with spaces turned to underscores: "Your kit" becomes
    // "YOUR_KIT".
    options.bspNameProvider = [&](const QString& board, const QString& folder, int location) {
        nameCalls.append({QString(), board, folder, location});
        return board.toUpper().replace(QLatin1Char(' '), QLatin1Char('_'));
    };
    setup(options);
    auto* folder = child<QLineEdit>("directoryLineEdit");
    auto* name = child<QLineEdit>("bspNameLineEdit");

    m_tree->setCurrentItem(row(QStringLiteral("Your kit")));
    // The chosen commit of Your kit, latest-v1.X, goes to the folder provider, and its folder
    // /work/latest-v1.X goes on to the name provider with location 2.
    QCOMPARE(folderCalls.last().commit, QStringLiteral("latest-v1.X"));
    QCOMPARE(folder->text(), QStringLiteral("/work/latest-v1.X"));
    QCOMPARE(nameCalls.last().board, QStringLiteral("Your kit"));
    QCOMPARE(nameCalls.last().folder, QStringLiteral("/work/latest-v1.X"));
    QCOMPARE(nameCalls.last().location, 2);
    QCOMPARE(name->text(), QStringLiteral("YOUR_KIT"));

    // Another version of the current board fills again.
    m_tree->setCurrentItem(row(QStringLiteral("My first kit")));
    // Index 1 of My first kit's box is release-v1.0.0, which gives that folder and location 1.
    versions(QStringLiteral("My first kit"))->setCurrentIndex(1);
    QCOMPARE(folder->text(), QStringLiteral("/work/release-v1.0.0"));
    QCOMPARE(nameCalls.last().location, 1);

    // Typing a name stops filling the name, not the folder.
    name->selectAll();
    // With the old name selected, typing replaces it by MINE, a user edit, so no later selection
    // calls the name provider.
    QTest::keyClicks(name, QStringLiteral("MINE"));
    const int namesBefore = nameCalls.size();
    m_tree->setCurrentItem(row(QStringLiteral("Wi-Fi module")));
    QCOMPARE(name->text(), QStringLiteral("MINE"));
    QCOMPARE(nameCalls.size(), namesBefore);
    QCOMPARE(folder->text(), QStringLiteral("/work/main"));
    // Typing a folder stops that too.
    QTest::keyClicks(folder, QStringLiteral("/x"));
    m_tree->setCurrentItem(row(QStringLiteral("BLE module")));
    // The typed "/x" went to the end of /work/main, and BLE module's selection leaves the folder
    // as the user made it.
    QCOMPARE(folder->text(), QStringLiteral("/work/main/x"));

    // A set-up brings the switches back.
    setup(options);
    m_tree->setCurrentItem(row(QStringLiteral("Sensor shield")));
    QCOMPARE(name->text(), QStringLiteral("SENSOR_SHIELD"));
    // A category row clears the name; the folder stays.
    m_tree->setCurrentItem(row(QStringLiteral("Kits")));
    QCOMPARE(name->text(), QString());
    // /work/release-v1.0.0 is the folder Sensor shield's commit gave before the category row was
    // chosen.
    QCOMPARE(folder->text(), QStringLiteral("/work/release-v1.0.0"));
}

void TstBoardSelection::browseForParentFolder()
{
    BoardSelectionWidget::Options options = demo::demoBoardOptions(m_db);
    setup(options);
    auto* folder = child<QLineEdit>("directoryLineEdit");
    m_tree->setCurrentItem(row(QStringLiteral("Your kit")));
    const QString proposed = folder->text();
    // The demo options propose the home folder's "bsps" as parent.
    QCOMPARE(proposed, QDir::home().filePath(QStringLiteral("bsps")));

    // The folder already shown keeps the automatic filling on.
    m_dialogs->answerFolder(proposed);
    child<QPushButton>("directoryBrowseButton")->click();
    // The dialog script records the title it was asked with.
    QCOMPARE(m_dialogs->last().title, QStringLiteral("Select Parent Directory"));
    options.directoryProvider = nullptr;
    m_tree->setCurrentItem(row(QStringLiteral("My first kit")));
    QCOMPARE(folder->text(), proposed);

    // Another folder switches it off; a cancelled dialog changes nothing.
    m_dialogs->answerFolder(QStringLiteral("/elsewhere"));
    child<QPushButton>("directoryBrowseButton")->click();
    QCOMPARE(folder->text(), QStringLiteral("/elsewhere"));
    m_tree->setCurrentItem(row(QStringLiteral("Your kit")));
    QCOMPARE(folder->text(), QStringLiteral("/elsewhere"));
    // An empty answer stands for a cancelled dialog.
    m_dialogs->answerFolder(QString());
    child<QPushButton>("directoryBrowseButton")->click();
    QCOMPARE(folder->text(), QStringLiteral("/elsewhere"));
}

void TstBoardSelection::choiceAndName()
{
    m_tree->setCurrentItem(row(QStringLiteral("Your kit")));
    BoardSelection selection;
    QString commit;
    QString folder;
    QString bspName;
    // readChoice fills all four out-arguments from the current row.
    m_boards->readChoice(selection, commit, folder, bspName);
    QVERIFY(selection.group && !selection.importedDirectory);
    QCOMPARE(selection.group->id(), QStringLiteral("KIT_YOUR"));
    QCOMPARE(commit, QStringLiteral("latest-v1.X"));
    QCOMPARE(folder, QDir::home().filePath(QStringLiteral("bsps")));
    // YOUR_KIT_LOCAL comes from the demo's own name rule, not from the provider in autoFill.
    QCOMPARE(bspName, QStringLiteral("YOUR_KIT_LOCAL"));
    QCOMPARE(m_boards->selectedDefaultLocation(), 2);
    QString name;
    int shared = -1;
    // shared reads 0 for Your kit, 1 for My first kit and 0 for a category row.
    m_boards->readBspName(name, bspName, shared);
    QCOMPARE(name, QStringLiteral("Your kit"));
    QCOMPARE(shared, 0);
    // The demo's line shows the same.
    QCOMPARE(m_pages->boardChoiceLine()->text(),
             QStringLiteral("Choice: board KIT_YOUR at latest-v1.X; new BSP TARGET_YOUR_KIT_LOCAL in %1")
                 .arg(QDir::home().filePath(QStringLiteral("bsps"))));

    m_tree->setCurrentItem(row(QStringLiteral("My first kit")));
    m_boards->readBspName(name, bspName, shared);
    QCOMPARE(shared, 1);
    m_tree->setCurrentItem(row(QStringLiteral("Kits")));
    m_boards->readChoice(selection, commit, folder, bspName);
    QVERIFY(!selection.group && !selection.importedDirectory);
    QCOMPARE(commit, QString());
    m_boards->readBspName(name, bspName, shared);
    QCOMPARE(name, QString());
    QCOMPARE(shared, 0);

    // Name-edit mode 1: the name only where a new BSP is named.
    m_boards->setNameEditMode(1);
    auto* nameField = child<QLineEdit>("bspNameLineEdit");
    m_tree->setCurrentItem(row(QStringLiteral("Your kit")));
    QVERIFY(nameField->isEnabled());
    m_tree->setCurrentItem(row(QStringLiteral("My first kit")));
    QVERIFY(!nameField->isEnabled());

    // A state saved from the splitter must restore on the same widget.
    QVERIFY(m_boards->restoreSplitterState(m_boards->saveSplitterState()));
    m_boards->setParentDirectoryText(QStringLiteral("/given"));
    QCOMPARE(child<QLineEdit>("directoryLineEdit")->text(), QStringLiteral("/given"));
}

void TstBoardSelection::withoutVersionsOrDatabase()
{
    // Without versions there is no chosen item: no commit, location none.
    m_boards->setup(m_db, false, true, Version(QStringLiteral("3.0")), 2, false, true, QStringLiteral("/fixed"));
    m_tree->setCurrentItem(row(QStringLiteral("Your kit")));
    QCOMPARE(m_boards->currentVersionCommit(), QString());
    QCOMPARE(m_boards->selectedDefaultLocation(), 0);
    QString name;
    QString bspName;
    int shared = -1;
    m_boards->readBspName(name, bspName, shared);
    QCOMPARE(shared, 0);
    // A given parent folder is fixed: no browsing.
    QCOMPARE(child<QLineEdit>("directoryLineEdit")->text(), QStringLiteral("/fixed"));
    QVERIFY(!child<QLineEdit>("directoryLineEdit")->isEnabled());
    QVERIFY(!child<QPushButton>("directoryBrowseButton")->isVisibleTo(m_boards));

    // Without a database: an empty tree and nothing to press.
    BoardSelectionWidget::Options none;
    // A default Options has no database; with showDestination off the destination group is hidden
    // too.
    none.showDestination = false;
    m_boards->setup(none);
    QCOMPARE(m_tree->topLevelItemCount(), 0);
    QVERIFY(!child<QPushButton>("importButton")->isEnabled());
    QVERIFY(!child<QPushButton>("createButton")->isEnabled());
    QVERIFY(!m_boards->selection().group);
    QVERIFY(!child<QGroupBox>("destinationGroupBox")->isVisibleTo(m_boards));
    // An empty database: no rows, the buttons enabled.
    m_boards->setup(demo::demoBoardOptions(boardsOf({})));
    // A database with no groups leaves the tree empty, but it still enables import, unlike no
    // database at all.
    QCOMPARE(m_tree->topLevelItemCount(), 0);
    QVERIFY(child<QPushButton>("importButton")->isEnabled());
}

void TstBoardSelection::oneSpanDelegate()
{
    // Three set-ups in a row must leave one span delegate, not three.
    for (int i = 0; i < 3; ++i)
        setup(demo::demoBoardOptions(m_db));
    QCOMPARE(m_boards->findChildren<spanColumnsStyledDelegate*>().size(), 1);
    QVERIFY(qobject_cast<spanColumnsStyledDelegate*>(m_tree->itemDelegateForColumn(1)));
    BoardSelectionWidget::Options plain = demo::demoBoardOptions(m_db);
    // With spanning off, column 1 has no delegate of its own and rows carry no span mark.
    plain.spanChipColumns = false;
    setup(plain);
    QCOMPARE(m_tree->itemDelegateForColumn(1), nullptr);
    QVERIFY(!row(QStringLiteral("Orlin 64 evaluation kit"))->data(1, Qt::UserRole + 2).isValid());
}

void TstBoardSelection::importBsp()
{
    QSignalSpy changed(m_boards, &BoardSelectionWidget::treeItemChanged);
    // The row name is the folder name without TARGET_, here MY_KIT, and the row's UserRole holds
    // the full path.
    const QString kit = kFixtures + QStringLiteral("/TARGET_MY_KIT");
    import(kit);
    QTreeWidgetItem* imported = row(QStringLiteral("MY_KIT"));
    QVERIFY(imported);
    QCOMPARE(imported->parent()->text(0), QStringLiteral("Import"));
    QCOMPARE(m_tree->currentItem(), imported);
    // For an imported row the signal gives the folder name with its prefix.
    QCOMPARE(changed.last().first().toString(), QStringLiteral("TARGET_MY_KIT"));
    QCOMPARE(imported->data(0, Qt::UserRole).toString(), kit);
    QCOMPARE(imported->text(1), QString());
    // An imported row has no chip text and no version box.
    QCOMPARE(m_tree->itemWidget(imported, 3), nullptr);
    QCOMPARE(child<QTextBrowser>("textBrowserDescription")->toPlainText(),
             QStringLiteral("This is an imported BSP, located at %1.").arg(kit));
    QString name;
    QString bspName;
    int shared = -1;
    m_boards->readBspName(name, bspName, shared);
    QCOMPARE(name, QStringLiteral("MY_KIT"));
    QCOMPARE(shared, 0);
    BoardSelection selection = m_boards->selection();
    QVERIFY(selection.importedDirectory && !selection.group);

    // The same folder again adds nothing and leaves the current row alone.
    m_tree->setCurrentItem(row(QStringLiteral("Your kit")));
    import(kit);
    // Importing the same folder again keeps one child under Import and leaves Your kit current.
    QCOMPARE(row(QStringLiteral("Import"))->childCount(), 1);
    QCOMPARE(m_tree->currentItem(), row(QStringLiteral("Your kit")));
    // A second BSP joins the same category.
    BoardSelectionWidget::Options options = demo::demoBoardOptions(m_db);
    // The dialog left from the earlier import is hidden so that import() waits for it to show
    // again.
    m_boards->findChild<QFileDialog*>()->hide();
    import(kFixtures + QStringLiteral("/TARGET_APP1"));
    QCOMPARE(row(QStringLiteral("Import"))->childCount(), 2);
    // The filter finds a BSP from disk by its path too.
    child<KeySwitchableFilterBox>("filterLineEdit")->setFilterText(QStringLiteral("TARGET_MY"));
    // "TARGET_MY" matches the imported row's path .../TARGET_MY_KIT, but not .../TARGET_APP1.
    QVERIFY(!imported->isHidden());
    QVERIFY(row(QStringLiteral("APP1"))->isHidden());
    // A set-up starts again without them.
    setup(options);
    // The options taken before the second import start the tree over, without the Import category.
    QVERIFY(!row(QStringLiteral("Import")));
}

void TstBoardSelection::importWithoutPrefix()
{
    // A folder without the TARGET_ prefix is refused by a message, answered here with Close.
    m_dialogs->answer(QMessageBox::Close, QStringLiteral("does not appear to be a Nimbarra\u2122 BSP."));
    import(kFixtures + QStringLiteral("/MY_BOARD"));
    QFileDialog* dialog = m_boards->findChild<QFileDialog*>();
    // After the refusal the file dialog shows again and is rejected by hand, so nothing is
    // imported.
    QTRY_VERIFY(dialog->isVisible());
    dialog->reject();
    QVERIFY(!row(QStringLiteral("Import")));
}

void TstBoardSelection::importedFormats_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("allowOld");
    QTest::addColumn<bool>("allowNew");
    QTest::addColumn<bool>("accepted");
    // Each fixture is accepted only when its format is allowed: format 0 needs old, format 1 needs
    // new.
    QTest::newRow("format 0, old allowed") << "TARGET_APP1" << true << false << true;
    QTest::newRow("format 0, old refused") << "TARGET_APP1" << false << true << false;
    QTest::newRow("format 1, new refused") << "TARGET_MY_KIT" << true << false << false;
    QTest::newRow("format 1, new allowed") << "TARGET_MY_KIT" << false << true << true;
}

void TstBoardSelection::importedFormats()
{
    QFETCH(QString, folder);
    QFETCH(bool, allowOld);
    QFETCH(bool, allowNew);
    QFETCH(bool, accepted);
    BoardSelectionWidget::Options options = demo::demoBoardOptions(m_db);
    options.allowOldBspFormat = allowOld;
    options.allowNewBspFormat = allowNew;
    setup(options);
    // A refusal opens an Error box, scripted here to answer Ok; an accepted import needs no
    // answer.
    if (!accepted)
        m_dialogs->answer(QMessageBox::Ok,
                          QStringLiteral("This directory either does not contain a BSP, or the BSP is in an "
                                         "unsupported format."));
    import(kFixtures + QLatin1Char('/') + folder);
    QCOMPARE(row(QStringLiteral("Import")) != nullptr, accepted);
    if (!accepted)
        QCOMPARE(m_dialogs->last().title, QStringLiteral("Error"));
}

void TstBoardSelection::loadErrorsAreUtf8()
{
    QTemporaryDir dir;
    // The folder name is given as UTF-8 bytes; an empty bsp.mk and a props.json cut off after its
    // first key make a BSP whose load fails.
    const QString folder = dir.filePath(QString::fromUtf8("TARGET_K\xc3\x9cHL"));
    QVERIFY(QDir().mkpath(folder));
    QFile bsp(folder + QStringLiteral("/bsp.mk"));
    QVERIFY(bsp.open(QIODevice::WriteOnly));
    bsp.close();
    QFile props(folder + QStringLiteral("/props.json"));
    QVERIFY(props.open(QIODevice::WriteOnly));
    props.write("{ \"capabilities\": ");
    props.close();
    m_dialogs->answer(QMessageBox::Ok, QString::fromUtf8("TARGET_K\xc3\x9cHL/props.json"));
    import(folder);
    // The load error's text must end in a newline, and no Import category appears.
    QVERIFY(m_dialogs->last().text.endsWith(QLatin1Char('\n')));
    QVERIFY(!row(QStringLiteral("Import")));
}

void TstBoardSelection::arrowKeysMoveTheFocus()
{
    // Focus only moves in an active window, hence the activation and the wait.
    m_tabs->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_tabs));
    QLineEdit* filter = child<QLineEdit>("TEST_FILTER");
    filter->setFocus();
    QTRY_VERIFY(filter->hasFocus());
    // Down in the filter moves focus to the tree, and Up on the first top-level row moves it back.
    QTest::keyClick(filter, Qt::Key_Down);
    QTRY_VERIFY(m_tree->hasFocus());
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    QTest::keyClick(m_tree, Qt::Key_Up);
    QTRY_VERIFY(filter->hasFocus());
}

void TstBoardSelection::setupLongDescriptions(int count, const QString& description)
{
    QList<QVariantMap> boards;
    for (int i = 0; i < count; ++i) {
        // i % 50 spreads the boards over at most 50 categories: 5,000 boards give 100 a category,
        // 20 boards give 20 categories.
        boards.append({{"id", QStringLiteral("B%1").arg(i)},
                       {"name", QStringLiteral("Board %1 (large)").arg(i)},
                       {"category", QStringLiteral("Category %1").arg(i % 50)},
                       {"desc", description},
                       {"summary", QStringLiteral("Summary %1.").arg(i)},
                       {"mcu", "MCU-1"},
                       {"radio", "RADIO-2"},
                       {"commits", QStringList {"release-v1.0.0", "latest-v1.X", "main"}}});
    }
    setup(demo::demoBoardOptions(boardsOf(boards)));
    // One top-level row per category used: qMin(count, 50).
    QCOMPARE(m_tree->topLevelItemCount(), qMin(count, 50));
}

void TstBoardSelection::filterTo(const QString& text)
{
    // The widget owns one FilterRun; isRunning going false marks the end of the last filter set.
    auto* run = m_boards->findChild<FilterRun*>();
    QVERIFY(run);
    child<KeySwitchableFilterBox>("filterLineEdit")->setFilterText(text);
    // Up to two minutes, for 5,000 descriptions of 10 KB.
    QTRY_VERIFY_WITH_TIMEOUT(!run->isRunning(), 120000);
}

int TstBoardSelection::shownBoards() const
{
    int count = 0;
    // NoChildren keeps rows without children: the boards, and any category left empty.
    for (QTreeWidgetItemIterator it(m_tree, QTreeWidgetItemIterator::NotHidden | QTreeWidgetItemIterator::NoChildren);
         *it; ++it)
        ++count;
    return count;
}

void TstBoardSelection::manyBoardsWithLongDescriptions()
{
    // 5,000 boards with 10 KB descriptions: set-up and filters end, also a
    // filter that backtracks over every description and an invalid one.
    setupLongDescriptions(5000, longDescription(true));
    // Every description runs through word1261, so "word1200 word1201" is in each of them and all
    // 5,000 boards match.
    filterTo(QStringLiteral("word1200 word1201"));
    QCOMPARE(shownBoards(), 5000);
    // Each text tried holds a character outside \w and \s (the final '!', the name's parentheses,
    // the summary's full stop, the chips' hyphen), so no row matches, after much backtracking.
    filterTo(QStringLiteral("^(\\w+\\s?)+$"));
    QCOMPARE(shownBoards(), 0);
    // "(a|" does not compile and hides every row.
    filterTo(QStringLiteral("(a|"));
    QCOMPARE(shownBoards(), 0);
    // Only one name holds "Board 4999 ", since the boards run from 0 to 4999.
    filterTo(QStringLiteral("Board 4999 "));
    QCOMPARE(shownBoards(), 1);
    // An empty filter shows all 5,000 boards again.
    filterTo(QString());
    QCOMPARE(shownBoards(), 5000);
}

// Descriptions of some KB from "Wireless kit" to a full stop: a lazy pattern
// searches each from its first character to its end, which costs little in
// all, and finds every board.
void TstBoardSelection::lazyPatternsFindLongDescriptions_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("size");
    // size is the length to reach before the full stop is added.
    QTest::newRow("^w.*?\\.$, 1.5 KB") << "^w.*?\\.$" << 1536;
    QTest::newRow("wireless.*?\\.$, 3 KB") << "wireless.*?\\.$" << 3 * 1024;
    QTest::newRow("^wireless.*?$, 8 KB") << "^wireless.*?$" << 8 * 1024;
    QTest::newRow("w.+?\\.$, 8 KB") << "w.+?\\.$" << 8 * 1024;
}

void TstBoardSelection::lazyPatternsFindLongDescriptions()
{
    QFETCH(QString, pattern);
    QFETCH(int, size);
    QString description = QStringLiteral("Wireless kit");
    // From the 12 characters of "Wireless kit", 36-character pieces are added until size is
    // reached: 1,536 takes 43 pieces, 1,560 characters.
    while (description.size() < size)
        description += QStringLiteral(" with a radio, a sensor and the pins");
    setupLongDescriptions(200, description + QLatin1Char('.'));
    filterTo(pattern);
    QCOMPARE(shownBoards(), 200);
    // No description reached the per-text bound, so the filter box does not mark the pattern as
    // too costly.
    QVERIFY(!child<KeySwitchableFilterBox>("filterLineEdit")->isPatternTooCostly());
}

// A typed pattern that searches every description at length: the window
// goes on turning its event loop, the rows come out as they would at once,
// and the filter box tells when some description was too costly to search.
void TstBoardSelection::costlyFilterLeavesTheWindowResponsive_data()
{
    QTest::addColumn<int>("boards");
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<bool>("tooCostly");
    // Each search starts at every letter and runs to the end of the text: a
    // quarter of a second per description, unless bounded per text.
    QTest::newRow("each description runs long") << 50 << false << true;
    // Each search is short, 5,000 of them are not.
    QTest::newRow("descriptions add up") << 5000 << true << false;
}

void TstBoardSelection::costlyFilterLeavesTheWindowResponsive()
{
    QFETCH(int, boards);
    QFETCH(bool, numbered);
    QFETCH(bool, tooCostly);
    setupLongDescriptions(boards, longDescription(numbered));
    auto* run = m_boards->findChild<FilterRun*>();
    auto* box = child<KeySwitchableFilterBox>("filterLineEdit");
    QSignalSpy finished(run, &FilterRun::finished);
    // What the set-up left for the event loop (the tree's layout) is not the
    // filter's.
    QCoreApplication::processEvents();
    // repaint() paints right away, so that cost too falls before the watch starts.
    m_tree->viewport()->repaint();
    {
        StallWatch watch(run);
        // Set from a zero timer so that the watch is already ticking when the filter starts.
        QTimer::singleShot(0, box, [box] { box->setFilterText(QStringLiteral("(?:w|o|r|d| )*[yz]")); });
        QVERIFY(finished.wait(120000));
        qInfo("longest turn: %lld ms", static_cast<long long>(watch.longest()));
        // While the filter runs, no turn of the event loop may take 200 ms or more.
        QVERIFY2(watch.longest() < 200, qPrintable(QStringLiteral("a turn took %1 ms").arg(watch.longest())));
    }
    // The descriptions do not match, or not in time; every summary does.
    QCOMPARE(shownBoards(), boards);
    QCOMPARE(box->isPatternTooCostly(), tooCostly);
    // The filter box's tooltip is set exactly when the pattern was too costly.
    QCOMPARE(box->lineEdit()->toolTip().isEmpty(), !tooCostly);

    // A plain word filter gives its rows, and takes back the mark.
    filterTo(QStringLiteral("Board 7 "));
    // The trailing space keeps out Board 70 to 79 and 700 up: "Board 7 " matches only "Board 7
    // (large)".
    QCOMPARE(shownRows(m_tree), (QStringList {"Category 7/", "  Board 7 (large)"}));
    QVERIFY(!box->isPatternTooCostly());
}

void TstBoardSelection::newerFilterSupersedesAnUnfinishedOne()
{
    setupLongDescriptions(5000, longDescription(true));
    auto* run = m_boards->findChild<FilterRun*>();
    auto* box = child<KeySwitchableFilterBox>("filterLineEdit");
    QSignalSpy finished(run, &FilterRun::finished);
    // The descriptions alone take several slices.
    box->setFilterText(QStringLiteral("(?:w|o|r|d| )*[yz]"));
    // The costly pattern over 5,000 descriptions is still running when setFilterText returns.
    QVERIFY(run->isRunning());
    // The next keystrokes come at the next turn of the event loop, while it
    // runs; the last text decides.
    bool wasRunning = false;
    // Both texts are set within one turn; only the last one's rows count.
    QTimer::singleShot(0, box, [&] {
        wasRunning = run->isRunning();
        box->setFilterText(QStringLiteral("Board 42"));
        box->setFilterText(QStringLiteral("Board 42 "));
    });
    QVERIFY(finished.wait(120000));
    QVERIFY(wasRunning);
    // One finished signal for three filter texts: the runs they replaced never report.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(shownRows(m_tree), (QStringList {"Category 42/", "  Board 42 (large)"}));
}

// QTEST_MAIN makes the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(TstBoardSelection)
#include "tst_boardselection.moc"
