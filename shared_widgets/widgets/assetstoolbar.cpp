/*
 * A tool bar for an asset tree, whose buttons are chosen by a bit set of groups. Each button's
 * triggered signal is passed on as one of the bar's own signals. isFilterChecked finds the
 * show/hide toggle as the bar's first action.
 */
#include "shared_widgets/widgets/assetstoolbar.h"

#include "shared_widgets/widgets/sharedwidgetresources.h"

#include <QAction>
#include <QLayout>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

AssetsToolbar::AssetsToolbar(QWidget* parent, QLayout* layout, int buttonGroups)
    : QToolBar(parent)
    , m_buttonGroups(buttonGroups == 0 ? ShowHideGroup | CollapseExpandGroup : buttonGroups)
{
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::StrongFocus);
    // The style sheet clears the bar's own background and border so it blends into the widget
    // around it.
    setStyleSheet(QStringLiteral("background-color: none; border-width: 0px;"));

    // The actions belong to the widget that shows the bar, not to the bar.
    if (m_buttonGroups & ShowHideGroup) {
        auto* showHide = new QAction(sharedWidgetIcon(QStringLiteral("filter")), tr("&Show/Hide"), parent);
        showHide->setCheckable(true);
        showHide->setChecked(false);
        showHide->setStatusTip(
            tr("Show/Hide - Toggle to show only the items with check boxes selected or show all items."));
        // The signal carries no checked state; receivers read it through isFilterChecked.
        connect(showHide, &QAction::triggered, this, &AssetsToolbar::filterBtnTriggered);
        addAction(showHide);
    }
    if (m_buttonGroups & CollapseExpandGroup) {
        auto* collapse = new QAction(sharedWidgetIcon(QStringLiteral("collapseall")), tr("&Collapse All"), parent);
        collapse->setStatusTip(tr("Collapse all nodes in the tree."));
        connect(collapse, &QAction::triggered, this, &AssetsToolbar::collapseTree);
        addAction(collapse);
        auto* expand = new QAction(sharedWidgetIcon(QStringLiteral("expandall")), tr("&Expand All"), parent);
        expand->setStatusTip(tr("Expand all nodes in the tree."));
        connect(expand, &QAction::triggered, this, &AssetsToolbar::expandTree);
        addAction(expand);
    }
    // With a null layout the bar is only parented, and the caller must place it.
    if (layout)
        layout->addWidget(this);
}

AssetsToolbar::~AssetsToolbar() = default;

bool AssetsToolbar::isFilterChecked() const
{
    if (!(m_buttonGroups & ShowHideGroup) || actions().isEmpty())
        return false;
    // When the show/hide group is set its toggle is added before any other action, so it is first
    // in actions().
    return actions().first()->isChecked();
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
