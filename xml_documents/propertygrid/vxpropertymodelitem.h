#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace nimbar {
namespace config_toolkit {

class VxProperty;

// One row of the property model: the root (no property), a group (its name
// property) or a property. Children are owned, in row order.
class VxPropertyModelItem
{
public:
    explicit VxPropertyModelItem(VxProperty* property = nullptr);
    ~VxPropertyModelItem();

    VxProperty* property() const { return m_property; }
    VxPropertyModelItem* parent() const { return m_parent; }
    int row() const { return m_row; }
    int childCount() const { return int(m_children.size()); }
    // Null for an index outside the children.
    VxPropertyModelItem* child(int index) const;
    void appendChild(std::unique_ptr<VxPropertyModelItem> child);
    // The first child whose property has the name; null when none.
    VxPropertyModelItem* findChild(const QString& name) const;
    // 0 for the root, 1 for a group, 2 for a property.
    int depth() const;

private:
    VxProperty* m_property;
    std::vector<std::unique_ptr<VxPropertyModelItem>> m_children;
    VxPropertyModelItem* m_parent = nullptr;
    int m_row = -1;
};

} // namespace config_toolkit
} // namespace nimbar
