#pragma once

class QTreeWidget;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Hides a tree for the scope in which its rows and their item widgets are
// made, and shows it again at the end, before anything is painted. Item
// widgets given to a visible tree make Qt post events for each of them and
// search the whole posted-event queue again and again (quadratic in the
// rows: 5,000 boxes took about 2 s, hidden about 0.5 s). The tree's focus
// is given back.
class TreeHiddenWhileFilled
{
public:
    explicit TreeHiddenWhileFilled(QTreeWidget* tree);
    ~TreeHiddenWhileFilled();

    TreeHiddenWhileFilled(const TreeHiddenWhileFilled&) = delete;
    TreeHiddenWhileFilled& operator=(const TreeHiddenWhileFilled&) = delete;

private:
    QTreeWidget* m_tree;
    bool m_wasShown;
    bool m_hadFocus;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
