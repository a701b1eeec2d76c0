// The parameter view and the property grid on large generated inputs,
// offscreen, in thread CPU time, median of 7 runs with the kinds alternating.
// Parameters: 1,000 and 5,000 in 50 groups, every type, a tenth of the choice
// parameters with 500 choices. Baselines from the same run on the same data:
// a plain QTreeWidget with the same rows and the same editor widgets
// (setItemWidget) for showing, rebuilding and resizing; a plain walk hiding
// that tree's rows by contains for filtering; a QTreeView over a
// QStandardItemModel with the same texts for the grid (2,000 properties).
// Tool tips: a parameter's name shown with a description holding a 116 KB
// table, which must stay well under 100 ms.

#include "app_framework/widgets/vxfilterbox.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "configurator_core/properties/vxpropertyuint.h"
#include "testsupport/toolkit/parambuilder.h"
#include "xml_documents/paramview/vxparamchoicedialog.h"
#include "xml_documents/paramview/vxparamchoicewidget.h"
#include "xml_documents/paramview/vxparamcustomwidget.h"
#include "xml_documents/paramview/vxparamlabelwidget.h"
#include "xml_documents/paramview/vxparammultisignalwidget.h"
#include "xml_documents/paramview/vxparamsingleblockwidget.h"
#include "xml_documents/paramview/vxparamsinglesignalwidget.h"
#include "xml_documents/paramview/vxparamviewwidget.h"
#include "xml_documents/paramview/vxtreewidget.h"
#include "xml_documents/propertygrid/vxpropertygrid.h"
#include "xml_documents/propertygrid/vxpropertymodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QThread>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace nimbar::config_toolkit;
using namespace nimbar::config_toolkit::paramview;
using nimbar::thrift::VxChoiceGuidance;
using nimbar::thrift::VxParam;
using nimbar::thrift::VxParamType;

namespace {

constexpr int kRuns = 7;

// Reads the CPU time this thread has used, in nanoseconds. Time spent sleeping or in other threads
// is left out, so only differences between two readings mean anything.
qint64 threadNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds are widened to 64 bits before scaling, so the product cannot overflow where time_t
    // is 32 bits.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Takes the values by copy so sorting leaves the caller's list alone. With kRuns = 7 it returns
// index 3, the fourth smallest. The list must not be empty, and every caller passes kRuns entries.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Thread CPU milliseconds of one call.
double timed(const std::function<void()>& call)
{
    const qint64 start = threadNanoseconds();
    call();
    // Nanoseconds to milliseconds: 2,500,000 ns gives 2.5.
    return double(threadNanoseconds() - start) / 1e6;
}

// Medians of two kinds measured in turn, each run prepared untimed.
std::pair<double, double> alternate(const std::function<void()>& prepareA, const std::function<void()>& a,
                                    const std::function<void()>& prepareB, const std::function<void()>& b)
{
    std::vector<double> first, second;
    // The two kinds take turns within each run, so drift in the machine's state during the loop
    // falls on both alike. The prepare steps stay outside the timed calls.
    for (int run = 0; run < kRuns; ++run) {
        prepareA();
        first.push_back(timed(a));
        prepareB();
        second.push_back(timed(b));
    }
    return {median(first), median(second)};
}

void goal(const char* name, double figure, double limit)
{
    // A figure at or below the limit counts as met: a ratio of 1.42 against 1.50 prints "met", and
    // 1.61 prints "missed".
    std::printf("goal %s: %.2f against %.2f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

// Delivers pending events, paints the widget at once with repaint, then delivers whatever the
// paint or layout posted. A timed call that ends here therefore includes the full visible update.
void settle(QWidget* widget)
{
    QCoreApplication::processEvents();
    widget->repaint();
    QCoreApplication::processEvents();
}

// count parameters in 50 groups, the ten types in turn; every tenth choice
// parameter has 500 choices, the others 5.
std::vector<VxParam> generated(int count)
{
    std::vector<VxParam> params;
    params.reserve(size_t(count));
    int choiceParams = 0;
    // Type i % 10 and group i % 50 cycle independently. With 1,000 parameters, each type appears
    // 100 times and each group holds 20 parameters.
    for (int i = 0; i < count; ++i) {
        const auto type = VxParamType::type(i % 10);
        const std::string n = std::to_string(i);
        VxParam p = vxtest::param("p" + n, "Parameter " + n, type, "", "Group " + std::to_string(i % 50));
        p.desc = "What parameter " + n + " sets.";
        // Four of the ten types carry choices: with 1,000 parameters that makes 400 choice
        // parameters.
        const bool choices = type == VxParamType::CHOICE || type == VxParamType::SIGNAL || type == VxParamType::BLOCK
            || type == VxParamType::MUX;
        if (choices) {
            // choiceParams counts across all four choice types together, so the 1st, 11th, 21st
            // and so on get 500 choices. With 1,000 parameters, 40 of the 400 are large.
            const int size = (choiceParams++ % 10 == 0) ? 500 : 5;
            for (int c = 0; c < size; ++c)
                p.choices.push_back(vxtest::choice("c" + std::to_string(c), "Choice " + std::to_string(c),
                                                   c % 3 == 0 ? VxChoiceGuidance::PREFERRED : -1));
            // Every choice parameter starts at "c1". The SIGNAL case below then overwrites it with
            // two selections.
            p.value = "c1";
        }
        switch (type) {
        case VxParamType::BOOLEAN:
            // The value is "false" only where the index is a multiple of 20, and "true" everywhere
            // else.
            p.value = i % 20 ? "true" : "false";
            break;
        case VxParamType::NUMERIC:
            p.value = n;
            p.__set_range(vxtest::range(0, 100000, 1, 0));
            break;
        case VxParamType::SIGNAL:
            // Multi-select is set only on indices whose remainder by 20 is 3.
            if (i % 20 == 3)
                p.__set_multiSelect(true);
            p.value = "c1;c2";
            break;
        case VxParamType::STRING:
            p.value = "text " + n;
            p.editable = i % 4 != 0; // some read-only texts
            break;
        case VxParamType::DOC:
            p.value = "https://docs.example.com/" + n;
            p.__set_linkText("Document " + n);
            break;
        case VxParamType::IMAGE:
            p.value = ":/images/help";
            break;
        default:
            break;
        }
        params.push_back(p);
    }
    return params;
}

// The editor a plain host would put into the cell, of the same classes.
QWidget* plainEditor(const VxParam& p)
{
    // Returns a new widget for the caller to place into the tree, or nullptr when the row should
    // show its value text alone.
    const QString value = QString::fromStdString(p.value);
    switch (p.type) {
    case VxParamType::BOOLEAN: {
        auto* box = new QCheckBox;
        box->setChecked(value == QLatin1String("true"));
        return box;
    }
    case VxParamType::NUMERIC:
    case VxParamType::STRING:
        // Read-only numbers and texts get no editor, so the plain tree shows only the value text
        // in column 1 for them.
        return p.editable ? new QLineEdit(value) : nullptr;
    case VxParamType::CHOICE: {
        auto* w = new VxParamChoiceWidget;
        w->setValue(value, p.choices);
        return w;
    }
    case VxParamType::SIGNAL:
        // multiSelect counts only when its isset flag is on; an unset field is treated as single
        // selection.
        if (p.__isset.multiSelect && p.multiSelect) {
            auto* w = new VxParamMultiSignalWidget(QStringLiteral("dev"));
            // The value is split on semicolons, so "c1;c2" gives a two-entry selection list.
            w->setValue({{value, QIcon()}}, QString::fromStdString(p.displayName), value.split(QLatin1Char(';')),
                        p.choices);
            return w;
        } else {
            auto* w = new VxParamSingleSignalWidget(QStringLiteral("dev"));
            w->setValue(value, p.choices);
            return w;
        }
    case VxParamType::CUSTOM_TOOL:
        return new VxParamCustomWidget(QStringLiteral("Launch ") + QString::fromStdString(p.displayName));
    case VxParamType::DOC:
        return new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(value, QString::fromStdString(p.linkText)));
    case VxParamType::BLOCK: {
        auto* w = new VxParamSingleBlockWidget;
        w->setValue(value, p.choices);
        return w;
    }
    case VxParamType::IMAGE:
        return VxParamLabelWidget::fromImage(value);
    default:
        return nullptr;
    }
}

// The same rows in a plain tree: group rows, names, value texts, editors.
void fillPlainTree(QTreeWidget* tree, const std::vector<VxParam>& params, bool withEditors)
{
    // With updates off, building thousands of items triggers no repaint per item. clear() also
    // removes the previous run's rows and item widgets, so each call starts from an empty tree.
    tree->setUpdatesEnabled(false);
    tree->clear();
    QHash<QString, QTreeWidgetItem*> groups;
    std::vector<std::pair<QTreeWidgetItem*, QWidget*>> editors;
    QList<QTreeWidgetItem*> top;
    for (const VxParam& p : params) {
        const QString group = QString::fromStdString(p.group);
        // Taking a reference into the hash means the first parameter of a group creates the group
        // item and stores it in place. Top-level groups thus appear in order of first occurrence:
        // Group 0 to Group 49.
        QTreeWidgetItem*& g = groups[group];
        if (!g) {
            g = new QTreeWidgetItem({group});
            top << g;
        }
        // Each row is attached to its group at creation, before the group itself is added to the
        // tree.
        auto* row = new QTreeWidgetItem(g, {QString::fromStdString(p.displayName), QString::fromStdString(p.value)});
        if (withEditors) {
            if (QWidget* editor = plainEditor(p))
                editors.emplace_back(row, editor);
        }
    }
    // All groups go in with one call. Editors are set only afterwards, because setItemWidget needs
    // an item that already belongs to this tree.
    tree->addTopLevelItems(top);
    tree->expandAll();
    for (const auto& pair : editors)
        tree->setItemWidget(pair.first, 1, pair.second);
    tree->setUpdatesEnabled(true);
}

// Median thread-CPU milliseconds for the parameter view and its plain-tree baseline, one pair per
// operation.
struct ShowFigures
{
    double view = 0;
    double plain = 0;
    double rebuildView = 0;
    double rebuildPlain = 0;
    double filterView = 0;
    double filterPlain = 0;
    double resizeView = 0;
    double resizePlain = 0;
};

ShowFigures measureView(int count)
{
    // Both kinds are fed the same generated parameters, so their rows match one for one.
    const std::vector<VxParam> params = generated(count);
    ShowFigures f;
    std::unique_ptr<VxParamViewWidget> view;
    std::unique_ptr<QTreeWidget> plain;
    const QSize size(900, 700);

    // Showing a new object: a fresh widget each run, shown, then timed.
    auto freshView = [&] {
        view = std::make_unique<VxParamViewWidget>();
        view->resize(size);
        view->show();
        settle(view.get());
    };
    auto freshPlain = [&] {
        plain = std::make_unique<QTreeWidget>();
        plain->setColumnCount(2);
        plain->resize(size);
        plain->show();
        settle(plain.get());
    };
    auto showView = [&] {
        view->setParams(QStringLiteral("dev"), QStringLiteral("obj"), QStringLiteral("Object"), true, params, false);
        settle(view.get());
    };
    auto showPlain = [&] {
        fillPlainTree(plain.get(), params, true);
        settle(plain.get());
    };
    // After this, view and plain keep the widgets filled by the last run; the rebuild, filter and
    // resize steps below reuse them.
    std::tie(f.view, f.plain) = alternate(freshView, showView, freshPlain, showPlain);

    // Rebuilding the same object.
    std::tie(f.rebuildView, f.rebuildPlain) = alternate([] {}, showView, [] {}, showPlain);

    // One filter keystroke.
    std::vector<double> filterView, filterPlain;
    for (int run = 0; run < kRuns; ++run) {
        // The filter is cleared and settled outside the timing, so each timed run measures the
        // single change from empty to "9".
        view->filterBox()->setFilterText(QString());
        settle(view.get());
        filterView.push_back(timed([&] {
            view->filterBox()->setFilterText(QStringLiteral("9"));
            settle(view.get());
        }));
        // The baseline is reset the same way, by showing every row again before the timed walk.
        for (QTreeWidgetItemIterator it(plain.get()); *it; ++it)
            (*it)->setHidden(false);
        settle(plain.get());
        filterPlain.push_back(timed([&] {
            for (QTreeWidgetItemIterator it(plain.get()); *it; ++it) {
                QTreeWidgetItem* item = *it;
                // Group rows are skipped and stay visible, even when all their children end up
                // hidden.
                if (item->childCount() > 0)
                    continue;
                // A parameter row stays visible if either its name or its value text contains "9".
                // For example, "Parameter 19" stays and "Parameter 12" with value "12" is hidden.
                item->setHidden(!item->text(0).contains(QStringLiteral("9"), Qt::CaseInsensitive)
                                && !item->text(1).contains(QStringLiteral("9"), Qt::CaseInsensitive));
            }
            settle(plain.get());
        }));
    }
    f.filterView = median(filterView);
    f.filterPlain = median(filterPlain);
    view->filterBox()->setFilterText(QString());
    settle(view.get());

    // A width change.
    std::vector<double> resizeView, resizePlain;
    for (int run = 0; run < kRuns; ++run) {
        // The width alternates between 1020 on even runs and 900 on odd runs. Starting from 900,
        // every run therefore changes the width by 120.
        const QSize next(size.width() + (run % 2 ? 0 : 120), size.height());
        resizeView.push_back(timed([&] {
            view->resize(next);
            settle(view.get());
        }));
        resizePlain.push_back(timed([&] {
            plain->resize(next);
            settle(plain.get());
        }));
    }
    f.resizeView = median(resizeView);
    f.resizePlain = median(resizePlain);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    // This must be set before QApplication is constructed, because the platform plugin is chosen
    // in that constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initToolkitResources();
    std::printf("Parameter view and property grid: thread CPU ms, median of %d runs\n", kRuns);

    const ShowFigures small = measureView(1000);
    const ShowFigures large = measureView(5000);
    std::printf("show 1000: view %.1f ms, plain tree with editors %.1f ms\n", small.view, small.plain);
    std::printf("show 5000: view %.1f ms, plain tree with editors %.1f ms\n", large.view, large.plain);
    std::printf("rebuild same object 5000: view %.1f ms, plain tree %.1f ms\n", large.rebuildView, large.rebuildPlain);
    std::printf("filter keystroke 5000: view %.1f ms, plain walk %.1f ms\n", large.filterView, large.filterPlain);
    std::printf("resize 5000: view %.1f ms, plain tree %.1f ms\n", large.resizeView, large.resizePlain);

    // Without goal: the bare text-only tree.
    {
        // No prepare step here: the same tree is cleared and refilled each run, without editors.
        // The figure is printed but has no goal.
        const std::vector<VxParam> params = generated(5000);
        QTreeWidget bare;
        bare.setColumnCount(2);
        bare.resize(900, 700);
        bare.show();
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run)
            runs.push_back(timed([&] {
                fillPlainTree(&bare, params, false);
                settle(&bare);
            }));
        std::printf("show 5000, bare text-only tree: %.1f ms\n", median(runs));
    }

    // Without goal: the 1,000 parameters with formatted descriptions, each
    // made safe for its tip while the rows are built.
    {
        std::vector<VxParam> params = generated(1000);
        for (VxParam& p : params)
            p.desc = "<p>What <b>" + p.displayName + "</b> sets, <i>in short</i>.</p>";
        std::unique_ptr<VxParamViewWidget> view;
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            view = std::make_unique<VxParamViewWidget>();
            view->resize(900, 700);
            view->show();
            settle(view.get());
            runs.push_back(timed([&] {
                view->setParams(QStringLiteral("dev"), QStringLiteral("obj"), QStringLiteral("Object"), true, params,
                                false);
                settle(view.get());
            }));
        }
        std::printf("show 1000 with formatted descriptions: view %.1f ms\n", median(runs));
    }

    // The tip of a name whose description holds a 116 KB table: the tool-tip
    // event Qt sends when the pointer rests there, until the tip is painted.
    double tableTip = 0;
    {
        VxParam described = vxtest::param("t", "Described", VxParamType::STRING, "x");
        std::string table = "<table border=1>";
        // Rows are appended until the text reaches at least 116 × 1024 = 118,784 characters. The
        // last row can overshoot by less than one row's length.
        while (table.size() < 116 * 1024)
            table += "<tr><td>cell a</td><td>cell <b>b</b></td><td>c</td></tr>";
        described.desc = table + "</table>";
        VxParamViewWidget view;
        view.resize(900, 700);
        // The single parameter is set before showing, and the view is built once for all runs;
        // only the tip is timed.
        view.setParams(QStringLiteral("dev"), QStringLiteral("obj"), QStringLiteral("Object"), true, {described},
                       false);
        view.show();
        settle(&view);
        QTreeWidget* tree = view.tree();
        // The point is in viewport coordinates: halfway across column 0, at the vertical centre of
        // the first top-level row.
        const QPoint pos(tree->columnWidth(0) / 2, tree->visualItemRect(tree->topLevelItem(0)).center().y());
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            // A tip still shown with the same text is kept as it is.
            QToolTip::hideText();
            // Waits untimed, by wall clock, for up to 5 s until the previous tip is gone. Each
            // timed run then has to build and show a new tip.
            QElapsedTimer hiding;
            hiding.start();
            while (QToolTip::isVisible() && hiding.elapsed() < 5000) {
                QCoreApplication::processEvents();
                QThread::msleep(5);
            }
            runs.push_back(timed([&] {
                // The help event carries both the local point and its global position. sendEvent
                // delivers it at once, and processEvents runs what the tip posted, up to its
                // paint.
                QHelpEvent event(QEvent::ToolTip, pos, tree->viewport()->mapToGlobal(pos));
                QCoreApplication::sendEvent(tree->viewport(), &event);
                QCoreApplication::processEvents();
            }));
        }
        QToolTip::hideText();
        tableTip = median(runs);
        std::printf("tip of a description holding a 116 KB table: %.1f ms\n", tableTip);
    }

    // The grid: 2,000 properties in 20 groups.
    std::vector<std::unique_ptr<VxProperties>> groups;
    std::vector<std::unique_ptr<VxProperty>> properties;
    // The grid and the plain view are declared after these groups, properties and root, so they
    // are destroyed first, while the data they point to still exists.
    VxProperties root(QStringLiteral("root"), QStringLiteral("Root"));
    for (int g = 0; g < 20; ++g) {
        groups.push_back(
            std::make_unique<VxProperties>(QStringLiteral("g%1").arg(g), QStringLiteral("Group %1").arg(g)));
        for (int i = 0; i < 100; ++i) {
            const QString name = QStringLiteral("p%1_%2").arg(g).arg(i);
            std::unique_ptr<VxProperty> p;
            // Properties cycle through unsigned, bool and string, giving 34, 33 and 33 per group
            // of 100.
            switch (i % 3) {
            case 0:
                p = std::make_unique<VxPropertyUInt>(name, QStringLiteral("Address %1").arg(i), quint32(i * 16));
                break;
            case 1:
                // i % 2 converts to bool, so odd indices are true.
                p = std::make_unique<VxPropertyBool>(name, QStringLiteral("Flag %1").arg(i), i % 2);
                break;
            default:
                p = std::make_unique<VxPropertyString>(name, QStringLiteral("Name %1").arg(i),
                                                       QStringLiteral("v%1").arg(i));
                break;
            }
            p->setDescription(QStringLiteral("Help for %1").arg(name));
            // The group receives a raw pointer, while ownership stays in properties.
            groups.back()->addProperty(p.get());
            properties.push_back(std::move(p));
        }
        // Root receives a raw pointer too; ownership stays in groups.
        root.addGroup(groups.back().get());
    }
    std::unique_ptr<VxPropertyGrid> grid;
    std::unique_ptr<QTreeView> plainView;
    std::unique_ptr<QStandardItemModel> plainModel;
    // The grid and a QTreeView over a QStandardItemModel alternate within each run. Each gets a
    // fresh widget in an untimed prepare step.
    const auto gridFigures = alternate(
        [&] {
            grid = std::make_unique<VxPropertyGrid>();
            grid->resize(700, 700);
            grid->show();
            settle(grid.get());
        },
        [&] {
            grid->setProperties(&root);
            settle(grid.get());
        },
        [&] {
            plainView = std::make_unique<QTreeView>();
            // A fresh model each run means the timed fill below needs no clearing.
            plainModel = std::make_unique<QStandardItemModel>();
            plainView->setModel(plainModel.get());
            plainView->resize(700, 700);
            plainView->show();
            settle(plainView.get());
        },
        [&] {
            plainModel->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
            for (const auto& group : groups) {
                auto* g = new QStandardItem(group->displayName());
                for (VxProperty* p : group->properties())
                    g->appendRow({new QStandardItem(p->displayName()), new QStandardItem(p->valueText())});
                plainModel->appendRow(g);
            }
            plainView->expandAll();
            settle(plainView.get());
        });
    std::printf("grid show 2000: grid %.1f ms, plain view %.1f ms\n", gridFigures.first, gridFigures.second);

    // Without goal: one grid edit with its refresh.
    {
        std::vector<double> runs;
        // This is the value column of the fourth child under the first top-level row of the grid's
        // model. It is taken from the grid left by the last alternate run.
        const QModelIndex value = grid->model()->index(3, 1, grid->model()->index(0, 0));
        for (int run = 0; run < kRuns; ++run)
            runs.push_back(timed([&] {
                // The text differs on every run, so each setData is a real change and brings its
                // refresh.
                grid->model()->setData(value, QStringLiteral("edited %1").arg(run), Qt::EditRole);
                settle(grid.get());
            }));
        std::printf("grid edit with refresh (2000): %.2f ms\n", median(runs));
    }
    // Without goal: the choice dialog of 10,000 choices, one keystroke.
    {
        std::vector<nimbar::thrift::VxParamChoice> choices;
        for (int c = 0; c < 10000; ++c)
            choices.push_back(vxtest::choice("c" + std::to_string(c), "Choice " + std::to_string(c), c % 3));
        VxParamChoiceDialog dialog;
        // The dialog starts with c5 checked; each run then times one filter change from empty to
        // "7".
        dialog.setCheckableChoices(choices, {QStringLiteral("c5")});
        dialog.show();
        settle(&dialog);
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            dialog.filterBox()->setFilterText(QString());
            settle(&dialog);
            runs.push_back(timed([&] {
                dialog.filterBox()->setFilterText(QStringLiteral("7"));
                settle(&dialog);
            }));
        }
        std::printf("choice dialog 10000, one keystroke: %.1f ms\n", median(runs));
    }

    // These are milliseconds per parameter. For example, 50 ms for 1,000 gives 0.05, and 300 ms
    // for 5,000 gives 0.06: a ratio of 1.2, within the 1.30 limit.
    const double perSmall = small.view / 1000;
    const double perLarge = large.view / 5000;
    // The goals here are ratios of the view to its baseline, so anything below 1 means the view
    // was faster.
    goal("show_5000_vs_plain_tree", large.view / large.plain, 1.50);
    goal("show_linear_5000_vs_1000", perLarge / perSmall, 1.30);
    goal("rebuild_same_id_5000_vs_plain_tree", large.rebuildView / large.rebuildPlain, 1.50);
    goal("filter_keystroke_5000_vs_plain_walk", large.filterView / large.filterPlain, 2.00);
    goal("resize_5000_vs_plain_tree", large.resizeView / large.resizePlain, 2.00);
    goal("grid_show_2000_vs_plain_view", gridFigures.first / gridFigures.second, 2.00);
    // This one goal is an absolute figure in milliseconds, not a ratio.
    goal("tip_116kb_table_description_ms", tableTip, 100);
    return 0;
}
