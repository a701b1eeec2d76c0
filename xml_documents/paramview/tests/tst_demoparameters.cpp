// The demo configurator's Parameters page end to end: the parameter view
// over the parameter file, driven as a user would, and the property grid
// over the demo document, whose edits are document edits with undo.

#include "app_framework/vxorganization.h"
#include "app_framework/widgets/nbkspinboxupper.h"
#include "app_framework/widgets/vxfilterbox.h"
#include "app_framework/windows/tests/demo/demofixture.h"
#include "app_framework/windows/tests/demo/demoparameterspage.h"
#include "configurator_core/undo/vxundostack.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/vxchecks.h"
#include "xml_documents/paramview/vxeditbutton.h"
#include "xml_documents/paramview/vxparamchoicewidget.h"
#include "xml_documents/paramview/vxparammultisignalwidget.h"
#include "xml_documents/paramview/vxparamviewwidget.h"
#include "xml_documents/paramview/vxtreewidget.h"
#include "xml_documents/propertygrid/vxpropertygrid.h"
#include "xml_documents/propertygrid/vxpropertymodel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>

#include <set>

using namespace demo;
using namespace nimbar::config_toolkit::paramview;
using nimbar::config_toolkit::NbkSpinBoxUpper;

namespace {

// Builds one string per top-level row: the row's text, then its children's texts after ": " and
// joined by ", ". A row without children is its text alone. For example, Clock with three children
// becomes "Clock: Enable clock, Clock divider, Clock source". Only one level of children is read.
QStringList topLevel(QTreeWidget* tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        QString row = item->text(0);
        for (int c = 0; c < item->childCount(); ++c)
            row += (c ? QStringLiteral(", ") : QStringLiteral(": ")) + item->child(c)->text(0);
        rows << row;
    }
    return rows;
}

// Walks every item depth-first and matches the parameter id stored under ParamIdRole in column 0.
// It returns the column 1 item widget of the first match, cast to W. The result is null when no
// row has the id, or when its widget is not a W.
template <class W> W* editorOf(VxParamViewWidget* view, const QString& id)
{
    for (QTreeWidgetItemIterator it(view->tree()); *it; ++it) {
        if ((*it)->data(0, ParamIdRole).toString() == id)
            return qobject_cast<W*>(view->tree()->itemWidget(*it, 1));
    }
    return nullptr;
}

// Takes the same depth-first walk as editorOf, but returns the first row item whose ParamIdRole
// equals id, or null.
QTreeWidgetItem* rowOf(VxParamViewWidget* view, const QString& id)
{
    for (QTreeWidgetItemIterator it(view->tree()); *it; ++it) {
        if ((*it)->data(0, ParamIdRole).toString() == id)
            return *it;
    }
    return nullptr;
}

// A zero wait followed by processEvents lets posted events and zero-time timers run, so the next
// check sees the state after them.
void settle()
{
    QTest::qWait(0);
    QCoreApplication::processEvents();
}

// The grid index of a demo property by group and property row.
QModelIndex gridValue(VxPropertyGrid* grid, const QString& group, const QString& name)
{
    auto* model = grid->model();
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex groupIndex = model->index(g, 0);
        // Groups are matched by their column 0 text. Within the first matching group, the first
        // property row with that name gives its column 1 index. Otherwise an invalid index comes
        // back.
        if (groupIndex.data().toString() != group)
            continue;
        for (int r = 0; r < model->rowCount(groupIndex); ++r) {
            if (model->index(r, 0, groupIndex).data().toString() == name)
                return model->index(r, 1, groupIndex);
        }
    }
    return QModelIndex();
}

} // namespace

// Every slot runs against a fresh window and page, because init builds them and cleanup tears them
// down.
class TstDemoParameters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fixtureFromItsFile();
    void structure();
    void editsReachTheHost();
    void multiSignalDialog();
    void customToolLaunchesOnly();
    void filterByChoiceName();
    void rebuildKeepsPosition();
    void reset();
    void docLinks();
    void gridHexadecimalAddress();
    void gridLargeAddressSurvives();
    void gridEnumerationPick();
    void gridMultipleChoice();
    void gridEditUndone();

private:
    // Owns the window with its values, undo stack and scripted dialogs. It is reset after m_page,
    // because the page was built over its tabs and values.
    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<DemoParametersPage> m_page;
};

// Test mode moves QStandardPaths to test locations. The application name set here is the one init
// uses when it clears QSettings.
void TstDemoParameters::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("Demo Configurator"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Demo Configurator"));
}

void TstDemoParameters::init()
{
    // Clears the settings stored under this organisation and application name, so no state saved
    // by an earlier test reaches this one.
    QSettings(nimbar::config_toolkit::organizationName(), QCoreApplication::applicationName()).clear();
    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY_VX(m_fixture->open(QStringLiteral("board.tcfg")));
    // The page is built only after the document is open, over the window's tabs and the fixture's
    // values.
    m_page = std::make_unique<DemoParametersPage>(m_fixture->window->tabs(), &m_fixture->values());
    QVERIFY_VX(m_page->loadStatus());
    // A fixed size gives the checks on row heights and scroll positions the same geometry on each
    // run.
    m_fixture->window->resize(1100, 700);
    m_fixture->window->show();
    // Makes the page's splitter the current tab, so the parameter view is shown and laid out
    // before any check.
    m_fixture->window->tabs()->setCurrentWidget(m_page->splitter());
    QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window.get()));
    settle();
}

void TstDemoParameters::cleanup()
{
    // A modified window asks a question when it closes. Scripting the answer No lets close return
    // without a blocking box.
    if (m_fixture->window->isWindowModified())
        m_fixture->dialogs.answer(QMessageBox::No);
    m_fixture->window->close();
    // The page goes first, since it refers to the fixture's tabs and values.
    m_page.reset();
    m_fixture.reset();
}

void TstDemoParameters::fixtureFromItsFile()
{
    std::vector<VxParam> params;
    QVERIFY_VX(readDemoParameters(demoParametersPath(), &params));
    // The parameter file holds 16 parameters.
    QCOMPARE(int(params.size()), 16);
    std::set<int> types;
    for (const VxParam& p : params)
        types.insert(int(p.type));
    // Those 16 parameters cover ten distinct types.
    QCOMPARE(int(types.size()), 10);
    const auto image = std::find_if(params.begin(), params.end(), [](const VxParam& p) { return p.id == "diagram"; });
    // The diagram's value must be an absolute path to a file that exists.
    QVERIFY(QFileInfo(QString::fromStdString(image->value)).isAbsolute());
    QVERIFY(QFileInfo::exists(QString::fromStdString(image->value)));
}

void TstDemoParameters::structure()
{
    VxParamViewWidget* view = m_page->view();
    // Eight top-level rows, with groups listing their children in file order.
    QCOMPARE(topLevel(view->tree()),
             (QStringList {"Clock: Enable clock, Clock divider, Clock source", "Instance name",
                           "Format: Parity, Baud rate", "Pins: TX pin, Interrupt pins, RX route", "Clock Wizard",
                           "Documentation: Datasheet, Local notes, Block diagram", "Block version", "Summary"}));
    // An id that has no row makes selectParam return false.
    QVERIFY(!view->selectParam(QStringLiteral("trace_level")));
    // Notices from the host, and the image at its aspect ratio.
    QVERIFY(rowOf(view, QStringLiteral("divider"))->toolTip(0).contains(QStringLiteral("10 MHz")));
    auto* image = editorOf<QLabel>(view, QStringLiteral("diagram"));
    QVERIFY(image);
    // QTRY is used because the size hint is set once layout has given the label a width. The row's
    // height must equal the label's heightForWidth at that width.
    QTRY_COMPARE(rowOf(view, QStringLiteral("diagram"))->data(1, Qt::SizeHintRole).toSize().height(),
                 image->heightForWidth(image->width()));
}

void TstDemoParameters::editsReachTheHost()
{
    VxParamViewWidget* view = m_page->view();
    auto* edit = editorOf<QLineEdit>(view, QStringLiteral("instance_name"));
    QVERIFY(edit);
    QCOMPARE(edit->objectName(), QStringLiteral("TEST_STRING_EDITOR"));
    // Focus comes through an event, so the test waits until the edit has it before typing.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    typeInto(edit, QStringLiteral("uart_debug"));
    // Each host call is recorded as "commit id old -> new".
    QCOMPARE(m_page->calls, (QStringList {"commit instance_name uart_0 -> uart_debug"}));
    settle();
    // The second edit compares against the committed value.
    edit = editorOf<QLineEdit>(view, QStringLiteral("instance_name"));
    QCOMPARE(edit->text(), QStringLiteral("uart_debug"));
    edit->setFocus();
    // Typing the text already committed makes no call, so the count stays at one.
    typeInto(edit, QStringLiteral("uart_debug"));
    QCOMPARE(m_page->calls.size(), 1);
    typeInto(edit, QStringLiteral("uart_1"));
    QCOMPARE(m_page->calls.last(), QStringLiteral("commit instance_name uart_debug -> uart_1"));
    settle();

    auto* box = editorOf<QCheckBox>(view, QStringLiteral("clk_enable"));
    QVERIFY(box);
    // The click lands 5 pixels in and at mid height, on the check box's indicator.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QCOMPARE(m_page->calls.last(), QStringLiteral("commit clk_enable false -> true"));
    // The host is also told which parameter's editor the user touched.
    QCOMPARE(m_page->selections.last(), QStringLiteral("clk_enable"));
}

void TstDemoParameters::multiSignalDialog()
{
    VxParamViewWidget* view = m_page->view();
    auto* editor = editorOf<VxParamMultiSignalWidget>(view, QStringLiteral("irq_pins"));
    QVERIFY(editor);
    // Runs on the modal dialog once it opens: it ticks the second item and then the first, and
    // accepts.
    vxtest::ModalAnswer answer([](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("TEST_LIST"));
        list->item(1)->setCheckState(Qt::Checked);
        list->item(0)->setCheckState(Qt::Checked);
        dialog.accept();
    });
    QTest::mouseClick(editor->editButton(), Qt::LeftButton);
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("Select signal(s)"));
    // The committed value is "a;b" although the ticks came in the order 1 then 0. The old value is
    // empty, which leaves two spaces before "->".
    QCOMPARE(m_page->calls, (QStringList {"commit irq_pins  -> a;b"}));
    settle();
    // The row's filter text holds the display names of the chosen signals, one per line.
    QCOMPARE(rowOf(view, QStringLiteral("irq_pins"))->data(1, FilterTextRole).toString(),
             QStringLiteral("Alpha\nBeta"));
}

void TstDemoParameters::customToolLaunchesOnly()
{
    auto* button = m_page->view()->findChild<QPushButton*>(QStringLiteral("TEST_CUSTOM_BUTTON"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // A click only records a launch. No commit is made.
    QCOMPARE(m_page->calls, (QStringList {"launch /opt/nimbarra/tools/clock-wizard --device uart_0"}));
}

void TstDemoParameters::filterByChoiceName()
{
    VxParamViewWidget* view = m_page->view();
    // "gamma" matches a choice's display name, not any row's text.
    view->filterBox()->setFilterText(QStringLiteral("gamma"));
    QStringList shown;
    for (QTreeWidgetItemIterator it(view->tree()); *it; ++it) {
        if (!(*it)->isHidden())
            shown << (*it)->text(0);
    }
    // Only the row whose choices match stays shown, together with its parent group.
    QCOMPARE(shown, (QStringList {"Pins", "Interrupt pins"}));
    view->filterBox()->clearFilter();
}

void TstDemoParameters::rebuildKeepsPosition()
{
    // A smaller window makes the tree scroll.
    m_fixture->window->resize(900, 400);
    settle();
    VxParamViewWidget* view = m_page->view();
    // Selecting the last row, summary, scrolls the tree. QTRY waits for the scroll that follows
    // layout.
    QVERIFY(view->selectParam(QStringLiteral("summary")));
    QScrollBar* bar = view->tree()->verticalScrollBar();
    QTRY_VERIFY(bar->value() > 0);
    const int position = bar->value();
    // refresh rebuilds the view. Both the scroll position and the current parameter must survive
    // the rebuild.
    m_page->refresh();
    settle();
    QTRY_COMPARE(bar->value(), position);
    QCOMPARE(QString::fromStdString(view->currentParam().id), QStringLiteral("summary"));

    // Showing another instance, spi_0, starts again at the top.
    view->setParams(QStringLiteral("demo_device"), QStringLiteral("spi_0"), QStringLiteral("SPI 0"), true,
                    m_page->params(), false);
    settle();
    QCOMPARE(bar->value(), 0);
}

void TstDemoParameters::reset()
{
    VxParamViewWidget* view = m_page->view();
    auto* edit = editorOf<QLineEdit>(view, QStringLiteral("instance_name"));
    edit->setFocus();
    typeInto(edit, QStringLiteral("changed"));
    settle();
    // The reset question is answered No, so no reset is made and the single commit from typing
    // stays the only call.
    m_fixture->dialogs.answer(QMessageBox::No, QStringLiteral("'UART 0'"));
    view->resetAction()->trigger();
    QCOMPARE(m_page->calls.size(), 1);
    // Answered Yes, the reset reaches the host and the editor shows the original uart_0 again.
    m_fixture->dialogs.answer(QMessageBox::Yes);
    view->resetAction()->trigger();
    QCOMPARE(m_page->calls.last(), QStringLiteral("reset demo_device uart_0 UART 0"));
    QCOMPARE(editorOf<QLineEdit>(view, QStringLiteral("instance_name"))->text(), QStringLiteral("uart_0"));
}

void TstDemoParameters::docLinks()
{
    VxParamViewWidget* view = m_page->view();
    auto* web = editorOf<QLabel>(view, QStringLiteral("datasheet"));
    auto* local = editorOf<QLabel>(view, QStringLiteral("notes_file"));
    QVERIFY(web && local);
    // Scripts the URL-opening seam to accept the request.
    m_fixture->dialogs.acceptUrl();
    emit web->linkActivated(QStringLiteral("https://docs.example.com/uart.pdf"));
    emit local->linkActivated(QStringLiteral("file:///etc/hostname"));
    // Only the web link is counted as an OpenUrl request. Activating the file link leaves the
    // count at one.
    QCOMPARE(m_fixture->dialogs.count(vxtest::ScriptedDialogs::Kind::OpenUrl), 1);
    QCOMPARE(m_fixture->dialogs.last().url, QUrl(QStringLiteral("https://docs.example.com/uart.pdf")));
}

void TstDemoParameters::gridHexadecimalAddress()
{
    VxPropertyGrid* grid = m_page->grid();
    // Making the address row current opens its editor as the row's index widget.
    grid->tree()->setCurrentIndex(gridValue(grid, QStringLiteral("Target"), QStringLiteral("Address")));
    auto* spin = qobject_cast<NbkSpinBoxUpper*>(grid->tree()->indexWidget(grid->tree()->currentIndex()));
    QVERIFY(spin);
    // The spin box shows hexadecimal in upper case, so 0xabc reads "0xABC".
    QCOMPARE(spin->text(), QStringLiteral("0x1000"));
    spin->setValue(0xabc);
    QCOMPARE(spin->text(), QStringLiteral("0xABC"));
    // Insert switches to decimal: 0xABC = 10*256 + 11*16 + 12 = 2748.
    QTest::keyClick(spin, Qt::Key_Insert);
    QCOMPARE(spin->text(), QStringLiteral("2748"));
    // Back to the value it opened with: closing the editor writes nothing.
    spin->setValue(0x1000);
}

void TstDemoParameters::gridLargeAddressSurvives()
{
    // 0x90000000 = 2415919104, which is above the largest signed 32-bit int.
    m_fixture->values().address.setValue(0x90000000u);
    VxPropertyGrid* grid = m_page->grid();
    const QModelIndex address = gridValue(grid, QStringLiteral("Target"), QStringLiteral("Address"));
    const QModelIndex enabled = gridValue(grid, QStringLiteral("Target"), QStringLiteral("Enabled"));
    const QModelIndex comment = gridValue(grid, QStringLiteral("Miscellaneous"), QStringLiteral("Comment"));
    // Moving the current index opens and closes the address editor twice. The stored value must
    // come through unchanged.
    for (const QModelIndex& index : {address, enabled, address, comment})
        grid->tree()->setCurrentIndex(index);
    QCOMPARE(m_fixture->values().address.intValue(), 0x90000000u);
}

void TstDemoParameters::gridEnumerationPick()
{
    VxPropertyGrid* grid = m_page->grid();
    // Listens for the grid's report of a committed property change.
    QSignalSpy changed(grid, &VxPropertyGrid::propertyValueChanged);
    grid->tree()->setCurrentIndex(gridValue(grid, QStringLiteral("Target"), QStringLiteral("Port")));
    auto* combo = qobject_cast<QComboBox*>(grid->tree()->indexWidget(grid->tree()->currentIndex()));
    QVERIFY(combo);
    // The port's value text is its value, which no item shows: it stands first.
    QCOMPARE(combo->currentText(), QStringLiteral("uart"));
    QCOMPARE(combo->count(), 4);
    // The QPointer turns null once the editor widget is destroyed after the commit.
    QPointer<QComboBox> guard(combo);
    combo->setCurrentIndex(combo->findText(QStringLiteral("I2C")));
    // Picking the item "I2C" stores the value "i2c", so the item text and the stored value differ.
    QCOMPARE(m_fixture->values().port.typedValue(), QStringLiteral("i2c"));
    QVERIFY(changed.wait(5000));
    // Once the change has been reported, the editor is closed and the window counts as modified.
    QTRY_VERIFY(!guard);
    QVERIFY(m_fixture->window->isWindowModified());
}

void TstDemoParameters::gridMultipleChoice()
{
    // Presets two keys before the editor opens.
    m_fixture->values().keyList.setValue(QStringList {QStringLiteral("encryption"), QStringLiteral("debug")});
    VxPropertyGrid* grid = m_page->grid();
    const QModelIndex keys = gridValue(grid, QStringLiteral("Keys"), QStringLiteral("Key list"));
    grid->tree()->setCurrentIndex(keys);
    auto* combo = qobject_cast<QComboBox*>(grid->tree()->indexWidget(keys));
    QVERIFY(combo);
    auto* items = qobject_cast<QStandardItemModel*>(combo->model());
    // The first item starts unticked and then gets ticked.
    QCOMPARE(items->item(0)->checkState(), Qt::Unchecked);
    items->item(0)->setCheckState(Qt::Checked);
    // Moving the current index away closes the editor and commits the ticks.
    grid->tree()->setCurrentIndex(gridValue(grid, QStringLiteral("Target"), QStringLiteral("Enabled")));
    // The newly ticked first item's key comes first, ahead of the two keys already set.
    QCOMPARE(m_fixture->values().keyList.typedValue(),
             (QStringList {QStringLiteral("signing"), QStringLiteral("encryption"), QStringLiteral("debug")}));
}

void TstDemoParameters::gridEditUndone()
{
    VxPropertyGrid* grid = m_page->grid();
    const QModelIndex comment = gridValue(grid, QStringLiteral("Miscellaneous"), QStringLiteral("Comment"));
    grid->tree()->setCurrentIndex(comment);
    auto* edit = qobject_cast<QLineEdit*>(grid->tree()->indexWidget(comment));
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("From the grid"));
    QTest::keyClick(edit, Qt::Key_Return); // the delegate commits on the next turn
    QTRY_COMPARE(m_fixture->values().comment.typedValue(), QStringLiteral("From the grid"));
    // The grid's commit leaves at least one step on the window's undo stack.
    const int steps = m_fixture->window->undoStack()->count();
    QVERIFY(steps >= 1);
    // The Undo shortcut restores "Demo" both in the values and in the grid's model.
    QTest::keySequence(m_fixture->window.get(), QKeySequence::Undo);
    QCOMPARE(m_fixture->values().comment.typedValue(), QStringLiteral("Demo"));
    QCOMPARE(comment.data().toString(), QStringLiteral("Demo"));
}

// Creates the application and runs every private slot in declaration order.
QTEST_MAIN(TstDemoParameters)
#include "tst_demoparameters.moc"
