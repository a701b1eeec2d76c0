#pragma once

#include <QStyledItemDelegate>

namespace nimbar {
namespace config_toolkit {

// A combo-box delegate for any model whose index gives the current value
// under the edit role and the choices as a list of VxEnumItem under
// Qt::UserRole. A pick is written at once and closes the editor.
class VxEnumDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit VxEnumDelegate(QObject* parent = nullptr);
    ~VxEnumDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void editingFinished();

public slots:
    void commitAndClose();
};

} // namespace config_toolkit
} // namespace nimbar
