#pragma once

#include <QAbstractItemModel>

#include <memory>

namespace nimbar {
namespace config_toolkit {

class VxProperties;
class VxPropertyModelItem;

// The property groups of one object as a two-level Name/Value tree: a row per
// group with a visible property, under it a row per visible property. Values,
// help texts and flags are read live from the properties (not owned; they
// must outlive the model or the next setProperties), and edits go back
// through the properties' setValue.
class VxPropertyModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit VxPropertyModel(QObject* parent = nullptr);
    ~VxPropertyModel() override;

    void setProperties(const VxProperties* properties);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Edit and check-state roles only; announces a change of everything.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Tells the views that every value may have changed.
    void announceChange();

private:
    VxPropertyModelItem* itemFor(const QModelIndex& index) const;

    std::unique_ptr<VxPropertyModelItem> m_root;
};

} // namespace config_toolkit
} // namespace nimbar
