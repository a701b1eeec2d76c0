// Pictures of the demo configurator's Parameters page for review, written to
// <build>/artifacts/screens/ (SENTREL_SCREENS_DIR): the page, the view
// filtered, a notice's tool tip, a formatted description's tool tip, the
// "Select signal(s)" dialog, the grid's
// hexadecimal spin box and an enumeration popup. Runs on a private X server:
// tool tips and popups are windows of their own, which only a screen grab
// shows. Each picture is checked for its size, for not being blank and for
// texts cut off.

#include "app_framework/vxorganization.h"
#include "app_framework/widgets/vxfilterbox.h"
#include "app_framework/windows/tests/demo/demofixture.h"
#include "app_framework/windows/tests/demo/demoparameterspage.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/parambuilder.h"
#include "testsupport/toolkit/screenshots.h"
#include "testsupport/toolkit/vxchecks.h"
#include "xml_documents/paramview/vxparammultisignalwidget.h"
#include "xml_documents/paramview/vxparamviewwidget.h"
#include "xml_documents/paramview/vxtreewidget.h"
#include "xml_documents/propertygrid/vxpropertygrid.h"
#include "xml_documents/propertygrid/vxpropertymodel.h"

#include <QComboBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

using namespace demo;
using namespace nimbar::config_toolkit::paramview;

namespace {

// Walks every item of the tree, nested ones included, in depth order, and returns the first whose
// column 0 holds id under ParamIdRole; nullptr when none does, which each caller checks with
// QVERIFY.
QTreeWidgetItem* rowOf(VxParamViewWidget* view, const QString& id)
{
    for (QTreeWidgetItemIterator it(view->tree()); *it; ++it) {
        if ((*it)->data(0, ParamIdRole).toString() == id)
            return *it;
    }
    return nullptr;
}

// The value cell (column 1) of a child row under a top-level group row; for example (0, 1) is the
// second row of the first group.
QModelIndex gridValue(VxPropertyGrid* grid, int group, int row)
{
    return grid->model()->index(row, 1, grid->model()->index(group, 0));
}

} // namespace

class TstParamViewScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void parametersPage();
    void filtered();
    void noticeToolTip();
    void formattedDescriptionToolTip();
    void signalsDialog();
    void gridHexSpinBox();
    void gridEnumerationPopup();

private:
    // The page is built on the fixture's tabs and values, so cleanupTestCase resets it before the
    // fixture.
    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<DemoParametersPage> m_page;
};

void TstParamViewScreens::initTestCase()
{
    // Test mode and the cleared settings keep stored state from earlier runs out of the pictures.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("Demo Configurator"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Demo Configurator"));
    QSettings(nimbar::config_toolkit::organizationName(), QCoreApplication::applicationName()).clear();

    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY_VX(m_fixture->open(QStringLiteral("board.tcfg")));
    m_page = std::make_unique<DemoParametersPage>(m_fixture->window->tabs(), &m_fixture->values());
    QVERIFY_VX(m_page->loadStatus());
    DemoMainWindow& window = *m_fixture->window;
    // A fixed window size, so every run lays the page out the same before the first picture.
    window.resize(1180, 760);
    window.tabs()->setCurrentWidget(m_page->splitter());
    window.show();
    window.activateWindow();
    // The window must be active and shown before the splitter sizes and selection below apply to a
    // laid-out page.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // 700 px go to the splitter's first pane and 480 px to its second.
    m_page->splitter()->setSizes({700, 480});
    m_page->view()->selectParam(QStringLiteral("parity"));
    // Lets the selection and layout settle before parametersPage grabs the window.
    QTest::qWait(200);
}

void TstParamViewScreens::cleanupTestCase()
{
    // With unsaved changes, closing asks a question; its answer, No, is set up before close so
    // closing does not wait on it.
    if (m_fixture->window->isWindowModified())
        m_fixture->dialogs.answer(QMessageBox::No);
    m_fixture->window->close();
    m_page.reset();
    m_fixture.reset();
}

void TstParamViewScreens::parametersPage()
{
    QVERIFY_SCREENSHOT(
        vxtest::keepScreenshot(m_fixture->window.get(), QStringLiteral("parameters-page"), QSize(1100, 700)));
}

void TstParamViewScreens::filtered()
{
    VxParamViewWidget* view = m_page->view();
    // The filter is cleared again after the picture, so later tests (rowOf for "divider") see
    // every row.
    view->filterBox()->setFilterText(QStringLiteral("pin"));
    QTest::qWait(100);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(view, QStringLiteral("parameters-filtered"), QSize(500, 300)));
    view->filterBox()->clearFilter();
    QTest::qWait(50);
}

void TstParamViewScreens::noticeToolTip()
{
    // A tool tip is a window of its own, which only a screen grab shows, so other platforms skip.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("A tool tip needs a screen grab, which needs an X server (run under xvfb-run).");
    VxParamViewWidget* view = m_page->view();
    QTreeWidgetItem* row = rowOf(view, QStringLiteral("divider"));
    QVERIFY(row);
    // The row is scrolled into view first; otherwise its rectangle would lie outside the viewport.
    view->tree()->scrollToItem(row);
    const QRect cell = view->tree()->visualItemRect(row);
    // A point 20 px into the row at half its height, mapped to global coordinates as showText
    // expects.
    const QPoint at = view->tree()->viewport()->mapToGlobal(cell.topLeft() + QPoint(20, cell.height() / 2));
    // A 60 s display time keeps the tip up until the grab below is done.
    QToolTip::showText(at, row->toolTip(0), view->tree()->viewport(), QRect(), 60000);
    QVERIFY(vxtest::waitForShownToolTip());
    // The grabbed area is the window's frame united with a 500 x 200 box at the tip's point, so it
    // holds both window and tip.
    const QRect area = view->window()->frameGeometry().united(QRect(at, QSize(500, 200)));
    const QImage shot = vxtest::grabScreen(area);
    // The tip is hidden before the checks, so a failing check leaves no tip behind for the next
    // test.
    QToolTip::hideText();
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(shot, QStringLiteral("parameters-notice-tooltip"), QSize(900, 600)));
}

// A description's formatting shows in its tip (bold, italics, a list, a
// table, the range below); the image it names is left out.
void TstParamViewScreens::formattedDescriptionToolTip()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("A tool tip needs a screen grab, which needs an X server (run under xvfb-run).");
    using nimbar::thrift::VxParam;
    using nimbar::thrift::VxParamType;
    // A separate view with one numeric parameter ranged 1 to 8, not the page's own parameters.
    VxParam divider = vxtest::param("divider", "Clock divider", VxParamType::NUMERIC, "2");
    divider.__set_range(vxtest::range(1, 8, 1, 0));
    divider.desc = "<p>Divides the <b>bus clock</b> by the value:</p>"
                   "<ul><li><i>1</i> keeps the clock</li><li><i>2</i> halves it</li></ul>"
                   "<table border=\"1\" cellpadding=\"2\"><tr><th>Value</th><th>Clock</th></tr>"
                   "<tr><td>1</td><td>48 MHz</td></tr><tr><td>2</td><td>24 MHz</td></tr></table>"
                   "<img src=\"/nonexistent/diagram.png\">";
    VxParamViewWidget view;
    view.setParams(QStringLiteral("dev"), QStringLiteral("obj"), QStringLiteral("Object"), true, {divider}, false);
    view.resize(500, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A tip still fading out would be reused below the new window.
    QTRY_VERIFY(!QToolTip::isVisible());
    QTreeWidgetItem* row = rowOf(&view, QStringLiteral("divider"));
    QVERIFY(row);
    const QRect cell = view.tree()->visualItemRect(row);
    const QPoint at = view.tree()->viewport()->mapToGlobal(cell.topLeft() + QPoint(20, cell.height() / 2));
    QToolTip::showText(at, row->toolTip(0), view.tree()->viewport(), QRect(), 60000);
    QVERIFY(vxtest::waitForShownToolTip());
    // As above, the view's frame united with a 400 x 300 box at the tip's point.
    const QRect area = view.frameGeometry().united(QRect(at, QSize(400, 300)));
    const QImage shot = vxtest::grabScreen(area);
    QToolTip::hideText();
    QVERIFY_SCREENSHOT(
        vxtest::keepScreenshot(shot, QStringLiteral("parameters-formatted-description-tooltip"), QSize(400, 250)));
}

void TstParamViewScreens::signalsDialog()
{
    // The first multi-signal editor under the page's view; the page must show one.
    auto* editor = m_page->view()->findChild<VxParamMultiSignalWidget*>();
    QVERIFY(editor);
    QImage shot;
    QStringList clipped;
    // The handler gets the dialog that editValue opens: after 200 ms it records the texts cut off
    // and an image, then rejects the dialog.
    vxtest::ModalAnswer answer([&](QDialog& dialog) {
        QTest::qWait(200);
        clipped = vxtest::clippedTexts(&dialog);
        shot = vxtest::grabWidget(&dialog);
        dialog.reject();
    });
    editor->editValue();
    // answered() confirms the handler ran; clipped names each text cut off.
    QVERIFY(answer.answered());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(shot, QStringLiteral("parameters-select-signals"), QSize(150, 150)));
}

void TstParamViewScreens::gridHexSpinBox()
{
    VxPropertyGrid* grid = m_page->grid();
    // Making the value cell current has the grid put an editor widget there; QTRY waits for it.
    grid->tree()->setCurrentIndex(gridValue(grid, 0, 0));
    QTRY_VERIFY(grid->tree()->indexWidget(grid->tree()->currentIndex()));
    QTest::qWait(100);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(grid, QStringLiteral("grid-hex-spinbox"), QSize(400, 300)));
}

void TstParamViewScreens::gridEnumerationPopup()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("A popup needs a screen grab, which needs an X server (run under xvfb-run).");
    VxPropertyGrid* grid = m_page->grid();
    grid->tree()->setCurrentIndex(gridValue(grid, 0, 1));
    // The cell's editor must be a combo box, whose popup is expected to open without a call to
    // showPopup.
    auto* combo = qobject_cast<QComboBox*>(grid->tree()->indexWidget(grid->tree()->currentIndex()));
    QVERIFY(combo);
    QTRY_VERIFY(combo->view()->isVisible());
    QTest::qWait(300);
    // The popup is a window of its own, so the area unites the grid's window frame with the popup
    // window.
    const QRect area = grid->window()->frameGeometry().united(combo->view()->window()->geometry());
    const QImage shot = vxtest::grabScreen(area);
    // The popup's rectangle in the shot's coordinates: shifted by the area's top-left.
    const QRect popupPart = combo->view()->window()->geometry().translated(-area.topLeft());
    combo->hidePopup();
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(shot, QStringLiteral("grid-enum-popup"), QSize(900, 600)));
    // The popup part alone is checked against a 40 x 40 size; an empty string means no problem was
    // found.
    QCOMPARE(vxtest::screenshotProblem(shot.copy(popupPart), QSize(40, 40)), QString());
}

QTEST_MAIN(TstParamViewScreens)
#include "tst_paramviewscreens.moc"
