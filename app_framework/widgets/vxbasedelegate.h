#pragma once

#include <QStyledItemDelegate>

namespace nimbar {
namespace config_toolkit {

// An item delegate that draws light grid lines: below every cell and to the
// right of every cell but those of the last column.
class VxBaseDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit VxBaseDelegate(QObject* parent = nullptr);
    ~VxBaseDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace config_toolkit
} // namespace nimbar
