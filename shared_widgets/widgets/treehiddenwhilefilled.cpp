/*
 * Remembers at construction whether the tree was visible and focused, hides it if visible, and on
 * destruction shows it and gives the focus back only when it had been visible.
 */
#include "shared_widgets/widgets/treehiddenwhilefilled.h"

#include <QTreeWidget>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

TreeHiddenWhileFilled::TreeHiddenWhileFilled(QTreeWidget* tree)
    : m_tree(tree)
    , m_wasShown(tree->isVisible())
    , m_hadFocus(tree->hasFocus())
{
    if (m_wasShown)
        m_tree->hide();
}

TreeHiddenWhileFilled::~TreeHiddenWhileFilled()
{
    if (!m_wasShown)
        return;
    m_tree->show();
    if (m_hadFocus)
        m_tree->setFocus(Qt::OtherFocusReason);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
