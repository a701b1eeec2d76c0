#pragma once

#include "configurator_core/values/vxerror.h"

#include <QString>

class QIODevice;
class QXmlStreamReader;

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

class VxXmlSchemaSet;

// Validates the file against the one schema at schemaPath (a file or a ":/"
// resource), looked up by the document's default namespace. Every failure,
// also of a file without a start element, is a VxError with code -1.
VxError validateXmlFile(const QString& path, const QString& schemaPath);
// The same with the schemas of the set.
VxError validateXmlFile(const QString& path, const VxXmlSchemaSet& set);

// The default namespace of the device's first start element, read from the
// start of the device; the device stands at 0 again afterwards. Throws
// VxXmlParseException as readRootNamespace does.
QString documentNamespace(QIODevice& device, const QString& rootName);

// Moves to the next start element and returns the namespace of its first
// declaration without prefix (empty when there is none). Throws
// VxXmlParseException "Expected '<rootName>' element." when there is no start
// element, or when rootName is not empty and the element has another name.
QString readRootNamespace(QXmlStreamReader& reader, const QString& rootName);

// The name located messages give a device: a file's name, else (also for a
// file opened from a handle, which has none) the object name; empty without a
// device.
QString deviceName(QIODevice* device);

// "true" in any letter case, or "1".
bool isXmlTrue(const QString& text);
// "false" in any letter case, or "0".
bool isXmlFalse(const QString& text);

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
