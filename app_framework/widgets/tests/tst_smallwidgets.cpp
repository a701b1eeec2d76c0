/*
 * Tests the small widgets: VxFilterBox's signal on every text change, VxComboBox's popup width and
 * wheel handling, VxBaseDelegate's grid lines, NbkSpinBoxUpper's upper-case hexadecimal, and
 * NbkSpinBoxBaseSwitcher's Insert toggling and status tips. SpinBoxWindow puts a spin box in a
 * main window, so status tips sent from the box land in a status bar the tests can read.
 */
#include "app_framework/widgets/nbkspinboxbaseswitcher.h"
#include "app_framework/widgets/nbkspinboxupper.h"
#include "app_framework/widgets/vxbasedelegate.h"
#include "app_framework/widgets/vxcombobox.h"
#include "app_framework/widgets/vxfilterbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace nimbar::config_toolkit;

namespace {

// Counts the Insert key events that reach the box itself (after its filters).
class InsertCountingSpinBox : public NbkSpinBoxUpper
{
public:
    int insertEvents = 0;

protected:
    // event() runs after the filters, so a switcher that eats Insert keeps this count at 0.
    bool event(QEvent* event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert)
            ++insertEvents;
        return NbkSpinBoxUpper::event(event);
    }
};

// A main window whose status bar shows the tips of a spin box inside it.
struct SpinBoxWindow
{
    SpinBoxWindow(int base, int maximum)
    {
        // Creates the status bar, so status tip events have somewhere to show.
        window.statusBar();
        box = new InsertCountingSpinBox;
        box->setRange(0, maximum);
        box->setDisplayIntegerBase(base);
        // A hexadecimal box gets the "0x" prefix, which the switcher keeps as its hex prefix.
        if (base == 16)
            box->setPrefix(QStringLiteral("0x"));
        // 255 reads 0xFF in hexadecimal and 255 in decimal, which the switcher tests check.
        box->setValue(255);
        window.setCentralWidget(box);
    }
    QString statusText() const { return window.statusBar()->currentMessage(); }

    QMainWindow window;
    InsertCountingSpinBox* box;
};

// With range 0 to 4095 the maximum "FFF" has three digits, so 0 is padded to 000.
const QString hexTip
    = QStringLiteral("Enter value between 0x000 and 0xFFF. To change display base to decimal press Insert");
const QString decimalTip
    = QStringLiteral("Enter value between 0 and 4095. To change display base to hexadecimal press Insert");

} // namespace

class TstSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void filterBoxSignalsEachChange();
    void comboPopupAsWideAsWidestItem();
    void comboWheel_data();
    void comboWheel();
    void delegateGridLines_data();
    void delegateGridLines();
    void spinBoxUpperCase();
    void switcherTogglesWithInsert();
    void switcherIgnoresDecimalBox();
    void switcherClearsStatusBarWhenDestroyed();
};

void TstSmallWidgets::filterBoxSignalsEachChange()
{
    VxFilterBox box;
    QCOMPARE(box.lineEdit()->objectName(), QStringLiteral("TEST_FILTER"));
    QCOMPARE(box.button()->objectName(), QStringLiteral("TEST_CLEAR_BUTTON"));
    QVERIFY(!box.button()->icon().isNull());
    QSignalSpy spy(&box, &VxFilterBox::filterTextChanged);

    QTest::keyClicks(box.lineEdit(), QStringLiteral("ab"));
    // One signal per typed character: "a", then "ab".
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("ab"));

    box.setFilterText(QStringLiteral("abc"));
    QCOMPARE(spy.count(), 3);

    QTest::mouseClick(box.button(), Qt::LeftButton);
    // The clear button empties the text and signals an empty string.
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.at(3).at(0).toString(), QString());
    QCOMPARE(box.lineEdit()->text(), QString());

    QTest::mouseClick(box.button(), Qt::LeftButton);
    // A second click finds the text already empty, so textChanged, and with it the signal, stays
    // silent.
    QCOMPARE(spy.count(), 4);
}

void TstSmallWidgets::comboPopupAsWideAsWidestItem()
{
    QWidget window;
    auto* box = new VxComboBox(&window);
    QVERIFY(!box->wheelDisabled);
    box->addItem(QStringLiteral("short"));
    // A listener refilling the box when it is asked to open: the popup must
    // be sized for what the listener put in.
    const QString longText = QStringLiteral("a much longer item than the box was ever sized for");
    // Connected before the popup opens, so the item added here must count when VxComboBox sizes
    // the view.
    connect(box, &VxComboBox::showingPopup, box, [box, longText] {
        if (box->count() == 1)
            box->addItem(longText);
    });
    // Narrower than the long item, so only the popup's own sizing can make the popup wide enough.
    box->setFixedWidth(60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    box->showPopup();
    QCOMPARE(box->count(), 2);
    QAbstractItemView* view = box->view();
    QVERIFY(view->isVisible());
    const int widest = view->sizeHintForColumn(0);
    // widest > 60 shows that the long item really is wider than the box.
    QVERIFY2(widest > 60 && view->width() >= widest,
             qPrintable(QStringLiteral("popup %1, widest item %2").arg(view->width()).arg(widest)));
    box->hidePopup();
}

void TstSmallWidgets::comboWheel_data()
{
    QTest::addColumn<bool>("wheelDisabled");
    QTest::addColumn<int>("expectedIndex");
    QTest::newRow("wheel enabled: item changes") << false << 1;
    QTest::newRow("wheel disabled: left to the parents") << true << 0;
}

void TstSmallWidgets::comboWheel()
{
    QFETCH(bool, wheelDisabled);
    QFETCH(int, expectedIndex);

    VxComboBox box;
    box.addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    box.wheelDisabled = wheelDisabled;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    // Turned towards the user: the next item. Qt hands a wheel event that the
    // box leaves unaccepted on to its parents (a scroll area around it
    // scrolls); only the window system's own events travel so, hence the
    // check of the flag.
    const QPoint local = box.rect().center();
    // An angle delta of -120 is one notch toward the user; the last argument marks it as not
    // inverted.
    QWheelEvent wheel(local, box.mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &wheel);
    QCOMPARE(box.currentIndex(), expectedIndex);
    // A disabled wheel leaves the event unaccepted and the index at 0.
    QCOMPARE(wheel.isAccepted(), !wheelDisabled);
}

void TstSmallWidgets::delegateGridLines_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("rightLine");
    QTest::newRow("first column") << 0 << true;
    QTest::newRow("middle column") << 1 << true;
    QTest::newRow("last column") << 2 << false;
}

void TstSmallWidgets::delegateGridLines()
{
    QFETCH(int, column);
    QFETCH(bool, rightLine);

    // One row of three columns, so column 2 is the last.
    QStandardItemModel model(1, 3);
    VxBaseDelegate delegate;
    // Paints one 40 by 20 cell onto white so the grid pixels can be read back.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 40, 20);
    option.palette.setColor(QPalette::Base, Qt::white);
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, column));
    }
    const QRgb gray = QColor(Qt::lightGray).rgb();
    // Row 19 is the rect's bottom edge, where every cell gets a line.
    QCOMPARE(image.pixel(20, 19), gray); // bottom edge
    // Column 39 is the right edge: gray for columns 0 and 1, not for the last.
    QCOMPARE(image.pixel(39, 10) == gray, rightLine); // right edge
    QVERIFY(image.pixel(20, 10) != gray); // inside stays as painted
}

void TstSmallWidgets::spinBoxUpperCase()
{
    NbkSpinBoxUpper box;
    box.setRange(0, 4095);
    box.setDisplayIntegerBase(16);
    box.setPrefix(QStringLiteral("0x"));
    box.setValue(255);
    // 255 becomes "ff" in base 16 and is shown upper case after the prefix.
    QCOMPARE(box.text(), QStringLiteral("0xFF"));

    QString input = QStringLiteral("0xab");
    int pos = input.size();
    // Lower-case digits are accepted and rewritten in place.
    QCOMPARE(box.validate(input, pos), QValidator::Acceptable);
    QCOMPARE(input, QStringLiteral("0xAB"));

    // The same typed into the box (selectAll leaves the prefix alone).
    box.show();
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("ab"));
    QCOMPARE(box.text(), QStringLiteral("0xAB"));
    // 0xAB is 10 * 16 + 11 = 171.
    QCOMPARE(box.value(), 171);
}

void TstSmallWidgets::switcherTogglesWithInsert()
{
    SpinBoxWindow w(16, 4095);
    auto* switcher = new NbkSpinBoxBaseSwitcher(w.box, true);
    // The switcher is owned by the box, so it dies with it.
    QCOMPARE(switcher->parent(), w.box);
    QVERIFY(switcher->isHexadecimal());
    QCOMPARE(w.box->statusTip(), hexTip);
    QCOMPARE(w.statusText(), hexTip);

    QTest::keyClick(w.box, Qt::Key_Insert);
    QVERIFY(!switcher->isHexadecimal());
    // Decimal display drops the prefix but keeps the value.
    QCOMPARE(w.box->text(), QStringLiteral("255"));
    QCOMPARE(w.box->statusTip(), decimalTip);
    QCOMPARE(w.statusText(), decimalTip);

    QTest::keyClick(w.box, Qt::Key_Insert);
    QVERIFY(switcher->isHexadecimal());
    QCOMPARE(w.box->text(), QStringLiteral("0xFF"));
    QCOMPARE(w.statusText(), hexTip);

    // The switcher ate every Insert event before the box saw it.
    QCOMPARE(w.box->insertEvents, 0);
    QCOMPARE(w.box->value(), 255);
}

void TstSmallWidgets::switcherIgnoresDecimalBox()
{
    SpinBoxWindow w(10, 4095);
    auto* switcher = new NbkSpinBoxBaseSwitcher(w.box, true);
    QVERIFY(!switcher->isHexadecimal());
    // A decimal box gets no tip at all.
    QCOMPARE(w.box->statusTip(), QString());

    QTest::keyClick(w.box, Qt::Key_Insert);
    // No filter here, so both Insert events reach the box and the base stays 10.
    QCOMPARE(w.box->insertEvents, 2); // press and release
    QCOMPARE(w.box->displayIntegerBase(), 10);
    QCOMPARE(w.statusText(), QString());

    // No box at all: nothing to switch, nothing to crash on.
    NbkSpinBoxBaseSwitcher orphan(nullptr, true);
    QVERIFY(!orphan.isHexadecimal());
}

void TstSmallWidgets::switcherClearsStatusBarWhenDestroyed()
{
    SpinBoxWindow w(16, 4095);
    auto* switcher = new NbkSpinBoxBaseSwitcher(w.box, true);
    QCOMPARE(w.statusText(), hexTip);
    delete switcher;
    // Deleting the switcher sends an empty tip, which clears the status bar.
    QCOMPARE(w.statusText(), QString());

    // A switcher that dies with its box, inside a window being torn down.
    auto window = std::make_unique<SpinBoxWindow>(16, 4095);
    // Owned by the box, this switcher is destroyed during the window's teardown; the test passes
    // if that does not crash.
    new NbkSpinBoxBaseSwitcher(window->box, true);
    window.reset();
}

QTEST_MAIN(TstSmallWidgets)
#include "tst_smallwidgets.moc"
