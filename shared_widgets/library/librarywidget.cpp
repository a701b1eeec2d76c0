/*
 * Builds the library tree and drives its filter. populate rebuilds the category and library rows
 * from the database, makes each row's Shared and version boxes while the rows are added, and puts
 * the boxes in only after sorting. Typing and the hide-excluded toggle both restart a FilterRun
 * over the rows beneath the categories, and showFilteredRows applies its answers once all are in.
 * selectedLibraries and setFixedLibraries read and set the checks and boxes, and each version
 * entry carries the LibItem a request is built from. Row building and setFixedLibraries keep the
 * row and box signals away from libraryChanged.
 */
#include "shared_widgets/library/librarywidget.h"

#include "app_framework/utilities/saferichtext.h"
#include "assets/assetrequest.h"
#include "manifests/libgroup.h"
#include "manifests/manifestdb.h"
#include "shared_widgets/filterrun.h"
#include "shared_widgets/widgets/descriptionpane.h"
#include "shared_widgets/widgets/keyswitchablefilterbox.h"
#include "shared_widgets/widgets/nbkcombobox.h"
#include "shared_widgets/widgets/sharedwidgetresources.h"
#include "shared_widgets/widgets/treehiddenwhilefilled.h"
#include "shared_widgets/widgets/widgetutilities.h"
#include "ui_libraryform.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nbkqueryapi::AssetRequest;
using nbkqueryapi::LibGroup;
using nbkqueryapi::LibItem;
using nbkqueryapi::ManifestDb;

namespace {

// NameColumn also carries the group id (Qt::UserRole), which row lookups, descriptions and the
// pane key on, and the uri text (Qt::UserRole + 1).
enum Column { NameColumn = 0, SharedColumn = 1, VersionColumn = 2 };

// Without a box this gives null; a box with no entries also gives null, because an invalid
// QVariant converts to an empty shared_ptr.
std::shared_ptr<LibItem> itemOf(const QComboBox* versions)
{
    return versions ? versions->currentData().value<std::shared_ptr<LibItem>>() : nullptr;
}

// The minimum height of a version box, measured once per process.
int comboBoxHeight()
{
    // Zero marks "not yet measured". The probe box is built once and dropped, and
    // adjustTreeWidgetHeight counts this height for every shown library row.
    static int height = 0;
    if (height == 0) {
        NbkComboBox probe;
        height = probe.minimumSizeHint().height();
    }
    return height;
}

} // namespace

LibraryWidget::LibraryWidget(QWidget* parent)
    : QWidget(parent)
    , m_form(std::make_unique<Ui::LibraryForm>())
{
    m_form->setupUi(this);
    guardDescriptionPane(m_form->textBrowserDescription);
    m_filterRun = new FilterRun(this);

    m_hideExcludedAction
        = new QAction(sharedWidgetIcon(QStringLiteral("filter")), tr("&Show/Hide excluded libraries"), this);
    m_hideExcludedAction->setCheckable(true);
    m_hideExcludedAction->setChecked(false);
    m_hideExcludedAction->setStatusTip(
        tr("Show/Hide - Toggle to show only the items with check boxes selected or show all items."));
    // Toggling here and setHideExcludedLibs both arrive through toggled, so either one restarts
    // the filter and refits the height.
    connect(m_hideExcludedAction, &QAction::toggled, this, &LibraryWidget::hideExcludedLibsStateChanged);

    m_collapseAllAction = new QAction(sharedWidgetIcon(QStringLiteral("collapseall")), tr("&Collapse All"), this);
    m_collapseAllAction->setStatusTip(tr("Collapse all nodes on the current tab."));
    connect(m_collapseAllAction, &QAction::triggered, this, &LibraryWidget::collapseAll);

    m_expandAllAction = new QAction(sharedWidgetIcon(QStringLiteral("expandall")), tr("&Expand All"), this);
    m_expandAllAction->setStatusTip(tr("Expand all nodes on the current tab."));
    connect(m_expandAllAction, &QAction::triggered, this, &LibraryWidget::expandAll);

    m_toolBar = new QToolBar(this);
    m_toolBar->setFocusPolicy(Qt::StrongFocus);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addAction(m_hideExcludedAction);
    m_toolBar->addAction(m_collapseAllAction);
    m_toolBar->addAction(m_expandAllAction);
    m_form->filterGroup->addWidget(m_toolBar);

    // The arrow keys pass focus between the filter box and the tree, so a user can go from typing
    // to the rows and back without the mouse.
    KeySwitchableTreeWidget* tree = m_form->treeWidget;
    connect(m_form->lineEditFilter, &FilterBox::filterTextChanged, this, &LibraryWidget::filterTextChanged);
    connect(m_form->lineEditFilter, &KeySwitchableFilterBox::downArrowKeyPressed, tree,
            [tree] { tree->setFocus(Qt::OtherFocusReason); });
    connect(tree, &KeySwitchableTreeWidget::upArrowKeyPressed, this,
            [this] { m_form->lineEditFilter->lineEdit()->setFocus(Qt::OtherFocusReason); });
    // Each new current row refills the description pane; a null one clears it.
    connect(tree, &QTreeWidget::currentItemChanged, this, &LibraryWidget::treeWidgetItemChanged);
    // Once per turn of the event loop, however many rows open at once.
    QTimer* columnResize = coalescedCall(this, [this] { resizeColumns(); });
    connect(tree, &QTreeWidget::itemExpanded, columnResize, qOverload<>(&QTimer::start));
}

LibraryWidget::~LibraryWidget() = default;

void LibraryWidget::populate(std::shared_ptr<ManifestDb> db, bool showShared, ItemFilter itemFilter)
{
    KeySwitchableTreeWidget* tree = m_form->treeWidget;
    // Connected again at the end: once, however often the tree is rebuilt,
    // and silent while the rows are made.
    disconnect(tree, &QTreeWidget::itemChanged, this, &LibraryWidget::emitLibraryChanged);

    m_db = std::move(db);
    m_showShared = showShared;
    // Every population decides, so that a later one can show the column again.
    tree->setColumnHidden(SharedColumn, !m_showShared);

    // Must come before clear(): the run's row list and test hold pointers to the items clear()
    // deletes.
    m_filterRun->cancel();
    tree->clear();
    m_groupRows.clear();
    m_libraryRows.clear();
    m_descriptions.clear();

    // Sorted once rather than at every new row; the boxes go in once all
    // rows stand, since every row inserted after them would update each
    // box's persistent index (quadratic in the rows).
    tree->setSortingEnabled(false);
    const TreeHiddenWhileFilled hidden(tree);
    if (m_db) {
        const QVector<std::shared_ptr<LibGroup>> groups = m_db->libGroups(itemFilter);
        for (const std::shared_ptr<LibGroup>& group : groups) {
            if (!group->isHidden())
                addLibraryRow(*group);
        }
    }
    tree->setSortingEnabled(true);
    tree->sortItems(NameColumn, Qt::AscendingOrder);
    // Shared boxes exist only with the Shared column, so for a null one just the version box goes
    // in.
    for (const PendingRow& pending : qAsConst(m_pendingRows)) {
        if (pending.shared)
            tree->setItemWidget(pending.row, SharedColumn, pending.shared);
        tree->setItemWidget(pending.row, VersionColumn, pending.versions);
    }
    // Emptied so that the next population never touches rows the next clear() deletes.
    m_pendingRows.clear();

    resizeColumns();
    adjustTreeWidgetHeight();

    connect(tree, &QTreeWidget::itemChanged, this, &LibraryWidget::emitLibraryChanged);
    // Deferred by one turn of the event loop, then filters the new rows with the current text and
    // toggle, and fits the height to what stays shown.
    QTimer::singleShot(0, this, &LibraryWidget::hideExcludedLibsStateChanged);
}

void LibraryWidget::addLibraryRow(const LibGroup& group)
{
    // Each library row goes under its category's row, which is made on first use.
    auto* row = new QTreeWidgetItem(categoryRow(group.category()));
    const QString name = group.name();
    row->setText(NameColumn, name);
    row->setData(NameColumn, Qt::UserRole, group.id());
    row->setData(NameColumn, Qt::UserRole + 1, group.uri().toString());
    row->setFlags(row->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    row->setCheckState(NameColumn, Qt::Unchecked);

    // The boxes have no parent until populate hands them to setItemWidget.
    PendingRow pending {row, nullptr, new NbkComboBox};
    if (m_showShared) {
        pending.shared = new QCheckBox;
        connect(pending.shared, &QCheckBox::stateChanged, this, &LibraryWidget::emitLibraryChanged);
    }
    // Entries keep the group's item order, and the first entry becomes current, the same entry
    // setFixedLibraries resets to.
    for (const std::shared_ptr<LibItem>& item : group.libItems())
        pending.versions->addItem(QIcon(), item->versionNum(), QVariant::fromValue(item));
    pending.versions->setObjectName(QStringLiteral("combobox_%1").arg(name));
    // Connected after the entries are added, so filling the box emits no libraryChanged.
    connect(pending.versions, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LibraryWidget::emitLibraryChanged);
    m_pendingRows.append(pending);

    // A later group with the same id replaces the earlier one in this map, while both rows stay in
    // the tree.
    m_libraryRows.insert(group.id(), row);
}

QTreeWidgetItem* LibraryWidget::categoryRow(const QString& category)
{
    // Category rows are keyed by the text they show, so an empty category and a category named
    // like the placeholder share one row.
    const QString text = category.isEmpty() ? tr("<Unspecified group>") : category;
    const auto found = m_groupRows.constFind(text);
    if (found != m_groupRows.constEnd())
        return *found;
    auto* row = new QTreeWidgetItem;
    row->setText(NameColumn, text);
    // Enabled only: a category can't be selected or checked, so the Checked walks never report it.
    row->setFlags(Qt::ItemIsEnabled);
    m_groupRows.insert(text, row);
    m_form->treeWidget->addTopLevelItem(row);
    return row;
}

QVector<std::shared_ptr<const AssetRequest>> LibraryWidget::selectedLibraries() const
{
    QVector<std::shared_ptr<const AssetRequest>> requests;
    QTreeWidget* tree = m_form->treeWidget;
    // The walk covers the whole tree in order, collapsed and filtered-out rows included.
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::Checked); *it; ++it) {
        QTreeWidgetItem* row = *it;
        const std::shared_ptr<LibItem> item = itemOf(qobject_cast<QComboBox*>(tree->itemWidget(row, VersionColumn)));
        // A group whose item filter left no versions has an empty box and yields no request.
        if (!item)
            continue;
        // Without the Shared column every request is shared; with it, only a ticked box keeps it
        // shared.
        auto kind = nbkqueryapi::LocationShared;
        if (m_showShared) {
            const auto* shared = qobject_cast<QCheckBox*>(tree->itemWidget(row, SharedColumn));
            if (shared && !shared->isChecked())
                kind = nbkqueryapi::LocationLocal;
        }
        requests.append(AssetRequest::fromManifestItem(item, kind, false));
    }
    return requests;
}

QVector<std::shared_ptr<const AssetRequest>>
LibraryWidget::setFixedLibraries(const QVector<std::shared_ptr<const AssetRequest>>& requests)
{
    QTreeWidget* tree = m_form->treeWidget;
    // Stops row check changes from reaching libraryChanged through itemChanged. The boxes emit
    // their own signals, so each one is blocked separately below.
    const QSignalBlocker treeSignals(tree);

    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        QTreeWidgetItem* row = *it;
        // NoChildren also accepts a category with no children, so top-level rows are skipped here.
        if (!row->parent())
            continue;
        row->setCheckState(NameColumn, Qt::Unchecked);
        if (m_showShared) {
            if (auto* shared = qobject_cast<QCheckBox*>(tree->itemWidget(row, SharedColumn))) {
                const QSignalBlocker blocker(shared);
                shared->setChecked(false);
                shared->setEnabled(true);
            }
        }
        if (auto* versions = qobject_cast<QComboBox*>(tree->itemWidget(row, VersionColumn))) {
            const QSignalBlocker blocker(versions);
            versions->setCurrentIndex(0);
            versions->setEnabled(true);
        }
        row->setDisabled(false);
    }

    QVector<std::shared_ptr<const AssetRequest>> fixed;
    for (const std::shared_ptr<const AssetRequest>& request : requests) {
        // A null request, one whose group isn't in the database, or one whose group has no row is
        // left out of the answer.
        const std::shared_ptr<nbkqueryapi::ManifestGroup> group = request ? request->manifestGroup(m_db) : nullptr;
        QTreeWidgetItem* row = group ? m_libraryRows.value(group->id()) : nullptr;
        if (!row)
            continue;
        fixed.append(request);
        row->setCheckState(NameColumn, Qt::Checked);
        if (m_showShared) {
            if (auto* shared = qobject_cast<QCheckBox*>(tree->itemWidget(row, SharedColumn))) {
                const QSignalBlocker blocker(shared);
                // Any other location kind leaves the box unticked, as the reset above left it.
                if (request->locationKind() == nbkqueryapi::LocationShared)
                    shared->setChecked(true);
                else if (request->locationKind() == nbkqueryapi::LocationLocal)
                    shared->setChecked(false);
                shared->setEnabled(false);
            }
        }
        if (auto* versions = qobject_cast<QComboBox*>(tree->itemWidget(row, VersionColumn))) {
            const QSignalBlocker blocker(versions);
            // Picks the version with the request's commit; without a match the box stays on its
            // first entry.
            for (int i = 0; i < versions->count(); ++i) {
                const std::shared_ptr<LibItem> item = versions->itemData(i).value<std::shared_ptr<LibItem>>();
                if (item && item->commit() == request->commit()) {
                    versions->setCurrentIndex(i);
                    break;
                }
            }
            versions->setEnabled(false);
        }
        // Disabling the row, and its boxes above, keeps the user from unchecking or changing a
        // fixed library.
        row->setDisabled(true);
    }

    resizeColumns();
    adjustTreeWidgetHeight();
    return fixed;
}

void LibraryWidget::setAutoAdjustHeight(bool on)
{
    m_autoAdjustHeight = on;
    adjustTreeWidgetHeight();
}

void LibraryWidget::setHideExcludedLibs(bool on)
{
    m_hideExcludedAction->setChecked(on);
}

void LibraryWidget::setTreeEnabled(bool on)
{
    m_form->treeWidget->setEnabled(on);
}

void LibraryWidget::collapseAll()
{
    QTreeWidget* tree = m_form->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(false);
}

void LibraryWidget::expandAll()
{
    QTreeWidget* tree = m_form->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(true);
}

void LibraryWidget::hideExcludedLibsStateChanged()
{
    // The height follows the rows the filter leaves, once they are known.
    m_adjustHeightAfterFilter = true;
    applyFilter();
}

void LibraryWidget::filterTextChanged(QString filterText)
{
    m_filterText = filterText;
    applyFilter();
}

void LibraryWidget::applyFilter()
{
    const bool hideExcluded = m_hideExcludedAction->isChecked();
    // Runs once per row inside FilterRun's slices. With the toggle on, an unchecked row is out
    // before the pattern is asked. A row also stays when the pattern matches only its group's
    // description.
    const auto test = [this, hideExcluded](const QTreeWidgetItem* row, const FilterPattern& filter) {
        if (hideExcluded && row->checkState(NameColumn) != Qt::Checked)
            return false;
        return FilterRun::matchesAnyColumn(row, filter)
            || filter.matches(groupDescription(row->data(NameColumn, Qt::UserRole).toString()));
    };
    // A new start drops any run still working through its slices, so only the latest text's
    // answers are shown.
    m_filterRun->startOnRows(m_filterText, m_form->treeWidget, test,
                             [this](const QHash<const QTreeWidgetItem*, bool>& shown, bool tooCostly) {
                                 showFilteredRows(shown);
                                 m_form->lineEditFilter->showPatternTooCostly(tooCostly);
                             });
}

void LibraryWidget::showFilteredRows(const QHash<const QTreeWidgetItem*, bool>& answers)
{
    QTreeWidget* tree = m_form->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = tree->topLevelItem(i);
        bool anyShown = false;
        for (int j = 0; j < category->childCount(); ++j) {
            QTreeWidgetItem* row = category->child(j);
            // A row missing from the answers stays shown.
            const bool shown = answers.value(row, true);
            row->setHidden(!shown);
            // Clearing a hidden current row makes currentItemChanged clear the pane, so it never
            // describes a row that isn't shown.
            if (!shown && tree->currentItem() == row)
                tree->setCurrentIndex(QModelIndex());
            anyShown = anyShown || shown;
        }
        // A category is hidden only when all its rows are. For example, answers false, false, true
        // keep it shown, and a category with no rows is always hidden.
        category->setHidden(!anyShown);
        if (!anyShown)
            category->setSelected(false);
    }
    resizeColumns();
    // Only the toggle and population paths set this flag; typing in the filter leaves the height
    // alone.
    if (m_adjustHeightAfterFilter) {
        m_adjustHeightAfterFilter = false;
        adjustTreeWidgetHeight();
    }
}

QString LibraryWidget::groupDescription(const QString& id)
{
    const auto found = m_descriptions.constFind(id);
    if (found != m_descriptions.constEnd())
        return *found;
    // Fills the cache lazily and populate empties it. An id with no group caches an empty string,
    // so the database is asked once per id even then.
    const std::shared_ptr<LibGroup> group = m_db ? m_db->libGroup(id) : nullptr;
    const QString description = group ? group->description() : QString();
    m_descriptions.insert(id, description);
    return description;
}

void LibraryWidget::emitLibraryChanged()
{
    emit libraryChanged();
}

void LibraryWidget::resizeColumns()
{
    QTreeWidget* tree = m_form->treeWidget;
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
    // Gives the name column 10 pixels beyond its content, after all columns fit their contents.
    tree->setColumnWidth(NameColumn, tree->columnWidth(NameColumn) + 10);
}

void LibraryWidget::adjustTreeWidgetHeight()
{
    QTreeWidget* tree = m_form->treeWidget;
    int height = 0;
    // A height of 0 removes the minimum, which happens unless auto-adjust and the hide-excluded
    // toggle are both on.
    if (m_autoAdjustHeight && m_hideExcludedAction->isChecked()) {
        height = tree->header()->height();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* category = tree->topLevelItem(i);
            if (category->isHidden())
                continue;
            height += tree->visualItemRect(category).height();
            for (int j = 0; j < category->childCount(); ++j) {
                // Shown rows count even under a collapsed category, each at the version box
                // height. For example, a 24-pixel header, one 20-pixel category and three shown
                // rows at 26 give 24 + 20 + 78 + 10 = 132.
                if (!category->child(j)->isHidden())
                    height += comboBoxHeight();
            }
        }
        height += 10;
    }
    tree->setMinimumHeight(height);
}

void LibraryWidget::treeWidgetItemChanged(const QTreeWidgetItem* pCurrent, const QTreeWidgetItem*)
{
    QTextBrowser* pane = m_form->textBrowserDescription;
    // The pane is cleared for no current row, a category row, or a row with children, and below
    // for a group the database no longer has.
    if (!pCurrent || pCurrent->childCount() > 0 || !pCurrent->parent()) {
        pane->clear();
        return;
    }
    const std::shared_ptr<LibGroup> group
        = m_db ? m_db->libGroup(pCurrent->data(NameColumn, Qt::UserRole).toString()) : nullptr;
    if (!group) {
        pane->clear();
        return;
    }
    // The name is plain text; the description is the manifest's own markup.
    pane->setHtml(nimbar::config_toolkit::safeRichText(
        QStringLiteral("%1<br /><br />%2").arg(group->name().toHtmlEscaped(), group->description()),
        nimbar::config_toolkit::paneTextLimits()));
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
