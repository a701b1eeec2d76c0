#pragma once

#include <QStyledItemDelegate>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

// The parameter tree's delegate: paints and edits as QStyledItemDelegate, and
// gives the option with which a value text is measured wrapped to a width.
class VxItemDelegate : public QStyledItemDelegate
{
public:
    explicit VxItemDelegate(QObject* parent = nullptr);
    ~VxItemDelegate() override;

    // The cell's option with word wrap, in the rectangle (0, 0, width, INT_MAX).
    QStyleOptionViewItem wrapOption(int width, const QModelIndex& index) const;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
