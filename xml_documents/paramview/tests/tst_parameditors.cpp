// The parts of the parameter view's value cells: the edit button, the image
// and text label, the row heights, the rows' value texts and editors, the
// choice editors and the choice dialog.

#include "configurator_core/notices/vxicons.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/parambuilder.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "xml_documents/paramview/rowheights.h"
#include "xml_documents/paramview/signaltargets.h"
#include "xml_documents/paramview/vxeditbutton.h"
#include "xml_documents/paramview/vxitemdelegate.h"
#include "xml_documents/paramview/vxparamchoicedialog.h"
#include "xml_documents/paramview/vxparamcustomwidget.h"
#include "xml_documents/paramview/vxparamlabelwidget.h"
#include "xml_documents/paramview/vxparammultisignalwidget.h"
#include "xml_documents/paramview/vxparamsingleblockwidget.h"
#include "xml_documents/paramview/vxparamsinglesignalwidget.h"
#include "xml_documents/paramview/vxparamviewwidget.h"
#include "xml_documents/paramview/vxtreewidget.h"

#include "app_framework/widgets/vxcombobox.h"
#include "app_framework/widgets/vxfilterbox.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace nimbar::config_toolkit;
using namespace nimbar::config_toolkit::paramview;
using nimbar::thrift::VxChoiceGuidance;
using nimbar::thrift::VxParam;
using nimbar::thrift::VxParamChoice;
using nimbar::thrift::VxParamType;
using vxtest::choice;

// Registers the vector type with Qt's meta-type system, so it can serve as a QTest data column and
// be read back with QFETCH.
Q_DECLARE_METATYPE(std::vector<VxParamChoice>)

namespace {

// Writes a solid image whose format follows the path's suffix. qFatal stops the whole run if the
// write fails. The path is returned so the call can be nested.
QString writeImage(const QString& path, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Keeps only the text of each value item and drops the icons.
QStringList texts(const std::vector<std::pair<QString, QIcon>>& items)
{
    QStringList result;
    for (const auto& item : items)
        result << item.first;
    return result;
}

// Gathers the combo's item texts in index order.
QStringList comboTexts(const QComboBox* combo)
{
    QStringList result;
    for (int i = 0; i < combo->count(); ++i)
        result << combo->itemText(i);
    return result;
}

// Renders each choice as "id=displayName", so choice("a", "Alpha") becomes "a=Alpha". This makes a
// list easy to compare.
QStringList ids(const std::vector<VxParamChoice>& choices)
{
    QStringList result;
    for (const VxParamChoice& c : choices)
        result << QString::fromStdString(c.id) + QLatin1Char('=') + QString::fromStdString(c.displayName);
    return result;
}

// A single-signal editor whose target question is answered by the test.
class ScriptedSignalWidget : public VxParamSingleSignalWidget
{
public:
    using VxParamSingleSignalWidget::VxParamSingleSignalWidget;
    // Records the choices offered and the preselected id, then returns the scripted answer without
    // opening a dialog.
    std::pair<int, QString> selectTarget(const std::vector<VxParamChoice>& choices, const QString& current) override
    {
        offered = ids(choices);
        offeredCurrent = current;
        return answer;
    }
    QStringList offered;
    QString offeredCurrent;
    // By default the answer is Rejected with an empty id, so a goto the test has not scripted ends
    // as a cancel.
    std::pair<int, QString> answer {QDialog::Rejected, QString()};
};

// A multi-signal editor whose signal dialog is answered by the test, through signalsAnswer. It
// ignores the title, choices and current ids passed to it.
class ScriptedMultiSignalWidget : public VxParamMultiSignalWidget
{
public:
    using VxParamMultiSignalWidget::VxParamMultiSignalWidget;
    std::pair<int, QStringList> selectSignals(const QString&, const std::vector<VxParamChoice>&,
                                              const QStringList&) override
    {
        return signalsAnswer;
    }
    std::pair<int, QStringList> signalsAnswer {QDialog::Rejected, {}};
};

} // namespace

class TstParamEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editButtonRows();
    void imageLabelHeights_data();
    void imageLabelHeights();
    void imagesThatAreNotShown_data();
    void imagesThatAreNotShown();
    void rowHeightsFollowTheWidth();
    void valueItems_data();
    void valueItems();
    void formatNumber_data();
    void formatNumber();
    void choiceWidgetItems_data();
    void choiceWidgetItems();
    void choiceWidgetReports();
    void blockEditorTakesTypedText();
    void singleSignalGoto_data();
    void singleSignalGoto();
    void unlistedSignalText();
    void targetChoicesList();
    void multiSignalEditor();
    void realSignalsDialog();
    void customToolButton();
    void choiceDialogFilter();
    void choiceDialogFills();

private:
    // A temporary folder for the written images. It is removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TstParamEditors::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // VxParam must be registered because it serves as a data column and is read back from the
    // editors' "param" property.
    qRegisterMetaType<VxParam>();
}

void TstParamEditors::editButtonRows()
{
    VxEditButton button(QStringLiteral("caption"));
    // Without items, the button holds just two labels.
    QCOMPARE(button.findChildren<QLabel*>().size(), 2); // the caption and "..."

    button.setItems({{QStringLiteral("Alpha"), preferredIcon()}, {QStringLiteral("b"), QIcon()}});
    auto* grid = qobject_cast<QGridLayout*>(button.layout());
    QVERIFY(grid);
    // Column 2 gets a stretch of 100.
    QCOMPARE(grid->columnStretch(2), 100);
    QCOMPARE(grid->rowCount(), 2);
    auto labelAt = [&grid](int row, int column) -> QLabel* {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    };
    // A row whose icon is not null gets a pixmap label in column 0. The row with a null icon has
    // nothing there.
    QVERIFY(labelAt(0, 0) && !labelAt(0, 0)->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(labelAt(0, 1)->text(), QStringLiteral("Alpha"));
    QVERIFY(!labelAt(1, 0));
    QCOMPARE(labelAt(1, 1)->text(), QStringLiteral("b"));
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(labelAt(0, 2)), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(labelAt(0, 2)->text(), QStringLiteral("..."));
    // The "..." label spans both item rows.
    QCOMPARE(rowSpan, 2);

    // Setting one item removes the earlier labels. With a null icon that again leaves just two
    // labels.
    button.setItems({{QStringLiteral("only"), QIcon()}});
    QCOMPARE(button.findChildren<QLabel*>().size(), 2);
    // The layout is fetched again after setItems.
    grid = qobject_cast<QGridLayout*>(button.layout());
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(labelAt(0, 1)->text(), QStringLiteral("only"));
}

// The expected height is width * imageHeight / imageWidth, rounded: 100*32/64 = 50 and 150*100/200
// = 75. The case 1*1/2 = 0.5 rounds to 1, and 8192*2/16384 = 1. A width of zero or below gives 0.
void TstParamEditors::imageLabelHeights_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("64x32 at 100") << QSize(64, 32) << 100 << 50;
    QTest::newRow("64x32 at 0") << QSize(64, 32) << 0 << 0;
    QTest::newRow("64x32 at -5") << QSize(64, 32) << -5 << 0;
    QTest::newRow("200x100 at 150") << QSize(200, 100) << 150 << 75;
    QTest::newRow("2x1 at 1, half rounds away from zero") << QSize(2, 1) << 1 << 1;
    QTest::newRow("long and thin 16384x2 at 8192") << QSize(16384, 2) << 8192 << 1;
}

void TstParamEditors::imageLabelHeights()
{
    QFETCH(QSize, image);
    QFETCH(int, width);
    QFETCH(int, height);
    const QString path
        = writeImage(m_dir.filePath(QStringLiteral("image-%1x%2.png").arg(image.width()).arg(image.height())), image);
    std::unique_ptr<VxParamLabelWidget> label(VxParamLabelWidget::fromImage(path));
    QVERIFY(!label->image().isNull());
    QVERIFY(label->hasHeightForWidth());
    QCOMPARE(label->heightForWidth(width), height);
    // The label never grows past the image's own size.
    QCOMPARE(label->maximumSize(), image);
    // The minimum is 16 pixels wide at the matching height, so a 64 x 32 image gives 16 x 8.
    QCOMPARE(label->minimumSizeHint(), QSize(16, label->heightForWidth(16)));
}

void TstParamEditors::imagesThatAreNotShown_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("huge header") << "huge";
    // Real pictures of one bit a pixel, a few kilobytes, that would decode
    // to a gigabyte and to 64 MB.
    QTest::newRow("16384 x 16384 pixels") << "16384x16384";
    QTest::newRow("4097 x 4096 pixels") << "4097x4096";
}

void TstParamEditors::imagesThatAreNotShown()
{
    QFETCH(QString, kind);
    QString path = m_dir.filePath(QStringLiteral("not-shown-") + kind);
    // The path exists, but it is a directory.
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        // Creates a named pipe at the path, readable and writable by the owner only.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Opening a FIFO for reading waits for a writer: the label must not.
        QVERIFY(sentreltest::returnsWithin(10000, [path] { delete VxParamLabelWidget::fromImage(path); }));
    } else if (kind == QLatin1String("huge")) {
        // A 1 x 1 picture whose header announces 100,000 x 100,000 pixels.
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
        }
        // In a PNG the IHDR width and height are the four-byte fields at bytes 16 and 20, after
        // the 8-byte signature and the chunk's length and type. Both fields get the same bytes.
        const QByteArray side = QByteArray::fromHex("000186a0");
        bytes.replace(16, 4, side);
        bytes.replace(20, 4, side);
        path += QStringLiteral(".png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    } else if (kind.contains(QLatin1Char('x'))) {
        // The limit is 4096 * 4096 = 16,777,216 pixels. 4097 x 4096 is 4096 pixels over it, and
        // 16384 x 16384 is sixteen times it.
        QCOMPARE(VxParamLabelWidget::maxImagePixels, qint64(4096) * 4096);
        QImage image(kind.section(QLatin1Char('x'), 0, 0).toInt(), kind.section(QLatin1Char('x'), 1).toInt(),
                     QImage::Format_Mono);
        image.fill(0);
        path += QStringLiteral(".png");
        QVERIFY(image.save(path));
        // Each file stays under 256 KiB, so the rejection rests on the pixel count, not the file
        // size.
        QVERIFY(QFileInfo(path).size() < 256 * 1024);
    }
    // Every kind leaves no image. The label shows "Image not found:" with the path, wraps its
    // words and still reports height for width.
    std::unique_ptr<VxParamLabelWidget> label(VxParamLabelWidget::fromImage(path));
    QVERIFY(label->image().isNull());
    QCOMPARE(label->text(), QStringLiteral("Image not found: %1").arg(path));
    QVERIFY(label->wordWrap());
    QVERIFY(label->hasHeightForWidth());
}

void TstParamEditors::rowHeightsFollowTheWidth()
{
    VxTreeWidget tree;
    tree.setColumnCount(2);
    tree.setItemDelegate(new VxItemDelegate(&tree));
    tree.setWordWrap(true);
    tree.resize(400, 300);
    // Forty x's with each "xxxx" replaced by "wor " give ten short words, which can wrap in a
    // narrow column.
    auto* text
        = new QTreeWidgetItem(&tree,
                              {QStringLiteral("Summary"),
                               QString(40, QLatin1Char('x')).replace(QStringLiteral("xxxx"), QStringLiteral("wor "))});
    // A group row has text only in column 0.
    auto* group = new QTreeWidgetItem(&tree, {QStringLiteral("Group")});
    auto* empty = new QTreeWidgetItem(&tree, {QStringLiteral("Empty"), QString()});
    auto* imageRow = new QTreeWidgetItem(&tree, {QStringLiteral("Image")});
    VxParamLabelWidget* label
        = VxParamLabelWidget::fromImage(writeImage(m_dir.filePath(QStringLiteral("row.png")), QSize(200, 100)));
    tree.setItemWidget(imageRow, 1, label);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    // At 60 pixels the value text wraps onto several lines.
    tree.setColumnWidth(0, 100);
    tree.setColumnWidth(1, 60);
    // The 200 x 100 image at 150 pixels wide gives a height of 75.
    label->resize(150, 10);
    updateRowHeights(&tree);
    const int narrow = text->data(1, Qt::SizeHintRole).toSize().height();
    QCOMPARE(imageRow->data(1, Qt::SizeHintRole).toSize(), QSize(150, 75));
    // A row with no value text and no widget gets no size hint at all.
    QVERIFY(!group->data(1, Qt::SizeHintRole).isValid());
    QVERIFY(!empty->data(1, Qt::SizeHintRole).isValid());

    // At 2000 pixels the text needs fewer lines, so its height must shrink.
    tree.setColumnWidth(1, 2000);
    updateRowHeights(&tree);
    const int wide = text->data(1, Qt::SizeHintRole).toSize().height();
    QVERIFY2(narrow > wide, qPrintable(QStringLiteral("%1 <= %2").arg(narrow).arg(wide)));

    // Another delegate keeps Qt's heights for texts; widgets are still sized.
    VxTreeWidget plain;
    plain.setColumnCount(2);
    auto* plainText = new QTreeWidgetItem(&plain, {QStringLiteral("Summary"), QStringLiteral("some words")});
    auto* plainImage = new QTreeWidgetItem(&plain, {QStringLiteral("Image")});
    VxParamLabelWidget* plainLabel = VxParamLabelWidget::fromImage(m_dir.filePath(QStringLiteral("row.png")));
    plain.setItemWidget(plainImage, 1, plainLabel);
    // Without VxItemDelegate the image row is still sized: 100 * 100 / 200 gives 50.
    plainLabel->resize(100, 10);
    updateRowHeights(&plain);
    QVERIFY(!plainText->data(1, Qt::SizeHintRole).isValid());
    QCOMPARE(plainImage->data(1, Qt::SizeHintRole).toSize(), QSize(100, 50));
}

void TstParamEditors::valueItems_data()
{
    QTest::addColumn<VxParam>("param");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("icons");
    QTest::addColumn<QString>("valueText");
    // "lock" means no editor widget: the cell shows the value text with an icon.
    QTest::addColumn<QString>("editor"); // object name, "-" for none, "lock" for the lock icon

    VxParam boolEditable = vxtest::param("b", "Flag", VxParamType::BOOLEAN, "true");
    VxParam boolLocked = vxtest::param("b", "Flag", VxParamType::BOOLEAN, "true", "", false);
    // An editable boolean has an editor, and its item text is empty.
    QTest::newRow("editable boolean") << boolEditable << QStringList {""} << 0 << ""
                                      << "TEST_BOOL_EDITOR";
    QTest::newRow("read-only boolean") << boolLocked << QStringList {"true"} << 0 << "true"
                                       << "lock";

    // The empty part of "a;;b" is skipped. "a" shows its choice's name, "b" shows its id, and the
    // one icon comes from the PREFERRED guidance.
    VxParam signal = vxtest::param("s", "Pins", VxParamType::SIGNAL, "a;;b");
    signal.choices = {choice("a", "Alpha", VxChoiceGuidance::PREFERRED)};
    QTest::newRow("signal a;;b") << signal << QStringList {"Alpha", "b"} << 1 << "Alpha;b"
                                 << "TEST_COMBO";
    VxParam multi = signal;
    multi.__set_multiSelect(true);
    // The same ids are joined by ";" in the single editor's text and by a line break when
    // multiSelect is set.
    QTest::newRow("multi signal a;;b") << multi << QStringList {"Alpha", "b"} << 1 << "Alpha\nb"
                                       << "TEST_EDIT";
    QTest::newRow("empty signal") << vxtest::param("s", "Pins", VxParamType::SIGNAL) << QStringList {""} << 0 << ""
                                  << "TEST_COMBO";

    VxParam mux = vxtest::param("m", "Route", VxParamType::MUX, "a;b");
    mux.choices = {choice("b", "Beta")};
    // An editable mux gets neither an editor nor cell text, though its items still name the
    // choices.
    QTest::newRow("editable mux") << mux << QStringList {"a", "Beta"} << 0 << "a;Beta"
                                  << "-";

    VxParam choiceParam = vxtest::param("c", "Parity", VxParamType::CHOICE, "odd");
    choiceParam.choices = {choice("even", "Even"), choice("odd", "Odd", VxChoiceGuidance::VALID)};
    // Only the current choice's name is listed.
    QTest::newRow("choice") << choiceParam << QStringList {"Odd"} << 0 << "Odd"
                            << "TEST_COMBO";
    VxParam block = vxtest::param("k", "Block", VxParamType::BLOCK, "free");
    block.choices = {choice("clk", "Clock")};
    QTest::newRow("block, unlisted") << block << QStringList {"free"} << 0 << "free"
                                     << "TEST_COMBO";

    VxParam tool = vxtest::param("t", "Wizard", VxParamType::CUSTOM_TOOL);
    QTest::newRow("custom tool") << tool << QStringList {"Launch Wizard"} << 0 << "Launch Wizard"
                                 << "TEST_CUSTOM_BUTTON";
    VxParam doc = vxtest::param("d", "Datasheet", VxParamType::DOC, "https://x.example/a.pdf", "", false);
    doc.__set_linkText("The sheet");
    QTest::newRow("doc") << doc << QStringList {"The sheet"} << 0 << "The sheet"
                         << "lock";
    VxParam docEditable = doc;
    docEditable.editable = true;
    QTest::newRow("editable doc") << docEditable << QStringList {"The sheet"} << 0 << "The sheet"
                                  << "TEST_DOC_EDITOR";
    VxParam number = vxtest::param("n", "Count", VxParamType::NUMERIC, "12");
    QTest::newRow("numeric") << number << QStringList {"12"} << 0 << "12"
                             << "TEST_NUMBER_EDITOR";
    QTest::newRow("string") << vxtest::param("x", "Name", VxParamType::STRING, "uart") << QStringList {"uart"} << 0
                            << "uart"
                            << "TEST_STRING_EDITOR";
    QTest::newRow("read-only image") << vxtest::param("i", "Picture", VxParamType::IMAGE, "/no/such.png", "", false)
                                     << QStringList {"/no/such.png"} << 0 << "/no/such.png"
                                     << "TEST_IMAGE_EDITOR";
    // Type 12 gets no editor and no cell text. Its item is the raw value.
    QTest::newRow("type 12") << vxtest::param("u", "Unknown", VxParamType::type(12), "v") << QStringList {"v"} << 0
                             << "v"
                             << "-";
}

void TstParamEditors::valueItems()
{
    QFETCH(VxParam, param);
    QFETCH(QStringList, items);
    QFETCH(int, icons);
    QFETCH(QString, valueText);
    QFETCH(QString, editor);

    VxParamViewWidget view;
    // The pairs of display text and icon that describe the value.
    const auto valueItems = view.paramValueItems(param);
    QCOMPARE(texts(valueItems), items);
    QCOMPARE(int(std::count_if(valueItems.begin(), valueItems.end(), [](const auto& i) { return !i.second.isNull(); })),
             icons);
    QCOMPARE(view.paramValueText(param), valueText);

    VxParamViewWidget::RowEditors editors;
    // A row that is not in a tree is owned by the test, so unique_ptr frees it.
    std::unique_ptr<QTreeWidgetItem> row(view.createParamItem(editors, param, false));
    QCOMPARE(row->data(0, ParamIdRole).toString(), QString::fromStdString(param.id));
    QCOMPARE(row->data(1, FilterTextRole).toString(), valueText);
    QCOMPARE(row->text(0), QString::fromStdString(param.displayName));
    // With no editor, the cell carries the value text and an icon.
    if (editor == QLatin1String("lock")) {
        QVERIFY(editors.empty());
        QVERIFY(!row->icon(1).isNull());
        QCOMPARE(row->text(1), valueText);
    } else if (editor == QLatin1String("-")) {
        QVERIFY(editors.empty());
        QVERIFY(row->icon(1).isNull());
        QVERIFY(row->text(1).isEmpty());
    } else {
        QCOMPARE(int(editors.size()), 1);
        // Takes ownership of the single editor, since no tree holds it.
        std::unique_ptr<QWidget> widget(editors.front().second);
        // Either the editor or one of its children carries the expected object name.
        QVERIFY(widget->objectName() == editor || widget->findChild<QWidget*>(editor));
        // Each editor keeps the whole parameter in its "param" property.
        QCOMPARE(widget->property("param").value<VxParam>(), param);
        QVERIFY(row->text(1).isEmpty());
    }
}

void TstParamEditors::formatNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("2") << 2.0 << "2";
    QTest::newRow("2.5") << 2.5 << "2.5";
    // 1e-7 prints as "0", and 1234567.125 keeps every digit without an exponent.
    QTest::newRow("1e-7") << 1e-7 << "0";
    QTest::newRow("-1.25") << -1.25 << "-1.25";
    QTest::newRow("1234567.125") << 1234567.125 << "1234567.125";
    QTest::newRow("100") << 100.0 << "100";
    QTest::newRow("0.25") << 0.25 << "0.25";
}

void TstParamEditors::formatNumber()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(VxParamViewWidget::formatNumber(value), text);
}

void TstParamEditors::choiceWidgetItems_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::vector<VxParamChoice>>("choices");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("firstHasIcon");

    QTest::newRow("no choices") << "v" << std::vector<VxParamChoice> {} << QStringList {"v"} << 0 << false;
    QTest::newRow("listed") << "b" << std::vector<VxParamChoice> {choice("a", "Alpha"), choice("b", "Beta")}
                            << QStringList {"Alpha", "Beta"} << 1 << false;
    // A current value whose choice is invisible is put first and made current, ahead of the
    // visible choices.
    QTest::newRow("invisible choice") << "h"
                                      << std::vector<VxParamChoice> {choice("a", "Alpha"),
                                                                     choice("h", "Hidden", -1, false)}
                                      << QStringList {"Hidden", "Alpha"} << 0 << false;
    // An unlisted value is shown first under its id. It gets an icon only when the choices carry
    // guidance.
    QTest::newRow("unlisted, guidance shown")
        << "x" << std::vector<VxParamChoice> {choice("a", "Alpha", VxChoiceGuidance::VALID)}
        << QStringList {"x", "Alpha"} << 0 << true;
    QTest::newRow("unlisted, no guidance")
        << "x" << std::vector<VxParamChoice> {choice("a", "Alpha")} << QStringList {"x", "Alpha"} << 0 << false;
    // When two choices share the current id, the later one becomes current.
    QTest::newRow("later equal choice wins")
        << "a" << std::vector<VxParamChoice> {choice("a", "First"), choice("a", "Second")}
        << QStringList {"First", "Second"} << 1 << false;
}

void TstParamEditors::choiceWidgetItems()
{
    QFETCH(QString, value);
    QFETCH(std::vector<VxParamChoice>, choices);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    QFETCH(bool, firstHasIcon);

    VxParamChoiceWidget editor;
    QSignalSpy changed(&editor, &VxParamChoiceWidget::valueChanged);
    QSignalSpy finished(&editor, &VxParamChoiceWidget::editingFinished);
    // Both spies exist before the first setValue, so neither call may emit anything.
    editor.setValue(value, choices);
    QCOMPARE(comboTexts(editor.combo()), items);
    QCOMPARE(editor.combo()->currentIndex(), current);
    QCOMPARE(!editor.combo()->itemIcon(0).isNull(), firstHasIcon);
    QCOMPARE(editor.value(), value);
    QCOMPARE(editor.combo()->objectName(), QStringLiteral("TEST_COMBO"));
    // Rebuilding reports nothing.
    editor.setValue(value, choices);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(finished.size(), 0);
}

void TstParamEditors::choiceWidgetReports()
{
    VxParamChoiceWidget editor;
    editor.setValue(QStringLiteral("h"), {choice("a", "Alpha"), choice("h", "Hidden", -1, false)});
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QSignalSpy changed(&editor, &VxParamChoiceWidget::valueChanged);
    QSignalSpy finished(&editor, &VxParamChoiceWidget::editingFinished);

    // The wheel goes past the combo.
    QWheelEvent wheel(QPointF(5, 5), editor.combo()->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(editor.combo(), &wheel);
    QCOMPARE(editor.combo()->currentIndex(), 0);
    QCOMPARE(changed.size(), 0);

    // A user change reports the new id once, followed by one editingFinished.
    editor.combo()->setCurrentIndex(1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.last().first().toString(), QStringLiteral("a"));
    QCOMPARE(finished.size(), 1);
    // Item 0 is the invisible current choice, so its value is again "h".
    editor.combo()->setCurrentIndex(0);
    QCOMPARE(editor.value(), QStringLiteral("h"));

    editor.combo()->clearFocus();
    QSignalSpy touched(&editor, &VxParamChoiceWidget::userInteractionDetected);
    // Gaining focus counts as the user touching the editor.
    editor.combo()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(touched.size() >= 1);
}

void TstParamEditors::blockEditorTakesTypedText()
{
    VxParamSingleBlockWidget editor;
    editor.setValue(QStringLiteral("clk"), {choice("clk", "Clock"), choice("pll", "PLL")});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(editor.gotoButton()->isVisible());
    QCOMPARE(editor.gotoButton()->objectName(), QStringLiteral("TEST_GOTO"));
    QSignalSpy changed(&editor, &VxParamChoiceWidget::valueChanged);
    QSignalSpy finished(&editor, &VxParamChoiceWidget::editingFinished);
    QLineEdit* edit = editor.combo()->lineEdit();
    QVERIFY(edit);

    // Enter reports even an unchanged value.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(finished.size() >= 1);
    QCOMPARE(changed.size(), finished.size());
    QCOMPARE(changed.last().first().toString(), QStringLiteral("clk"));

    edit->selectAll();
    // Typing a choice's display name stores that choice's id.
    QTest::keyClicks(edit, QStringLiteral("PLL"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(editor.value(), QStringLiteral("pll"));

    edit->selectAll();
    // Text that matches no choice is kept as the value itself.
    QTest::keyClicks(edit, QStringLiteral("my_clock"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(editor.value(), QStringLiteral("my_clock"));

    QSignalSpy gone(&editor, &VxParamSingleBlockWidget::gotoResource);
    // The goto button emits the current value, including one that is not listed.
    QTest::mouseClick(editor.gotoButton(), Qt::LeftButton);
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone.first().first().toString(), QStringLiteral("my_clock"));

    // With an empty value there is nothing to go to, so the button is hidden.
    editor.setValue(QString(), {choice("clk", "Clock")});
    QVERIFY(!editor.gotoButton()->isVisible());
}

void TstParamEditors::singleSignalGoto_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<int>("dialogResult");
    QTest::addColumn<QString>("reached"); // "" for no gotoSignal, "box" for the critical box

    // With a single target the editor goes straight to it and offers no dialog.
    QTest::newRow("one target") << "a" << QStringList() << 0 << "a";
    // The empty part is dropped and "b", which is unlisted, is offered under its id. Accepting
    // takes the scripted "b".
    QTest::newRow("two separators between two ids, accepted")
        << "a;;b" << QStringList {"a=Alpha", "b=b"} << int(QDialog::Accepted) << "b";
    QTest::newRow("two ids, cancelled") << "a;b" << QStringList {"a=Alpha", "b=b"} << int(QDialog::Rejected) << "";
    // Values with no id at all end in the critical box.
    QTest::newRow("only a separator") << ";" << QStringList() << 0 << "box";
    QTest::newRow("only separators") << ";;;" << QStringList() << 0 << "box";
}

void TstParamEditors::singleSignalGoto()
{
    QFETCH(QString, value);
    QFETCH(QStringList, offered);
    QFETCH(int, dialogResult);
    QFETCH(QString, reached);

    vxtest::ScriptedDialogs dialogs;
    ScriptedSignalWidget editor(QStringLiteral("dev"));
    editor.setValue(value, {choice("a", "Alpha")});
    // The scripted reply always names "b". It is only used when a dialog is asked for.
    editor.answer = {dialogResult, QStringLiteral("b")};
    QSignalSpy gone(&editor, &VxParamSingleSignalWidget::gotoSignal);
    QSignalSpy finished(&editor, &VxParamChoiceWidget::editingFinished);
    // Scripts an OK for the critical box, which shows this text.
    if (reached == QLatin1String("box"))
        dialogs.answer(QMessageBox::Ok, QStringLiteral("No target specified to go to."));
    editor.raiseGotoSignal();
    QCOMPARE(editor.offered, offered);
    if (reached.isEmpty() || reached == QLatin1String("box")) {
        QCOMPARE(gone.size(), 0);
        QCOMPARE(finished.size(), 0);
        if (reached == QLatin1String("box"))
            QCOMPARE(dialogs.last().icon, QMessageBox::Critical);
        return;
    }
    QCOMPARE(gone.size(), 1);
    // gotoSignal carries the device name passed to the constructor and the target id.
    QCOMPARE(gone.first(), (QVariantList {QStringLiteral("dev"), reached}));
    QCOMPARE(finished.size(), 1);
}

void TstParamEditors::unlistedSignalText()
{
    VxParamSingleSignalWidget unknown(QStringLiteral("dev"));
    unknown.setValue(QStringLiteral("x;y"), {choice("a", "Alpha")});
    // Unknown ids leave the whole value as the item text.
    QCOMPARE(unknown.combo()->itemText(0), QStringLiteral("x;y"));
    QCOMPARE(unknown.value(), QStringLiteral("x;y"));

    VxParamSingleSignalWidget hidden(QStringLiteral("dev"));
    hidden.setValue(QStringLiteral("x;y"), {choice("x", "Ex", -1, false), choice("y", "Why", -1, false)});
    // When every part matches a choice, even an invisible one, the names are joined with ";". The
    // value itself keeps the ids.
    QCOMPARE(hidden.combo()->itemText(0), QStringLiteral("Ex;Why"));
    QCOMPARE(hidden.value(), QStringLiteral("x;y"));
}

void TstParamEditors::targetChoicesList()
{
    // "b" appears twice and "z" is not a known choice.
    const auto list = targetChoices(
        {"b", "z", "a", "b"}, {choice("a", "Alpha", VxChoiceGuidance::PREFERRED), choice("b", "Beta", -1, false)});
    // The known ids come in choice order, each once, followed by the unknown "z".
    QCOMPARE(ids(list), (QStringList {"a=Alpha", "b=Beta", "z=z"}));
    // The invisible "b" is listed as visible, and "a" keeps its guidance.
    QVERIFY(list[1].visible);
    QVERIFY(list[0].__isset.guidance);
    // Without choices, unknown ids are kept as often as they occur.
    QCOMPARE(ids(targetChoices({"q", "q"}, {})), (QStringList {"q=q", "q=q"}));
}

void TstParamEditors::multiSignalEditor()
{
    vxtest::ScriptedDialogs dialogs;
    ScriptedMultiSignalWidget editor(QStringLiteral("dev"));
    const std::vector<VxParamChoice> choices {choice("a", "Alpha"), choice("b", "Beta")};
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    // Neither an empty list nor a list holding one empty string names a target, so the goto button
    // stays hidden.
    editor.setValue({}, QStringLiteral("Pins"), QStringList(), choices);
    QVERIFY(!editor.gotoButton()->isVisible());
    editor.setValue({}, QStringLiteral("Pins"), QStringList {QString()}, choices);
    QVERIFY(!editor.gotoButton()->isVisible());

    editor.setValue({{QStringLiteral("Alpha"), QIcon()}}, QStringLiteral("Pins"), QStringList {QStringLiteral("a")},
                    choices);
    QVERIFY(editor.gotoButton()->isVisible());
    QSignalSpy gone(&editor, &VxParamMultiSignalWidget::gotoSignal);
    QTest::mouseClick(editor.gotoButton(), Qt::LeftButton);
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone.first(), (QVariantList {QStringLiteral("dev"), QStringLiteral("a")}));

    // Accepting with nothing ticked empties the value and still reports.
    QSignalSpy changed(&editor, &VxParamMultiSignalWidget::valueChanged);
    QSignalSpy finished(&editor, &VxParamMultiSignalWidget::editingFinished);
    // Accepting with nothing ticked empties the value, and the change is still reported.
    editor.signalsAnswer = {QDialog::Accepted, {}};
    QTest::mouseClick(editor.editButton(), Qt::LeftButton);
    QCOMPARE(editor.value(), QStringList());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(finished.size(), 1);
    // Cancel changes nothing.
    editor.signalsAnswer = {QDialog::Rejected, {QStringLiteral("a")}};
    // editValue runs the same flow as clicking the edit button.
    editor.editValue();
    QCOMPARE(editor.value(), QStringList());
    QCOMPARE(changed.size(), 1);

    // A value of separators only names no target: the box, and nothing emitted.
    editor.setValue({}, QStringLiteral("Pins"), QStringLiteral(";;").split(QLatin1Char(';')), choices);
    dialogs.answer(QMessageBox::Ok, QStringLiteral("No target specified to go to."));
    editor.raiseGotoSignal();
    QCOMPARE(gone.size(), 1);
}

void TstParamEditors::realSignalsDialog()
{
    // The real editor opens the real dialog, which ModalAnswer drives.
    VxParamMultiSignalWidget editor(QStringLiteral("dev"));
    editor.setValue({}, QStringLiteral("Interrupt pins"), QStringList {QStringLiteral("c")},
                    {choice("a", "Alpha"), choice("b", "Beta", VxChoiceGuidance::VALID), choice("c", "Gamma")});
    QString title;
    QString label;
    vxtest::ModalAnswer answer([&](QDialog& dialog) {
        title = dialog.windowTitle();
        label = dialog.findChild<QLabel*>()->text();
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("TEST_LIST"));
        list->item(0)->setCheckState(Qt::Checked);
        // "c" started ticked and is cleared here. The value is "a", "b" in list order.
        list->item(2)->setCheckState(Qt::Unchecked);
        list->item(1)->setCheckState(Qt::Checked);
        dialog.accept();
    });
    editor.editValue();
    QVERIFY(answer.answered());
    QCOMPARE(title, QStringLiteral("Select signal(s)"));
    // The label names the parameter's display name.
    QCOMPARE(label, QStringLiteral("Select any signal(s) to connect to 'Interrupt pins'."));
    QCOMPARE(editor.value(), (QStringList {"a", "b"}));
}

void TstParamEditors::customToolButton()
{
    VxParamCustomWidget editor(QStringLiteral("Launch Wizard"));
    QSignalSpy finished(&editor, &VxParamCustomWidget::editingFinished);
    // launch is false until the button has been clicked.
    QVERIFY(!editor.launch());
    QTest::mouseClick(editor.editButton(), Qt::LeftButton);
    QVERIFY(editor.launch());
    QCOMPARE(finished.size(), 1);
    // The user property the delegate reads is "launch".
    QCOMPARE(editor.metaObject()->userProperty().name(), "launch");
}

void TstParamEditors::choiceDialogFilter()
{
    VxParamChoiceDialog dialog;
    dialog.setCheckableChoices({choice("a", "ALPHA one"), choice("b", "Beta"), choice("c", "Gamma")},
                               {QStringLiteral("c")});
    QListWidget* list = dialog.list();
    QCOMPARE(list->count(), 3);
    // A checkable list starts without a current item.
    QCOMPARE(list->currentItem(), nullptr);
    // The filter ignores case, so "alpha" matches "ALPHA one".
    dialog.filterBox()->setFilterText(QStringLiteral("alpha"));
    QVERIFY(!list->item(0)->isHidden());
    QVERIFY(list->item(1)->isHidden());
    QVERIFY(!list->item(2)->isHidden()); // ticked: never hidden
    dialog.filterBox()->clearFilter();
    for (int i = 0; i < list->count(); ++i)
        QVERIFY(!list->item(i)->isHidden());

    list->item(0)->setCheckState(Qt::Checked);
    // checkedIds follow list order, not the order of ticking.
    QCOMPARE(dialog.checkedIds(), (QStringList {"a", "c"}));
}

void TstParamEditors::choiceDialogFills()
{
    VxParamChoiceDialog dialog;
    // A choice with an empty id and an invisible choice are not listed. The list is empty and "h"
    // does not become current.
    dialog.setChoices({choice("", "No id"), choice("h", "Hidden", -1, false)}, QStringLiteral("h"));
    QCOMPARE(dialog.list()->count(), 0);
    QVERIFY(dialog.currentId().isEmpty());
    QVERIFY(dialog.checkedIds().isEmpty());

    dialog.setChoices({choice("a", "One"), choice("a", "Two"), choice("b", "Three")}, QStringLiteral("a"));
    QCOMPARE(dialog.list()->count(), 3);
    // With two rows for "a", the last of them becomes current.
    QCOMPARE(dialog.list()->currentRow(), 1);
    QCOMPARE(dialog.currentId(), QStringLiteral("a"));
    // A current id that no row has leaves no current id.
    dialog.setChoices({choice("a", "One")}, QStringLiteral("zzz"));
    QVERIFY(dialog.currentId().isEmpty());
}

// Creates the application and runs every private slot in declaration order.
QTEST_MAIN(TstParamEditors)
#include "tst_parameditors.moc"
