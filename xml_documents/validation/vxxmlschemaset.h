#pragma once

#include "configurator_core/values/vxerror.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

class QIODevice;

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

// Compiled XML schemas by target namespace; a document is validated against
// the schema of its root's default namespace. Schemas and documents are read
// through Qt devices, so files, buffers and ":/" resources are all accepted.
//
// Validation reads nothing that a document names: its external entities,
// DTDs and schema hints are answered with empty input, except a plain file
// name found among the Qt resources at ":/". A schema may import or include
// plain names from ":/" and, when it is a file, relative files inside its own
// folder; never a URL. A document that declares entities is refused before
// it is parsed ("<systemId>(<line>,<column>): entity declarations are not
// accepted"); element nesting and the number of different element names of a
// document are limited.
//
// Not copied; used on one thread at a time.
class VxXmlSchemaSet
{
public:
    class impl;

    VxXmlSchemaSet();
    virtual ~VxXmlSchemaSet();

    VxXmlSchemaSet(const VxXmlSchemaSet&) = delete;
    VxXmlSchemaSet& operator=(const VxXmlSchemaSet&) = delete;

    // Adds the schema under the default namespace of its root element,
    // replacing one of the same namespace. Throws VxXmlParseException when the
    // schema file has no start element or Xerces-C cannot start.
    void addSchema(const QString& schemaPath);

    // Validates from the device's current position against the schema of
    // namespaceUri, or, when that is empty, of the document's default
    // namespace (read from the start; a document without a start element
    // throws VxXmlParseException). The device stands at 0 afterwards.
    VxError validate(QIODevice& device, const QString& systemId, const QString& namespaceUri) const;
    // The same over bytes; namespaceUri is used as it is.
    VxError validate(const QByteArray& data, const QString& systemId, const QString& namespaceUri) const;
    // Opens the file and validates it by its own default namespace; failures
    // are a VxError, also for a file without a start element.
    VxError validateFile(const QString& path) const;

private:
    std::map<QString, std::unique_ptr<impl>> m_schemas;
};

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
