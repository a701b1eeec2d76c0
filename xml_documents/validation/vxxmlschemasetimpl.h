#pragma once

// One compiled schema of a VxXmlSchemaSet; included by the set only.

#include "xml_documents/validation/vxxercesplatform.h"
#include "xml_documents/validation/vxxmlschemaset.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <memory>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

// The schema's path and namespace, and a SAX2 parser that keeps the schema's
// grammar once loaded. It is the parser's entity resolver and error handler.
class VxXmlSchemaSet::impl : public xercesc::DefaultHandler
{
public:
    // Entity expansions allowed in one document.
    static constexpr XMLSize_t entityExpansionLimit = 10000;
    // Problems listed in one validation result; further ones are counted.
    static constexpr int listedProblemLimit = 1000;
    // Deepest element nesting validated: Xerces-C looks a prefix up through
    // every open element, so deeper documents would cost time in the square
    // of their depth.
    static constexpr int nestingLimit = 1000;
    // Most different element names validated in one document: Xerces-C keeps
    // the undeclared ones in a hash of fixed size, so more would cost time in
    // the square of their number.
    static constexpr int elementNameLimit = 20000;

    // Reads the namespace of the schema's root (empty when the file does not
    // open); throws VxXmlParseException when the file has no start element.
    explicit impl(const QString& schemaPath);
    ~impl() override;

    const QString& schemaPath() const { return m_path; }
    const QString& namespaceUri() const { return m_namespace; }

    VxError validate(QIODevice& device, const QString& systemId);
    VxError validate(const QByteArray& data, const QString& systemId);
    VxError validate(const xercesc::InputSource& source);

    xercesc::InputSource* resolveEntity(const XMLCh* const publicId, const XMLCh* const systemId) override;
    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;
    void resetErrors() override;
    // Only to bound the nesting depth.
    void setDocumentLocator(const xercesc::Locator* const locator) override;
    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override;
    // A document's entity declaration ends the parse: the set looks for them
    // before the parse, in the text as Qt decodes it; these catch what Xerces-C
    // decodes otherwise (EBCDIC, say).
    void internalEntityDecl(const XMLCh* const name, const XMLCh* const value) override;
    void externalEntityDecl(const XMLCh* const name, const XMLCh* const publicId, const XMLCh* const systemId) override;

private:
    // Creates the parser and loads the schema into its grammar cache; on
    // failure logs why and leaves no parser.
    bool prepareParser();
    // A file that the schema names by a relative path inside its own folder,
    // while the schema is loaded; null for anything else.
    xercesc::InputSource* schemaFolderSource(const QString& systemId) const;
    void addProblem(const xercesc::SAXParseException& exception);
    // Lists a located problem and ends the parse.
    [[noreturn]] void stopParse(const QString& message);
    // Ends the parse of a document that declares an entity, with the refusal
    // as the result.
    void refuseEntityDeclaration();

    // First member: the platform is up before and after everything below.
    VxXercesPlatform m_platform;
    QString m_path;
    QString m_namespace;
    QStringList m_errors;
    int m_unlistedProblems = 0;
    // The located refusal of a document that declares entities, or empty.
    QString m_refusal;
    xercesc::SecurityManager m_securityManager;
    std::unique_ptr<xercesc::SAX2XMLReader> m_parser;
    bool m_loadingGrammar = false;
    const xercesc::Locator* m_locator = nullptr;
    int m_depth = 0;
    // Element names seen in the document, by namespace (Xerces-C's own text of it).
    QHash<const XMLCh*, QSet<QString>> m_elementNames;
    int m_elementNameCount = 0;
    const XMLCh* m_lastName = nullptr;
    const XMLCh* m_lastUri = nullptr;
};

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
