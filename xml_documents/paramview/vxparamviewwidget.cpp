/*
 * Shows a parameter list as a two-column tree of names and value editors, with a filter box and
 * reset, collapse and expand actions above it. setParams rebuilds the whole tree: it saves the
 * view state, tears down the old editors, indexes the new parameters, builds group and parameter
 * rows with one editor per editable row, decorates each row, applies the filter and restores the
 * saved state. Editors report back through handleParamEditorValueChanged and
 * updateSelectionFromWidget, which read the parameter from the editor's "param" property. Every
 * outward effect goes through an optional handler callback, and an unset one does nothing.
 */
#include "xml_documents/paramview/vxparamviewwidget.h"

#include "app_framework/utilities/saferichtext.h"
#include "app_framework/utilities/textfunctions.h"
#include "app_framework/vxorganization.h"
#include "app_framework/widgets/vxcombobox.h"
#include "app_framework/widgets/vxfilterbox.h"
#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/notices/vxnoticeset.h"
#include "configurator_core/notices/vxnoticesetview.h"
#include "xml_documents/paramview/rowheights.h"
#include "xml_documents/paramview/vxeditbutton.h"
#include "xml_documents/paramview/vxitemdelegate.h"
#include "xml_documents/paramview/vxparamchoicewidget.h"
#include "xml_documents/paramview/vxparamcustomwidget.h"
#include "xml_documents/paramview/vxparamlabelwidget.h"
#include "xml_documents/paramview/vxparammultisignalwidget.h"
#include "xml_documents/paramview/vxparamsingleblockwidget.h"
#include "xml_documents/paramview/vxparamsinglesignalwidget.h"
#include "xml_documents/paramview/vxtreewidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QQueue>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <iterator>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

using nimbar::thrift::VxParamChoice;
using nimbar::thrift::VxParamType;

namespace {

// Dynamic property names: "param" holds each editor's VxParam, and "POS" holds each scroll bar's
// position to restore, where -1 means none.
const char* const paramProperty = "param";
const char* const positionProperty = "POS";
// One settings group for every instance of the view, so the collapsed groups and the selection are
// shared between objects.
const QString& settingsGroup()
{
    static const QString group = QStringLiteral("VxParamViewWidget");
    return group;
}

const QIcon& viewIcon(const char* name)
{
    // The five icons of the view, built once each.
    static QHash<QString, QIcon> icons;
    const QString path = QStringLiteral(":/images/") + QLatin1String(name);
    auto it = icons.find(path);
    if (it == icons.end()) {
        // Resources are registered before the first lookup, so that resourceIcon can find the
        // path.
        initToolkitResources();
        it = icons.insert(path, resourceIcon(path));
    }
    return *it;
}

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The text itself when it is empty or may be rich text already; else escaped
// between <body> and </body>, so that the tip wraps.
QString richForm(const QString& text)
{
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<body>") + text.toHtmlEscaped() + QStringLiteral("</body>");
}

// A description comes from data: as rich text it keeps its formatting but
// loads no image or file it names and stays small enough to lay out at
// every hover; plain text is cut and escaped.
QString descriptionHtml(const QString& text)
{
    return Qt::mightBeRichText(text) ? safeRichText(text) : cutPlainText(text).toHtmlEscaped();
}

// The tip of a description whose descriptionHtml is html.
QString descriptionForm(const QString& text, const QString& html)
{
    // Follows the same rule as richForm, but wraps html that descriptionHtml has already escaped.
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return html;
    return QStringLiteral("<body>") + html + QStringLiteral("</body>");
}

// Fixed-point with exactly the given number of decimals. For example, 2.5 with 2 decimals gives
// "2.50".
QString fixedText(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

std::unique_ptr<QSettings> viewSettings()
{
    // Each call opens its own settings under the organization and application names, already
    // inside the view's group, so callers use short keys.
    auto settings = std::make_unique<QSettings>(organizationName(), QCoreApplication::applicationName());
    settings->beginGroup(settingsGroup());
    return settings;
}

} // namespace

// One setParams call, kept whole so that a call arriving during a rebuild can run after it.
struct VxParamViewWidget::Request
{
    QString deviceId;
    QString infoId;
    QString infoDisplayName;
    bool resetEnabled = false;
    std::vector<VxParam> params;
    bool readOnly = false;
};

// Rows whose id starts with this prefix are group rows. isGroupItem tells them apart by the prefix
// alone.
const QString& VxParamViewWidget::groupIdPrefix()
{
    static const QString prefix = QStringLiteral("GROUP: ");
    return prefix;
}

VxParamViewWidget::VxParamViewWidget(QWidget* parent)
    : QWidget(parent)
{
    initToolkitResources();

    m_resetAction = new QAction(viewIcon("reset"), tr("&Reset Parameters to Defaults"), this);
    m_resetAction->setStatusTip(tr("Reset all parameter values to their default values."));
    // Hidden until setResetToDefaultsHandler installs a handler.
    m_resetAction->setVisible(false);
    m_collapseAction = new QAction(viewIcon("collapseall"), tr("&Collapse All"), this);
    m_collapseAction->setStatusTip(tr("Collapse all nodes."));
    m_expandAction = new QAction(viewIcon("expandall"), tr("&Expand All"), this);
    m_expandAction->setStatusTip(tr("Expand all nodes."));

    m_filterBox = new VxFilterBox(this);

    m_toolBar = new QToolBar(tr("Parameters"), this);
    m_toolBar->setFocusPolicy(Qt::StrongFocus);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addWidget(m_filterBox);
    m_toolBar->addAction(m_resetAction);
    m_toolBar->widgetForAction(m_resetAction)->setObjectName(QStringLiteral("TEST_RESET"));
    m_separatorAction = m_toolBar->addSeparator();
    m_toolBar->addAction(m_collapseAction);
    m_toolBar->widgetForAction(m_collapseAction)->setObjectName(QStringLiteral("TEST_COLLAPSEALL"));
    m_toolBar->addAction(m_expandAction);
    m_toolBar->widgetForAction(m_expandAction)->setObjectName(QStringLiteral("TEST_EXPANDALL"));

    m_tree = new VxTreeWidget(this);
    m_tree->setItemDelegate(new VxItemDelegate(m_tree));
    m_tree->setWordWrap(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setObjectName(QStringLiteral("TEST_TREE"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Name"), tr("Value")});
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(true);
    m_tree->setAutoScroll(false);
    // -1 means there is no position to restore when the bar's range changes.
    m_tree->verticalScrollBar()->setProperty(positionProperty, -1);
    m_tree->horizontalScrollBar()->setProperty(positionProperty, -1);

    connect(m_resetAction, &QAction::triggered, this, &VxParamViewWidget::resetToDefaultsActionHandler);
    connect(m_collapseAction, &QAction::triggered, this, &VxParamViewWidget::collapseAll);
    connect(m_expandAction, &QAction::triggered, this, &VxParamViewWidget::expandAll);
    connect(m_filterBox, &VxFilterBox::filterTextChanged, this, &VxParamViewWidget::setFilter);
    // Each range change, as rows and editors are laid out, puts the bar back at its saved
    // position, if it has one.
    connect(m_tree->verticalScrollBar(), &QScrollBar::rangeChanged, this, &VxParamViewWidget::restoreScrollPostion);
    connect(m_tree->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &VxParamViewWidget::restoreScrollPostion);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &VxParamViewWidget::currentItemChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_tree);
}

VxParamViewWidget::~VxParamViewWidget()
{
    // The tree and the editors outlive the view's own members: an editor that
    // loses the focus as it goes, or the tree's last change of the current
    // row, must not reach the view.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

void VxParamViewWidget::setResetToDefaultsHandler(ResetToDefaultsHandler handler)
{
    m_resetToDefaultsHandler = std::move(handler);
    // The action shows only while a handler is set, and passing an empty handler hides it again.
    m_resetAction->setVisible(bool(m_resetToDefaultsHandler));
}

void VxParamViewWidget::setParams(const QString& deviceId, const QString& infoId, const QString& infoDisplayName,
                                  bool resetEnabled, const std::vector<VxParam>& params, bool readOnly)
{
    Request request {deviceId, infoId, infoDisplayName, resetEnabled, params, readOnly};
    if (m_rebuilding) {
        // The running rebuild would install its older parameters after this
        // one; the latest call wins once it ends.
        m_pending = std::make_unique<Request>(std::move(request));
        return;
    }
    // While the flag is set, calls made from inside rebuild, for example by a handler that an
    // editor commit reaches, become pending requests instead of nested rebuilds.
    m_rebuilding = true;
    rebuild(request);
    // Loops because each rebuild may leave a newer request. Only the last one survives, since each
    // nested call overwrites m_pending.
    while (m_pending) {
        // Moved out first, so a request set during this rebuild is seen by the next loop test.
        const std::unique_ptr<Request> next = std::move(m_pending);
        rebuild(*next);
    }
    m_rebuilding = false;
}

void VxParamViewWidget::rebuild(const Request& request)
{
    // Painting stays off until the deferred layout at the end of rebuild runs.
    setUpdatesEnabled(false);
    const bool focusInTree = hasFocusWithin(m_tree);
    // Only a non-empty id equal to the shown one counts as the same object. An empty id never
    // does, so its scroll positions reset.
    const bool sameObject = !request.infoId.isEmpty() && request.infoId == m_infoId;

    // A request with no info id shows nothing, so the current tree's state is not saved over it.
    if (!request.infoId.isEmpty()) {
        writeViewState();
        // For the same object, each bar keeps its value, to restore once the new rows set its
        // range. Otherwise -1 leaves the bar alone.
        for (QScrollBar* bar : {m_tree->verticalScrollBar(), m_tree->horizontalScrollBar()})
            bar->setProperty(positionProperty, sameObject ? bar->value() : -1);
    }

    if (focusInTree) {
        // An editor that still has the focus finishes (and commits) its edit now.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
    }

    // clear also resets the current index while the old rows still exist.
    m_tree->selectionModel()->clear();
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        for (int column = 0; column < m_tree->columnCount(); ++column) {
            QWidget* editor = m_tree->itemWidget(*it, column);
            if (!editor)
                continue;
            // The editor may be the sender of the commit that led here: it
            // goes once the signal has returned, and reports nothing more.
            disconnect(editor, nullptr, this, nullptr);
            editor->hide();
            editor->deleteLater();
        }
    }
    // Removes and deletes all rows, group rows included. The editors were already handed to
    // deleteLater above.
    m_tree->clear();

    m_infoId = request.infoId;
    m_infoDisplayName = request.infoDisplayName;
    m_infoDeviceId = request.deviceId;
    m_params = request.params;
    m_readOnly = request.readOnly;
    // m_paramIndex is refilled below. m_choiceNames is keyed by index into m_params, so it is
    // emptied and refills as the filter asks.
    m_paramIndex.clear();
    m_choiceNames.clear();
    QSet<QString> descriptions;
    for (int i = 0; i < int(m_params.size()); ++i) {
        const QString id = fromStd(m_params[size_t(i)].id);
        // For duplicate ids the first parameter wins. For example, two parameters with id "x" at
        // indexes 2 and 5 map "x" to 2.
        if (!m_paramIndex.contains(id))
            m_paramIndex.insert(id, i);
        // Trimmed, so these match the keys that decorate stores under.
        descriptions.insert(fromStd(m_params[size_t(i)].desc).trimmed());
    }
    // Safe descriptions of the parameters no longer shown go.
    for (auto it = m_descriptionHtml.begin(); it != m_descriptionHtml.end();)
        it = descriptions.contains(it.key()) ? std::next(it) : m_descriptionHtml.erase(it);

    bool madeGroups = false;
    // Without an info id the tree stays empty and reset is disabled.
    if (m_infoId.isEmpty()) {
        m_resetAction->setEnabled(false);
    } else {
        m_resetAction->setEnabled(request.resetEnabled);
        RowEditors editors;
        QList<QTreeWidgetItem*> topLevel;
        QHash<QString, QTreeWidgetItem*> groups;
        for (const VxParam& stored : m_params) {
            // Hidden parameters get no row, but stay in m_params and the index.
            if (!stored.visible)
                continue;
            // A copy: the leading empty choice is added for the editor only, and m_params keeps
            // the stored list.
            VxParam param = stored;
            // The empty choice reads "<unassigned>" for signals and is blank otherwise. It is
            // visible only for single-select parameters that allow an empty value.
            VxParamChoice empty;
            empty.displayName = param.type == VxParamType::SIGNAL ? tr("<unassigned>").toStdString() : std::string();
            empty.visible = !(param.__isset.multiSelect && param.multiSelect)
                && (param.__isset.emptyAllowed && param.emptyAllowed);
            param.choices.insert(param.choices.begin(), empty);

            // Editors are collected here and placed into the tree only after the rows, filter and
            // view state are set.
            QTreeWidgetItem* row = createParamItem(editors, param, m_readOnly);
            const QString group = fromStd(param.group);
            if (group.isEmpty()) {
                topLevel << row;
                continue;
            }
            // A reference into the hash, so the first row of a group creates the group row and
            // later rows find it. Groups appear in the order of their first parameter.
            QTreeWidgetItem*& groupRow = groups[group];
            if (!groupRow) {
                groupRow = createGroupItem(group, m_tree->columnCount());
                topLevel << groupRow;
                madeGroups = true;
            }
            groupRow->addChild(row);
        }
        m_tree->addTopLevelItems(topLevel);
        for (QTreeWidgetItem* row : topLevel) {
            // Spanning needs the row to be in the tree, so it comes after addTopLevelItems. Group
            // names then run across both columns.
            if (isGroupItem(row))
                row->setFirstColumnSpanned(true);
        }

        // Column 1 starts as wide as the widest editor minimum. For example, editors of 80 and 140
        // give 140.
        int editorWidth = 0;
        for (const auto& pair : editors)
            editorWidth = std::max(editorWidth, pair.second->minimumWidth());
        m_tree->setUpdatesEnabled(false);
        m_tree->setColumnWidth(1, editorWidth);
        m_tree->setUpdatesEnabled(true);

        // Rows start with no notices. updateNotices adds them later.
        const VxNoticeSet none;
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if (isGroupItem(*it))
                continue;
            // The row's id in column 0 finds its parameter in m_params, not the copy that holds
            // the extra empty choice.
            if (const VxParam* param = findParam((*it)->data(0, ParamIdRole).toString()))
                decorate(*it, *param, none);
        }
        // Reapplies the box's current text, since setFilter ignores its argument.
        setFilter(QString());
        readViewState();
        // setItemWidget gives each editor to the tree. They were created without a parent.
        for (const auto& pair : editors)
            m_tree->setItemWidget(pair.first, 1, pair.second);
    }

    // Focus that was in the tree goes back to the tree itself, because the editor that had it is
    // gone.
    if (focusInTree)
        m_tree->setFocus(Qt::OtherFocusReason);
    updateRowHeights(m_tree);
    // The separator, collapse and expand actions show only when at least one group row was made.
    m_separatorAction->setVisible(madeGroups);
    m_collapseAction->setVisible(madeGroups);
    m_expandAction->setVisible(madeGroups);
    // A different object starts at the top left with nothing selected. The same object keeps the
    // positions saved above.
    if (!sameObject) {
        m_tree->horizontalScrollBar()->setValue(m_tree->horizontalScrollBar()->minimum());
        m_tree->verticalScrollBar()->setValue(m_tree->verticalScrollBar()->minimum());
        m_tree->selectionModel()->clearSelection();
    }
    // Deferred to the event loop: one layout runs after all rows and editors are in, then painting
    // resumes. The lambda does not run if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_tree->doItemsLayout();
        setUpdatesEnabled(true);
    });
}

const VxParam* VxParamViewWidget::findParam(const QString& id) const
{
    // The pointer stays valid only until the next rebuild replaces m_params.
    const auto it = m_paramIndex.constFind(id);
    return it == m_paramIndex.constEnd() ? nullptr : &m_params[size_t(*it)];
}

void VxParamViewWidget::updateNotices(const NoticeProvider& provider)
{
    const VxNoticeSet none;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QString id = (*it)->data(0, ParamIdRole).toString();
        const VxParam* param = findParam(id);
        if (!param)
            continue;
        // A null provider, or a null result from it, clears the row's notices. The provider gets
        // the device, info and parameter ids. Group rows find no parameter and are skipped.
        const VxNoticeSet* notices = provider ? provider(m_infoDeviceId, m_infoId, id) : nullptr;
        decorate(*it, *param, notices ? *notices : none);
    }
}

void VxParamViewWidget::updateNotices(const QString& paramId, const VxNoticeSet& notices)
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        // Only the first row with this id is changed.
        if ((*it)->data(0, ParamIdRole).toString() != paramId)
            continue;
        // A row whose id is no longer indexed loses its icon and tip.
        if (const VxParam* param = findParam(paramId)) {
            decorate(*it, *param, notices);
        } else {
            (*it)->setIcon(0, QIcon());
            (*it)->setToolTip(0, QString());
        }
        return;
    }
}

void VxParamViewWidget::decorate(QTreeWidgetItem* item, const VxParam& param, const VxNoticeSet& notices)
{
    // Trimmed, to match the keys that rebuild keeps when it prunes the cache.
    const QString desc = fromStd(param.desc).trimmed();
    // Made safe once per description: rebuilds and notice updates only look it up.
    auto safe = m_descriptionHtml.constFind(desc);
    if (safe == m_descriptionHtml.constEnd())
        safe = m_descriptionHtml.insert(desc, descriptionHtml(desc));
    QString tip;
    // Editable numeric parameters add their range. For example, minimum 0, maximum 10, 1 decimal
    // and increment 0.5 give "Valid range: 0.0-10.0 Step: 0.5."
    if (param.editable && param.type == VxParamType::NUMERIC) {
        const auto& range = param.range;
        tip = tr("<p>%1</p><p>Valid range: %2-%3 Step: %4.</p>")
                  .arg(*safe, fixedText(range.minimum, range.numDecimalPlaces),
                       fixedText(range.maximum, range.numDecimalPlaces), formatNumber(range.increment));
    } else {
        tip = descriptionForm(desc, *safe);
    }
    // Without notices, the help icon shows only when there is a tip at all.
    if (notices.size() == 0) {
        item->setIcon(0, tip.isEmpty() ? QIcon() : viewIcon("help"));
        item->setToolTip(0, tip);
        return;
    }
    item->setIcon(0, notices.mostSevereType().icon());
    // The notices' summary comes first, in rich form, then the description tip. The icon is that
    // of the most severe type.
    item->setToolTip(0, richForm(notices.summaryText(5)) + tip);
}

bool VxParamViewWidget::selectParam(const QString& paramId)
{
    // The first row with the id becomes current and is scrolled into view. Returns false when no
    // row has it, for example an id saved for another object.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, ParamIdRole).toString() == paramId) {
            updateSelection(*it);
            m_tree->scrollToItem(*it, QAbstractItemView::EnsureVisible);
            return true;
        }
    }
    return false;
}

VxParam VxParamViewWidget::currentParam() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return VxParam();
    const QString id = item->data(0, ParamIdRole).toString();
    // An empty id, or a group row's id that no parameter has, gives a default VxParam.
    const VxParam* param = id.isEmpty() ? nullptr : findParam(id);
    return param ? *param : VxParam();
}

QSize VxParamViewWidget::sizeHint() const
{
    // The width is the widest value-column content, plus column 0, the frame on both sides and a
    // visible vertical bar. The height is the base widget's.
    int width = 0;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (QWidget* editor = m_tree->itemWidget(*it, 1))
            width = std::max(width, editor->minimumSizeHint().width());
        else
            width = std::max(width, (*it)->data(1, Qt::SizeHintRole).toSize().width());
    }
    width += m_tree->columnWidth(0) + 2 * m_tree->frameWidth();
    if (m_tree->verticalScrollBar()->isVisible())
        width += m_tree->verticalScrollBar()->width();
    return QSize(width, QWidget::sizeHint().height());
}

void VxParamViewWidget::resizeEvent(QResizeEvent* event)
{
    // A resize drops the saved positions, so the range changes it causes leave the bars alone.
    m_tree->verticalScrollBar()->setProperty(positionProperty, -1);
    m_tree->horizontalScrollBar()->setProperty(positionProperty, -1);
    QWidget::resizeEvent(event);
}

void VxParamViewWidget::resetToDefaultsActionHandler()
{
    // The box lays out what looks like markup as rich text: when the host's
    // name makes the text look so, it goes as rich text that shows it as
    // written, so that no image the name points to is read.
    const QString text
        = plainAutoText(tr("Are you sure you want to reset the parameter values for '%1'?").arg(m_infoDisplayName));
    const QMessageBox::StandardButton answer
        = VxDialogs::instance().messageBox(this, QMessageBox::Question, QGuiApplication::applicationDisplayName(), text,
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Only Yes reaches the handler, with the shown object's ids and name.
    if (answer == QMessageBox::Yes)
        handleResetToDefaults(m_infoDeviceId, m_infoId, m_infoDisplayName);
}

void VxParamViewWidget::collapseAll()
{
    m_tree->collapseAll();
}

void VxParamViewWidget::expandAll()
{
    m_tree->expandAll();
}

bool VxParamViewWidget::choiceNamesContain(const VxParam& param, const QString& filter)
{
    if (param.choices.empty())
        return false;
    // The parameter's index in m_params, found by pointer arithmetic, so param must be an element
    // of m_params, as findParam returns.
    const int index = int(&param - m_params.data());
    auto it = m_choiceNames.find(index);
    if (it == m_choiceNames.end()) {
        // A filter text holds no line break, so the joined names match
        // exactly where one of them does.
        QString joined;
        for (const VxParamChoice& choice : param.choices)
            joined += fromStd(choice.displayName) + QLatin1Char('\n');
        it = m_choiceNames.insert(index, joined);
    }
    // A case-insensitive substring match against the joined names.
    return it->contains(filter, Qt::CaseInsensitive);
}

void VxParamViewWidget::setFilter(const QString&)
{
    // The text is read from the box, not from the argument, so a call with an empty string
    // reapplies the current filter.
    const QString filter = m_filterBox->lineEdit()->text();
    const int columns = m_tree->columnCount();
    QList<QTreeWidgetItem*> groupRows;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (isGroupItem(item)) {
            groupRows << item;
            continue;
        }
        // An empty filter shows every row. Otherwise a row matches on its name or value text, and
        // failing that on its choice names.
        bool matches = filter.isEmpty();
        for (int column = 0; column < columns && !matches; ++column)
            matches = item->data(column, FilterTextRole).toString().contains(filter, Qt::CaseInsensitive);
        if (!matches) {
            if (const VxParam* param = findParam(item->data(0, ParamIdRole).toString()))
                matches = choiceNamesContain(*param, filter);
        }
        item->setHidden(!matches);
    }
    for (QTreeWidgetItem* group : groupRows) {
        // Shown when any descendant is shown, breadth first.
        bool shown = false;
        QQueue<QTreeWidgetItem*> queue;
        for (int i = 0; i < group->childCount(); ++i)
            queue.enqueue(group->child(i));
        while (!queue.isEmpty() && !shown) {
            QTreeWidgetItem* child = queue.dequeue();
            shown = !child->isHidden();
            for (int i = 0; i < child->childCount(); ++i)
                queue.enqueue(child->child(i));
        }
        group->setHidden(!shown);
    }
    // With a filter, each row that has children expands when shown and collapses when hidden. An
    // empty filter leaves expansion as it is.
    if (!filter.isEmpty()) {
        // Only rows with children have an expansion to show.
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if ((*it)->childCount() > 0)
                (*it)->setExpanded(!(*it)->isHidden());
        }
    }
}

void VxParamViewWidget::updateSelection(QTreeWidgetItem* item)
{
    m_tree->selectionModel()->clearSelection();
    m_tree->setCurrentItem(item);
}

void VxParamViewWidget::handleParamEditorValueChanged()
{
    // The sender is the editor. A call that does not come from a signal does nothing.
    QWidget* editor = qobject_cast<QWidget*>(sender());
    if (!editor)
        return;
    VxParam param = editor->property(paramProperty).value<VxParam>();
    // Reads whatever property the editor's class marks as USER: the checked state, the text, or
    // the multi-signal list.
    const QVariant user = editor->metaObject()->userProperty().read(editor);
    // A custom tool row makes its row current and launches the tool when the editor's value reads
    // true. It never commits a value.
    if (param.type == VxParamType::CUSTOM_TOOL) {
        selectParam(fromStd(param.id));
        if (user.toBool())
            handleLaunchCustomTool(param.customTool);
        return;
    }
    QString text;
    // A boolean becomes boolText and a string list is joined with ";", so ["a","b"] gives "a;b".
    // Anything else is its string form.
    if (user.type() == QVariant::Bool)
        text = boolText(user.toBool());
    else if (user.type() == QVariant::StringList)
        text = user.toStringList().join(QLatin1Char(';'));
    else
        text = user.toString();
    const std::string newValue = text.toStdString();
    // An unchanged value commits nothing, for example a line edit that loses focus without being
    // edited.
    if (newValue == param.value)
        return;
    // The editor compares against the committed value from now on, also
    // when the host's rebuild takes its focus and it reports once more
    // before the handler returns.
    VxParam committed = param;
    committed.value = newValue;
    editor->setProperty(paramProperty, QVariant::fromValue(committed));
    selectParam(fromStd(param.id));
    // The view's own signals stay blocked while the commit handler runs, and are restored to their
    // earlier state afterwards.
    const bool blocked = blockSignals(true);
    handleCommitUserEditHandler(param, text);
    blockSignals(blocked);
}

void VxParamViewWidget::updateSelectionFromWidget()
{
    // The editor's "param" property names the row to make current.
    if (QObject* editor = sender())
        selectParam(fromStd(editor->property(paramProperty).value<VxParam>().id));
}

void VxParamViewWidget::restoreScrollPostion()
{
    auto* bar = qobject_cast<QScrollBar*>(sender());
    if (!bar)
        return;
    const int position = bar->property(positionProperty).toInt();
    // -1 means no saved position.
    if (position != -1)
        bar->setValue(position);
}

void VxParamViewWidget::currentItemChanged()
{
    // Passes the current row's parameter on, or a default VxParam when there is no current row or
    // it is a group row.
    handleSelectionChanged(currentParam());
}

void VxParamViewWidget::handleCommitUserEditHandler(const VxParam& param, const QString& paramValue)
{
    // Each of these forwarders does nothing when its handler is unset.
    if (m_commitUserEditHandler)
        m_commitUserEditHandler(param, paramValue);
}

void VxParamViewWidget::handleGotoLocation(const QString& deviceId, const QString& signalId)
{
    if (m_gotoLocationHandler)
        m_gotoLocationHandler(deviceId, signalId);
}

void VxParamViewWidget::handleGotoResource(const QString& identifierName)
{
    if (m_gotoResourceHandler)
        m_gotoResourceHandler(identifierName);
}

void VxParamViewWidget::handleLaunchCustomTool(const VxCustomToolInfo& info)
{
    if (m_launchCustomToolHandler)
        m_launchCustomToolHandler(info);
}

void VxParamViewWidget::handleResetToDefaults(const QString& infoDeviceId, const QString& infoId,
                                              const QString& infoDisplayName)
{
    if (m_resetToDefaultsHandler)
        m_resetToDefaultsHandler(infoDeviceId, infoId, infoDisplayName);
}

void VxParamViewWidget::handleSelectionChanged(const VxParam& param)
{
    if (m_selectionChangedHandler)
        m_selectionChangedHandler(param);
}

void VxParamViewWidget::writeViewState()
{
    // Groups are stored by name, so a group with the same name in another object also starts
    // collapsed.
    QStringList collapsed;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (isGroupItem(*it) && !(*it)->isExpanded())
            collapsed << (*it)->text(0);
    }
    const std::unique_ptr<QSettings> settings = viewSettings();
    // The id is empty when no parameter row is current.
    settings->setValue(QStringLiteral("currentSelection"), fromStd(currentParam().id));
    settings->setValue(QStringLiteral("collapsedGroups"), collapsed);
}

void VxParamViewWidget::readViewState()
{
    const std::unique_ptr<QSettings> settings = viewSettings();
    const QStringList collapsed = settings->value(QStringLiteral("collapsedGroups")).toStringList();
    const QString current = settings->value(QStringLiteral("currentSelection")).toString();
    // Everything expands, then top-level groups named in the saved list collapse again. Only
    // top-level rows are checked, and rebuild makes every group top-level.
    m_tree->expandAll();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (isGroupItem(item) && collapsed.contains(item->text(0)))
            item->setExpanded(false);
    }
    // Does nothing when the saved id is not in this object.
    selectParam(current);
}

// Rows and editors.

QTreeWidgetItem* VxParamViewWidget::createParamItem(RowEditors& editors, const VxParam& param, bool readOnly)
{
    auto* item = new QTreeWidgetItem;
    const QString id = fromStd(param.id);
    // Every column carries the id and the full parameter, so any cell leads back to them.
    const QVariant paramData = QVariant::fromValue(param);
    for (int column = 0; column < m_tree->columnCount(); ++column) {
        item->setData(column, ParamIdRole, id);
        item->setData(column, ParamRole, paramData);
    }
    const QString name = fromStd(param.displayName);
    const QString valueText = paramValueText(param);
    item->setText(0, name);
    // The filter matches the name and the displayed value text, not the raw value.
    item->setData(0, FilterTextRole, name);
    item->setData(1, FilterTextRole, valueText);

    // Images get a label even when not editable. Other read-only rows show the lock icon and the
    // value text.
    if (param.editable || param.type == VxParamType::IMAGE) {
        if (QWidget* editor = createEditor(param, readOnly)) {
            // The minimum width comes from the size hint, so the column width set in rebuild fits
            // this editor. Images keep their own.
            if (param.type != VxParamType::IMAGE)
                editor->setMinimumWidth(editor->sizeHint().width());
            // handleParamEditorValueChanged and updateSelectionFromWidget read this copy back.
            editor->setProperty(paramProperty, paramData);
            editors.emplace_back(item, editor);
        }
    } else {
        item->setIcon(1, viewIcon("lock"));
        item->setText(1, valueText);
    }
    return item;
}

QWidget* VxParamViewWidget::createEditor(const VxParam& param, bool readOnly)
{
    const QString value = fromStd(param.value);
    switch (param.type) {
    case VxParamType::BOOLEAN: {
        auto* box = new QCheckBox;
        box->setChecked(isTrueText(value));
        box->setObjectName(QStringLiteral("TEST_BOOL_EDITOR"));
        box->setEnabled(!readOnly);
        // clicked makes the row current. stateChanged commits, including changes not made by a
        // click.
        connect(box, &QCheckBox::clicked, this, &VxParamViewWidget::updateSelectionFromWidget);
        connect(box, &QCheckBox::stateChanged, this, &VxParamViewWidget::handleParamEditorValueChanged);
        return box;
    }
    case VxParamType::NUMERIC:
    case VxParamType::STRING: {
        auto* edit = new QLineEdit(value);
        if (param.type == VxParamType::NUMERIC) {
            edit->setStatusTip(tr("Enter a number between %1 and %2 with a step of %3.")
                                   .arg(formatNumber(param.range.minimum), formatNumber(param.range.maximum),
                                        formatNumber(param.range.increment)));
            edit->setObjectName(QStringLiteral("TEST_NUMBER_EDITOR"));
        } else {
            edit->setObjectName(QStringLiteral("TEST_STRING_EDITOR"));
        }
        edit->setEnabled(!readOnly);
        // Commits on Return or when the edit loses focus.
        connect(edit, &QLineEdit::editingFinished, this, &VxParamViewWidget::handleParamEditorValueChanged);
        return edit;
    }
    case VxParamType::CHOICE: {
        auto* editor = new VxParamChoiceWidget;
        editor->setValue(value, param.choices);
        editor->setEnabled(!readOnly);
        connect(editor, &VxParamChoiceWidget::editingFinished, this, &VxParamViewWidget::handleParamEditorValueChanged);
        connect(editor, &VxParamChoiceWidget::userInteractionDetected, this,
                &VxParamViewWidget::updateSelectionFromWidget);
        return editor;
    }
    case VxParamType::SIGNAL:
        // __isset tells whether multiSelect was given at all. When it is unset, the parameter
        // counts as single-select.
        if (param.__isset.multiSelect && param.multiSelect) {
            auto* editor = new VxParamMultiSignalWidget(m_infoDeviceId);
            // The value split on ";" becomes the editor's list, and the button lines come from
            // paramValueItems.
            editor->setValue(paramValueItems(param), fromStd(param.displayName), value.split(QLatin1Char(';')),
                             param.choices);
            // Only the edit button is disabled, so the goto button still works in read-only mode.
            editor->editButton()->setEnabled(!readOnly);
            connect(editor, &VxParamMultiSignalWidget::gotoSignal, this, &VxParamViewWidget::handleGotoLocation);
            connect(editor, &VxParamMultiSignalWidget::editingFinished, this,
                    &VxParamViewWidget::handleParamEditorValueChanged);
            connect(editor, &VxParamMultiSignalWidget::userInteractionDetected, this,
                    &VxParamViewWidget::updateSelectionFromWidget);
            return editor;
        } else {
            auto* editor = new VxParamSingleSignalWidget(m_infoDeviceId);
            editor->setValue(value, param.choices);
            // Only the combo is disabled, so the goto button still works in read-only mode.
            editor->combo()->setEnabled(!readOnly);
            connect(editor, &VxParamSingleSignalWidget::gotoSignal, this, &VxParamViewWidget::handleGotoLocation);
            connect(editor, &VxParamChoiceWidget::editingFinished, this,
                    &VxParamViewWidget::handleParamEditorValueChanged);
            connect(editor, &VxParamChoiceWidget::userInteractionDetected, this,
                    &VxParamViewWidget::updateSelectionFromWidget);
            return editor;
        }
    case VxParamType::CUSTOM_TOOL: {
        auto* editor = new VxParamCustomWidget(paramValueText(param));
        editor->setEnabled(!readOnly);
        connect(editor, &VxParamCustomWidget::editingFinished, this, &VxParamViewWidget::handleParamEditorValueChanged);
        connect(editor, &VxParamCustomWidget::userInteractionDetected, this,
                &VxParamViewWidget::updateSelectionFromWidget);
        return editor;
    }
    case VxParamType::DOC:
        return createDocEditor(param);
    case VxParamType::BLOCK: {
        auto* editor = new VxParamSingleBlockWidget;
        editor->setValue(value, param.choices);
        // Only the combo is disabled, so the goto button still works in read-only mode.
        editor->combo()->setEnabled(!readOnly);
        connect(editor, &VxParamSingleBlockWidget::gotoResource, this, &VxParamViewWidget::handleGotoResource);
        connect(editor, &VxParamChoiceWidget::editingFinished, this, &VxParamViewWidget::handleParamEditorValueChanged);
        connect(editor, &VxParamChoiceWidget::userInteractionDetected, this,
                &VxParamViewWidget::updateSelectionFromWidget);
        return editor;
    }
    case VxParamType::IMAGE: {
        VxParamLabelWidget* label = VxParamLabelWidget::fromImage(value);
        label->setObjectName(QStringLiteral("TEST_IMAGE_EDITOR"));
        return label;
    }
    // MUX gets no editor. createParamItem then leaves the value cell with neither a widget nor
    // text.
    case VxParamType::MUX:
        break;
    }
    return nullptr;
}

QWidget* VxParamViewWidget::createDocEditor(const VxParam& param)
{
    // The link comes from document data: both parts are escaped, and only
    // web and mail links are opened, through the dialog seam.
    auto* label = new QLabel;
    label->setContentsMargins(4, 4, 4, 4);
    label->setTextFormat(Qt::RichText);
    // The href is the raw value and the shown text is the link text. Both are escaped.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(fromStd(param.value).toHtmlEscaped(), paramValueText(param).toHtmlEscaped()));
    // Activated links go to openLink instead of opening directly.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setObjectName(QStringLiteral("TEST_DOC_EDITOR"));
    connect(label, &QLabel::linkActivated, this, &VxParamViewWidget::openLink);
    return label;
}

void VxParamViewWidget::openLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")))
        VxDialogs::instance().openUrl(url);
}

QTreeWidgetItem* VxParamViewWidget::createGroupItem(const QString& name, int columnCount)
{
    auto* item = new QTreeWidgetItem;
    VxParam group;
    // The id is the prefix plus the name, which is what isGroupItem and the saved collapsed list
    // rely on.
    group.id = (groupIdPrefix() + name).toStdString();
    group.displayName = name.toStdString();
    group.visible = true;
    group.editable = false;
    group.type = VxParamType::STRING;
    const QVariant groupData = QVariant::fromValue(group);
    for (int column = 0; column < columnCount; ++column) {
        item->setData(column, ParamIdRole, groupIdPrefix() + name);
        item->setData(column, ParamRole, groupData);
    }
    item->setText(0, name);
    item->setData(1, FilterTextRole, name);
    return item;
}

bool VxParamViewWidget::isGroupItem(const QTreeWidgetItem* item)
{
    return item->data(0, ParamIdRole).toString().startsWith(groupIdPrefix());
}

std::vector<std::pair<QString, QIcon>> VxParamViewWidget::paramValueItems(const VxParam& param) const
{
    const QString value = fromStd(param.value);
    // A linear search by id, returning the first choice that matches.
    const auto choiceFor = [&param](const QString& id) -> const VxParamChoice* {
        for (const VxParamChoice& choice : param.choices) {
            if (fromStd(choice.id) == id)
                return &choice;
        }
        return nullptr;
    };
    switch (param.type) {
    case VxParamType::BOOLEAN:
        // Editable booleans show no text, since the check box shows the value.
        return {{param.editable ? QString() : value, QIcon()}};
    case VxParamType::CHOICE:
    case VxParamType::BLOCK: {
        const VxParamChoice* choice = choiceFor(value);
        // An id with no matching choice shows itself.
        return {{choice ? fromStd(choice->displayName) : value, QIcon()}};
    }
    case VxParamType::SIGNAL:
    case VxParamType::MUX: {
        // Empty parts are dropped. For example, "a;;b" gives two lines, and an empty value gives
        // one blank line, so the result is never empty.
        QStringList parts = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            parts << QString();
        std::vector<std::pair<QString, QIcon>> items;
        items.reserve(size_t(parts.size()));
        for (const QString& part : parts) {
            if (const VxParamChoice* choice = choiceFor(part))
                items.emplace_back(fromStd(choice->displayName), guidanceIcon(*choice));
            else
                items.emplace_back(part, QIcon());
        }
        return items;
    }
    case VxParamType::CUSTOM_TOOL:
        return {{tr("Launch %1").arg(fromStd(param.displayName)), QIcon()}};
    case VxParamType::DOC:
        return {{fromStd(param.linkText), QIcon()}};
    case VxParamType::NUMERIC:
    case VxParamType::STRING:
    case VxParamType::IMAGE:
        break;
    }
    return {{value, QIcon()}};
}

QString VxParamViewWidget::paramValueText(const VxParam& param) const
{
    const std::vector<std::pair<QString, QIcon>> items = paramValueItems(param);
    // front is always present, since every branch of paramValueItems returns at least one item.
    if (param.type != VxParamType::SIGNAL && param.type != VxParamType::MUX)
        return items.front().first;
    QStringList texts;
    for (const auto& item : items)
        texts << item.first;
    const bool multi = param.__isset.multiSelect && param.multiSelect;
    // Multi-select joins with line breaks, one signal per line. Single-select joins with ";".
    return texts.join(multi ? QStringLiteral("\n") : QStringLiteral(";"));
}

QString VxParamViewWidget::formatNumber(double value)
{
    static const QRegularExpression trailing(QStringLiteral("\\.?0*$"));
    // Six decimals, then trailing zeros and a bare point are removed. For example, 2.500000 gives
    // 2.5 and 3.000000 gives 3.
    return QString::number(value, 'f', 6).remove(trailing);
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
