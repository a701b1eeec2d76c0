// Pictures of the shared selection widgets for review, written to
// <build>/artifacts/screens/ (SENTREL_SCREENS_DIR): the demo configurator's
// Boards and Libraries tabs, the wait for the BSP tool, the icon bundle, the
// open Settings menu and the proxy dialog with an invalid URL.
// Each picture is checked for its size, for not being blank and for texts
// cut off. Runs on a private X server.

#include "app_framework/windows/tests/demo/demofixture.h"
#include "app_framework/windows/tests/demo/demoselectionpages.h"
#include "shared_widgets/boards/temporarystoragebsps.h"
#include "shared_widgets/proxy/proxyserversettingsdialog.h"
#include "shared_widgets/proxy/settingsmenumanager.h"
#include "shared_widgets/widgets/filterbox.h"
#include "shared_widgets/widgets/sharedwidgetresources.h"
#include "testsupport/toolkit/screenshots.h"
#include "testsupport/toolkit/sharedwidgeticons.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace demo;
using tessaro::nbk::shared_toolkit::FilterBox;

namespace { } // namespace

// QtTest runs these private slots in the order they are declared, and all of them share the one
// window that initTestCase builds, so each picture test first switches to the tab it needs rather
// than relying on the tab a previous test left open.
class TstSharedWidgetScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void boardsFiltered();
    void bspToolWait();
    void libraries();
    void icons();
    void settingsMenu();
    void proxyDialogWithInvalidUrl();

private:
    // Holds the log file that the fake tool writes during bspToolWait; it is removed when the test
    // object is destroyed.
    QTemporaryDir m_work;
    std::shared_ptr<ManifestDb> m_db;
    // DemoSelectionPages receives a raw pointer to this storage, so it must outlive the window;
    // cleanupTestCase resets the fixture first and the storage after it.
    std::unique_ptr<TemporaryStorageBSPs> m_storage;
    std::unique_ptr<WindowFixture> m_fixture;
    // Only a raw pointer is kept here; this class never deletes it.
    DemoSelectionPages* m_pages = nullptr;
};

void TstSharedWidgetScreens::initTestCase()
{
    QVERIFY(m_work.isValid());
    // Test mode points QStandardPaths at test locations before any settings are cleared or
    // restored.
    QStandardPaths::setTestModeEnabled(true);
    VxMainWindow::settings()->clear();
    QCoreApplication::setApplicationName(QStringLiteral("Demo Configurator"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Demo Configurator"));
    QString error;
    m_db = loadDemoManifests(&error);
    QVERIFY2(m_db, qPrintable(error));
    m_storage = std::make_unique<TemporaryStorageBSPs>();
    // Every Create click in these tests starts the fake tool named by SENTREL_FAKE_TARVIX, and
    // bspToolWait relies on that.
    m_storage->setBspTool(QFileInfo(QStringLiteral(SENTREL_FAKE_TARVIX)));

    m_fixture = std::make_unique<WindowFixture>();
    DemoMainWindow& window = *m_fixture->window;
    m_pages = new DemoSelectionPages(window.tabs(), m_db, m_storage.get());
    window.setPreferredSize(QSize(1240, 760));
    window.restoreSettings();
    window.startWithoutFile();
    // The pages, not the notices, are what these pictures show.
    window.noticeDock()->hide();
    window.show();
    window.activateWindow();
    // The click, popup and screenshot steps below need the window to be active first.
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void TstSharedWidgetScreens::cleanupTestCase()
{
    // Closing the window before the reset lets it close normally while the pages can still reach
    // m_storage.
    m_fixture->window->close();
    m_fixture.reset();
    m_storage.reset();
}

void TstSharedWidgetScreens::boardsFiltered()
{
    DemoMainWindow& window = *m_fixture->window;
    BoardSelectionWidget* boards = m_pages->boards();
    window.tabs()->setCurrentWidget(boards->parentWidget());

    // A BSP from disk, picked in the import dialog.
    boards->findChild<QPushButton*>(QStringLiteral("importButton"))->click();
    // The click returns while the import dialog is still open, so the test finds it, waits until
    // it is shown and fills it in directly.
    auto* dialog = boards->findChild<QFileDialog*>();
    QTRY_VERIFY(dialog->isVisible());
    const QString kit = QStringLiteral(SENTREL_TEST_DATA_DIR "/TARGET_MY_KIT");
    dialog->setDirectory(QStringLiteral(SENTREL_TEST_DATA_DIR));
    dialog->selectFile(kit);
    // QFileDialog's accept override is protected, but QDialog::accept is public and virtual, so
    // calling it through the cast still runs the file dialog's own accept.
    static_cast<QDialog*>(dialog)->accept();
    auto* tree = boards->findChild<QTreeWidget*>(QStringLiteral("treeBoards"));
    // After the import, the kit appears as a row named after its folder without the TARGET_
    // prefix.
    QVERIFY(rowNamed(tree, QStringLiteral("MY_KIT")));
    // Every category open, through the tool bar's Expand All.
    for (QAction* action : boards->findChildren<QAction*>()) {
        // The text includes the mnemonic ampersand; if the action were renamed, this loop would
        // trigger nothing and the expansion check below would fail.
        if (action->text() == QLatin1String("&Expand All"))
            action->trigger();
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        QVERIFY(tree->topLevelItem(i)->isExpanded());

    boards->findChild<FilterBox*>()->setFilterText(QStringLiteral("kit"));
    tree->setCurrentItem(rowNamed(tree, QStringLiteral("Orlin 64 evaluation kit")));
    // The picture is taken only after the choice line shows the id of the selected board.
    QVERIFY(m_pages->boardChoiceLine()->text().contains(QStringLiteral("KIT_ORL64_EVAL")));
    // The short wait lets pending repaints finish before the window is grabbed.
    QTest::qWait(200);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(&window, QStringLiteral("boards-filtered"), QSize(1100, 650)));
}

void TstSharedWidgetScreens::bspToolWait()
{
    DemoMainWindow& window = *m_fixture->window;
    BoardSelectionWidget* boards = m_pages->boards();
    window.tabs()->setCurrentWidget(boards->parentWidget());
    const QString log = m_work.filePath(QStringLiteral("tarvix.log"));
    // Both variables are inherited by the tool process. In hang mode the tool never exits, so the
    // wait dialog stays up, and a non-empty log shows that the tool has started.
    qputenv("FAKE_TARVIX_LOG", log.toUtf8());
    qputenv("FAKE_TARVIX_MODE", "hang");
    // The script is registered before the Create click, because that click leads into the wait
    // dialog that the script has to drive.
    m_fixture->dialogs.runDialog([log](QDialog& wait) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile(log).size() > 0, 30000);
        QTRY_VERIFY(wait.isVisible());
        QTest::qWait(200);
        QVERIFY_SCREENSHOT(vxtest::keepScreenshot(&wait, QStringLiteral("bsp-tool-wait"), QSize(250, 40)));
        // The tool in hang mode never exits by itself, so the script closes the dialog.
        wait.findChild<QPushButton*>()->click();
    });
    boards->findChild<QPushButton*>(QStringLiteral("createButton"))->click();
    // The last scripted request must have been a dialog, which shows that the wait dialog really
    // opened.
    QCOMPARE(m_fixture->dialogs.requests().last().kind, vxtest::ScriptedDialogs::Kind::Dialog);
    // Only the mode is unset, so any later tool run falls back to mode one; the log variable stays
    // set.
    qunsetenv("FAKE_TARVIX_MODE");
}

void TstSharedWidgetScreens::libraries()
{
    DemoMainWindow& window = *m_fixture->window;
    LibraryWidget* libraries = m_pages->libraries();
    window.tabs()->setCurrentWidget(libraries->parentWidget());
    auto* tree = libraries->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    libraries->expandAll();
    rowNamed(tree, QStringLiteral("Core library"))->setCheckState(0, Qt::Checked);
    rowNamed(tree, QStringLiteral("Secure boot"))->setCheckState(0, Qt::Checked);
    // Column 1 of a library row holds a check box; clicking the one on the Secure boot row is what
    // brings secure-boot into the selection line checked below.
    qobject_cast<QCheckBox*>(tree->itemWidget(rowNamed(tree, QStringLiteral("Secure boot")), 1))->click();
    tree->setCurrentItem(rowNamed(tree, QStringLiteral("Core library")));
    QVERIFY(m_pages->librarySelectionLine()->text().contains(QStringLiteral("secure-boot")));
    QTest::qWait(200);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(&window, QStringLiteral("libraries"), QSize(1100, 650)));
}

void TstSharedWidgetScreens::icons()
{
    const QStringList& names = vxtest::sharedWidgetIconNames();
    QWidget sheet;
    sheet.setWindowTitle(QStringLiteral("Shared widget icons"));
    auto* grid = new QGridLayout(&sheet);
    constexpr int columns = 4;
    for (int i = 0; i < names.size(); ++i) {
        const QIcon icon = tessaro::nbk::shared_toolkit::sharedWidgetIcon(names.at(i));
        const int row = i / columns;
        // Each icon takes three grid columns: a 16-pixel picture, a 32-pixel picture and its name.
        // For example, i = 5 goes to row 1 and columns 3, 4 and 5.
        const int column = (i % columns) * 3;
        auto* small = new QLabel(&sheet);
        small->setPixmap(icon.pixmap(16, 16));
        auto* large = new QLabel(&sheet);
        large->setPixmap(icon.pixmap(32, 32));
        auto* name = new QLabel(names.at(i), &sheet);
        name->setObjectName(names.at(i));
        grid->addWidget(small, row, column);
        grid->addWidget(large, row, column + 1);
        grid->addWidget(name, row, column + 2);
    }
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QTest::qWait(100);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(&sheet, QStringLiteral("shared-widget-icons"), QSize(400, 300)));
}


void TstSharedWidgetScreens::settingsMenu()
{
    DemoMainWindow& window = *m_fixture->window;
    // The menu exists only for this picture; it is removed and deleted at the end, so later tests
    // see the menu bar as it was before.
    QMenu* settings = window.menuBar()->addMenu(QStringLiteral("&Settings"));
    tessaro::nbk::shared_toolkit::SettingsMenuManager manager;
    // No ambrel here: the first load fails quietly.
    manager.addToMenu(settings, [] { return std::optional<QFileInfo>(); }, {}, {});
    manager.updateState(true, true);
    // The popup opens at point (40, 40) of the window, mapped to screen coordinates.
    settings->popup(window.mapToGlobal(QPoint(40, 40)));
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    QTest::qWait(100);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(settings, QStringLiteral("settings-menu"), QSize(100, 40)));
    settings->hide();
    // The action is taken off the menu bar before the menu is deleted.
    window.menuBar()->removeAction(settings->menuAction());
    delete settings;
}

void TstSharedWidgetScreens::proxyDialogWithInvalidUrl()
{
    tessaro::nbk::shared_toolkit::ProxyServerSettingsDialog dialog(tessaro::nbk::shared_toolkit::Manual,
                                                                   QStringLiteral("http://proxy.corp:8080/?x=1"),
                                                                   m_fixture->window.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The URL carries a query, and the test expects the line edit to show a non-empty tooltip for
    // it.
    QVERIFY(!dialog.findChild<QLineEdit*>()->toolTip().isEmpty());
    QTest::qWait(100);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(&dialog, QStringLiteral("proxy-settings-invalid"), QSize(250, 80)));
    // The dialog lives on the stack; reject only hides it before it is destroyed.
    dialog.reject();
}

QTEST_MAIN(TstSharedWidgetScreens)
#include "tst_sharedwidgetscreens.moc"
