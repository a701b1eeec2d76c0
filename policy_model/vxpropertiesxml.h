#pragma once

#include "configurator_core/values/vxerror.h"

#include <QString>

namespace nimbar {
namespace config_toolkit {
class VxProperties;
}

namespace security {

// The values of a group as a short XML text: a root element named like the
// group with one empty "Property" element (id, value) per property. A list
// value, which one attribute cannot carry, is written as one "Item" child
// (attribute value) per element.
QString writePropertiesXml(const config_toolkit::VxProperties& group);

// Sets the group's values from text written by writePropertiesXml, without
// change signals. Fails on the first value a property refuses; values read
// before it keep their new values.
config_toolkit::VxError readPropertiesXml(const QString& xml, config_toolkit::VxProperties& group);

} // namespace security
} // namespace nimbar
