// Pictures of the demo configurator and the toolkit's widgets for review,
// written to <build>/artifacts/screens/ (SENTREL_SCREENS_DIR). Each picture
// is checked for its size and for not being blank. Runs on a private X
// server: the open File menu is a popup window of its own, which only a
// screen grab shows.

#include "app_framework/widgets/errorframestyle.h"
#include "app_framework/widgets/nbkspinboxbaseswitcher.h"
#include "app_framework/widgets/nbkspinboxupper.h"
#include "app_framework/widgets/vxbasedelegate.h"
#include "app_framework/widgets/vxcombobox.h"
#include "app_framework/widgets/vxfilterbox.h"
#include "app_framework/widgets/vxlineeditwithbutton.h"
#include "app_framework/widgets/vxsearchabletextview.h"
#include "app_framework/windows/tests/demo/demofixture.h"
#include "configurator_core/notices/vxnoticesetview.h"
#include "shared_widgets/errorframe.h"
#include "testsupport/toolkit/screenshots.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QAction>
#include <QDockWidget>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace demo;

namespace {

// Every kind of notice, as the dock shows them.
void everyNotice(DemoConfiguration& values)
{
    // Each setter leaves a value meant to raise a notice, so the dock in the pictures has entries
    // to show.
    values.address.setValue(0x1002u);
    values.keyList.setValue(QStringList());
    values.comment.setValue(QString());
    values.enabled.setValue(false);
    values.port.setValue(QStringLiteral("spi"));
}

} // namespace

class TstWindowScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void window();
    void dockFilteredToErrors();
    void fileMenuOpen();
    void searchView();
    void smallWidgets();

private:
    // One window is shared by every picture test. initTestCase builds it and cleanupTestCase tears
    // it down, so each grab sees the same edited state.
    std::unique_ptr<WindowFixture> m_fixture;
};

void TstWindowScreens::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    VxMainWindow::settings()->clear();
    // Fixed names keep the window title the same in every picture.
    QCoreApplication::setApplicationName(QStringLiteral("Demo Configurator"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Demo Configurator"));

    m_fixture = std::make_unique<WindowFixture>();
    DemoMainWindow& window = *m_fixture->window;
    window.setPreferredSize(QSize(960, 680));
    window.restoreSettings();
    QVERIFY_VX(m_fixture->open(QStringLiteral("board.tcfg"), everyNotice));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Shows the second tab and types an address, so the window is modified and the pictures show
    // the edit.
    window.tabs()->setCurrentIndex(1);
    typeInto(window.addressEdit(), QStringLiteral("0x2002"));
    QVERIFY(window.isWindowModified());
    // Gives pending layout and painting time to finish before the first grab.
    QTest::qWait(200);
}

void TstWindowScreens::cleanupTestCase()
{
    // The window is modified, so close asks a question; No discards the edit without writing
    // board.tcfg.
    m_fixture->dialogs.answer(QMessageBox::No);
    m_fixture->window->close();
    m_fixture.reset();
}

void TstWindowScreens::window()
{
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(vxtest::grabWidget(m_fixture->window.get()), QStringLiteral("window"), QSize(900, 600)));
}

void TstWindowScreens::dockFilteredToErrors()
{
    VxNoticeSetView* view = m_fixture->window->noticeView();
    const QList<QAction*> filters = view->findChild<QToolBar*>()->actions();
    // Starting at index 1 leaves the first filter as it is and unchecks each later one that is
    // checked, so the dock shows only the notices the first filter passes.
    QCOMPARE(filters.size(), 4);
    for (int i = 1; i < filters.size(); ++i) {
        if (filters.at(i)->isChecked())
            filters.at(i)->trigger();
    }
    QTest::qWait(100);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(vxtest::grabWidget(m_fixture->window->noticeDock()), QStringLiteral("dock-errors"), QSize(600, 80)));
    // Triggers each later filter once more, which checks all of them again for the tests that
    // follow.
    for (int i = 1; i < filters.size(); ++i)
        filters.at(i)->trigger();
}

void TstWindowScreens::fileMenuOpen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("A popup menu needs a screen grab, which needs an X server (run under xvfb-run).");
    DemoMainWindow& window = *m_fixture->window;
    QMenu* menu = window.fileMenu();
    // Opens the File menu through the menu bar, as a click would, and then waits until its popup
    // is visible.
    window.menuBar()->setActiveAction(menu->menuAction());
    QTRY_VERIFY(menu->isVisible());
    // Point at an entry, as a user choosing one would.
    menu->setActiveAction(window.saveAsAction());
    QTest::qWait(300);

    // Joins the window frame and the popup menu, so a single screen grab holds both.
    const QRect area = window.frameGeometry().united(menu->geometry());
    const QImage shot = vxtest::grabScreen(area);
    // The menu is closed before any check, so a failing check cannot leave the popup open over the
    // next test.
    menu->close();
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(shot, QStringLiteral("file-menu"), QSize(900, 600)));
    // The menu's own part must show something too.
    const QRect menuPart = menu->geometry().translated(-area.topLeft());
    // An empty problem string means the menu part passed the size and blank check.
    QCOMPARE(vxtest::screenshotProblem(shot.copy(menuPart), QSize(100, 100)), QString());
}

void TstWindowScreens::searchView()
{
    QString log;
    // Builds forty log lines with every seventh tagged ERROR (7, 14, … 35), and the index padded
    // to three digits, so 7 becomes "007".
    for (int i = 1; i <= 40; ++i) {
        log += QStringLiteral("[%1] %2: step %3 of the provisioning run\n")
                   .arg(i, 3, 10, QLatin1Char('0'))
                   .arg(i % 7 == 0 ? QStringLiteral("ERROR") : QStringLiteral("info"))
                   .arg(i);
    }
    QWidget page;
    page.setWindowTitle(QStringLiteral("Searchable text view"));
    auto* layout = new QHBoxLayout(&page);
    auto* found = new VxSearchableTextView(&page);
    found->setText(log);
    // The test expects matches for lowercase "error", which can only be the ERROR lines, while
    // "timeout" appears nowhere.
    found->setSearchText(QStringLiteral("error"));
    auto* missing = new VxSearchableTextView(&page);
    missing->setText(log);
    missing->setSearchText(QStringLiteral("timeout"));
    layout->addWidget(found);
    layout->addWidget(missing);
    page.resize(1000, 420);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(found->hasMatches());
    QVERIFY(!missing->hasMatches());
    // The view without matches is expected to mark its error frame invalid.
    QVERIFY(!missing->errorFrame()->valid);
    QTest::qWait(100);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(vxtest::grabWidget(&page), QStringLiteral("search-view"), QSize(900, 380)));
}

void TstWindowScreens::smallWidgets()
{
    QWidget page;
    page.setWindowTitle(QStringLiteral("Small widgets"));
    auto* form = new QFormLayout(&page);

    auto* filter = new VxFilterBox(&page);
    filter->setFilterText(QStringLiteral("keltrove"));
    form->addRow(QStringLiteral("VxFilterBox"), filter);

    auto* withButton = new VxLineEditWithButton(&page);
    withButton->lineEdit()->setText(QStringLiteral("policy/policy_single_stage.json"));
    withButton->button()->setText(QStringLiteral("..."));
    form->addRow(QStringLiteral("VxLineEditWithButton"), withButton);

    auto* combo = new VxComboBox(&page);
    combo->addItems({QStringLiteral("UART"), QStringLiteral("SPI (takes the pins P1 to P4)"), QStringLiteral("I2C")});
    form->addRow(QStringLiteral("VxComboBox"), combo);

    auto* spin = new NbkSpinBoxUpper(&page);
    spin->setDisplayIntegerBase(16);
    spin->setPrefix(QStringLiteral("0x"));
    spin->setRange(0, 0xFFFF);
    spin->setValue(0xBEEF);
    new NbkSpinBoxBaseSwitcher(spin, true);
    form->addRow(QStringLiteral("NbkSpinBoxUpper (Insert: decimal)"), spin);

    auto* invalid = new QLineEdit(QStringLiteral("0x1002"));
    // The frame wraps the line edit; setErrorFrameStyle with false gives the invalid look the row
    // label names.
    auto* frame = new tessaro::nbk::shared_toolkit::ErrorFrame(invalid, &page);
    nimbar::config_toolkit::setErrorFrameStyle(frame, false);
    form->addRow(QStringLiteral("ErrorFrame (invalid)"), frame);

    auto* table = new QTableWidget(3, 3, &page);
    table->setItemDelegate(new VxBaseDelegate(table));
    table->setShowGrid(false);
    table->setHorizontalHeaderLabels({QStringLiteral("Slot"), QStringLiteral("Key"), QStringLiteral("Path")});
    const char* const rows[3][3]
        = {{"1", "Device", "keys/device.pem"}, {"2", "OEM", "keys/oem.pem"}, {"6", "Custom", "keys/custom_1.pem"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::fromLatin1(rows[r][c])));
    }
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumHeight(130);
    form->addRow(QStringLiteral("VxBaseDelegate"), table);

    page.resize(620, 380);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(100);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(vxtest::grabWidget(&page), QStringLiteral("small-widgets"), QSize(600, 300)));
}

QTEST_MAIN(TstWindowScreens)
#include "tst_windowscreens.moc"
