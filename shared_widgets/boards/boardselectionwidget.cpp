/*
 * Fills and drives the board tree. setup reads the BSP groups of the manifest database into
 * category rows, with one board row per group and, when versions are shown, a version box per row.
 * addImportedBsp adds folders under "Import". Each row keeps its kind in TypeRole and its id in
 * IdRole on column 0, and selectionFor turns these back into a BoardSelection. A change of the
 * current row rebuilds the description pane. When auto-fill is on, it also refills the destination
 * directory and BSP name through the provider callbacks in Options. Any manual edit of those
 * fields turns the auto-fill off. Filtering runs through FilterRun, and applyFilter hides rows and
 * categories with the answers it delivers.
 */
#include "shared_widgets/boards/boardselectionwidget.h"

#include "app_framework/utilities/saferichtext.h"
#include "app_framework/windows/vxdialogs.h"
#include "manifests/bspgroup.h"
#include "manifests/manifestdb.h"
#include "shared_widgets/boards/nbkimportbspapp.h"
#include "shared_widgets/boards/spancolumnsstyleddelegate.h"
#include "shared_widgets/console/levelconversions.h"
#include "shared_widgets/filterrun.h"
#include "shared_widgets/widgets/assetstoolbar.h"
#include "shared_widgets/widgets/descriptionpane.h"
#include "shared_widgets/widgets/treehiddenwhilefilled.h"
#include "shared_widgets/widgets/widgetutilities.h"
#include "ui_boardform.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nbkqueryapi::BspGroup;
using nbkqueryapi::BspItem;
using nbkqueryapi::ManifestDb;
using nbkqueryapi::VersionRef;

namespace {

// The version column is hidden when showVersions is off. Sorting is limited to columns 0 to 2.
enum Column { NameColumn = 0, McuColumn = 1, ConnectivityColumn = 2, VersionColumn = 3 };

// The tools version that a new Options starts with is 3.0.0, until setup gives another.
nbkqueryapi::Version defaultToolsVersion()
{
    nbkqueryapi::Version version;
    version.major = 3;
    version.minor = 0;
    version.patch = 0;
    return version;
}

// Whether version reference c is preferred over the best one so far, b: the
// greater of one kind; of different kinds a latest reference, else a release
// over text only.
bool preferred(const VersionRef& c, const VersionRef& b)
{
    // References of the same kind are compared directly, and equal ones do not replace the best so
    // far. Otherwise a latest reference wins, and a release beats text only. For example, with c a
    // release and b text only the result is true, and with c a release and b latest it is false.
    if ((c.isLatest() && b.isLatest()) || (c.isRelease() && b.isRelease()) || (c.isTextOnly() && b.isTextOnly()))
        return c.compare(b) > 0;
    if (c.isLatest())
        return true;
    return b.isTextOnly();
}

// A group's name takes priority over the folder name. The folder name is returned unstripped,
// including any "TARGET_" prefix, and an empty selection gives an empty string.
QString nameOf(const BoardSelection& selection)
{
    if (selection.group)
        return selection.group->name();
    if (selection.importedDirectory)
        return selection.importedDirectory->dirName();
    return QString();
}

} // namespace

// Accepts either a value stored with QVariant::fromValue or a plain integer, which is cast as it
// is.
BoardSelectionWidget::ItemType BoardSelectionWidget::rowType(const QTreeWidgetItem* row)
{
    const QVariant value = row->data(NameColumn, TypeRole);
    if (value.userType() == qMetaTypeId<ItemType>())
        return value.value<ItemType>();
    return static_cast<ItemType>(value.toInt());
}

// Removes one leading "TARGET_", matched case-sensitively. For example "TARGET_K64" becomes "K64",
// and a name without the prefix is returned unchanged.
QString BoardSelectionWidget::stripTargetPrefix(const QString& name)
{
    static const QString prefix = QStringLiteral("TARGET_");
    return name.startsWith(prefix) ? name.mid(prefix.size()) : name;
}

BoardSelectionWidget::Options::Options()
    : toolsVersion(defaultToolsVersion())
{ }

// The parent directory is editable only when none is given. Import and Create stay disabled until
// setup has filled the tree.
BoardSelectionWidget::BoardSelectionWidget(QWidget* parent, bool showVersions, bool showDestination,
                                           const QString& parentDirectory, TemporaryStorageBSPs* storage)
    : QWidget(parent)
    , m_form(std::make_unique<Ui::BoardForm>())
    , m_noneText(QStringLiteral("<%1>").arg(tr("none")))
    , m_storage(storage)
{
    m_options.showVersions = showVersions;
    m_options.showDestination = showDestination;
    m_options.parentDirectory = parentDirectory;
    m_options.parentDirectoryEditable = parentDirectory.isEmpty();
    // The importer reports the folder the user picks through directorySelected.
    m_importer = std::make_shared<NbkImportBspApp>(0, this);

    m_form->setupUi(this);
    QTextBrowser* pane = m_form->textBrowserDescription;
    guardDescriptionPane(pane);
    pane->setCurrentFont(QApplication::font("MS Shell Dlg 2"));
    m_toolBar = new AssetsToolbar(this, m_form->boardFilter, AssetsToolbar::CollapseExpandGroup);
    m_filterRun = new FilterRun(this);

    QTreeWidget* boards = tree();
    connect(m_form->importButton, &QPushButton::clicked, this, &BoardSelectionWidget::importPressed);
    connect(m_form->directoryBrowseButton, &QPushButton::clicked, this, &BoardSelectionWidget::browsePressed);
    connect(m_form->createButton, &QPushButton::clicked, this, &BoardSelectionWidget::createPressed);
    connect(boards, &QTreeWidget::currentItemChanged, this, &BoardSelectionWidget::treeWidgetItemChanged);
    // Once per turn of the event loop, however many rows a filter opens.
    QTimer* columnResize = coalescedCall(this, [this] { itemExpanded(); });
    // Each expansion only restarts the single-shot timer, so a filter that opens many rows resizes
    // the columns once.
    connect(boards, &QTreeWidget::itemExpanded, columnResize, qOverload<>(&QTimer::start));
    connect(m_form->filterLineEdit, &FilterBox::filterTextChanged, this, &BoardSelectionWidget::filterTextChanged);
    connect(m_form->directoryLineEdit, &QLineEdit::textEdited, this, &BoardSelectionWidget::directoryEdited);
    connect(m_form->bspNameLineEdit, &QLineEdit::textEdited, this, &BoardSelectionWidget::bspNameEdited);
    connect(m_toolBar, &AssetsToolbar::collapseTree, boards, &QTreeWidget::collapseAll);
    // Row by row: QTreeView::expandAll leaves the branch arrows of this tree
    // drawn closed (Qt 5.15) until its next layout.
    connect(m_toolBar, &AssetsToolbar::expandTree, boards, [boards] {
        // Only the top level is expanded, because boards sit directly under category rows.
        for (int i = 0; i < boards->topLevelItemCount(); ++i)
            boards->topLevelItem(i)->setExpanded(true);
    });
    connect(m_importer.get(), &NbkImportBspApp::directorySelected, this, &BoardSelectionWidget::directorySelected);
    // A header click and a change of the sort indicator both pass through the handlers below,
    // which keep the Version column from becoming the sort column.
    connect(boards->header(), &QHeaderView::sectionClicked, this, &BoardSelectionWidget::onHeaderClick);
    connect(boards->header(), &QHeaderView::sortIndicatorChanged, this, &BoardSelectionWidget::sortIndicatorChanged);
    connect(m_form->filterLineEdit, &KeySwitchableFilterBox::downArrowKeyPressed, this,
            &BoardSelectionWidget::switchToBoardsTree);
    connect(m_form->treeBoards, &KeySwitchableTreeWidget::upArrowKeyPressed, this,
            &BoardSelectionWidget::switchToFilter);

    updateVersionColumn();
    updateDestinationGroup();
    pane->setFocusPolicy(Qt::NoFocus);
    m_form->importButton->setEnabled(false);
    m_form->createButton->setEnabled(false);
    m_nameEditMode = 0;
    // Hides Create when no storage is given.
    setTemporaryStorage(storage);
}

BoardSelectionWidget::~BoardSelectionWidget() = default;

QTreeWidget* BoardSelectionWidget::tree() const
{
    return m_form->treeBoards;
}

// Packs the arguments into Options. Fields that are not passed, such as auto-fill, providers and
// spanChipColumns, keep their defaults.
void BoardSelectionWidget::setup(std::shared_ptr<ManifestDb> db, bool showVersions, bool showDestination,
                                 const nbkqueryapi::Version& toolsVersion, int flowVersion, bool allowOldBspFormat,
                                 bool allowNewBspFormat, const QString& parentDirectory)
{
    Options options;
    options.manifestDb = std::move(db);
    options.showVersions = showVersions;
    options.showDestination = showDestination;
    options.toolsVersion = toolsVersion;
    options.flowVersion = flowVersion;
    options.allowOldBspFormat = allowOldBspFormat;
    options.allowNewBspFormat = allowNewBspFormat;
    options.parentDirectory = parentDirectory;
    options.parentDirectoryEditable = parentDirectory.isEmpty();
    setup(options);
}

// Replaces all options, including the auto-fill flags, and rebuilds the tree. Without a database
// the tree stays empty, and Import and Create stay disabled, because clearTree turned them off.
void BoardSelectionWidget::setup(const Options& options)
{
    m_options = options;
    updateVersionColumn();
    updateDestinationGroup();
    useSpanDelegate(m_options.spanChipColumns);
    const TreeHiddenWhileFilled hidden(tree());
    clearTree();
    if (!m_options.manifestDb)
        return;

    QTreeWidget* boards = tree();
    // Sorted once at the end rather than at every new row; the version
    // boxes go in once all rows stand, since every row inserted after them
    // would update each box's persistent index (quadratic in the rows).
    boards->setSortingEnabled(false);
    QVector<QPair<QTreeWidgetItem*, QComboBox*>> versionBoxes;
    const QVector<std::shared_ptr<BspGroup>> groups = m_options.manifestDb->bspGroups({});
    for (const std::shared_ptr<BspGroup>& group : groups) {
        QComboBox* versions = nullptr;
        // With versions shown, a group with no qualifying version gets no row at all. Without the
        // version column, every group is listed.
        if (m_options.showVersions) {
            versions = versionComboBox(group->bspItems());
            if (versions->count() == 0) {
                delete versions;
                continue;
            }
            versions->setObjectName(QStringLiteral("combobox_%1").arg(group->name()));
        }
        auto* row = new QTreeWidgetItem(categoryRow(group->category()));
        const QPair<QString, QString> chips = group->chips();
        row->setText(NameColumn, group->name());
        row->setText(McuColumn, chips.first.isEmpty() ? m_noneText : chips.first);
        row->setText(ConnectivityColumn, chips.second.isEmpty() ? m_noneText : chips.second);
        row->setData(NameColumn, TypeRole, QVariant::fromValue(BoardItem));
        row->setData(NameColumn, IdRole, group->id());
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        if (m_options.spanChipColumns) {
            const bool equal = row->text(McuColumn) == row->text(ConnectivityColumn);
            row->setData(McuColumn, SpanRole, equal);
            row->setData(ConnectivityColumn, SpanRole, equal);
        }
        if (versions) {
            versionBoxes.append({row, versions});
            connect(versions, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &BoardSelectionWidget::versionComboBoxIndexChanged);
        }
        // Stores the texts that the filter matches in addition to the visible columns.
        m_boardTexts.insert(row, {group->description(), group->summary()});
    }
    boards->setSortingEnabled(true);
    boards->sortByColumn(NameColumn, Qt::AscendingOrder);
    // Done after sorting, so that the boxes are attached to the rows at their final places.
    for (const auto& box : qAsConst(versionBoxes))
        boards->setItemWidget(box.first, VersionColumn, box.second);
    // With no groups there is nothing to fit the columns to.
    if (!groups.isEmpty())
        resizeColumns();
    m_form->importButton->setEnabled(true);
    m_form->createButton->setEnabled(true);
}

// The delegate and its repaint connections are made only once. Turning the span off removes the
// delegate from the two chip columns but keeps the object for later use.
void BoardSelectionWidget::useSpanDelegate(bool on)
{
    QTreeWidget* boards = tree();
    if (on && !m_spanDelegate) {
        m_spanDelegate = new spanColumnsStyledDelegate(this);
        m_spanDelegate->setTreeView(boards);
        const auto repaint = [boards] { boards->viewport()->update(); };
        // A spanning cell covers two columns, so the viewport is repainted whenever their widths
        // or the scroll position change.
        connect(boards->header(), &QHeaderView::sectionResized, this, repaint);
        connect(boards->horizontalScrollBar(), &QScrollBar::sliderMoved, this, repaint);
    }
    QAbstractItemDelegate* delegate = on ? m_spanDelegate : nullptr;
    boards->setItemDelegateForColumn(McuColumn, delegate);
    boards->setItemDelegateForColumn(ConnectivityColumn, delegate);
}

void BoardSelectionWidget::clearTree()
{
    // Blocks this widget's signals, so the current row change that clear() causes does not emit
    // treeItemChanged.
    const QSignalBlocker blocker(this);
    m_form->importButton->setEnabled(false);
    m_form->createButton->setEnabled(false);
    // Stops a filter run before the rows it tests are deleted.
    m_filterRun->cancel();
    tree()->clear();
    // Both maps hold pointers to rows that clear() deletes, so they must be emptied with it.
    m_categoryRows.clear();
    m_boardTexts.clear();
}

// Lists the items that fit the flow version, the tools version and the allowed BSP formats, with
// each item's commit as the entry's data. The preferred reference becomes the current entry. If no
// item fits, the index stays -1 and the box is empty, and setup then deletes it.
QComboBox* BoardSelectionWidget::versionComboBox(const QVector<std::shared_ptr<BspItem>>& items)
{
    auto* box = new QComboBox(this);
    int defaultIndex = -1;
    const VersionRef* best = nullptr;
    for (const std::shared_ptr<BspItem>& item : items) {
        if (!item->supportsFlowVersion(m_options.flowVersion) || !item->isCompatibleWithTools(m_options.toolsVersion)
            || !matchesCodeClasses(item->bspGenerations(), m_options.allowOldBspFormat, m_options.allowNewBspFormat))
            continue;
        box->addItem(QIcon(), item->versionNum(), item->commit());
        const VersionRef& reference = item->commitRef();
        if (!best || preferred(reference, *best)) {
            best = &reference;
            defaultIndex = box->count() - 1;
        }
    }
    box->setCurrentIndex(defaultIndex);
    return box;
}

// Returns the category row for the text and creates it at the top level on first use. Every group
// without a category shares the "<Unspecified group>" row.
QTreeWidgetItem* BoardSelectionWidget::categoryRow(const QString& category)
{
    const QString text = category.isEmpty() ? tr("<Unspecified group>") : category;
    const auto found = m_categoryRows.constFind(text);
    if (found != m_categoryRows.constEnd())
        return *found;
    auto* row = new QTreeWidgetItem(tree());
    row->setText(NameColumn, text);
    row->setData(NameColumn, TypeRole, QVariant::fromValue(CategoryItem));
    m_categoryRows.insert(text, row);
    return row;
}

void BoardSelectionWidget::updateVersionColumn()
{
    tree()->setColumnHidden(VersionColumn, !m_options.showVersions);
}

// When a name edit mode of 1 is set, the name field stays disabled until a row is selected. Any
// other value except 0 leaves the field as it is. Once hidden, the browse button is not shown
// again here.
void BoardSelectionWidget::updateDestinationGroup()
{
    QGroupBox* group = m_form->destinationGroupBox;
    if (!m_options.showDestination) {
        group->setEnabled(false);
        group->hide();
        return;
    }
    group->setEnabled(true);
    group->show();
    m_form->directoryLineEdit->setText(m_options.parentDirectory);
    m_form->directoryLineEdit->setEnabled(m_options.parentDirectoryEditable);
    if (m_nameEditMode == 0)
        m_form->bspNameLineEdit->setEnabled(m_options.bspNameEditable);
    else if (m_nameEditMode == 1)
        m_form->bspNameLineEdit->setEnabled(false);
    if (!m_options.parentDirectoryEditable) {
        m_form->directoryBrowseButton->hide();
        m_form->parentDirLayout->setSpacing(0);
    }
}

// Returns an empty selection for a null item or a category row. A board row is resolved by its id
// in the current database.
BoardSelection BoardSelectionWidget::selectionFor(const QTreeWidgetItem* item) const
{
    BoardSelection selection;
    if (!item)
        return selection;
    switch (rowType(item)) {
    case BoardItem:
        if (m_options.manifestDb)
            selection.group = m_options.manifestDb->bspGroup(item->data(NameColumn, IdRole).toString());
        break;
    case ImportedBspItem:
        selection.importedDirectory = QDir(item->data(NameColumn, IdRole).toString());
        break;
    case CategoryItem:
        break;
    }
    return selection;
}

BoardSelection BoardSelectionWidget::selection() const
{
    return selectionFor(tree()->currentItem());
}

// Rebuilds the pane text for the new row. Rows that are not imported refill the destination fields
// only when auto-fill is on. An imported row refills them only when the name edit mode is 1.
void BoardSelectionWidget::treeWidgetItemChanged(const QTreeWidgetItem* pCurrent, const QTreeWidgetItem*)
{
    const BoardSelection current = selectionFor(pCurrent);
    QString text;
    const QString name = nameOf(current);
    QLineEdit* bspName = m_form->bspNameLineEdit;
    if (current.group) {
        // Manifest texts are shown as text, except the description, which
        // keeps its markup; the pane follows no link itself.
        QString title = current.group->name().toHtmlEscaped();
        const QUrl documentation = current.group->documentationUrl();
        if (!documentation.isEmpty())
            title = QStringLiteral("<a href=\"%1\">%2</a>").arg(documentation.url().toHtmlEscaped(), title);
        text = QStringLiteral("%1<br /><br />%2<br />%3")
                   .arg(title, current.group->summary().toHtmlEscaped(), current.group->description());
        if (m_nameEditMode == 1)
            bspName->setEnabled(m_options.bspNameEditable && selectedDefaultLocation() == 2);
    } else if (current.importedDirectory) {
        text = tr("This is an imported BSP, located at %1.").arg(current.importedDirectory->path().toHtmlEscaped());
        if (m_nameEditMode == 1) {
            bspName->setEnabled(m_options.bspNameEditable);
            updateDestinationFields(current, name);
        }
    } else if (m_nameEditMode == 1) {
        bspName->setEnabled(false);
    }
    m_form->textBrowserDescription->setHtml(
        nimbar::config_toolkit::safeRichText(text, nimbar::config_toolkit::paneTextLimits()));
    if (!current.importedDirectory && (m_options.autoFillDirectory || m_options.autoFillBspName))
        updateDestinationFields(current, name);
    // Category rows and a cleared current row emit an empty name.
    emit treeItemChanged(name);
}

// For an existing imported folder, the name is always filled from the folder name. The directory
// comes from the provider with no item, or is cleared. For a board, the directory is set before
// the name provider reads it, so the name follows the new directory.
void BoardSelectionWidget::updateDestinationFields(const BoardSelection& selection, const QString& name)
{
    QLineEdit* directory = m_form->directoryLineEdit;
    QLineEdit* bspName = m_form->bspNameLineEdit;
    if (!selection.group) {
        if (selection.importedDirectory && selection.importedDirectory->exists()) {
            bspName->setText(stripTargetPrefix(name));
            if (m_options.autoFillDirectory && m_options.directoryProvider)
                directory->setText(m_options.directoryProvider(nullptr));
            else
                directory->clear();
        } else if (m_options.autoFillBspName) {
            bspName->clear();
        }
        return;
    }
    const nbkqueryapi::ManifestItemPtr item = selection.group->itemByCommit(currentVersionCommit());
    if (m_options.autoFillDirectory && m_options.directoryProvider)
        directory->setText(m_options.directoryProvider(item));
    if (m_options.autoFillBspName && m_options.bspNameProvider)
        bspName->setText(m_options.bspNameProvider(name, directory->text(), item ? item->defaultLocation() : 0));
}

// A row matches on its visible columns, then on its group's description and summary, then, for an
// imported row, on the folder path. Rows are expanded only while the filter text is not empty.
void BoardSelectionWidget::filterTextChanged(QString filterText)
{
    const auto test = [this](const QTreeWidgetItem* row, const FilterPattern& filter) {
        if (FilterRun::matchesAnyColumn(row, filter))
            return true;
        // A board's texts as the set-up read them from its group, the same
        // that a fresh lookup of the group would give.
        const auto board = m_boardTexts.constFind(row);
        if (board != m_boardTexts.constEnd())
            return filter.matches(board->first) || filter.matches(board->second);
        if (rowType(row) == ImportedBspItem)
            return filter.matches(QDir(row->data(NameColumn, IdRole).toString()).path());
        return false;
    };
    m_filterRun->startOnRows(filterText, tree(), test,
                             [this, filterText](const QHash<const QTreeWidgetItem*, bool>& shown, bool tooCostly) {
                                 applyFilter(shown, !filterText.isEmpty());
                                 m_form->filterLineEdit->showPatternTooCostly(tooCostly);
                             });
}

// Rows without an answer stay shown. A hidden current row is unselected. A category with no shown
// row is hidden and deselected, and while filtering it is expanded exactly when it has shown rows.
void BoardSelectionWidget::applyFilter(const QHash<const QTreeWidgetItem*, bool>& answers, bool expand)
{
    QTreeWidget* boards = tree();
    for (int i = 0; i < boards->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = boards->topLevelItem(i);
        bool anyShown = false;
        for (int j = 0; j < category->childCount(); ++j) {
            QTreeWidgetItem* row = category->child(j);
            // A row imported while the filter ran stays shown, as one
            // imported after it does.
            const bool shown = answers.value(row, true);
            row->setHidden(!shown);
            if (!shown && boards->currentItem() == row)
                boards->setCurrentIndex(QModelIndex());
            anyShown = anyShown || shown;
        }
        category->setHidden(!anyShown);
        if (!anyShown)
            category->setSelected(false);
        if (expand)
            category->setExpanded(anyShown);
    }
}

// A manual edit ends auto-fill of the directory until setup sets the options again.
void BoardSelectionWidget::directoryEdited(QString)
{
    m_options.autoFillDirectory = false;
}

// A manual edit ends auto-fill of the name in the same way.
void BoardSelectionWidget::bspNameEdited(QString)
{
    m_options.autoFillBspName = false;
}

// Cancelling the dialog changes nothing. Picking the folder already shown keeps auto-fill on.
void BoardSelectionWidget::browsePressed()
{
    const QString chosen = nimbar::config_toolkit::VxDialogs::instance().existingDirectory(
        this, tr("Select Parent Directory"), QString(), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    if (chosen != m_form->directoryLineEdit->text())
        m_options.autoFillDirectory = false;
    m_form->directoryLineEdit->setText(chosen);
}

// Fits every column, including hidden ones, to its content.
void BoardSelectionWidget::itemExpanded()
{
    QTreeWidget* boards = tree();
    for (int column = 0; column < boards->columnCount(); ++column)
        boards->resizeColumnToContents(column);
}

void BoardSelectionWidget::resizeColumns()
{
    itemExpanded();
    // Adds 10 pixels to the name column after fitting it.
    tree()->setColumnWidth(NameColumn, tree()->columnWidth(NameColumn) + 10);
}

// Providers receive the item of the chosen version, so another version can give another directory
// or name.
void BoardSelectionWidget::versionComboBoxIndexChanged(int)
{
    if (!m_options.autoFillDirectory && !m_options.autoFillBspName)
        return;
    const BoardSelection current = selection();
    updateDestinationFields(current, nameOf(current));
}

void BoardSelectionWidget::sortIndicatorChanged(int logicalIndex, Qt::SortOrder order)
{
    // Only the name and chip columns are recorded as the sort column.
    if (logicalIndex < NameColumn || logicalIndex > ConnectivityColumn)
        return;
    m_sortColumn = logicalIndex;
    m_sortOrder = order;
}

void BoardSelectionWidget::onHeaderClick(int logicalIndex)
{
    // The stored order is reapplied with the column, so the click itself does not flip it.
    if (logicalIndex >= NameColumn && logicalIndex <= ConnectivityColumn)
        m_sortColumn = logicalIndex;
    // Puts a click on "Version" back on the column sorted before.
    tree()->header()->setSortIndicator(m_sortColumn, static_cast<Qt::SortOrder>(m_sortOrder));
}

void BoardSelectionWidget::switchToBoardsTree()
{
    tree()->setFocus(Qt::OtherFocusReason);
}

void BoardSelectionWidget::switchToFilter()
{
    m_form->filterLineEdit->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Reads the whole choice in one call: the selection, the commit of the chosen version, and both
// field texts.
void BoardSelectionWidget::readChoice(BoardSelection& selection, QString& commit, QString& parentDirectory,
                                      QString& bspName) const
{
    selection = this->selection();
    commit = currentVersionCommit();
    parentDirectory = m_form->directoryLineEdit->text();
    bspName = m_form->bspNameLineEdit->text();
}

// sharedLocation is 1 only for a board whose chosen version has a shared default location.
// Otherwise it is 0. The name is empty when nothing is selected.
void BoardSelectionWidget::readBspName(QString& name, QString& bspName, int& sharedLocation) const
{
    bspName = m_form->bspNameLineEdit->text();
    const BoardSelection current = selection();
    if (current.group) {
        sharedLocation = isSharedLocation(selectedDefaultLocation()) ? 1 : 0;
        name = current.group->name();
        return;
    }
    sharedLocation = 0;
    name = current.importedDirectory ? stripTargetPrefix(current.importedDirectory->dirName()) : QString();
}

// The result is empty without the version column, without a current row, for rows without a box,
// or when the box has no current entry.
QString BoardSelectionWidget::currentVersionCommit() const
{
    const QTreeWidgetItem* current = tree()->currentItem();
    if (!m_options.showVersions || !current)
        return QString();
    const auto* versions
        = qobject_cast<QComboBox*>(tree()->itemWidget(const_cast<QTreeWidgetItem*>(current), VersionColumn));
    return versions ? versions->currentData().toString() : QString();
}

int BoardSelectionWidget::selectedDefaultLocation() const
{
    return defaultLocationOf(selection());
}

int BoardSelectionWidget::defaultLocationOf(const BoardSelection& selection) const
{
    // No version of the board is chosen (for example without the version
    // column): there is no location to read, so none.
    const nbkqueryapi::ManifestItemPtr item
        = selection.group ? selection.group->itemByCommit(currentVersionCommit()) : nullptr;
    // A board with no chosen version, and any other selection, gives 0.
    return item ? item->defaultLocation() : 0;
}

void BoardSelectionWidget::setTemporaryStorage(TemporaryStorageBSPs* storage)
{
    m_storage = storage;
    // Without a storage nothing can be made, so the button goes too.
    m_form->createButton->setVisible(storage != nullptr);
}

// Sets the text only. This does not change the auto-fill flags.
void BoardSelectionWidget::setParentDirectoryText(const QString& text)
{
    m_form->directoryLineEdit->setText(text);
}

QByteArray BoardSelectionWidget::saveSplitterState() const
{
    return m_form->splitter->saveState();
}

bool BoardSelectionWidget::restoreSplitterState(const QByteArray& state)
{
    // Returns false when the state cannot be applied.
    return m_form->splitter->restoreState(state);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
