#pragma once

#include "configurator_core/notices/vxnotice.h"
#include "configurator_core/notices/vxnoticeset.h"

#include <QStyledItemDelegate>
#include <QVector>
#include <QWidget>

#include <unordered_map>
#include <unordered_set>

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace nimbar {
namespace config_toolkit {

// True when the widget or any of its descendants has the keyboard focus.
bool hasFocusWithin(QWidget* widget);

// The list of a configuration's notices: a sortable four-column tree (type
// icon, fix button, description, location) with per-type filter toggles, a
// Copy action and fix menus. Side Effect notices are never listed. Filters and
// sorting are kept in the application's settings.
class VxNoticeSetView : public QWidget
{
    Q_OBJECT

public:
    // Lets rows grow to the height of their wrapped text in the given columns.
    class VxWordWrapDelegate : public QStyledItemDelegate
    {
    public:
        using QStyledItemDelegate::QStyledItemDelegate;

        void setWrapWidth(int column, int width);
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

        std::unordered_map<int, int> wrapWidths; // column to wrap width in pixels
    };

    explicit VxNoticeSetView(QWidget* parent = nullptr);

    void setNotices(const VxNotices& notices);
    // The owner adds a toggle for each type it wants filterable, before restoreState.
    void addFilterAction(const VxNoticeType& type);
    void restoreState();
    void saveState();

signals:
    void gotoNotice(nimbar::config_toolkit::VxNotice notice);

public slots:
    void updateFilter();
    void doubleClicked(QTreeWidgetItem* item, int column);
    void performFixup();
    void copy();
    void updateCopyActionEnabledState();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString filterActionText(const VxNoticeType& type) const;
    std::unordered_set<int> hiddenTypeOrders() const;
    void updateWrapWidth();

    VxNoticeSet notices;
    QToolBar* filterToolBar = nullptr;
    QTreeWidget* tree = nullptr;
    QVector<QAction*> filterActions;
    QAction* copyAction = nullptr;
    // The rows that hold a fix button, and the rows the filters hide.
    QVector<QTreeWidgetItem*> buttonItems;
    std::unordered_set<const QTreeWidgetItem*> hiddenItems;
};

} // namespace config_toolkit
} // namespace nimbar
