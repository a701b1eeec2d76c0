/*
 * Implements the property base: text forms come from the QVariant value, and assign copies the
 * shared attributes before the subclass copies value and default.
 */
#include "configurator_core/properties/vxproperty.h"

namespace nimbar {
namespace config_toolkit {

VxProperty::VxProperty(const QString& name, const QString& displayName, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_displayName(displayName)
    , m_lastError(VxError::success())
{
    // Ensures VxEnumItem can travel in QVariants before any property uses its items.
    VxEnumItem::registerMetaType();
}

VxProperty::~VxProperty() = default;

QString VxProperty::valueText() const
{
    return value().toString();
}

void VxProperty::resetToDefault()
{ }

QString VxProperty::defaultText() const
{
    return defaultValue().toString();
}

void VxProperty::assign(const VxProperty& other)
{
    m_readOnlyText = other.m_readOnlyText;
    m_visible = other.m_visible;
    m_editable = other.m_editable;
    // Skips copying the item list onto itself when assigning a property to itself.
    if (&other.m_items != &m_items)
        m_items = other.m_items;
    m_selection = other.m_selection;
    m_auxFlagA = other.m_auxFlagA;
    m_auxFlagB = other.m_auxFlagB;
    m_description = other.m_description;
    // This runs last, so when other is of another kind the attributes are already copied before
    // std::bad_cast is thrown.
    copyFrom(&other);
}

} // namespace config_toolkit
} // namespace nimbar
