#pragma once

#include "configurator_core/notices/vxnotice.h"

namespace nimbar {
namespace security {

// An Error notice of the policy: a generic location with the text and the one
// property path "group|property" that the views find the field by; no fixups.
config_toolkit::VxNotice makeErrorNotice(const QString& propertyPath, const QString& locationText,
                                         const QString& message);

} // namespace security
} // namespace nimbar
