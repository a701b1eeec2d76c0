/*
 * Holds a location's text and path as given and returns them by value; clone builds a separate
 * location from the same two values, so the clone outlives the original.
 */
#include "configurator_core/notices/vxgenericlocation.h"

namespace nimbar {
namespace config_toolkit {

VxGenericLocation::VxGenericLocation(QString text, QStringList path)
    : m_text(std::move(text))
    , m_path(std::move(path))
{ }

QString VxGenericLocation::text() const
{
    return m_text;
}

QStringList VxGenericLocation::path() const
{
    return m_path;
}

std::unique_ptr<VxLocation> VxGenericLocation::clone() const
{
    return std::make_unique<VxGenericLocation>(m_text, m_path);
}

} // namespace config_toolkit
} // namespace nimbar
