#pragma once

#include "app_framework/widgets/vxbasedelegate.h"

namespace nimbar {
namespace config_toolkit {

// The value column of the property grid: a spin box for unsigned numbers
// (hexadecimal when the property's options say so, Insert switching the
// base), a double spin box, a combo for enumerated values (with check boxes
// for a multiple choice), and Qt's own editor otherwise. A number editor
// writes only when the user changed it, so moving through the grid never
// changes a value; an unsigned value above what a spin box holds opens in a
// line edit that takes the whole unsigned range.
class VxPropertyDelegate : public VxBaseDelegate
{
    Q_OBJECT

public:
    explicit VxPropertyDelegate(QObject* parent = nullptr);
    ~VxPropertyDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

public slots:
    void commitAndClose();
};

} // namespace config_toolkit
} // namespace nimbar
