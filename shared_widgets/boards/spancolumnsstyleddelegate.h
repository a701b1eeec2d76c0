#pragma once

#include <QStyledItemDelegate>

class QTreeView;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Paints a board's MCU and connectivity cells (columns 1 and 2) as one cell
// when their span flag (Qt::UserRole + 2) is set and the two columns stand
// next to each other: the first of them draws its text across both, the
// second draws nothing, and each asks for half the width.
class spanColumnsStyledDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit spanColumnsStyledDelegate(QObject* parent = nullptr);
    ~spanColumnsStyledDelegate() override;

    // The tree whose header and column widths decide; set before painting.
    void setTreeView(QTreeView* view) { m_treeView = view; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Whether the index is a flagged cell of two neighbouring chip columns;
    // first and second name them in visual order.
    bool spans(const QModelIndex& index, int* first, int* second) const;

    QTreeView* m_treeView = nullptr;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
