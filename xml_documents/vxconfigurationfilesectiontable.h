#pragma once

#include "xml_documents/ivxconfigurationfilesection.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace nimbar {
namespace config_toolkit {

using VxConfigurationFileSectionPtr = std::shared_ptr<IVxConfigurationFileSection>;

// A document's sections by element name, with the names in the order the
// sections were added, which is the order they are written in.
class VxConfigurationFileSectionTable
{
public:
    VxConfigurationFileSectionTable() = default;
    explicit VxConfigurationFileSectionTable(const std::vector<VxConfigurationFileSectionPtr>& sections);

    // Adds the section unless one of that name is already there; false then.
    bool add(const VxConfigurationFileSectionPtr& section);
    void clear();

    // The section of that name, or null.
    VxConfigurationFileSectionPtr section(const QString& name) const { return m_sections.value(name); }
    const QStringList& names() const { return m_names; }
    int size() const { return m_names.size(); }

private:
    QHash<QString, VxConfigurationFileSectionPtr> m_sections;
    QStringList m_names;
};

} // namespace config_toolkit
} // namespace nimbar
