// The library list on the demo configurator's Libraries tab, on a real
// manifest database loaded from the fixture manifests.

#include "app_framework/windows/tests/demo/demoselectionpages.h"
#include "assets/assetrequest.h"
#include "manifests/libgroup.h"
#include "manifests/manifestdbmaker.h"
#include "shared_widgets/filterrun.h"
#include "shared_widgets/widgets/keyswitchablefilterbox.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/groupbuilder.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextList>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;
using namespace tessaro::nbk::shared_toolkit;

namespace {

QStringList shownRows(QTreeWidget* tree)
{
    QStringList rows;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NotHidden); *it; ++it)
        rows << ((*it)->parent() ? QStringLiteral("  ") : QString()) + (*it)->text(0);
    return rows;
}

// A rebuilt tree leaves its old version boxes to deferred deletion; they
// must be gone before the new ones are looked up by name.
void populate(LibraryWidget* libraries, const std::shared_ptr<ManifestDb>& db, bool showShared,
              const LibraryWidget::ItemFilter& filter = {})
{
    libraries->populate(db, showShared, filter);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// `count` libraries "Lib 0" … in one category, each with `description`.
std::shared_ptr<ManifestDb> librariesDescribedAs(int count, const QString& description)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    for (int i = 0; i < count; ++i) {
        db->addGroup(buildGroup({{"id", QStringLiteral("L%1").arg(i)},
                                 {"name", QStringLiteral("Lib %1").arg(i)},
                                 {"category", QStringLiteral("Base")},
                                 {"desc", description},
                                 {"commits", QStringList {"release-v1.0.0"}}}));
    }
    return db;
}

} // namespace

class TstLibraryWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsByCategory();
    void selectedKinds_data();
    void selectedKinds();
    void fixedLibraries();
    void oneSignalPerChangeAfterRepopulating();
    void filter_data();
    void filter();
    void hiddenCurrentRowEmptiesThePane();
    void hideExcluded();
    void costlyFilterRunsInSlices();
    void lazyPatternFindsLongDescriptions();
    void arrowKeysMoveTheFocus();
    void emptyDatabase();
    void descriptionsKeepMarkupNamesDoNot();
    void descriptionReadsNoFile();
    void deeplyNestedDescription();

private:
    QTreeWidgetItem* row(const QString& name) const;
    QComboBox* versions(const QString& name) const;
    QCheckBox* sharedBox(const QString& name) const;

    std::shared_ptr<ManifestDb> m_db;
    std::unique_ptr<demo::DemoPagesHost> m_host;
    QTabWidget* m_tabs = nullptr;
    demo::DemoSelectionPages* m_pages = nullptr;
    LibraryWidget* m_libraries = nullptr;
    QTreeWidget* m_tree = nullptr;
};

void TstLibraryWidget::initTestCase()
{
    QString error;
    m_db = demo::loadDemoManifests(&error);
    QVERIFY2(m_db, qPrintable(error));
}

void TstLibraryWidget::init()
{
    m_host = std::make_unique<demo::DemoPagesHost>(m_db, nullptr, 1);
    QVERIFY(m_host->exposed());
    m_tabs = m_host->tabs();
    m_pages = m_host->pages();
    m_libraries = m_pages->libraries();
    m_tree = m_libraries->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    QVERIFY(m_tree);
}

void TstLibraryWidget::cleanup()
{
    m_host.reset();
}

QTreeWidgetItem* TstLibraryWidget::row(const QString& name) const
{
    return demo::rowNamed(m_tree, name);
}

QComboBox* TstLibraryWidget::versions(const QString& name) const
{
    return m_libraries->findChild<QComboBox*>(QStringLiteral("combobox_") + name);
}

QCheckBox* TstLibraryWidget::sharedBox(const QString& name) const
{
    return qobject_cast<QCheckBox*>(m_tree->itemWidget(row(name), 1));
}

void TstLibraryWidget::rowsByCategory()
{
    QCOMPARE(m_tabs->tabText(1), QStringLiteral("Libraries"));
    m_tree->expandAll();
    // Hidden "Device data" has no row; two libraries without category share one.
    QCOMPARE(shownRows(m_tree),
             QStringList({"<Unspecified group>", "  Environment monitor", "  Retarget I/O", "Base", "  Core library",
                          "  Peripheral drivers", "Connectivity", "  BLE stack", "  Wi-Fi host driver", "Security",
                          "  Crypto accelerator", "  Key storage", "  Secure boot"}));
    QCOMPARE(m_tree->headerItem()->text(0), QStringLiteral("Name"));
    QCOMPARE(m_tree->headerItem()->text(1), QStringLiteral("Shared"));
    QCOMPARE(m_tree->headerItem()->text(2), QStringLiteral("Version"));
    QVERIFY(!m_tree->isColumnHidden(1));
    QCOMPARE(row(QStringLiteral("Base"))->flags(), Qt::ItemIsEnabled);

    QTreeWidgetItem* core = row(QStringLiteral("Core library"));
    QCOMPARE(core->data(0, Qt::UserRole).toString(), QStringLiteral("core-lib"));
    QCOMPARE(core->data(0, Qt::UserRole + 1).toString(),
             QStringLiteral("https://git.example.invalid/libs/core-lib.git"));
    QCOMPARE(core->checkState(0), Qt::Unchecked);
    // Newest first, so the newest is current.
    QComboBox* coreVersions = versions(QStringLiteral("Core library"));
    QVERIFY(coreVersions);
    QCOMPARE(coreVersions->count(), 2);
    QCOMPARE(coreVersions->currentText(), QStringLiteral("2.0.0"));
    QVERIFY(sharedBox(QStringLiteral("Core library")));
    QVERIFY(m_libraries->selectedLibraries().isEmpty());
}

void TstLibraryWidget::selectedKinds_data()
{
    QTest::addColumn<bool>("showShared");
    QTest::addColumn<QList<int>>("kinds");
    QTest::newRow("without Shared boxes") << false << QList<int> {1, 1};
    QTest::newRow("with Shared boxes") << true << QList<int> {1, 0};
}

void TstLibraryWidget::selectedKinds()
{
    QFETCH(bool, showShared);
    QFETCH(QList<int>, kinds);
    populate(m_libraries, m_db, showShared);
    QCOMPARE(m_tree->isColumnHidden(1), !showShared);
    QCOMPARE(sharedBox(QStringLiteral("Core library")) != nullptr, showShared);

    row(QStringLiteral("Core library"))->setCheckState(0, Qt::Checked);
    row(QStringLiteral("Secure boot"))->setCheckState(0, Qt::Checked);
    if (showShared)
        sharedBox(QStringLiteral("Core library"))->click();
    versions(QStringLiteral("Core library"))->setCurrentIndex(1);

    const auto requests = m_libraries->selectedLibraries();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0)->name(), QStringLiteral("core-lib"));
    QCOMPARE(requests.at(0)->commit(), QStringLiteral("release-v1.0.0"));
    QCOMPARE(requests.at(1)->name(), QStringLiteral("secure-boot"));
    QCOMPARE(QList<int>({requests.at(0)->locationKind(), requests.at(1)->locationKind()}), kinds);
    QVERIFY(!requests.at(0)->isDirect());
    // The demo's line tells the same.
    QTRY_VERIFY(m_pages->librarySelectionLine()->text().contains(QStringLiteral("core-lib release-v1.0.0")));
}

void TstLibraryWidget::fixedLibraries()
{
    QSignalSpy changed(m_libraries, &LibraryWidget::libraryChanged);
    const auto crypto = std::make_shared<const AssetRequest>(
        QUrl(QStringLiteral("https://git.example.invalid/libs/crypto-lib.git")), QStringLiteral("release-v9.9.9"),
        QStringLiteral("Crypto accelerator"), LocationLocal, QStringLiteral("crypto-lib"), true);
    const auto ble = std::make_shared<const AssetRequest>(
        QUrl(QStringLiteral("https://git.example.invalid/libs/ble-stack.git")), QStringLiteral("release-v5.0.0"),
        QStringLiteral("BLE stack"), LocationShared, QStringLiteral("ble-stack/release-v5.0.0"), true);
    const auto unknown = std::make_shared<const AssetRequest>(
        QUrl(QStringLiteral("https://git.example.invalid/libs/nowhere.git")), QStringLiteral("release-v1.0.0"),
        QStringLiteral("Nowhere"), LocationShared, QStringLiteral("nowhere/release-v1.0.0"), true);
    versions(QStringLiteral("Crypto accelerator"))->setCurrentIndex(1);
    changed.clear();

    const auto fixed = m_libraries->setFixedLibraries({crypto, unknown, ble});
    QCOMPARE(fixed.size(), 2);
    QCOMPARE(fixed.at(0), crypto);
    QCOMPARE(fixed.at(1), ble);
    QCOMPARE(changed.size(), 0);

    // An unknown commit: the newest version, locked.
    QComboBox* cryptoVersions = versions(QStringLiteral("Crypto accelerator"));
    QCOMPARE(cryptoVersions->currentIndex(), 0);
    QVERIFY(!cryptoVersions->isEnabled());
    QTreeWidgetItem* cryptoRow = row(QStringLiteral("Crypto accelerator"));
    QCOMPARE(cryptoRow->checkState(0), Qt::Checked);
    QVERIFY(cryptoRow->isDisabled());
    QVERIFY(!sharedBox(QStringLiteral("Crypto accelerator"))->isChecked());
    QVERIFY(sharedBox(QStringLiteral("BLE stack"))->isChecked());
    QVERIFY(!sharedBox(QStringLiteral("BLE stack"))->isEnabled());

    // A second call frees what the first locked.
    m_libraries->setFixedLibraries({ble});
    QCOMPARE(cryptoRow->checkState(0), Qt::Unchecked);
    QVERIFY(!cryptoRow->isDisabled());
    QVERIFY(cryptoVersions->isEnabled());
    QVERIFY(sharedBox(QStringLiteral("Crypto accelerator"))->isEnabled());
    QCOMPARE(changed.size(), 0);
}

void TstLibraryWidget::oneSignalPerChangeAfterRepopulating()
{
    QSignalSpy changed(m_libraries, &LibraryWidget::libraryChanged);
    // The first population hid the Shared column; the second shows it again.
    populate(m_libraries, m_db, false);
    populate(m_libraries, m_db, true);
    QVERIFY(!m_tree->isColumnHidden(1));
    QCOMPARE(changed.size(), 0);

    row(QStringLiteral("BLE stack"))->setCheckState(0, Qt::Checked);
    QCOMPARE(changed.size(), 1);
    sharedBox(QStringLiteral("BLE stack"))->click();
    QCOMPARE(changed.size(), 2);
    versions(QStringLiteral("Crypto accelerator"))->setCurrentIndex(1);
    QCOMPARE(changed.size(), 3);
}

void TstLibraryWidget::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("found only by its description")
        << "sensor" << QStringList {"<Unspecified group>", "  Environment monitor"};
    QTest::newRow("any case, anywhere") << "STACK" << QStringList {"Connectivity", "  BLE stack"};
    QTest::newRow("anchored") << "^sec" << QStringList {"Security", "  Secure boot"};
    QTest::newRow("invalid pattern hides all") << "(" << QStringList();
}

void TstLibraryWidget::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    m_tree->expandAll();
    QTest::keyClicks(m_libraries->findChild<QLineEdit*>(QStringLiteral("TEST_FILTER")), text);
    QCOMPARE(shownRows(m_tree), rows);
    m_libraries->findChild<FilterBox*>()->clearFilter();
    QCOMPARE(shownRows(m_tree).size(), 13);
}

void TstLibraryWidget::hiddenCurrentRowEmptiesThePane()
{
    auto* pane = m_libraries->findChild<QTextBrowser*>(QStringLiteral("textBrowserDescription"));
    m_tree->setCurrentItem(row(QStringLiteral("Key storage")));
    QVERIFY(pane->toPlainText().contains(QStringLiteral("Keys in protected flash.")));
    m_libraries->findChild<FilterBox*>()->setFilterText(QStringLiteral("sensor"));
    QCOMPARE(m_tree->currentItem(), nullptr);
    QCOMPARE(pane->toPlainText(), QString());
    QVERIFY(row(QStringLiteral("Security"))->isHidden());
}

void TstLibraryWidget::hideExcluded()
{
    row(QStringLiteral("Retarget I/O"))->setCheckState(0, Qt::Checked);
    row(QStringLiteral("Core library"))->setCheckState(0, Qt::Checked);
    m_tree->expandAll();
    m_libraries->setHideExcludedLibs(true);
    QCOMPARE(shownRows(m_tree), QStringList({"<Unspecified group>", "  Retarget I/O", "Base", "  Core library"}));
    // The filter still applies to the checked rows.
    m_libraries->findChild<FilterBox*>()->setFilterText(QStringLiteral("core"));
    QCOMPARE(shownRows(m_tree), QStringList({"Base", "  Core library"}));
    m_libraries->setHideExcludedLibs(false);
    QCOMPARE(shownRows(m_tree), QStringList({"Base", "  Core library"}));
    m_libraries->findChild<FilterBox*>()->clearFilter();
    QCOMPARE(shownRows(m_tree).size(), 13);

    // With automatic height, the tree asks for its shown rows only.
    m_libraries->setHideExcludedLibs(true);
    m_libraries->setAutoAdjustHeight(true);
    const int twoRows = m_tree->minimumHeight();
    QVERIFY(twoRows > m_tree->header()->height() + 10);
    row(QStringLiteral("BLE stack"))->setCheckState(0, Qt::Checked);
    m_libraries->hideExcludedLibsStateChanged();
    QVERIFY(m_tree->minimumHeight() > twoRows);
    m_libraries->setAutoAdjustHeight(false);
    QCOMPARE(m_tree->minimumHeight(), 0);
}

// A pattern that reaches its bound on every description: the list filters
// in slices after the keystroke, hides the rows whose descriptions were too
// costly to search, and says so in the filter box.
void TstLibraryWidget::costlyFilterRunsInSlices()
{
    QString description;
    while (description.size() < 10000)
        description += QStringLiteral("word ");
    populate(m_libraries, librariesDescribedAs(400, description), false);
    auto* run = m_libraries->findChild<FilterRun*>();
    auto* box = m_libraries->findChild<FilterBox*>();
    box->setFilterText(QStringLiteral("(?:w|o|r|d| )*[yz]"));
    QVERIFY(run->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!run->isRunning(), 120000);
    QCOMPARE(shownRows(m_tree), QStringList());
    QVERIFY(box->isPatternTooCostly());

    box->setFilterText(QStringLiteral("Lib 7$"));
    QTRY_VERIFY_WITH_TIMEOUT(!run->isRunning(), 120000);
    QCOMPARE(shownRows(m_tree), QStringList({"Base", "  Lib 7"}));
    QVERIFY(!box->isPatternTooCostly());
}

// A lazy pattern over descriptions of 8 KB searches each from its first
// character to its end: little work in all, and every library is found.
void TstLibraryWidget::lazyPatternFindsLongDescriptions()
{
    QString description = QStringLiteral("Wireless kit");
    while (description.size() < 8 * 1024)
        description += QStringLiteral(" with a radio, a sensor and the pins");
    description += QLatin1Char('.');
    populate(m_libraries, librariesDescribedAs(20, description), false);
    auto* run = m_libraries->findChild<FilterRun*>();
    auto* box = m_libraries->findChild<FilterBox*>();
    box->setFilterText(QStringLiteral("^w.*?\\.$"));
    QTRY_VERIFY_WITH_TIMEOUT(!run->isRunning(), 120000);
    QCOMPARE(shownRows(m_tree).size(), 21);
    QVERIFY(!box->isPatternTooCostly());
}

void TstLibraryWidget::arrowKeysMoveTheFocus()
{
    m_tabs->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_tabs));
    QLineEdit* filter = m_libraries->findChild<QLineEdit*>(QStringLiteral("TEST_FILTER"));
    filter->setFocus();
    QTRY_VERIFY(filter->hasFocus());
    QTest::keyClick(filter, Qt::Key_Down);
    QTRY_VERIFY(m_tree->hasFocus());
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    QTest::keyClick(m_tree, Qt::Key_Up);
    QTRY_VERIFY(filter->hasFocus());
}

void TstLibraryWidget::emptyDatabase()
{
    auto empty = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    populate(m_libraries, empty, true);
    QCOMPARE(m_tree->topLevelItemCount(), 0);
    QVERIFY(m_libraries->selectedLibraries().isEmpty());
    // Only items the filter keeps: no group keeps one.
    populate(m_libraries, m_db, true, [](const std::shared_ptr<ManifestItem>&) { return false; });
    QCOMPARE(m_tree->topLevelItemCount(), 0);
}

void TstLibraryWidget::descriptionsKeepMarkupNamesDoNot()
{
    vxtest::ScriptedDialogs dialogs;
    auto* pane = m_libraries->findChild<QTextBrowser*>(QStringLiteral("textBrowserDescription"));
    m_tree->setCurrentItem(row(QStringLiteral("Core library")));
    // "<i>system</i>" of the description is markup, shown in italics.
    QVERIFY(pane->toPlainText().contains(QStringLiteral("Start-up code and system calls.")));
    QVERIFY(pane->toHtml().contains(QStringLiteral("font-style:italic")));
    QVERIFY(!pane->openLinks() && !pane->openExternalLinks());
}

// A description that names a FIFO: the pane keeps its markup but reads
// nothing it names (opening a FIFO that nobody writes waits for ever).
void TstLibraryWidget::descriptionReadsNoFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    db->addGroup(buildGroup(
        fields({{"kind", "lib"},
                {"id", "PIPED"},
                {"name", "Piped"},
                {"desc",
                 QStringLiteral("<i>Italic</i> <img src=\"%1\"><table background=\"%1\"><tr><td>x</td></tr></table>")
                     .arg(fifo)}})));
    populate(m_libraries, db, true);
    auto* pane = m_libraries->findChild<QTextBrowser*>(QStringLiteral("textBrowserDescription"));
    const auto select = [&] {
        m_tree->setCurrentItem(row(QStringLiteral("Piped")));
        pane->grab();
    };
    QVERIFY(sentreltest::returnsWithin(60000, select));
    select();
    QVERIFY(pane->toPlainText().startsWith(QStringLiteral("Piped\n\nItalic")));
    QVERIFY(pane->toHtml().contains(QStringLiteral("font-style:italic")));
    QVERIFY(!pane->toHtml().contains(QStringLiteral("pipe")));
}

// A library described by 160 KB of nested lists: Qt's parser would take 20
// seconds over it at every selection. The pane shows its text at once.
void TstLibraryWidget::deeplyNestedDescription()
{
    QString desc = QStringLiteral("Nested ");
    while (desc.size() < 160 * 1024)
        desc += QStringLiteral("<ul><li>");
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    db->addGroup(buildGroup(fields({{"kind", "lib"}, {"id", "DEEP"}, {"name", "Deep"}, {"desc", desc}})));
    populate(m_libraries, db, true);
    auto* pane = m_libraries->findChild<QTextBrowser*>(QStringLiteral("textBrowserDescription"));
    const auto select = [&] {
        m_tree->setCurrentItem(row(QStringLiteral("Deep")));
        pane->grab();
    };
    // Only a hang is caught by the clock: a busy machine stretches a cost
    // many times over. Read by Qt's parser, the lists would show below.
    QVERIFY(sentreltest::returnsWithin(60000, select));
    select();
    QVERIFY2(pane->toPlainText().startsWith(QStringLiteral("Deep\nNested")), qPrintable(pane->toPlainText()));
    QVERIFY(pane->toPlainText().endsWith(QChar(0x2026)));
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
        QVERIFY(!block.textList());
}

QTEST_MAIN(TstLibraryWidget)
#include "tst_librarywidget.moc"
