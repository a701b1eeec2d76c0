#pragma once

#include "configurator_core/values/vxerror.h"

#include <QIODevice>
#include <QString>

namespace nimbar {
namespace security {

class VxConfiguration;

// Writes the configuration as policy JSON: its values are merged into a copy
// of the kept document (policyDocument), which is then written indented.
// Members the model does not know, array elements it does not own and the
// unread parts of the objects it owns therefore come out as they were read.
//
// The kept document itself is never changed: writing is free of side effects,
// so a serialization in the middle of a load (the undo history serializes on
// every modified signal) cannot drop members that the load has not reached
// yet. Writing twice gives the same bytes.
//
// filePath serves only in messages. Nothing is written when a value cannot be
// converted.
config_toolkit::VxError writePolicyFile(const VxConfiguration& configuration, QIODevice& device,
                                        const QString& filePath);

} // namespace security
} // namespace nimbar
