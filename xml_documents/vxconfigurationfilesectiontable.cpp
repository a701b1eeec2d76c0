/*
 * Keeps configuration sections by name in the order they were first added, skipping null sections
 * and repeated names.
 */
#include "xml_documents/vxconfigurationfilesectiontable.h"

namespace nimbar {
namespace config_toolkit {

VxConfigurationFileSectionTable::VxConfigurationFileSectionTable(
    const std::vector<VxConfigurationFileSectionPtr>& sections)
{
    // When the vector repeats a name, the first section wins and later ones are dropped without
    // notice.
    for (const VxConfigurationFileSectionPtr& section : sections)
        add(section);
}

bool VxConfigurationFileSectionTable::add(const VxConfigurationFileSectionPtr& section)
{
    if (!section)
        return false;
    const QString name = section->name();
    if (m_sections.contains(name))
        return false;
    // The hash and the list change together, so names() and size() always agree with section().
    m_sections.insert(name, section);
    m_names.append(name);
    return true;
}

void VxConfigurationFileSectionTable::clear()
{
    // Both are emptied to keep that agreement.
    m_sections.clear();
    m_names.clear();
}

} // namespace config_toolkit
} // namespace nimbar
