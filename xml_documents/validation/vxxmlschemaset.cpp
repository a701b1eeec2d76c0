/*
 * Keeps schemas keyed by target namespace and routes each document to the matching one, after a
 * check that refuses entity declarations. A schema is compiled inside impl on its first
 * validation, not in addSchema.
 */
#include "xml_documents/validation/vxxmlschemaset.h"

#include "configurator_core/log/vxlogcategory.h"
#include "configurator_core/notices/vxicons.h"
#include "xml_documents/qobjecttr.h"
#include "xml_documents/validation/vxxmlparseexception.h"
#include "xml_documents/validation/vxxmlschemasetimpl.h"
#include "xml_documents/validation/xmlinputfile.h"
#include "xml_documents/validation/xmlutils.h"

#include <QCoreApplication>
#include <QFile>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

VxXmlSchemaSet::VxXmlSchemaSet()
{
    // Schemas import the configuration-file schemas from the toolkit's bundle.
    initToolkitResources();
}

VxXmlSchemaSet::~VxXmlSchemaSet() = default;

void VxXmlSchemaSet::addSchema(const QString& schemaPath)
{
    // Constructing impl reads only the schema's namespace; a schema that fails to compile is
    // reported at its first validation as "Failed to load XML schema".
    auto schema = std::make_unique<impl>(schemaPath);
    const QString namespaceUri = schema->namespaceUri();
    const auto found = m_schemas.find(namespaceUri);
    if (found == m_schemas.end()) {
        m_schemas.emplace(namespaceUri, std::move(schema));
        return;
    }
    qCDebug(lcLocal).noquote() << "Schema already exists in set:" << namespaceUri;
    // Replacing it destroys the earlier impl and its compiled grammar.
    found->second = std::move(schema);
}

VxError VxXmlSchemaSet::validate(QIODevice& device, const QString& systemId, const QString& namespaceUri) const
{
    if (!device.isOpen())
        return VxError(qobjectTr("%1: file is not open"), systemId);
    // Refused before any parser sees the DTD, from where the parse starts:
    // the namespace's reader expands parameter entities as it reads the DTD,
    // Xerces-C every entity.
    if (namespaceUri.isEmpty())
        device.seek(0);
    // With an empty namespaceUri the device has just been rewound, so the check reads the whole
    // document.
    const QString refusal = entityDeclarationsRefusal(device, systemId);
    if (!refusal.isEmpty()) {
        // Rewound on refusal as after validation, so the caller finds the device at 0.
        device.seek(0);
        return VxError(refusal);
    }
    // An explicit namespaceUri skips reading the root element.
    const QString documentUri = namespaceUri.isEmpty() ? documentNamespace(device, QString()) : namespaceUri;
    const auto found = m_schemas.find(documentUri);
    if (found == m_schemas.end())
        return VxError(qobjectTr("Cannot find schema file for xmlns=%1."), documentUri);
    const VxError result = found->second->validate(device, systemId);
    device.seek(0);
    return result;
}

VxError VxXmlSchemaSet::validate(const QByteArray& data, const QString& systemId, const QString& namespaceUri) const
{
    // Bytes need no rewinding; an empty namespaceUri is looked up as it is, not read from the
    // data.
    const QString refusal = entityDeclarationsRefusal(data, systemId);
    if (!refusal.isEmpty())
        return VxError(refusal);
    const auto found = m_schemas.find(namespaceUri);
    if (found == m_schemas.end())
        return VxError(qobjectTr("Cannot find schema file for xmlns=%1."), namespaceUri);
    return found->second->validate(data, systemId);
}

VxError VxXmlSchemaSet::validateFile(const QString& path) const
{
    QFile file(path);
    QString reason;
    // Opened in text mode; a file that is too large or cannot be opened returns the reason from
    // openXmlFile.
    if (openXmlFile(file, QIODevice::ReadOnly | QIODevice::Text, &reason) != XmlFileOpen::Opened)
        return VxError(reason);
    // Its callers expect a status: a document without a start element is
    // reported, not thrown.
    try {
        return validate(file, path, QString());
    } catch (const VxXmlParseException& e) {
        return VxError(e.message());
    }
}

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
