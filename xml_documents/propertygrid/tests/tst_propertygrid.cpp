// The property model and the property grid with its delegates, over a small
// set of property groups.

#include "app_framework/widgets/nbkspinboxupper.h"
#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertydouble.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "configurator_core/properties/vxpropertyuint.h"
#include "xml_documents/propertygrid/vxenumdelegate.h"
#include "xml_documents/propertygrid/vxpropertygrid.h"
#include "xml_documents/propertygrid/vxpropertymodel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

using namespace nimbar::config_toolkit;

namespace {

// Builds a choice whose three fields all carry the same text, so a property value such as "fast"
// matches the item and the combo shows that same text.
VxEnumItem item(const QString& text)
{
    return VxEnumItem(text, text, text);
}

// Two shown groups and one without a visible property.
struct Groups
{
    // Properties are configured first and then added; the order of addProperty fixes the rows:
    // Numbers holds address 0, large 1, count 2, ratio 3, flag 4, lockedFlag 5, lockedText 6
    // (hidden is not shown), and Choices holds mode 0, odd 1, multi 2, name 3.
    Groups()
    {
        address.options().setHexadecimal();
        address.setDescription(QStringLiteral("Where the block starts."));
        large.options().setHexadecimal();
        lockedFlag.setEditable(false);
        lockedText.setEditable(false);
        lockedText.setReadOnlyText(QStringLiteral("(fixed)"));
        hidden.setVisible(false);
        mode.setItems({item(QStringLiteral("fast")), item(QStringLiteral("slow"))});
        // The value "turbo" of odd matches neither item, which the singleChoice test uses to check
        // the extra first item.
        odd.setItems({item(QStringLiteral("fast")), item(QStringLiteral("slow"))});
        multi.setItems({item(QStringLiteral("A")), item(QStringLiteral("B")), item(QStringLiteral("C"))});
        // The selection matches the default text "B,C", so the editor opens with B and C checked.
        multi.setSelection({QStringLiteral("B"), QStringLiteral("C")});
        for (VxProperty* p : std::initializer_list<VxProperty*> {&address, &large, &count, &ratio, &flag, &lockedFlag,
                                                                 &lockedText, &hidden})
            numbers.addProperty(p);
        for (VxProperty* p : std::initializer_list<VxProperty*> {&mode, &odd, &multi, &name})
            choices.addProperty(p);
        invisible.addProperty(&hiddenToo);
        // The group's only property is hidden, so the model leaves out the whole group and shows
        // two top rows.
        hiddenToo.setVisible(false);
        root.addGroup(&numbers);
        root.addGroup(&invisible);
        root.addGroup(&choices);
    }

    VxProperties root {QStringLiteral("root"), QStringLiteral("Root")};
    VxProperties numbers {QStringLiteral("numbers"), QStringLiteral("Numbers")};
    VxProperties invisible {QStringLiteral("invisible"), QStringLiteral("Invisible")};
    VxProperties choices {QStringLiteral("choices"), QStringLiteral("Choices")};
    // 0x1F00 is 7936 in decimal, the text that the spin box shows once Insert switches it to base
    // 10.
    VxPropertyUInt address {QStringLiteral("address"), QStringLiteral("Address"), 0x1F00};
    // 0x90000000 is above 2147483647, the top of the integer spin box's range, and the grid edits
    // it in a QLineEdit instead.
    VxPropertyUInt large {QStringLiteral("large"), QStringLiteral("Large address"), 0x90000000u};
    VxPropertyUInt count {QStringLiteral("count"), QStringLiteral("Count"), 7};
    VxPropertyDouble ratio {QStringLiteral("ratio"), QStringLiteral("Ratio"), 1.5, 1.0};
    VxPropertyBool flag {QStringLiteral("flag"), QStringLiteral("Flag"), true};
    VxPropertyBool lockedFlag {QStringLiteral("lockedFlag"), QStringLiteral("Locked flag"), true};
    VxPropertyString lockedText {QStringLiteral("lockedText"), QStringLiteral("Locked text"), QStringLiteral("v")};
    VxPropertyString hidden {QStringLiteral("hidden"), QStringLiteral("Hidden"), QString()};
    VxPropertyString hiddenToo {QStringLiteral("hiddenToo"), QStringLiteral("Hidden too"), QString()};
    VxPropertyString mode {QStringLiteral("mode"), QStringLiteral("Mode"), QStringLiteral("slow")};
    VxPropertyString odd {QStringLiteral("odd"), QStringLiteral("Odd mode"), QStringLiteral("turbo")};
    VxPropertyString multi {QStringLiteral("multi"), QStringLiteral("Multi"), QStringLiteral("B,C")};
    VxPropertyString name {QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("uart")};
};

// The Value column (1) of a property row, taken under the group row at the given top-level
// position.
QModelIndex valueIndex(VxPropertyModel* model, int group, int row)
{
    return model->index(row, 1, model->index(group, 0));
}

// The open editor of the grid's current cell.
template <class W> W* openEditor(VxPropertyGrid& grid)
{
    // qobject_cast gives null both when no editor is open and when the editor is of another type,
    // so a check on the result also checks the editor's type.
    return qobject_cast<W*>(grid.tree()->indexWidget(grid.tree()->currentIndex()));
}

} // namespace

class TstPropertyGrid : public QObject
{
    Q_OBJECT

private slots:
    void modelStructure();
    void modelData_data();
    void modelData();
    void modelSetData();
    void gridPages();
    void unsignedSpinBox();
    void largeUnsignedSurvivesMovingThrough();
    void largeUnsignedLineEdit();
    void doubleSpinBox();
    void singleChoice();
    void multipleChoice();
    void enumDelegate();
};

// Neither an empty model nor a group without properties gives any row; with Groups the invisible
// group is dropped, leaving two groups and seven rows under Numbers.
void TstPropertyGrid::modelStructure()
{
    VxPropertyModel empty;
    QCOMPARE(empty.rowCount(), 0);
    QCOMPARE(empty.headerData(0, Qt::Horizontal), QVariant(QStringLiteral("Name")));
    QCOMPARE(empty.headerData(1, Qt::Horizontal), QVariant(QStringLiteral("Value")));
    VxProperties none(QStringLiteral("none"), QStringLiteral("None"));
    empty.setProperties(&none);
    QCOMPARE(empty.rowCount(), 0);

    Groups groups;
    VxPropertyModel model;
    model.setProperties(&groups.root);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Numbers"));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Choices"));
    QCOMPARE(model.rowCount(model.index(0, 0)), 7);
    // Only the Name column of a group row has children; its Value cell has none.
    QCOMPARE(model.rowCount(model.index(0, 1)), 0);
    QCOMPARE(model.columnCount(model.index(0, 0)), 2);
    QCOMPARE(model.parent(model.index(0, 0)), QModelIndex());
    QCOMPARE(model.parent(valueIndex(&model, 0, 2)), model.index(0, 0));
    // Row 9 is past the two top rows, so the index is invalid.
    QVERIFY(!model.index(9, 0).isValid());
}

// Every row refers to a property of the Numbers group, by the positions set up in Groups: 0
// address, 2 count, 4 flag, 5 lockedFlag, 6 lockedText.
void TstPropertyGrid::modelData_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected"); // invalid: no data; "icon": an icon
    // Icons can't be compared by value, so this marker makes the test accept any non-null icon.
    const QVariant icon(QStringLiteral("icon"));
    QTest::newRow("name") << 0 << 0 << int(Qt::DisplayRole) << QVariant(QStringLiteral("Address"));
    QTest::newRow("help icon on the name") << 0 << 0 << int(Qt::DecorationRole) << icon;
    QTest::newRow("description as the name's tip")
        << 0 << 0 << int(Qt::ToolTipRole) << QVariant(QStringLiteral("Where the block starts."));
    QTest::newRow("no tip on the value") << 0 << 1 << int(Qt::ToolTipRole) << QVariant();
    QTest::newRow("no help icon without description") << 2 << 0 << int(Qt::DecorationRole) << QVariant();
    // An editable bool is shown by its check box alone, through CheckStateRole.
    QTest::newRow("editable bool shows no text") << 4 << 1 << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("editable bool is checked") << 4 << 1 << int(Qt::CheckStateRole) << QVariant(int(Qt::Checked));
    QTest::newRow("read-only bool shows its text")
        << 5 << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("true"));
    QTest::newRow("read-only bool has no check box") << 5 << 1 << int(Qt::CheckStateRole) << QVariant();
    QTest::newRow("read-only bool is locked") << 5 << 1 << int(Qt::DecorationRole) << icon;
    QTest::newRow("read-only is grey") << 5 << 0 << int(Qt::ForegroundRole) << QVariant(QColor(Qt::darkGray));
    QTest::newRow("read-only text") << 6 << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("(fixed)"));
    // The edit role of count gives the text "7", not a number.
    QTest::newRow("edit role is the value") << 2 << 1 << int(Qt::EditRole) << QVariant(QStringLiteral("7"));
}

void TstPropertyGrid::modelData()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    Groups groups;
    VxPropertyModel model;
    model.setProperties(&groups.root);
    const QVariant data = model.index(row, column, model.index(0, 0)).data(role);
    if (expected == QVariant(QStringLiteral("icon")))
        QVERIFY(!data.value<QIcon>().isNull());
    else
        QCOMPARE(data, expected);

    // Group rows: grey background, no lock.
    QCOMPARE(model.index(0, 1).data(Qt::BackgroundRole), QVariant(QColor(Qt::lightGray)));
    // The Decoration data of a group row is invalid, so no lock icon appears there.
    QVERIFY(!model.index(0, 1).data(Qt::DecorationRole).isValid());
}

// Only the edit role (and the check state role for bools) writes to a property; a write in the
// display role is refused, leaves the value alone and emits nothing.
void TstPropertyGrid::modelSetData()
{
    Groups groups;
    VxPropertyModel model;
    model.setProperties(&groups.root);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex count = valueIndex(&model, 0, 2);
    QVERIFY(model.flags(count) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(count) & Qt::ItemIsUserCheckable));
    QVERIFY(model.flags(valueIndex(&model, 0, 4)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(model.flags(valueIndex(&model, 0, 6)) & Qt::ItemIsEditable));
    // The Name column of a property is never editable.
    QVERIFY(!(model.flags(model.index(0, 0, model.index(0, 0))) & Qt::ItemIsEditable));

    QVERIFY(!model.setData(count, 9, Qt::DisplayRole));
    QCOMPARE(groups.count.intValue(), 7u);
    QCOMPARE(changed.size(), 0);
    QVERIFY(model.setData(count, 9, Qt::EditRole));
    QCOMPARE(groups.count.intValue(), 9u);
    QCOMPARE(changed.size(), 1);
    // The single dataChanged signal carries an invalid top-left index rather than the edited
    // cell's index.
    QVERIFY(!changed.first().at(0).toModelIndex().isValid());
    QVERIFY(model.setData(valueIndex(&model, 0, 4), int(Qt::Unchecked), Qt::CheckStateRole));
    QVERIFY(!groups.flag.typedValue());
}

// Page 0 shows the hint while there are no properties, page 1 the tree with every group expanded;
// passing null goes back to page 0.
void TstPropertyGrid::gridPages()
{
    Groups groups;
    VxPropertyGrid grid;
    QCOMPARE(grid.currentPage(), 0);
    QCOMPARE(grid.hintLabel()->text(), QStringLiteral("Select a widget or electrode from the tree."));
    grid.setProperties(&groups.root);
    QCOMPARE(grid.currentPage(), 1);
    QVERIFY(grid.tree()->isExpanded(grid.model()->index(0, 0)));
    QVERIFY(grid.tree()->isExpanded(grid.model()->index(1, 0)));
    grid.setProperties(nullptr);
    QCOMPARE(grid.currentPage(), 0);
}

void TstPropertyGrid::unsignedSpinBox()
{
    Groups groups;
    VxPropertyGrid grid;
    grid.setProperties(&groups.root);
    grid.resize(500, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // The name cell opens nothing; the value cell opens the editor at once.
    grid.tree()->setCurrentIndex(grid.model()->index(0, 0, grid.model()->index(0, 0)));
    QVERIFY(!openEditor<QWidget>(grid));
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, 0));
    auto* spin = openEditor<NbkSpinBoxUpper>(grid);
    QVERIFY(spin);
    QCOMPARE(spin->displayIntegerBase(), 16);
    QCOMPARE(spin->text(), QStringLiteral("0x1F00"));
    QTest::keyClick(spin, Qt::Key_Insert);
    QCOMPARE(spin->displayIntegerBase(), 10);
    QCOMPARE(spin->text(), QStringLiteral("7936"));
    QTest::keyClick(spin, Qt::Key_Insert);
    QCOMPARE(spin->displayIntegerBase(), 16);

    // A decimal box ignores Insert and covers 0 to 2147483647.
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, 2));
    spin = openEditor<NbkSpinBoxUpper>(grid);
    QVERIFY(spin);
    QTest::keyClick(spin, Qt::Key_Insert);
    QCOMPARE(spin->displayIntegerBase(), 10);
    QCOMPARE(spin->minimum(), 0);
    // 2147483647 is the largest int, the top of the spin box's range.
    QCOMPARE(spin->maximum(), 2147483647);

    QSignalSpy changed(&grid, &VxPropertyGrid::propertyValueChanged);
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("12"));
    // Moving the current cell closes the editor and commits its typed text, 12.
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, 3));
    QCOMPARE(groups.count.intValue(), 12u);
    QVERIFY(changed.size() >= 1);
}

// Opening and closing the editors of rows 0 to 3 without typing must write nothing, even where a
// value, here 0x90000000, lies above the integer range; no value is clamped and no change signal
// is sent.
void TstPropertyGrid::largeUnsignedSurvivesMovingThrough()
{
    Groups groups;
    // The address now holds a value above 2147483647, which must come through unchanged.
    groups.address.setValue(0x90000000u);
    VxPropertyGrid grid;
    grid.setProperties(&groups.root);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy changed(&grid, &VxPropertyGrid::propertyValueChanged);
    for (int row = 0; row < 4; ++row)
        grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, row));
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, 0));
    // Moving into the Choices group closes the last editor opened in Numbers.
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 1, 3));
    QCOMPARE(groups.address.intValue(), 0x90000000u);
    QCOMPARE(groups.large.intValue(), 0x90000000u);
    QCOMPARE(groups.count.intValue(), 7u);
    QCOMPARE(groups.ratio.typedValue(), 1.5);
    QCOMPARE(changed.size(), 0);
}

void TstPropertyGrid::largeUnsignedLineEdit()
{
    Groups groups;
    VxPropertyGrid grid;
    grid.setProperties(&groups.root);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, 1));
    auto* edit = openEditor<QLineEdit>(grid);
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("0x90000000"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0xfffffffe"));
    QTest::keyClick(edit, Qt::Key_Return); // the delegate commits on the next turn
    // 0xFFFFFFFE is 4294967294, which still fits in 32 bits; QTRY waits for the delayed commit.
    QTRY_COMPARE(groups.large.intValue(), 0xFFFFFFFEu);

    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, 2));
    // Leaving the cell and coming back opens a fresh editor.
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, 1));
    edit = openEditor<QLineEdit>(grid);
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0x1FFFFFFFF")); // one digit too many: refused as typed
    QTest::keyClick(edit, Qt::Key_Return);
    // The ninth digit is refused as typed, leaving 0x1FFFFFFF, which is 536870911.
    QTRY_COMPARE(groups.large.intValue(), 0x1FFFFFFFu);
}

// The property's minimum and maximum become the spin box's range, with two decimals shown, and the
// new value is committed by leaving the cell.
void TstPropertyGrid::doubleSpinBox()
{
    Groups groups;
    groups.ratio.setMinimum(0.5);
    groups.ratio.setMaximum(8);
    VxPropertyGrid grid;
    grid.setProperties(&groups.root);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, 3));
    auto* spin = openEditor<QDoubleSpinBox>(grid);
    QVERIFY(spin);
    QCOMPARE(spin->decimals(), 2);
    QCOMPARE(spin->minimum(), 0.5);
    QCOMPARE(spin->maximum(), 8.0);
    QCOMPARE(spin->value(), 1.5);
    spin->setValue(2.25);
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 0, 2));
    QCOMPARE(groups.ratio.typedValue(), 2.25);
}

// A choice opens as a combo with its popup already shown; picking an item writes the property at
// once, emits propertyValueChanged, closes the editor and must not show the popup again.
void TstPropertyGrid::singleChoice()
{
    Groups groups;
    VxPropertyGrid grid;
    grid.setProperties(&groups.root);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // A value that no item shows opens as an extra first item.
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 1, 1));
    auto* combo = openEditor<QComboBox>(grid);
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("turbo"));
    QCOMPARE(combo->currentIndex(), 0);
    QTRY_VERIFY(combo->view()->isVisible());
    combo->hidePopup();

    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 1, 0));
    combo = openEditor<QComboBox>(grid);
    QCOMPARE(combo->currentText(), QStringLiteral("slow"));
    QTRY_VERIFY(combo->view()->isVisible());
    // QPointer becomes null once the editor is deleted, so the later QTRY_VERIFY waits for the
    // editor to close.
    QPointer<QComboBox> closing(combo);
    QSignalSpy changed(&grid, &VxPropertyGrid::propertyValueChanged);
    // Record every show of the popup until the editor is gone.
    int shows = 0;
    QWidget* popup = combo->view()->window();
    // Counts Show events of the popup window; returning false lets every event go on to the popup.
    struct ShowCounter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &shows;
    popup->installEventFilter(&counter);
    // The write happens on this call, before the cell is left.
    combo->setCurrentIndex(0);
    QCOMPARE(groups.mode.typedValue(), QStringLiteral("fast"));
    // The change signal may come later than the write, so the test waits up to five seconds.
    QVERIFY(changed.wait(5000));
    QTRY_VERIFY(!closing);
    QCOMPARE(shows, 0);
    QVERIFY(!openEditor<QComboBox>(grid));
    QCOMPARE(valueIndex(grid.model(), 1, 0).data().toString(), QStringLiteral("fast"));
}

// A selection opens a combo of checkable items with no current item; the items are checkable and
// enabled but not selectable, and leaving the cell commits the checked texts joined in item order.
void TstPropertyGrid::multipleChoice()
{
    Groups groups;
    VxPropertyGrid grid;
    grid.setProperties(&groups.root);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 1, 2));
    auto* combo = openEditor<QComboBox>(grid);
    QVERIFY(combo);
    QCOMPARE(combo->currentIndex(), -1);
    auto* items = qobject_cast<QStandardItemModel*>(combo->model());
    QCOMPARE(items->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(items->item(1)->checkState(), Qt::Checked);
    QCOMPARE(items->item(2)->checkState(), Qt::Checked);
    QCOMPARE(items->item(0)->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    items->item(0)->setCheckState(Qt::Checked);
    combo->hidePopup();
    // Leaving the cell commits.
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 1, 3));
    QCOMPARE(groups.multi.typedValue(), QStringLiteral("A,B,C"));

    // No selected texts: a single choice.
    groups.multi.setSelection({});
    grid.tree()->setCurrentIndex(valueIndex(grid.model(), 1, 2));
    combo = openEditor<QComboBox>(grid);
    // With no selection the combo is a single choice, and the value "A,B,C" matches no item, so it
    // opens as an extra first item.
    QCOMPARE(combo->itemText(0), QStringLiteral("A,B,C"));
    QCOMPARE(combo->currentIndex(), 0);
}

// The delegate reads the value from the edit role and the choices from UserRole; an entry that is
// not a VxEnumItem becomes an item with empty text, and picking an item writes its value and
// closes the editor.
void TstPropertyGrid::enumDelegate()
{
    QStandardItemModel model(2, 1);
    const QVariantList list {QVariant::fromValue(VxEnumItem(1, QStringLiteral("one"), QStringLiteral("One"))),
                             QVariant(QStringLiteral("not an item")),
                             QVariant::fromValue(VxEnumItem(2, QStringLiteral("two"), QStringLiteral("Two")))};
    model.setData(model.index(0, 0), 2, Qt::EditRole);
    // UserRole holds the list of choices for the cell.
    model.setData(model.index(0, 0), list, Qt::UserRole);
    model.setData(model.index(1, 0), 7, Qt::EditRole);
    model.setData(model.index(1, 0), list, Qt::UserRole);
    QTableView view;
    VxEnumDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    view.edit(model.index(0, 0));
    auto* combo = qobject_cast<QComboBox*>(view.indexWidget(model.index(0, 0)));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(1), QString());
    QCOMPARE(combo->currentText(), QStringLiteral("Two"));
    combo->setCurrentIndex(0);
    // Item 0 is the choice whose value is 1, so the model now holds 1.
    QCOMPARE(model.index(0, 0).data(Qt::EditRole), QVariant(1));
    QTRY_VERIFY(!view.indexWidget(model.index(0, 0)));

    view.edit(model.index(1, 0));
    combo = qobject_cast<QComboBox*>(view.indexWidget(model.index(1, 0)));
    QVERIFY(combo);
    // The value 7 matches no choice, so this combo has no current item and, unlike the grid's
    // combo, no extra item is added.
    QCOMPARE(combo->currentIndex(), -1);
}

QTEST_MAIN(TstPropertyGrid)
#include "tst_propertygrid.moc"
