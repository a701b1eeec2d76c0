// The parameter view with hand-made parameters: rows and groups, commits of
// each editor, the filter, rebuilds that keep the row and scroll position,
// reset, notices, the view state, links, hostile parameter data, the tool
// tips of descriptions and hosts that rebuild from inside a commit.

#include "app_framework/widgets/vxfilterbox.h"
#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/notices/vxnoticeset.h"
#include "configurator_core/notices/vxnoticetype.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/parambuilder.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "xml_documents/paramview/vxeditbutton.h"
#include "xml_documents/paramview/vxparamchoicewidget.h"
#include "xml_documents/paramview/vxparamcustomwidget.h"
#include "xml_documents/paramview/vxparamviewwidget.h"
#include "xml_documents/paramview/vxtreewidget.h"

#include "app_framework/widgets/vxcombobox.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nimbar::config_toolkit;
using namespace nimbar::config_toolkit::paramview;
using nimbar::thrift::VxChoiceGuidance;
using nimbar::thrift::VxParam;
using nimbar::thrift::VxParamType;
using vxtest::choice;

// Drives a VxParamViewWidget with parameters made by the vxtest helpers and checks what its tree,
// editors, actions, stored settings and name tips do. A Host plays the owner of the records: it
// registers the view's handlers, logs each commit, tool launch, go-to and selection, and by
// default calls setParams again from inside the commit handler. The free helpers find rows and
// editors by the ParamIdRole of column 0, let a rebuild's deferred layout run, and hover a name to
// read the tip Qt shows, while OpenCounter watches which files get opened meanwhile. init()
// empties the settings store before each case, so a remembered row or collapsed group never leaks
// from one case into the next.
Q_DECLARE_METATYPE(std::vector<VxParam>)

namespace {

// First argument of every setParams call here; the notice lookup in notices() returns a set only
// when the device it is asked about equals this string.
const QString device = QStringLiteral("dev");

// P1 and P3 in group A, P2 without group, P4 invisible.
std::vector<VxParam> structureParams()
{
    // Built first so that its visibility can be turned off; no row is expected for it, and
    // selectParam("P4") must then fail.
    VxParam p4 = vxtest::param("P4", "Hidden", VxParamType::STRING, "h");
    p4.visible = false;
    // The tree is expected to list group A's row, holding P1 and P3, above P2, although P2 lies
    // between them in this vector.
    return {vxtest::param("P1", "First", VxParamType::STRING, "one", "A"),
            vxtest::param("P2", "Second", VxParamType::BOOLEAN, "false"),
            vxtest::param("P3", "Third", VxParamType::STRING, "three", "A"), p4};
}

// Many rows, so that the tree scrolls.
std::vector<VxParam> manyParams(int count, const std::string& prefix = "row")
{
    // Builds count rows with ids prefix+i, names "Row i" and values "vi"; odd i go to group "Odd"
    // and even i to "Even". For example i = 3 gives id row3, name "Row 3", value v3 in group Odd,
    // so 200 rows make two groups of 100.
    std::vector<VxParam> params;
    for (int i = 0; i < count; ++i)
        params.push_back(vxtest::param(prefix + std::to_string(i), "Row " + std::to_string(i), VxParamType::STRING,
                                       "v" + std::to_string(i), i % 2 ? "Odd" : "Even", false));
    return params;
}

// Walks the tree in pre-order and gives each row's column 0 text, with two spaces before any row
// that has a parent; hidden rows are listed too, so this shows how the tree is built, not what the
// filter leaves.
QStringList structure(QTreeWidget* tree)
{
    QStringList rows;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        rows << QString((*it)->parent() ? QStringLiteral("  ") : QString()) + (*it)->text(0);
    return rows;
}

// The same walk without indentation, skipping rows whose hidden flag is set; children of a
// collapsed group are still listed, which is why filter() checks expansion on its own.
QStringList shownRows(QTreeWidget* tree)
{
    QStringList rows;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (!(*it)->isHidden())
            rows << (*it)->text(0);
    }
    return rows;
}

// Gives the widget in column 1 of the first row, in iteration order, whose ParamIdRole equals the
// id; it is null when no row has that id or when the widget is not a W, since qobject_cast fails
// on another type.
template <class W> W* editorOf(VxParamViewWidget& view, const QString& id)
{
    for (QTreeWidgetItemIterator it(view.tree()); *it; ++it) {
        if ((*it)->data(0, ParamIdRole).toString() == id)
            return qobject_cast<W*>(view.tree()->itemWidget(*it, 1));
    }
    return nullptr;
}

// Same search as editorOf, returning the row itself, or null when no row carries the id.
QTreeWidgetItem* rowOf(VxParamViewWidget& view, const QString& id)
{
    for (QTreeWidgetItemIterator it(view.tree()); *it; ++it) {
        if ((*it)->data(0, ParamIdRole).toString() == id)
            return *it;
    }
    return nullptr;
}

// Waits for the rebuild's deferred layout.
void settle()
{
    // A zero wait lets queued events, among them the layout a rebuild defers, run once; events
    // posted during that pass may still wait, which is why some checks use QTRY.
    QTest::qWait(0);
    QCoreApplication::processEvents();
}

// A host as a configurator is: it applies a commit to its records and
// rebuilds at once, from inside the commit.
struct Host
{
    // The handlers capture this, so the Host has to stay at one address for as long as the view
    // may call them.
    explicit Host(VxParamViewWidget& v, std::vector<VxParam> p)
        : view(v)
        , params(std::move(p))
    {
        view.setCommitUserEditHandler([this](const VxParam& param, const QString& value) {
            // Logs "id old -> new", where old is the value in the VxParam the view passes and new
            // is the text committed, e.g. "S uart -> spi".
            commits << QStringLiteral("%1 %2 -> %3")
                           .arg(QString::fromStdString(param.id), QString::fromStdString(param.value), value);
            // Every stored entry with that id takes the new value, so with repeated ids all of
            // them change.
            for (VxParam& stored : params) {
                if (stored.id == param.id)
                    stored.value = value.toStdString();
            }
            // Rebuilding right here, from inside the view's own commit, is the case
            // hostRebuildingDuringARebuild relies on; hostileData turns it off so that any stray
            // commit only shows up in the log.
            if (rebuildOnCommit)
                show();
        });
        view.setLaunchCustomToolHandler(
            [this](const nimbar::thrift::VxCustomToolInfo& info) { launches << QString::fromStdString(info.path); });
        view.setGotoLocationHandler([this](const QString&, const QString& s) { gotos << s; });
        view.setGotoResourceHandler([this](const QString& s) { gotos << s; });
        view.setSelectionChangedHandler([this](const VxParam& p) { selections << QString::fromStdString(p.id); });
    }
    // Passes info as both the info id and the shown name; the fourth argument true keeps the reset
    // action enabled, as resetQuestion shows.
    void show(const QString& info = QStringLiteral("obj")) { view.setParams(device, info, info, true, params, false); }

    VxParamViewWidget& view;
    std::vector<VxParam> params;
    bool rebuildOnCommit = true;
    QStringList commits;
    QStringList launches;
    QStringList gotos;
    QStringList selections;
};

// One label's text and text format; markupInDataIsText requires every format to be Qt::PlainText.
struct ShownText
{
    QString text;
    Qt::TextFormat format;
};

// Shows one parameter whose data holds the markup ("image": as the image's
// path; "tool": as the custom tool's name; "signals": as a signal's name;
// "dialog": as the name the signal dialog asks about, which is then opened
// and closed), and gives the labels that show the markup.
QList<ShownText> markupShown(const QString& kind, const std::string& markup)
{
    // Builds one view per call, so running it in a copy of the process and then again in this one
    // leaves no shared state between the two runs.
    VxParamViewWidget view;
    VxParam param;
    // The markup sits in exactly one place per kind: the image value, the tool's name, a choice's
    // name or the parameter's name, so the collected labels come from that place only.
    if (kind == QLatin1String("image")) {
        param = vxtest::param("I", "Picture", VxParamType::IMAGE, markup);
    } else if (kind == QLatin1String("tool")) {
        param = vxtest::param("T", markup, VxParamType::CUSTOM_TOOL);
    } else {
        param = vxtest::param("S", kind == QLatin1String("dialog") ? markup : "Pins", VxParamType::SIGNAL, "a");
        // Multi-select with one choice, so that the edit button opens the signal dialog the
        // "dialog" kind needs.
        param.__set_multiSelect(true);
        param.choices = {choice("a", kind == QLatin1String("signals") ? markup : "Alpha")};
    }
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("obj"), true, {param}, false);
    view.show();
    // An empty list makes the caller's isEmpty check fail, rather than going on with a window that
    // never appeared.
    if (!QTest::qWaitForWindowExposed(&view))
        return {};
    settle();
    QList<ShownText> shown;
    // Any label below the given widget whose text contains the raw markup counts, whatever its
    // text format.
    const auto collect = [&](QWidget& widget) {
        for (const QLabel* label : widget.findChildren<QLabel*>()) {
            if (label->text().contains(QString::fromStdString(markup)))
                shown.append({label->text(), label->textFormat()});
        }
    };
    collect(view);
    if (kind == QLatin1String("dialog")) {
        // Set up before the click, this answer runs on the dialog that opens, collects its labels
        // and rejects it, so that the modal click returns.
        vxtest::ModalAnswer answer([&](QDialog& dialog) {
            collect(dialog);
            dialog.reject();
        });
        QTest::mouseClick(view.findChild<VxEditButton*>(QStringLiteral("TEST_EDIT")), Qt::LeftButton);
    }
    return shown;
}

// Rests the pointer on the name of the parameter (a tool-tip event to the
// tree's viewport, as Qt sends one) and gives the text of the tip then shown.
QString hoverName(VxParamViewWidget& view, const QString& id)
{
    // Aims at the middle of column 0 horizontally and at the vertical centre of the row; the row
    // must exist, since rowOf gives null otherwise.
    QTreeWidget* tree = view.tree();
    const QPoint pos(tree->columnViewportPosition(0) + tree->columnWidth(0) / 2,
                     tree->visualItemRect(rowOf(view, id)).center().y());
    // The global position comes from the viewport, as it would for an event Qt makes itself, so
    // the tip appears where the pointer is.
    QHelpEvent event(QEvent::ToolTip, pos, tree->viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(tree->viewport(), &event);
    // Finds the tip by the object name Qt gives its tool-tip label, among visible top-level
    // widgets; an empty string means no tip was shown.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return qobject_cast<QLabel*>(widget)->text();
    }
    return QString();
}

// Counts the opens of one file while it lives.
class OpenCounter
{
public:
    // The watch starts when this object is made, so only opens after construction are counted; if
    // inotify_init1 fails, m_fd stays negative and opens() always returns 0.
    explicit OpenCounter(const QString& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // Reads every pending event and adds its opens to the running total; IN_NONBLOCK makes read
    // return -1 once the queue is empty instead of waiting, which ends the loop.
    int opens()
    {
        // Aligned for inotify_event, so that the records can be read in place through the cast
        // below.
        alignas(inotify_event) char buffer[4096];
        ssize_t size = 0;
        while (m_fd >= 0 && (size = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++m_opens;
                // Each record is the fixed header plus len bytes of name; for a watch on a single
                // file len is 0, so the records follow each other at the header's size.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_opens;
    }

private:
    // Descriptor from inotify_init1, negative when it failed; the destructor closes it only when
    // it is valid.
    int m_fd;
    // Running total across calls, since each read drains the events it counts.
    int m_opens = 0;
};

// The format of the first fragment of the rich text whose text contains the word.
QTextCharFormat formatIn(const QString& html, const QString& word)
{
    // Walks all blocks, table cells included, and their fragments in document order; a word split
    // across two fragments is not found, and the default format returned then has normal weight,
    // which makes the bold checks fail.
    QTextDocument document;
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(word))
                return it.fragment().charFormat();
        }
    }
    return QTextCharFormat();
}

// A parameter with the description; a NUMERIC one gets a range, which its tip shows.
VxParam described(const QString& kind, const QString& desc)
{
    // The id is always "D"; only "numeric" gives a NUMERIC parameter, so any other kind, "notice"
    // included, is a STRING one.
    VxParam param = kind == QLatin1String("numeric") ? vxtest::param("D", "Described", VxParamType::NUMERIC, "4")
                                                     : vxtest::param("D", "Described", VxParamType::STRING, "x");
    if (kind == QLatin1String("numeric"))
        param.__set_range(vxtest::range(0, 10, 1, 0));
    param.desc = desc.toStdString();
    return param;
}

} // namespace

// QtTest calls each xxx_data slot before the case of the same name, runs initTestCase once, and
// runs init before every case.
class TstParamView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void construction();
    void structureAndGroups();
    void emptyInfoId();
    void commits();
    void commitsOfChoiceEditors();
    void filter();
    void rebuildKeepsRowAndScroll();
    void resetQuestion();
    void notices();
    void viewStateThroughSettings();
    void docLinks_data();
    void docLinks();
    void hostileData_data();
    void hostileData();
    void markupInDataIsText_data();
    void markupInDataIsText();
    void descriptionTipsReadNoFile_data();
    void descriptionTipsReadNoFile();
    void descriptionTipsAreBounded_data();
    void descriptionTipsAreBounded();
    void deeplyNestedDescriptions_data();
    void deeplyNestedDescriptions();
    void descriptionTipsAreMadeOnce();
    void formattedDescriptionTip();
    void hostRebuildingDuringARebuild();
    void destroyedWithLayoutPending();
};

void TstParamView::initTestCase()
{
    // Fixes the names the QSettings store is keyed by, so init() and the cases reach the store the
    // view writes; the display name is what resetQuestion expects as the title of the reset
    // question.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaro_Technologies_AG"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_paramview"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Param View Test"));
}

void TstParamView::init()
{
    // Each case starts without a remembered row or collapsed group.
    QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).clear();
}

// Checks the tree's object name and headers, the toolbar's title and the named tool buttons, and
// that the reset action is shown only while a reset handler is set; an empty handler hides it
// again.
void TstParamView::construction()
{
    VxParamViewWidget view;
    QCOMPARE(view.tree()->objectName(), QStringLiteral("TEST_TREE"));
    QCOMPARE(view.tree()->headerItem()->text(0), QStringLiteral("Name"));
    QCOMPARE(view.tree()->headerItem()->text(1), QStringLiteral("Value"));
    QVERIFY(!view.resetAction()->isVisible());
    QVERIFY(view.collapseAction()->isVisible());
    QVERIFY(view.findChild<QWidget*>(QStringLiteral("TEST_RESET")));
    QVERIFY(view.findChild<QWidget*>(QStringLiteral("TEST_COLLAPSEALL")));
    QVERIFY(view.findChild<QWidget*>(QStringLiteral("TEST_EXPANDALL")));
    QVERIFY(view.findChild<QLineEdit*>(QStringLiteral("TEST_FILTER")));
    QCOMPARE(view.toolBar()->windowTitle(), QStringLiteral("Parameters"));
    view.setResetToDefaultsHandler([](QString, QString, QString) {});
    QVERIFY(view.resetAction()->isVisible());
    view.setResetToDefaultsHandler({});
    QVERIFY(!view.resetAction()->isVisible());
}

// A group row gets the id "GROUP: " plus the group's name and is told apart by isGroupItem;
// selecting it leaves currentParam as a default VxParam.
void TstParamView::structureAndGroups()
{
    VxParamViewWidget view;
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, structureParams(), false);
    QCOMPARE(structure(view.tree()), (QStringList {"A", "  First", "  Third", "Second"}));
    QVERIFY(VxParamViewWidget::isGroupItem(view.tree()->topLevelItem(0)));
    QCOMPARE(view.tree()->topLevelItem(0)->data(0, ParamIdRole).toString(), QStringLiteral("GROUP: A"));
    QVERIFY(view.collapseAction()->isVisible());
    QVERIFY(view.separatorAction()->isVisible());
    // No row exists for the invisible P4, and "A" names a group, not a parameter id, so both
    // selections fail.
    QVERIFY(!view.selectParam(QStringLiteral("P4")));
    QVERIFY(!view.selectParam(QStringLiteral("A")));
    QVERIFY(view.selectParam(QStringLiteral("P3")));
    QCOMPARE(QString::fromStdString(view.currentParam().id), QStringLiteral("P3"));
    // A group row is no parameter.
    view.tree()->setCurrentItem(view.tree()->topLevelItem(0));
    QCOMPARE(view.currentParam(), VxParam());

    // A single ungrouped parameter leaves no group, so the collapse and expand actions are hidden.
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true,
                   {vxtest::param("P2", "Second", VxParamType::STRING)}, false);
    QCOMPARE(structure(view.tree()), (QStringList {"Second"}));
    QVERIFY(!view.collapseAction()->isVisible());
    QVERIFY(!view.expandAction()->isVisible());
}

// Three calls: select P3 and rebuild, which stores P3 as the remembered row; select P2; then
// rebuild with an empty info id. The empty call builds no rows, disables reset, and does not store
// P2.
void TstParamView::emptyInfoId()
{
    VxParamViewWidget view;
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, structureParams(), false);
    view.selectParam(QStringLiteral("P3"));
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, structureParams(), false);
    view.selectParam(QStringLiteral("P2"));
    view.setParams(device, QString(), QString(), true, structureParams(), false);
    QCOMPARE(view.tree()->topLevelItemCount(), 0);
    QVERIFY(!view.resetAction()->isEnabled());
    QVERIFY(!view.collapseAction()->isVisible());
    QVERIFY(!view.expandAction()->isVisible());
    // The empty call wrote no state: P3 is still the remembered row.
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QCOMPARE(settings.value(QStringLiteral("VxParamViewWidget/currentSelection")).toString(), QStringLiteral("P3"));
}

// Covers the string, boolean, number and custom-tool editors; Ctrl+A selects all text, so the
// typed keys replace the old value.
void TstParamView::commits()
{
    VxParamViewWidget view;
    VxParam number = vxtest::param("N", "Count", VxParamType::NUMERIC, "4");
    number.__set_range(vxtest::range(0, 255, 1, 0));
    VxParam tool = vxtest::param("T", "Wizard", VxParamType::CUSTOM_TOOL);
    tool.customTool.path = "/opt/wizard";
    Host host(view,
              {vxtest::param("S", "Name", VxParamType::STRING, "uart"),
               vxtest::param("B", "Flag", VxParamType::BOOLEAN, "false"), number, tool});
    host.show();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();

    auto* edit = editorOf<QLineEdit>(view, QStringLiteral("S"));
    QVERIFY(edit);
    QCOMPARE(edit->objectName(), QStringLiteral("TEST_STRING_EDITOR"));
    edit->setFocus();
    // Return with the text unchanged commits nothing.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(host.commits, QStringList());

    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("spi"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(host.commits, (QStringList {"S uart -> spi"}));
    // A commit also makes its row current.
    QCOMPARE(QString::fromStdString(view.currentParam().id), QStringLiteral("S"));
    settle();

    // The rebuilt editor compares against the committed text.
    edit = editorOf<QLineEdit>(view, QStringLiteral("S"));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(host.commits.size(), 1);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("i2c"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(host.commits.last(), QStringLiteral("S spi -> i2c"));
    settle();

    // The host rebuilt on each commit, so every editor is fetched anew instead of using the
    // destroyed one.
    auto* box = editorOf<QCheckBox>(view, QStringLiteral("B"));
    QVERIFY(box);
    // A click 5 pixels in from the left edge, halfway down, lands on the check indicator; each
    // click toggles and commits the old text and the new, "false" to "true" and back.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QCOMPARE(host.commits.last(), QStringLiteral("B false -> true"));
    settle();
    box = editorOf<QCheckBox>(view, QStringLiteral("B"));
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QCOMPARE(host.commits.last(), QStringLiteral("B true -> false"));
    settle();

    // A number editor takes any text.
    auto* numberEdit = editorOf<QLineEdit>(view, QStringLiteral("N"));
    // The status tip is built from the range: minimum 0, maximum 255, step 1.
    QCOMPARE(numberEdit->statusTip(), QStringLiteral("Enter a number between 0 and 255 with a step of 1."));
    numberEdit->setFocus();
    QTest::keyClick(numberEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(numberEdit, QStringLiteral("lots"));
    QTest::keyClick(numberEdit, Qt::Key_Return);
    // The text is committed as typed even though it is no number in the range.
    QCOMPARE(host.commits.last(), QStringLiteral("N 4 -> lots"));
    settle();

    // A custom tool's button calls the launch handler with the tool's path; it commits nothing and
    // makes the tool's row current.
    const int committed = host.commits.size();
    auto* toolEditor = editorOf<VxParamCustomWidget>(view, QStringLiteral("T"));
    QVERIFY(toolEditor);
    QTest::mouseClick(toolEditor->findChild<QPushButton*>(QStringLiteral("TEST_CUSTOM_BUTTON")), Qt::LeftButton);
    QCOMPARE(host.launches, (QStringList {"/opt/wizard"}));
    QCOMPARE(host.commits.size(), committed);
    QCOMPARE(QString::fromStdString(view.currentParam().id), QStringLiteral("T"));
}

// A CHOICE editor commits as soon as another choice is picked, and a BLOCK editor takes typed text
// that names none of its choices.
void TstParamView::commitsOfChoiceEditors()
{
    VxParamViewWidget view;
    VxParam parity = vxtest::param("C", "Parity", VxParamType::CHOICE, "none");
    parity.choices = {choice("none", "None"), choice("odd", "Odd")};
    VxParam block = vxtest::param("K", "Clock", VxParamType::BLOCK, "clk");
    block.choices = {choice("clk", "Clock"), choice("pll", "PLL")};
    Host host(view, {parity, block});
    host.show();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();

    auto* combo = editorOf<VxParamChoiceWidget>(view, QStringLiteral("C"))->combo();
    // The working copy has the empty choice in front: not shown (no empty allowed).
    QCOMPARE(combo->count(), 2);
    // Picking by the item data "odd", not by the shown name, commits at once.
    combo->setCurrentIndex(combo->findData(QStringLiteral("odd")));
    QCOMPARE(host.commits, (QStringList {"C none -> odd"}));
    settle();

    // The BLOCK combo is editable; its line edit commits on Return like the string editor, with
    // the text taken as it stands.
    QLineEdit* blockText = editorOf<VxParamChoiceWidget>(view, QStringLiteral("K"))->combo()->lineEdit();
    blockText->setFocus();
    QTest::keyClick(blockText, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(blockText, QStringLiteral("my_clock"));
    QTest::keyClick(blockText, Qt::Key_Return);
    QCOMPARE(host.commits.last(), QStringLiteral("K clk -> my_clock"));
}

// The filter matches without regard to case against names, value texts and a signal's choice
// names, and shows a matching row's group as well.
void TstParamView::filter()
{
    VxParamViewWidget view;
    VxParam signal = vxtest::param("S", "TX", VxParamType::SIGNAL, "p1", "A");
    signal.choices = {choice("p1", "Pin one"), choice("p2", "Gamma pin")};
    std::vector<VxParam> params = structureParams();
    params.push_back(signal);
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, params, false);
    view.tree()->topLevelItem(0)->setExpanded(false);

    view.filterBox()->setFilterText(QStringLiteral("gamma"));
    // "gamma" matches only TX's choice name "Gamma pin"; group A comes with it and is expanded
    // although it was collapsed before.
    QCOMPARE(shownRows(view.tree()), (QStringList {"A", "TX"}));
    QVERIFY(view.tree()->topLevelItem(0)->isExpanded());

    // With no match, even the group rows are hidden.
    view.filterBox()->setFilterText(QStringLiteral("nothing like it"));
    QCOMPARE(shownRows(view.tree()), QStringList());

    // After the filter is cleared, group A is collapsed again, as it was before the filter
    // expanded it.
    view.tree()->topLevelItem(0)->setExpanded(false);
    view.filterBox()->clearFilter();
    QCOMPARE(shownRows(view.tree()), (QStringList {"A", "First", "Third", "TX", "Second"}));
    QVERIFY(!view.tree()->topLevelItem(0)->isExpanded());

    // The value text is searched; an editable boolean's is empty.
    view.filterBox()->setFilterText(QStringLiteral("THREE"));
    QCOMPARE(shownRows(view.tree()), (QStringList {"A", "Third"}));
    view.filterBox()->setFilterText(QStringLiteral("false"));
    QCOMPARE(shownRows(view.tree()), QStringList());
}

// 200 rows in a 300-pixel-high window make the tree scroll, so the rebuild has a scroll position
// to restore.
void TstParamView::rebuildKeepsRowAndScroll()
{
    VxParamViewWidget view;
    view.resize(400, 300);
    std::vector<VxParam> params = manyParams(200);
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, params, false);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    QVERIFY(view.selectParam(QStringLiteral("row150")));
    QScrollBar* bar = view.tree()->verticalScrollBar();
    // Selecting row150 scrolls it into view; QTRY waits, since the scrolling may happen after the
    // call returns.
    QTRY_VERIFY(bar->value() > 0);
    const int position = bar->value();

    // Same object and same rows: after the deferred layout, the bar is back at the old position
    // and row150 is current again.
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, params, false);
    settle();
    QTRY_COMPARE(bar->value(), position);
    QCOMPARE(QString::fromStdString(view.currentParam().id), QStringLiteral("row150"));

    // Another object: the top, and no row selected (the remembered row stays current).
    view.setParams(device, QStringLiteral("other"), QStringLiteral("Other"), true, manyParams(200, "x"), false);
    settle();
    QCOMPARE(bar->value(), 0);
    QVERIFY(view.tree()->selectedItems().isEmpty());

    // A resize after a rebuild stops any further restore.
    view.setParams(device, QStringLiteral("other"), QStringLiteral("Other"), true, manyParams(200, "x"), false);
    // The view keeps the position still to restore in the dynamic property "POS" of each scroll
    // bar: 0 right after a rebuild for this object, and -1 once a resize has cancelled the
    // restore.
    QCOMPARE(bar->property("POS").toInt(), 0);
    view.resize(420, 320);
    QCOMPARE(bar->property("POS").toInt(), -1);
    QCOMPARE(view.tree()->horizontalScrollBar()->property("POS").toInt(), -1);
}

// ScriptedDialogs answers the message boxes and records their title, text and buttons; the handler
// is called only after a Yes.
void TstParamView::resetQuestion()
{
    vxtest::ScriptedDialogs dialogs;
    VxParamViewWidget view;
    QStringList resets;
    view.setResetToDefaultsHandler([&](const QString& d, const QString& i, const QString& n) {
        resets << QStringLiteral("%1 %2 %3").arg(d, i, n);
    });
    // The fourth argument false leaves the reset action disabled, and true enables it.
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("UART 0"), false, structureParams(), false);
    QVERIFY(!view.resetAction()->isEnabled());
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("UART 0"), true, structureParams(), false);
    QVERIFY(view.resetAction()->isEnabled());

    // The answer is checked against the expected question, which quotes the shown name, not the
    // info id.
    dialogs.answer(QMessageBox::No,
                   QStringLiteral("Are you sure you want to reset the parameter values for 'UART 0'?"));
    view.resetAction()->trigger();
    QCOMPARE(resets, QStringList());
    dialogs.answer(QMessageBox::Yes);
    view.resetAction()->trigger();
    // The handler receives the device, the info id and the shown name, in that order.
    QCOMPARE(resets, (QStringList {"dev obj UART 0"}));
    QCOMPARE(dialogs.last().title, QStringLiteral("Param View Test"));
    QCOMPARE(dialogs.last().buttons, QMessageBox::Yes | QMessageBox::No);

    // The box lays out what looks like markup as rich text: a name that makes
    // the text look so goes escaped, as the rich text of the plain text.
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("<b>UART</b> 0"), true, structureParams(), false);
    dialogs.answer(QMessageBox::No);
    view.resetAction()->trigger();
    QCOMPARE(
        dialogs.last().text,
        QStringLiteral("<p>Are you sure you want to reset the parameter values for '&lt;b&gt;UART&lt;/b&gt; 0'?</p>"));
}

// Checks the tips and icons made from descriptions and ranges, then notices looked up for all rows
// or set for one row.
void TstParamView::notices()
{
    VxParamViewWidget view;
    VxParam number = vxtest::param("N", "Count", VxParamType::NUMERIC, "4", "", true);
    number.desc = "  How many.  ";
    number.__set_range(vxtest::range(0, 2.5, 0.25, 2));
    VxParam plain = vxtest::param("P", "Plain", VxParamType::STRING, "x");
    VxParam described = vxtest::param("D", "Described", VxParamType::STRING, "x");
    described.desc = "a < b";
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true,
                   {number, plain, described, vxtest::param("G", "Grouped", VxParamType::STRING, "", "Grp")}, false);

    QTreeWidgetItem* numberRow = rowOf(view, QStringLiteral("N"));
    // The description loses its outer spaces, and the range 0 to 2.5 with step 0.25 and 2 decimals
    // is shown as "0.00-2.50 Step: 0.25".
    QCOMPARE(numberRow->toolTip(0), QStringLiteral("<p>How many.</p><p>Valid range: 0.00-2.50 Step: 0.25.</p>"));
    QVERIFY(!numberRow->icon(0).isNull());
    QVERIFY(rowOf(view, QStringLiteral("P"))->icon(0).isNull());
    // A description that is not taken as markup is escaped and wrapped in a body element, so "<"
    // shows as text.
    QCOMPARE(rowOf(view, QStringLiteral("D"))->toolTip(0), QStringLiteral("<body>a &lt; b</body>"));

    VxNoticeSet warnings;
    warnings.add(VxNoticeType::warning(), std::make_shared<VxGenericLocation>(QStringLiteral("P"), QStringList()),
                 QStringLiteral("Too small."));
    // The lookup is asked with device, info id and parameter id; only P of device "dev" and info
    // "obj" gets the warning set.
    view.updateNotices([&](const QString& d, const QString& i, const QString& id) -> const VxNoticeSet* {
        if (d != device || i != QLatin1String("obj"))
            return nullptr;
        return id == QLatin1String("P") ? &warnings : nullptr; // null counts as no notices
    });
    QTreeWidgetItem* plainRow = rowOf(view, QStringLiteral("P"));
    // The row's icon is the very pixmap of the warning type, as the equal cache keys show.
    QCOMPARE(plainRow->icon(0).cacheKey(), VxNoticeType::warning().icon().cacheKey());
    QVERIFY(plainRow->toolTip(0).contains(QStringLiteral("Too small.")));
    // Either the notice summary or a body-wrapped tip comes first; both are accepted as long as
    // the notice text is in it.
    QVERIFY(plainRow->toolTip(0).startsWith(warnings.summaryText(5))
            || plainRow->toolTip(0).startsWith(QStringLiteral("<body>")));
    // The lookup gave null for N, so its description tip and range stay as they were.
    QCOMPARE(numberRow->toolTip(0), QStringLiteral("<p>How many.</p><p>Valid range: 0.00-2.50 Step: 0.25.</p>"));

    // One row: back to no notices; a group row's id clears its decoration.
    view.updateNotices(QStringLiteral("P"), VxNoticeSet());
    QVERIFY(plainRow->icon(0).isNull());
    QVERIFY(plainRow->toolTip(0).isEmpty());
    view.updateNotices(QStringLiteral("GROUP: Grp"), warnings);
    QVERIFY(view.tree()->topLevelItem(3)->icon(0).isNull());
    // An id no row has changes nothing.
    view.updateNotices(QStringLiteral("nope"), warnings);

    // A rebuild starts without notices.
    view.updateNotices(QStringLiteral("P"), warnings);
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, {plain}, false);
    QVERIFY(rowOf(view, QStringLiteral("P"))->icon(0).isNull());
}

// Shows that the current row and the collapsed groups go to QSettings just before the next rebuild
// and are read back after it, keyed by ids and group names, not by object.
void TstParamView::viewStateThroughSettings()
{
    std::vector<VxParam> params = structureParams();
    params.push_back(vxtest::param("Q", "In B", VxParamType::STRING, "q", "B"));
    VxParamViewWidget view;
    QStringList selected;
    view.setSelectionChangedHandler([&](const VxParam& p) { selected << QString::fromStdString(p.id); });
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, params, false);
    view.selectParam(QStringLiteral("P2"));
    view.tree()->topLevelItem(0)->setExpanded(false);

    // Written before the next rebuild, read back after it: the collapsed
    // group and the row carry over to another object with the same names.
    selected.clear();
    view.setParams(device, QStringLiteral("another"), QStringLiteral("Another"), true, params, false);
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    QCOMPARE(settings.value(QStringLiteral("VxParamViewWidget/currentSelection")).toString(), QStringLiteral("P2"));
    QCOMPARE(settings.value(QStringLiteral("VxParamViewWidget/collapsedGroups")).toStringList(), QStringList {"A"});
    QVERIFY(!view.tree()->topLevelItem(0)->isExpanded());
    // Top-level row 2 is group B, which was never collapsed; row 0 is A.
    QVERIFY(view.tree()->topLevelItem(2)->isExpanded());
    QCOMPARE(QString::fromStdString(view.currentParam().id), QStringLiteral("P2"));
    // Restoring the row also calls the selection handler.
    QCOMPARE(selected.last(), QStringLiteral("P2"));

    // A row that went away is no longer current.
    view.setParams(device, QStringLiteral("another"), QStringLiteral("Another"), true,
                   {vxtest::param("Z", "Z", VxParamType::STRING)}, false);
    QCOMPARE(view.currentParam(), VxParam());
    QCOMPARE(selected.last(), QString());
}

// Only the http, https and mailto links are expected to be passed on to be opened; other schemes
// and a link that looks like markup are not.
void TstParamView::docLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://docs.example.com/a.pdf" << true;
    QTest::newRow("http") << "http://docs.example.com/a.pdf" << true;
    QTest::newRow("mailto") << "mailto:support@example.com" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("custom scheme") << "nimbarra-tool://run" << false;
    QTest::newRow("markup") << "\"><b>x" << false;
}

// The label does not open links itself; the view decides, and the link and its text are both
// escaped in the label's markup.
void TstParamView::docLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    vxtest::ScriptedDialogs dialogs;
    VxParamViewWidget view;
    VxParam doc = vxtest::param("D", "Doc", VxParamType::DOC, link.toStdString());
    doc.__set_linkText("Read <me> & \"more\"");
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, {doc}, false);
    auto* label = editorOf<QLabel>(view, QStringLiteral("D"));
    QVERIFY(label);
    QCOMPARE(label->objectName(), QStringLiteral("TEST_DOC_EDITOR"));
    QVERIFY(!label->openExternalLinks());
    QCOMPARE(label->text(),
             QStringLiteral("<a href=\"%1\">%2</a>")
                 .arg(link.toHtmlEscaped(), QStringLiteral("Read &lt;me&gt; &amp; &quot;more&quot;")));
    // The URL answer is set up only where an open is expected; the count below is 0 for the other
    // links.
    if (opened)
        dialogs.acceptUrl();
    // Emitting the signal directly stands for a click on the link.
    emit label->linkActivated(link);
    QCOMPARE(dialogs.count(vxtest::ScriptedDialogs::Kind::OpenUrl), opened ? 1 : 0);
    if (opened)
        QCOMPARE(dialogs.last().url, QUrl(link));
}

// Each row is one set of extreme parameters the view has to build, filter, select and rebuild
// without committing, launching or going anywhere.
void TstParamView::hostileData_data()
{
    QTest::addColumn<std::vector<VxParam>>("params");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    VxParam bigDesc = vxtest::param("D", "Big", VxParamType::STRING, "x");
    // A description of 10 * 1024 * 1024 characters.
    bigDesc.desc = std::string(10 * 1024 * 1024, 'd');
    QTest::newRow("10 MB desc") << std::vector<VxParam> {bigDesc};

    VxParam manyChoices = vxtest::param("C", "Many", VxParamType::CHOICE, "c99999");
    // 100,000 choices; the value names the last of them, c99999.
    for (int i = 0; i < 100000; ++i)
        manyChoices.choices.push_back(choice("c" + std::to_string(i), "Choice " + std::to_string(i)));
    QTest::newRow("100,000 choices") << std::vector<VxParam> {manyChoices};

    // The same id three times, in and out of a group and with different types.
    QTest::newRow("repeated ids") << std::vector<VxParam> {vxtest::param("R", "One", VxParamType::STRING, "1"),
                                                           vxtest::param("R", "Two", VxParamType::STRING, "2", "G"),
                                                           vxtest::param("R", "Three", VxParamType::BOOLEAN, "true")};
    // A type value cast from 12, once in each state of the last flag.
    QTest::newRow("type 12") << std::vector<VxParam> {
        vxtest::param("T", "Twelve", VxParamType::type(12), "v"),
        vxtest::param("U", "Locked", VxParamType::type(12), "v", "", false)};
    std::vector<VxParam> ranges;
    // Four bounds, each with three decimal counts, give 12 numbers named N0 to N11; for example
    // {10, 1, -1} has the minimum above the maximum and a negative step.
    const std::vector<std::array<double, 3>> bounds {{nan, nan, nan}, {-inf, inf, inf}, {10, 1, -1}, {0, 1, 0}};
    int i = 0;
    for (const auto& b : bounds) {
        for (int decimals : {-1, 10000, 3}) {
            VxParam number = vxtest::param("N" + std::to_string(i++), "Number", VxParamType::NUMERIC, "1");
            number.__set_range(vxtest::range(b[0], b[1], b[2], decimals));
            ranges.push_back(number);
        }
    }
    QTest::newRow("NaN, infinite and inverted ranges") << ranges;
    // A value made only of separators, once single and once multi-select.
    VxParam separators = vxtest::param("S", "Separators", VxParamType::SIGNAL, ";;;");
    VxParam multiSeparators = separators;
    multiSeparators.id = "M";
    multiSeparators.__set_multiSelect(true);
    QTest::newRow("signal values of only separators") << std::vector<VxParam> {separators, multiSeparators};
}

// Runs one set through the show, notice update, filter, selection and a second show, then presses
// every visible go-to button.
void TstParamView::hostileData()
{
    QFETCH(std::vector<VxParam>, params);
    vxtest::ScriptedDialogs dialogs;
    VxParamViewWidget view;
    Host host(view, params);
    // Without a rebuild on commit, any commit the view makes would stay in the log, and the view
    // keeps the parameters it was given.
    host.rebuildOnCommit = false;
    host.show();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    const VxNoticeSet none;
    // Every row gets the same empty set, so the notice path runs for each parameter.
    view.updateNotices([&](const QString&, const QString&, const QString&) { return &none; });
    // "choice 99" matches many of the 100,000 choice names, the heaviest filter of these rows.
    view.filterBox()->setFilterText(QStringLiteral("choice 99"));
    view.filterBox()->clearFilter();
    for (const VxParam& p : params)
        view.selectParam(QString::fromStdString(p.id));
    host.show();
    settle();
    // Pressing the go-to buttons of separator-only values reaches no handler.
    for (QPushButton* button : view.findChildren<QPushButton*>(QStringLiteral("TEST_GOTO"))) {
        if (!button->isVisible())
            continue;
        // Each press is expected to bring a box with this text, answered with Ok, not to reach the
        // go-to handlers.
        dialogs.answer(QMessageBox::Ok, QStringLiteral("No target specified to go to."));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(host.commits, QStringList());
    QCOMPARE(host.launches, QStringList());
    QCOMPARE(host.gotos, QStringList());
}

// One row for each place in markupShown that the markup can sit.
void TstParamView::markupInDataIsText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("image path") << "image";
    QTest::newRow("custom tool name") << "tool";
    QTest::newRow("signal names") << "signals";
    QTest::newRow("parameter name in the signal dialog") << "dialog";
}

// Parameter data is shown as the text it is: an image its markup names is
// not read, and a FIFO not waited for, while the view is built.
void TstParamView::markupInDataIsText()
{
    // A FIFO with no writer makes any open for reading wait, so a widget that loads the image the
    // markup names would hang.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::string markup = QStringLiteral("<img src=\"%1\">").arg(fifo).toStdString();

    // Checked in a copy of the process, which a hang cannot stop.
    QVERIFY(sentreltest::returnsWithin(60000, [&] { markupShown(kind, markup); }));
    // After the copy returned in time, runs again here to get the labels, which must exist and all
    // be plain text.
    const QList<ShownText> shown = markupShown(kind, markup);
    QVERIFY(!shown.isEmpty());
    for (const ShownText& label : shown)
        QVERIFY2(label.format == Qt::PlainText, qPrintable(label.text));
}

// %1 in each description is replaced by the FIFO's or the large file's path; an empty bold column
// skips the bold check.
void TstParamView::descriptionTipsReadNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("bold");
    QTest::newRow("image") << "string"
                           << "<p><b>Bold</b> text <img src=\"%1\"></p>"
                           << "Bold";
    QTest::newRow("table background") << "string"
                                      << "<table background=\"%1\"><tr><td><b>Bold</b> cell</td></tr></table>"
                                      << "Bold";
    QTest::newRow("numeric, image") << "numeric"
                                    << "<b>Bold</b> count <img src=\"%1\">"
                                    << "Bold";
    QTest::newRow("numeric, table background") << "numeric"
                                               << "<table background=\"%1\"><tr><td><b>Bold</b></td></tr></table>"
                                               << "Bold";
    // Plain by the guess, but the numeric tip puts it into a paragraph.
    QTest::newRow("numeric, image after the first line") << "numeric"
                                                         << "Count\n<img src=\"%1\">"
                                                         << "";
    QTest::newRow("notice, image") << "notice"
                                   << "<b>Bold</b> text <img src=\"%1\">"
                                   << "Bold";
}

// The tip of a parameter's name shows its description with its formatting,
// but reads no file the description names: neither a FIFO that nobody
// writes (opening it waits for ever) nor a large file.
void TstParamView::descriptionTipsReadNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, desc);
    QFETCH(QString, bold);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A short header, then grown to 50 * 1024 * 1024 bytes.
    const QString large = dir.filePath(QStringLiteral("large.png"));
    {
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\n");
        QVERIFY(file.resize(50 * 1024 * 1024));
    }

    VxNoticeSet warnings;
    warnings.add(VxNoticeType::warning(), std::make_shared<VxGenericLocation>(QStringLiteral("D"), QStringList()),
                 QStringLiteral("Too small."));
    VxParamViewWidget view;
    // Shows the one described parameter, sets the warning on it for the "notice" kind, and lets
    // the layout run.
    const auto show = [&](const QString& path) {
        view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, {described(kind, desc.arg(path))},
                       false);
        if (kind == QLatin1String("notice"))
            view.updateNotices(QStringLiteral("D"), warnings);
        settle();
    };
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // A large file is not opened.
    show(large);
    // Made after the view was built, so only the hover and the test's own open below are counted.
    OpenCounter counter(large);
    QFile(large).open(QIODevice::ReadOnly); // the counter sees opens
    QCOMPARE(counter.opens(), 1);
    QVERIFY(!hoverName(view, QStringLiteral("D")).isEmpty());
    // Still 1: the hover showed a tip without opening the file.
    QCOMPARE(counter.opens(), 1);
    QToolTip::hideText();

    // The hover answers: checked in a copy of the process, which a hang cannot stop.
    show(fifo);
    QVERIFY(sentreltest::returnsWithin(30000, [&] { hoverName(view, QStringLiteral("D")); }));
    const QString tip = hoverName(view, QStringLiteral("D"));
    // No image but the notice's own icon, and no background.
    QVERIFY2(!tip.isEmpty() && !tip.contains(QLatin1String("background"))
                 && tip.count(QLatin1String("<img")) == tip.count(QLatin1String("<img src='data:image/png;base64,")),
             qPrintable(tip));
    // The formatting survives: the word meant to be bold is heavier than normal in the tip.
    if (!bold.isEmpty())
        QVERIFY2(formatIn(tip, bold).fontWeight() > QFont::Normal, qPrintable(tip));
    if (kind == QLatin1String("notice"))
        QVERIFY(tip.contains(QLatin1String("Too small.")));
    QToolTip::hideText();
}

// Each row is a description a tip must cut down, from size or from the cost of laying it out.
void TstParamView::descriptionTipsAreBounded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("desc");
    QString table = QStringLiteral("<table border=1>");
    // Each row adds 56 characters to the 16 of the opening tag; 2120 rows give 118,736, still
    // below 118,784, so the loop stops at 2121 rows, 118,792 characters and 6363 cells.
    while (table.size() < 116 * 1024)
        table += QStringLiteral("<tr><td>cell a</td><td>cell <b>b</b></td><td>c</td></tr>");
    table += QStringLiteral("</table>");
    QTest::newRow("116 KB table") << "string" << table;
    QTest::newRow("numeric, 116 KB table") << "numeric" << table;
    // Each level about doubles the layout time: 16 take half a minute.
    QString nested;
    // Each pass puts the previous table into the second cell of a new one, so the last has 20
    // levels of tables.
    for (int i = 0; i < 20; ++i)
        nested = QStringLiteral("<table border=1><tr><td>a</td><td>%1</td></tr></table>").arg(nested);
    QTest::newRow("tables 20 deep") << "string" << nested;
    // A cell padding of 100,000,000 pixels around one bold letter.
    QTest::newRow("padding of 10^8 pixels") << "string"
                                            << "<table cellpadding=100000000><tr><td><b>x</b></td></tr></table>";
    QTest::newRow("10 MB of text") << "string" << QString(10 * 1024 * 1024, QLatin1Char('w'));
}

// A description far beyond what a tip can show is cut to a small text with a
// small table, which lays out in a fraction of the time the whole takes.
void TstParamView::descriptionTipsAreBounded()
{
    QFETCH(QString, kind);
    QFETCH(QString, desc);
    VxParamViewWidget view;
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, {described(kind, desc)}, false);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();

    QVERIFY(sentreltest::returnsWithin(60000, [&] { hoverName(view, QStringLiteral("D")); }));
    QElapsedTimer clock;
    clock.start();
    const QString tip = hoverName(view, QStringLiteral("D"));
    const qint64 elapsed = clock.elapsed();
    QToolTip::hideText();
    qInfo("tip of %d characters shown in %lld ms", int(tip.size()), elapsed);

    QTextDocument shown;
    shown.setHtml(tip);
    // The cut tip holds fewer than 3000 characters.
    QVERIFY(shown.characterCount() < 3000);
    int cells = 0;
    int depth = 0;
    // Counts the cells of every table and the deepest chain of tables; only table frames raise the
    // level, so a frame that is no table passes its level on unchanged.
    const std::function<void(QTextFrame*, int)> measure = [&](QTextFrame* frame, int level) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            cells += table->rows() * table->columns();
            depth = std::max(depth, ++level);
        }
        for (QTextFrame* child : frame->childFrames())
            measure(child, level);
    };
    measure(shown.rootFrame(), 0);
    // At most 128 cells and 3 levels of tables; the 116 KB table's 6363 cells or the 20 levels of
    // nesting fail here unless cut.
    QVERIFY(cells <= 128);
    QVERIFY(depth <= 3);
    QLabel label;
    label.setWordWrap(true);
    label.setText(tip);
    const QSize size = label.sizeHint();
    // Height at most 4000 pixels and area at most 16,000,000 square pixels of a word-wrapped label
    // showing the tip.
    QVERIFY2(size.height() <= 4000 && qint64(size.width()) * size.height() <= 4000 * 4000,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

// Each row gives a unit that stays open and the same tags closed at once, which costs about the
// same to read as its length.
void TstParamView::deeplyNestedDescriptions_data()
{
    QTest::addColumn<QString>("open");
    // The same tags closed at once: markup that Qt reads in linear time.
    QTest::addColumn<QString>("closed");
    QTest::newRow("lists") << "<ul><li>"
                           << "<ul><li></li></ul>";
    QTest::newRow("divisions") << "<div>"
                               << "<div></div>";
    QTest::newRow("tables") << "<table><tr><td>"
                            << "<table><tr><td></td></tr></table>";
}

// 100 parameters, each described by 16 KB of nesting of its own: Qt's parser
// would take a fifth of a second or more for each description, at every
// rebuild and every notice update. Their tips show the text at once.
void TstParamView::deeplyNestedDescriptions()
{
    // Compares the processor time of building 100 nested descriptions with that of 100 closed ones
    // of the same length, then checks what one tip shows.
    QFETCH(QString, open);
    QFETCH(QString, closed);
    // Each description starts "Parameter i ", repeats the unit while one more still leaves room
    // for "end" below 16,000, then ends in "end". With "<div>" and i = 7: 12 + 5 * 3196 = 15,992,
    // since one more would reach 15,997, and "end" makes 15,995.
    const auto paramsOf = [](const QString& unit) {
        std::vector<VxParam> params;
        for (int i = 0; i < 100; ++i) {
            QString desc = QStringLiteral("Parameter %1 ").arg(i);
            while (desc.size() + unit.size() < 16000 - 3)
                desc += unit;
            desc += QStringLiteral("end");
            params.push_back(
                vxtest::param("P" + std::to_string(i), "Parameter " + std::to_string(i), VxParamType::STRING, "x"));
            params.back().desc = desc.toStdString();
        }
        return params;
    };
    const std::vector<VxParam> params = paramsOf(open);
    const VxNoticeSet none;
    const auto rebuild = [&](VxParamViewWidget& view, const std::vector<VxParam>& shown) {
        view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, shown, false);
        view.updateNotices([&](const QString&, const QString&, const QString&) { return &none; });
    };
    VxParamViewWidget view;
    // Only a hang is caught by the clock; the cost is compared below.
    QVERIFY(sentreltest::returnsWithin(60000, [&] { rebuild(view, params); }));
    // Time the thread spent on the processor, so that waiting on the system does not count.
    qint64 start = sentreltest::threadMilliseconds();
    rebuild(view, params);
    const qint64 nestedMs = sentreltest::threadMilliseconds() - start;
    VxParamViewWidget closedView;
    const std::vector<VxParam> closedParams = paramsOf(closed);
    start = sentreltest::threadMilliseconds();
    rebuild(closedView, closedParams);
    const qint64 closedMs = sentreltest::threadMilliseconds() - start;
    // Read by Qt's parser, the nesting costs four to twelve times as much as
    // the tags closed at once; told from the markup, less than they do.
    qInfo("processor time, nested: %lld ms, closed at once: %lld ms", nestedMs, closedMs);
    // The nested descriptions must cost less than twice the closed ones.
    QVERIFY(nestedMs < 2 * closedMs);

    QTextDocument tip;
    tip.setHtml(rowOf(view, QStringLiteral("P7"))->toolTip(0));
    // The text as Qt shows it, with the space before the nesting.
    QCOMPARE(tip.toPlainText(), QStringLiteral("Parameter 7 \nend"));
    for (QTextBlock block = tip.begin(); block.isValid(); block = block.next())
        QVERIFY(!block.textList());
    QVERIFY(tip.rootFrame()->childFrames().isEmpty());
}

// A description is made safe once: a rebuild and a notice update show the
// very text made before (QString shares it), another parameter with the same
// description shares it too, and a changed description gets its own.
void TstParamView::descriptionTipsAreMadeOnce()
{
    const QString desc = QStringLiteral("<p><b>Bold</b> and <i>italic</i> text.</p>");
    VxParam twin = vxtest::param("T", "Twin", VxParamType::STRING, "y");
    twin.desc = desc.toStdString();
    std::vector<VxParam> params {described(QStringLiteral("string"), desc), twin};
    VxParamViewWidget view;
    const auto show
        = [&] { view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, params, false); };
    show();
    const QString tip = rowOf(view, QStringLiteral("D"))->toolTip(0);
    QVERIFY(formatIn(tip, QStringLiteral("Bold")).fontWeight() > QFont::Normal);
    // The twin with the same description gets the same tip data.
    QVERIFY(rowOf(view, QStringLiteral("T"))->toolTip(0).constData() == tip.constData());

    show();
    const VxNoticeSet none;
    view.updateNotices([&](const QString&, const QString&, const QString&) { return &none; });
    const QString again = rowOf(view, QStringLiteral("D"))->toolTip(0);
    QCOMPARE(again, tip);
    // A rebuild followed by a notice update gives back the tip made at first.
    QVERIFY(again.constData() == tip.constData());

    // A changed description gets a new tip, while the twin keeps the first one.
    params.front().desc = "<p><b>Bold</b> and new.</p>";
    show();
    QVERIFY(rowOf(view, QStringLiteral("D"))->toolTip(0).contains(QStringLiteral("new.")));
    QCOMPARE(rowOf(view, QStringLiteral("T"))->toolTip(0), tip);
}

// A description's formatting shows in its tip: bold text, a list, a link
// and a table.
void TstParamView::formattedDescriptionTip()
{
    VxParamViewWidget view;
    view.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true,
                   {described(QStringLiteral("string"),
                              QStringLiteral("<p><b>Bold</b> with <a href=\"https://example.invalid\">a link</a></p>"
                                             "<ul><li>one</li><li>two</li></ul>"
                                             "<table border=1><tr><td>c1</td><td>c2</td></tr></table>"))},
                   false);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    const QString html = hoverName(view, QStringLiteral("D"));
    QToolTip::hideText();

    QTextDocument tip;
    tip.setHtml(html);
    // Text of the paragraph, the two list items and the two cells, each on its own line.
    QCOMPARE(tip.toPlainText(), QStringLiteral("Bold with a link\none\ntwo\nc1\nc2\n"));
    QVERIFY(formatIn(html, QStringLiteral("Bold")).fontWeight() > QFont::Normal);
    QCOMPARE(formatIn(html, QStringLiteral("a link")).anchorHref(), QStringLiteral("https://example.invalid"));
    // Block 1 is the first list item, and its list has both items.
    QCOMPARE(tip.findBlockByNumber(1).textList()->count(), 2);
    auto* table = qobject_cast<QTextTable*>(tip.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->columns(), 2);
}

// An edit has text typed but not committed when the host calls show; the rebuild's focus change
// commits it, and the host rebuilds again from inside that commit.
void TstParamView::hostRebuildingDuringARebuild()
{
    VxParamViewWidget view;
    Host host(view,
              {vxtest::param("S", "Name", VxParamType::STRING, "old"),
               vxtest::param("X", "Other", VxParamType::STRING, "x")});
    host.show();
    view.show();
    view.activateWindow();
    // The window has to be active for the line edit to take and lose focus.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    settle();

    // An edit still open when the host rebuilds: the rebuild's focus change
    // commits it, and the host rebuilds again from that commit.
    auto* edit = editorOf<QLineEdit>(view, QStringLiteral("S"));
    // Tracks the first editor, which the rebuild replaces; the guard turns null once it is
    // deleted.
    QPointer<QLineEdit> sender(edit);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("typed"));
    // A change made by the host alone, which the nested rebuild has to keep.
    host.params[1].value = "changed elsewhere";
    host.show();
    QCOMPARE(host.commits, (QStringList {"S old -> typed"}));
    // The latest parameters are shown: the commit's and the other change.
    QCOMPARE(editorOf<QLineEdit>(view, QStringLiteral("S"))->text(), QStringLiteral("typed"));
    QCOMPARE(editorOf<QLineEdit>(view, QStringLiteral("X"))->text(), QStringLiteral("changed elsewhere"));
    QCOMPARE(view.params()[0].value, std::string("typed"));
    QVERIFY(sender); // the old editor goes later, not while it emits
    settle();
    QVERIFY(!sender);
    // Deleting the old editor does not commit its text a second time.
    QCOMPARE(host.commits.size(), 1);
}

// setParams disables updates until its deferred layout runs; the first view is destroyed before
// that, and settling afterwards runs what was queued without it.
void TstParamView::destroyedWithLayoutPending()
{
    auto view = std::make_unique<VxParamViewWidget>();
    view->setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, structureParams(), false);
    QVERIFY(!view->updatesEnabled());
    view.reset();
    settle();

    VxParamViewWidget kept;
    kept.setParams(device, QStringLiteral("obj"), QStringLiteral("Object"), true, structureParams(), false);
    // For a view that lives, the deferred layout turns updates back on; QTRY waits for it.
    QTRY_VERIFY(kept.updatesEnabled());
}

// Creates the application the widgets need and runs the cases of TstParamView.
QTEST_MAIN(TstParamView)
#include "tst_paramview.moc"
