/*
 * Builds choice items and registers their type with Qt's meta-type system so items can be held in
 * QVariants.
 */
#include "configurator_core/properties/vxenumitem.h"

namespace nimbar {
namespace config_toolkit {

VxEnumItem::VxEnumItem(const QVariant& value, const QString& code, const QString& displayText)
    : m_value(value)
    , m_code(code)
    , m_displayText(displayText)
{ }

VxEnumItem::VxEnumItem(const QVariant& value)
    : m_value(value)
    , m_code(value.toString())
    , m_displayText(value.toString())
{ }

int VxEnumItem::registerMetaType()
{
    // The function-local static makes registration run once, even across threads.
    static const int id = qRegisterMetaType<VxEnumItem>("nimbar::config_toolkit::VxEnumItem");
    return id;
}

} // namespace config_toolkit
} // namespace nimbar
