/*
 * Shows a notice set as a sortable, filterable tree and lets the user copy, open or fix its
 * notices. setNotices drops Side Effect notices, stores the rest in the notices member and
 * rebuilds every row. Each item carries its notice's index under Qt::UserRole, and each fix menu
 * action carries that index plus a fixup index, so the slots map items and actions back through
 * notices.at. Filter toggles from addFilterAction hide rows by type order, with hiddenItems and
 * buttonItems recording the rows touched so that rebuilds and filter changes stay cheap. The
 * word-wrap delegate gets the description column's width after every rebuild and resize.
 */
#include "configurator_core/notices/vxnoticesetview.h"

#include "app_framework/windows/vxmainwindow.h"
#include "configurator_core/notices/vxcustomsorttreewidgetitem.h"
#include "configurator_core/notices/vxicons.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace nimbar {
namespace config_toolkit {

namespace {

// Settings keys shared by restoreState and saveState; the filters value is the list of hidden type
// orders written as decimal strings.
const char* const settingsGroup = "VxNoticeSetView";
const char* const filtersKey = "filters";
const char* const sortColumnKey = "sortColumn";
const char* const sortOrderKey = "sortOrder";
// Dynamic property on a fix menu action that holds the position of its fixup within the notice's
// fixups.
const char* const fixupIndexProperty = "fixup_index";
// Column 0 holds the type icon, 1 the fix button, 2 the description and 3 the location text.
const int columnCount = 4;
const int descriptionColumn = 2;

// Built once on the first call, after initToolkitResources, and then shared by reference.
const QIcon& copyIcon()
{
    initToolkitResources();
    static const QIcon icon = resourceIcon(QStringLiteral(":/images/copy"));
    return icon;
}

// Reads the notice index that setNotices stored on the item; an item without one gives 0, because
// an empty QVariant converts to 0.
int noticeIndexOf(const QTreeWidgetItem* item, int column)
{
    return item->data(column, Qt::UserRole).toInt();
}

} // namespace

// Checks the widget and then every descendant, since findChildren searches recursively; a null
// widget counts as unfocused.
bool hasFocusWithin(QWidget* widget)
{
    if (!widget)
        return false;
    if (widget->hasFocus())
        return true;
    const auto descendants = widget->findChildren<QWidget*>();
    return std::any_of(descendants.begin(), descendants.end(), [](const QWidget* child) { return child->hasFocus(); });
}

// Replaces any earlier width for that column.
void VxNoticeSetView::VxWordWrapDelegate::setWrapWidth(int column, int width)
{
    wrapWidths[column] = width;
    // An invalid index makes the view lay out all rows again.
    emit sizeHintChanged(QModelIndex());
}

// A column without a wrap width gets the default hint. For a wrapped column the option's rect is
// given that width and the largest int as its height, so the base class measures the text wrapped
// at that width with no height limit. For example, a width of 300 makes a long description report
// the height of its lines wrapped at 300 pixels.
QSize VxNoticeSetView::VxWordWrapDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto found = wrapWidths.find(index.column());
    if (found == wrapWidths.end())
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem wrapped(option);
    wrapped.rect = QRect(0, 0, found->second, 2147483647);
    return QStyledItemDelegate::sizeHint(wrapped, index);
}

VxNoticeSetView::VxNoticeSetView(QWidget* parent)
    : QWidget(parent)
{
    // The filter bar starts hidden and appears only once addFilterAction adds a toggle.
    filterToolBar = new QToolBar(tr("Filter"), this);
    filterToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    filterToolBar->hide();

    tree = new QTreeWidget(this);
    tree->setAlternatingRowColors(true);
    tree->setIndentation(0);
    tree->setObjectName(QStringLiteral("TEST_VIEW"));
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setColumnCount(columnCount);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate is parented to the tree; setNotices and updateWrapWidth find it again with
    // dynamic_cast.
    tree->setItemDelegate(new VxWordWrapDelegate(tree));
    tree->setWordWrap(true);
    // With ActionsContextMenu, the tree's own actions, here only Copy, form its right-click menu.
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);

    copyAction = new QAction(tr("Copy"), this);
    copyAction->setShortcut(QKeySequence::Copy);
    // The shortcut fires only while the tree or one of its children has the focus, not from
    // anywhere in the window.
    copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    copyAction->setIcon(copyIcon());
    // Stays disabled until updateCopyActionEnabledState sees a selection.
    copyAction->setEnabled(false);
    copyAction->setStatusTip(tr("Copy the currently selected notice to the clipboard."));
    tree->addAction(copyAction);
    connect(copyAction, &QAction::triggered, this, &VxNoticeSetView::copy);

    // Header titles are set once here from the notice set's headerData; setNotices never changes
    // them.
    QStringList titles;
    for (int section = 0; section < columnCount; ++section)
        titles << notices.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    tree->setHeaderLabels(titles);
    QHeaderView* header = tree->header();
    header->setMinimumSectionSize(16);
    // Only the description column stretches and the others fit their contents, so any extra width
    // goes to the wrapped text.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(descriptionColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header->setDefaultAlignment(Qt::AlignLeft);
    tree->setSortingEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(filterToolBar);
    layout->addWidget(tree);

    connect(tree, &QTreeWidget::itemDoubleClicked, this, &VxNoticeSetView::doubleClicked);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &VxNoticeSetView::updateCopyActionEnabledState);
}

// Replaces the whole listing. Old items, fix buttons and the record of hidden rows are discarded
// and rebuilt, and then the current filter toggles are applied again.
void VxNoticeSetView::setNotices(const VxNotices& newNotices)
{
    // Side Effect notices are removed before storing, so the indexes put on items and actions
    // refer to the filtered set.
    VxNotices listed;
    listed.reserve(newNotices.size());
    const VxNoticeType& sideEffect = VxNoticeType::sideEffect();
    std::copy_if(newNotices.begin(), newNotices.end(), std::back_inserter(listed),
                 [&sideEffect](const VxNotice& notice) { return notice.type() != sideEffect; });
    notices = VxNoticeSet(std::move(listed));

    // The counts in the toggle labels follow the new set.
    for (QAction* action : qAsConst(filterActions))
        action->setText(filterActionText(action->data().value<VxNoticeType>()));

    // Old wrap widths are dropped; updateWrapWidth sets the description width again at the end.
    auto* delegate = dynamic_cast<VxWordWrapDelegate*>(tree->itemDelegate());
    if (delegate)
        delegate->wrapWidths.clear();

    // A focused fix button is about to go; move the focus off it first.
    if (hasFocusWithin(tree)) {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    }

    tree->selectionModel()->clear();
    // Only the rows that have a fix button: looking an item's row up after a
    // rebuild searches all rows.
    for (QTreeWidgetItem* item : qAsConst(buttonItems))
        tree->setItemWidget(item, 1, nullptr);
    // tree->clear deletes the items these sets point at, so both are emptied along with it;
    // updateFilter compares new rows against an empty hiddenItems.
    buttonItems.clear();
    hiddenItems.clear();
    tree->clear();

    // The scroll bar stays off while rows are added and filtered, and is set back to as-needed
    // afterwards.
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Most severe first, each type in index order.
    std::vector<int> order(static_cast<size_t>(notices.size()));
    // order starts as 0..n-1, and the stable sort keeps notices of equal type order in their set
    // order. For example, type orders [30, 10, 30] give [1, 0, 2].
    std::iota(order.begin(), order.end(), 0);
    const VxNotices& held = notices.notices();
    std::stable_sort(order.begin(), order.end(), [&held](int a, int b) {
        return held[static_cast<size_t>(a)].type().order() < held[static_cast<size_t>(b)].type().order();
    });

    // Each button is kept with its item and column so that setItemWidget can run after the
    // insertion.
    struct FixButton
    {
        QPushButton* button;
        int column;
        QTreeWidgetItem* item;
    };
    std::vector<FixButton> buttons;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(order.size()));
    for (int i : order) {
        const VxNotice& notice = held[static_cast<size_t>(i)];
        // Each item is given a pointer to the notice set for its custom sorting.
        auto* item = new VxCustomSortTreeWidgetItem(&notices, nullptr);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // Every column carries the same index, so doubleClicked can read it from whichever column
        // was clicked.
        for (int column = 0; column < columnCount; ++column)
            item->setData(column, Qt::UserRole, i);
        item->setIcon(0, notice.type().icon());
        item->setText(descriptionColumn, notice.message());
        item->setText(3, notice.location()->text());
        items << item;

        // A notice without fixups gets no button and stays out of buttonItems.
        if (notice.fixups().empty())
            continue;
        auto* button = new QPushButton(tree);
        button->setIconSize(QSize(16, 16));
        button->setIcon(fixIcon());
        auto* menu = new QMenu(button);
        for (size_t k = 0; k < notice.fixups().size(); ++k) {
            QAction* action = menu->addAction(notice.fixups()[k]->text());
            // The data is the notice's index in the set and the property is the fixup's position;
            // performFixup reads both back.
            action->setData(i);
            action->setProperty(fixupIndexProperty, static_cast<int>(k));
            connect(action, &QAction::triggered, this, &VxNoticeSetView::performFixup);
        }
        button->setMenu(menu);
        // The buttons go in column 1, the fix-button column.
        buttons.push_back({button, 1, item});
    }

    // One insertion, and item widgets only once their items are in the tree.
    tree->addTopLevelItems(items);
    for (const FixButton& fix : buttons) {
        tree->setItemWidget(fix.item, fix.column, fix.button);
        buttonItems.append(fix.item);
    }

    // Filtering runs after insertion because updateFilter walks the tree's top-level rows; since
    // hiddenItems is empty, every row that needs hiding is hidden here.
    updateFilter();
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updateWrapWidth();
}

// A toggle starts checked, so its type is shown, and each click runs updateFilter again. The type
// is kept in the action's data so that labels and hidden orders can be read back later.
void VxNoticeSetView::addFilterAction(const VxNoticeType& type)
{
    auto* action = new QAction(filterActionText(type), this);
    action->setStatusTip(tr("Shows/Hides %1 notices.").arg(type.name()));
    action->setIcon(type.icon());
    action->setData(QVariant::fromValue(type));
    action->setCheckable(true);
    action->setChecked(true);
    connect(action, &QAction::triggered, this, &VxNoticeSetView::updateFilter);
    filterActions.append(action);
    filterToolBar->addAction(action);
    if (QWidget* button = filterToolBar->widgetForAction(action))
        button->setObjectName(QStringLiteral("TEST_FILTER"));
    // The bar stays hidden until at least one toggle exists.
    if (filterToolBar->isHidden())
        filterToolBar->show();
}

// Only toggles that already exist are restored. Each is checked unless its type order appears in
// the saved hidden list; for example, a saved ["30"] unchecks the Task toggle and leaves the
// others checked.
void VxNoticeSetView::restoreState()
{
    QSettings* settings = VxMainWindow::settings();
    settings->beginGroup(QLatin1String(settingsGroup));

    const QStringList hidden = settings->value(QLatin1String(filtersKey)).toStringList();
    for (QAction* action : qAsConst(filterActions)) {
        const int order = action->data().value<VxNoticeType>().order();
        action->setChecked(!hidden.contains(QString::number(order), Qt::CaseSensitive));
    }
    updateFilter();

    // The file may have been edited by hand: anything but a valid column and
    // order falls back to the default rather than reaching the tree.
    int column
        = settings->contains(QLatin1String(sortColumnKey)) ? settings->value(QLatin1String(sortColumnKey)).toInt() : 0;
    if (column < 0 || column >= columnCount)
        column = 0;
    const int orderValue
        = settings->contains(QLatin1String(sortOrderKey)) ? settings->value(QLatin1String(sortOrderKey)).toInt() : 0;
    // Only a stored 1 gives descending order; any other value, or no value at all, gives
    // ascending.
    const Qt::SortOrder order = orderValue == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    tree->sortByColumn(column, order);

    settings->endGroup();
}

// Uses the same encoding restoreState reads: hidden type orders as decimal strings, and the sort
// column and order as ints.
void VxNoticeSetView::saveState()
{
    QStringList hidden;
    for (int order : hiddenTypeOrders())
        hidden << QString::number(order);

    QSettings* settings = VxMainWindow::settings();
    settings->beginGroup(QLatin1String(settingsGroup));
    settings->setValue(QLatin1String(filtersKey), hidden);
    settings->setValue(QLatin1String(sortColumnKey), tree->sortColumn());
    settings->setValue(QLatin1String(sortOrderKey), static_cast<int>(tree->header()->sortIndicatorOrder()));
    settings->endGroup();
}

// Hides each row whose notice's type order belongs to an unchecked toggle and shows the rest. Rows
// whose state already matches hiddenItems are not touched.
void VxNoticeSetView::updateFilter()
{
    const std::unordered_set<int> hidden = hiddenTypeOrders();
    const VxNotices& held = notices.notices();
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tree->topLevelItem(row);
        const int index = noticeIndexOf(item, 0);
        // A row without a valid index is left as it is.
        if (index < 0 || index >= notices.size())
            continue;
        const bool hide = hidden.count(held[static_cast<size_t>(index)].type().order()) > 0;
        // By row, and only on a change, with the state kept here: an item's
        // own setHidden looks its row up, which after a rebuild searches all
        // rows (quadratic in total), and asking the view makes a persistent
        // index per row.
        if ((hiddenItems.count(item) > 0) == hide)
            continue;
        tree->setRowHidden(row, QModelIndex(), hide);
        if (hide)
            hiddenItems.insert(item);
        else
            hiddenItems.erase(item);
    }
    // Columns 0, 1 and 3 follow their contents by themselves (ResizeToContents):
    // the header fits them when the view lays out its rows again.
}

// Emits the notice the row stands for, looked up in the current set by its stored index.
void VxNoticeSetView::doubleClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    emit gotoNotice(notices.at(noticeIndexOf(item, column)));
}

// Runs when a fix menu action fires; the sender is that action, and its data and property pick the
// notice and fixup set in setNotices. The fixup is applied to a clone of the notice's location,
// never to the location itself.
void VxNoticeSetView::performFixup()
{
    const auto* action = qobject_cast<const QAction*>(sender());
    if (!action)
        return;
    const VxNotice notice = notices.at(action->data().toInt());
    const int fixIndex = action->property(fixupIndexProperty).toInt();
    // A position outside the notice's fixups throws out_of_range instead of being used.
    if (fixIndex < 0 || static_cast<size_t>(fixIndex) >= notice.fixups().size())
        throw std::out_of_range("invalid vector subscript");
    const std::shared_ptr<VxNoticeFixup> fixup = notice.fixups()[static_cast<size_t>(fixIndex)];
    std::unique_ptr<VxLocation> location = notice.location()->clone();
    fixup->apply(location);
}

// Each selected row becomes one "Type: message [location]" line. Trimming removes the last
// newline, and with nothing selected the clipboard is left unchanged.
void VxNoticeSetView::copy()
{
    QString text;
    const auto selected = tree->selectedItems();
    for (const QTreeWidgetItem* item : selected) {
        const VxNotice notice = notices.at(noticeIndexOf(item, 0));
        text += tr("%1: %2 [%3]\n").arg(notice.type().name(), notice.message(), notice.location()->text());
    }
    text = text.trimmed();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void VxNoticeSetView::updateCopyActionEnabledState()
{
    copyAction->setEnabled(!tree->selectedItems().isEmpty());
}

// On every resize the delegate gets the description column's current width, so wrapped row heights
// follow the stretching column.
void VxNoticeSetView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateWrapWidth();
}

// The singular name is used only for exactly one notice: 1 gives "1 Warning", while 0 and 2 give
// "0 Warnings" and "2 Warnings".
QString VxNoticeSetView::filterActionText(const VxNoticeType& type) const
{
    const int count = notices.countOfType(type);
    return tr("%1 %2").arg(count).arg(count == 1 ? type.name() : type.pluralName());
}

// Collects the type order of every unchecked toggle; with no toggles the set is empty and nothing
// is hidden.
std::unordered_set<int> VxNoticeSetView::hiddenTypeOrders() const
{
    std::unordered_set<int> hidden;
    for (const QAction* action : filterActions) {
        if (!action->isChecked())
            hidden.insert(action->data().value<VxNoticeType>().order());
    }
    return hidden;
}

// Does nothing if the tree's delegate is not a VxWordWrapDelegate.
void VxNoticeSetView::updateWrapWidth()
{
    if (auto* delegate = dynamic_cast<VxWordWrapDelegate*>(tree->itemDelegate()))
        delegate->setWrapWidth(descriptionColumn, tree->columnWidth(descriptionColumn));
}

} // namespace config_toolkit
} // namespace nimbar
