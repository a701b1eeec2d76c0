/*
 * A tree node for the property model: each node owns its children in a vector, in row order, and
 * keeps a back pointer and row number so a node can find its own position without searching its
 * parent.
 */
#include "xml_documents/propertygrid/vxpropertymodelitem.h"

#include "configurator_core/properties/vxproperty.h"

namespace nimbar {
namespace config_toolkit {

VxPropertyModelItem::VxPropertyModelItem(VxProperty* property)
    : m_property(property)
{ }

VxPropertyModelItem::~VxPropertyModelItem() = default;

VxPropertyModelItem* VxPropertyModelItem::child(int index) const
{
    // The sign check comes first, so the size_t cast only ever sees a non-negative index.
    return index >= 0 && index < childCount() ? m_children[size_t(index)].get() : nullptr;
}

void VxPropertyModelItem::appendChild(std::unique_ptr<VxPropertyModelItem> child)
{
    // The row is set before the push, so it equals the child's index in m_children: the first
    // child gets 0.
    child->m_row = childCount();
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

VxPropertyModelItem* VxPropertyModelItem::findChild(const QString& name) const
{
    for (const auto& child : m_children) {
        // The root has no property, so a null check is needed before comparing names.
        if (child->m_property && child->m_property->name() == name)
            return child.get();
    }
    return nullptr;
}

int VxPropertyModelItem::depth() const
{
    int depth = 0;
    // Counts ancestors: a property under a group under the root has two.
    for (const VxPropertyModelItem* item = m_parent; item; item = item->m_parent)
        ++depth;
    return depth;
}

} // namespace config_toolkit
} // namespace nimbar
