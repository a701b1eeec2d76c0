#pragma once

#include "configurator_core/values/vxerror.h"

#include <QIODevice>
#include <QString>

namespace nimbar {
namespace security {

class VxConfiguration;

// Loads a policy JSON file into the configuration. The whole top-level object
// is kept in the configuration's policyDocument, so that members the model
// does not read survive a save; the members it understands are set through
// the properties' typed setters.
//
// A parse error, a member name given twice in one object (one of the two
// values would be lost on save), a document that is no object, a newer format version or an
// unsupported platform fail before anything changes. A later failure (a
// member of the wrong type, an unknown enumeration text, two different paths
// for one key) leaves the configuration at its defaults plus the values read
// so far; the file manager restores the previous document then.
//
// filePath serves only in messages.
config_toolkit::VxError readPolicyFile(VxConfiguration& configuration, QIODevice& device, const QString& filePath);
// Opens the file read-only, reads it as above and closes it.
config_toolkit::VxError readPolicyFile(VxConfiguration& configuration, const QString& filePath);

} // namespace security
} // namespace nimbar
