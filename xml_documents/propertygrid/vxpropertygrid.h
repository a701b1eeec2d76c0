#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;
class QTreeView;

namespace nimbar {
namespace config_toolkit {

class VxProperties;
class VxPropertyModel;

// Shows and edits the property groups of the selected object in place: a
// Name/Value tree whose value editor opens as soon as a value cell becomes
// current, or a hint when nothing is selected.
class VxPropertyGrid : public QWidget
{
    Q_OBJECT

public:
    explicit VxPropertyGrid(QWidget* parent = nullptr);
    ~VxPropertyGrid() override;

    // Null shows the hint; an object shows its groups, all expanded. The
    // object must outlive the grid or the next call.
    void setProperties(const VxProperties* properties);

    QTreeView* tree() const { return m_tree; }
    VxPropertyModel* model() const { return m_model; }
    QLabel* hintLabel() const { return m_hint; }
    // 0 the hint, 1 the tree.
    int currentPage() const;

signals:
    // After every value written through the grid.
    void propertyValueChanged();

public slots:
    void collapseAll();
    void expandAll();

private:
    VxPropertyModel* m_model;
    QTreeView* m_tree;
    QStackedLayout* m_stack;
    QLabel* m_hint;
};

} // namespace config_toolkit
} // namespace nimbar
