/*
 * Implements one compiled schema and its validation. prepareParser builds a SAX2 reader on first
 * use, registers the object as its resolver and its error, content and declaration handler, and
 * loads and caches the grammar. validate resets the per-parse state, parses, and turns caught
 * exceptions or collected problems into a VxError. The handlers count depth and distinct names and
 * throw ParseLimitReached at a limit or an entity declaration. resolveEntity serves Qt resources
 * by plain name, schema-folder files while a grammar loads, and empty input otherwise.
 */
#include "xml_documents/validation/vxxmlschemasetimpl.h"

#include "configurator_core/log/vxlogcategory.h"
#include "environment/installation/xmlentities.h"
#include "xml_documents/qobjecttr.h"
#include "xml_documents/validation/vxiodevicesource.h"
#include "xml_documents/validation/vxxmlparseexception.h"
#include "xml_documents/validation/xercesstrings.h"
#include "xml_documents/validation/xmlinputfile.h"
#include "xml_documents/validation/xmlutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

using namespace xercesc;

namespace {

QString locatedText(const SAXParseException& exception)
{
    // Formatted through VxXmlParseException, so parser errors read like the other located errors.
    return VxXmlParseException(fromXmlChars(exception.getSystemId()), static_cast<qint64>(exception.getLineNumber()),
                               static_cast<qint64>(exception.getColumnNumber()), fromXmlChars(exception.getMessage()))
        .message();
}

QString locatedText(const XMLException& exception)
{
    // Located at the Xerces-C source file and line that raised it, with column 0.
    return VxXmlParseException(QString::fromUtf8(exception.getSrcFile()), static_cast<qint64>(exception.getSrcLine()),
                               0, fromXmlChars(exception.getMessage()))
        .message();
}

// Ends a parse that went beyond a limit; the problem is already listed.
struct ParseLimitReached
{ };

// What a refused entity reads as: nothing.
InputSource* emptySource(const XMLCh* systemId)
{
    // A one-byte array, since a C++ array cannot be empty. The source is told its length is 0 and
    // does not adopt the buffer, so the static buffer is never freed.
    static const XMLByte nothing[1] = {0};
    return new MemBufInputSource(nothing, 0, systemId ? systemId : u"", false);
}

} // namespace

VxXmlSchemaSet::impl::impl(const QString& schemaPath)
    : m_path(schemaPath)
{
    // Caps entity expansion for each parse once prepareParser installs the manager.
    m_securityManager.setEntityExpansionLimit(entityExpansionLimit);
    QFile file(schemaPath);
    QString reason;
    // If the schema cannot be opened here, its namespace is not read; the failure shows later,
    // when prepareParser cannot open it.
    if (openXmlFile(file, QIODevice::ReadOnly, &reason) == XmlFileOpen::Opened)
        m_namespace = documentNamespace(file, QString());
}

VxXmlSchemaSet::impl::~impl() = default;

bool VxXmlSchemaSet::impl::prepareParser()
{
    // On any failure below, the reader is reset, so the next validate retries the whole
    // preparation.
    m_parser.reset(XMLReaderFactory::createXMLReader(XMLPlatformUtils::fgMemoryManager));
    m_parser->setEntityResolver(this);
    m_parser->setErrorHandler(this);
    m_parser->setContentHandler(this);
    m_parser->setDeclarationHandler(this);
    m_parser->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    m_parser->setFeature(XMLUni::fgSAX2CoreValidation, true);
    m_parser->setFeature(XMLUni::fgXercesUseCachedGrammarInParse, true);
    m_parser->setFeature(XMLUni::fgXercesSchema, true);
    // Documents come from outside: the schema is the one of the set, never a
    // hint of the document, and no entity is fetched by the parser itself
    // (resolveEntity answers every request).
    m_parser->setFeature(XMLUni::fgXercesLoadSchema, false);
    m_parser->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    m_parser->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    m_parser->setProperty(XMLUni::fgXercesSecurityManager, &m_securityManager);

    QFile file(m_path);
    QString reason;
    switch (openXmlFile(file, QIODevice::ReadOnly, &reason)) {
    case XmlFileOpen::Opened:
        break;
    case XmlFileOpen::TooLarge:
        qCDebug(lcLocal).noquote() << reason;
        m_parser.reset();
        return false;
    case XmlFileOpen::Failed:
        qCDebug(lcLocal).noquote() << qobjectTr("%1: %2").arg(m_path, reason);
        m_parser.reset();
        return false;
    }

    // Xerces-C reports an import it cannot resolve and then returns no
    // grammar rather than throwing, so both count as a failed load.
    VxIoDeviceSource source(&file, file.fileName(), false);
    resetErrors();
    // While this is set, resolveEntity also serves files from the schema's folder, and
    // refuseEntityDeclaration lets the schema's own DTD through.
    m_loadingGrammar = true;
    Grammar* grammar = nullptr;
    try {
        // The last argument caches the grammar, which parse then uses through
        // fgXercesUseCachedGrammarInParse.
        grammar = m_parser->loadGrammar(source, Grammar::SchemaGrammarType, true);
    } catch (const SAXException& e) {
        m_errors.append(fromXmlChars(e.getMessage()));
    } catch (const XMLException& e) {
        m_errors.append(fromXmlChars(e.getMessage()));
    } catch (const OutOfMemoryException&) {
        m_errors.append(qobjectTr("Out of memory"));
    }
    m_loadingGrammar = false;
    // A schema cut off at the size limit counts as failed even if it parsed.
    if (source.limitReached())
        m_errors.append(fileTooLargeText(m_path));
    // Warnings count too: any listed or counted problem fails the load.
    if (grammar && m_errors.isEmpty() && m_unlistedProblems == 0)
        return true;
    for (const QString& problem : qAsConst(m_errors))
        qCDebug(lcLocal).noquote() << problem;
    resetErrors();
    m_parser.reset();
    return false;
}

VxError VxXmlSchemaSet::impl::validate(QIODevice& device, const QString& systemId)
{
    // The device stays the caller's; the source only borrows it.
    VxIoDeviceSource source(&device, systemId, false);
    const VxError result = validate(source);
    // A truncated document yields parse errors about its cut end, so the size message replaces
    // them.
    if (source.limitReached())
        return VxError(fileTooLargeText(systemId));
    return result;
}

VxError VxXmlSchemaSet::impl::validate(const QByteArray& data, const QString& systemId)
{
    // The source refers to data without adopting it, and no size limit applies to bytes.
    const MemBufInputSource source(reinterpret_cast<const XMLByte*>(data.constData()),
                                   static_cast<XMLSize_t>(data.size()), xmlChars(systemId), false);
    return validate(source);
}

VxError VxXmlSchemaSet::impl::validate(const InputSource& source)
{
    // A schema that failed to prepare is tried again on each call, since m_parser stays null.
    if (!m_parser && !prepareParser())
        return VxError(qobjectTr("Failed to load XML schema %1"), m_path);

    resetErrors();
    m_refusal.clear();
    m_depth = 0;
    m_elementNames.clear();
    m_elementNameCount = 0;
    m_lastName = nullptr;
    m_lastUri = nullptr;
    try {
        m_parser->parse(source);
    } catch (const ParseLimitReached&) {
        // An entity refusal is returned alone, without the problems listed before it.
        if (!m_refusal.isEmpty())
            return VxError(m_refusal);
        // Listed with the other problems below.
    } catch (const SAXParseException& e) {
        return VxError(locatedText(e));
    } catch (const SAXException& e) {
        return VxError(fromXmlChars(e.getMessage()));
    } catch (const XMLException& e) {
        return VxError(locatedText(e));
    } catch (const OutOfMemoryException&) {
        return VxError(qobjectTr("Out of memory"));
    }
    // Warnings alone also fail validation, since all three error handlers list problems the same
    // way.
    if (m_errors.isEmpty())
        return VxError::success();
    QString problems = m_errors.join(QLatin1Char('\n'));
    // If the listing limit were 3 and 5 problems arose, the text would hold 3 lines and then "(2
    // more problems)".
    if (m_unlistedProblems > 0)
        problems += QLatin1Char('\n') + qobjectTr("(%1 more problems)").arg(m_unlistedProblems);
    return VxError(qobjectTr("schema validation failed: \n%1"), problems);
}

InputSource* VxXmlSchemaSet::impl::resolveEntity(const XMLCh* const, const XMLCh* const systemIdChars)
{
    const QString systemId = fromXmlChars(systemIdChars);
    static const QRegularExpression plainName(QStringLiteral("^[-A-Za-z0-9_.]+$"));
    // A plain name has no slash or colon: "common.xsd" is looked up as ":/common.xsd", while
    // "../common.xsd" or a URL is not.
    if (plainName.match(systemId).hasMatch()) {
        auto resource = std::make_unique<QFile>(QLatin1String(":/") + systemId);
        if (resource->open(QIODevice::ReadOnly)) {
            const QString name = resource->fileName();
            // The source owns the file, which is deleted with the last of the source and its
            // streams.
            return new VxIoDeviceSource(resource.release(), name, true);
        }
    }
    if (m_loadingGrammar) {
        if (InputSource* local = schemaFolderSource(systemId))
            return local;
    }
    // Never left to the parser: it would read local files and fetch URLs.
    qCDebug(lcLocal).noquote() << qobjectTr("Entity not resolved: %1").arg(systemId);
    // An unresolved name, DTD or schema hint reads as empty input.
    return emptySource(systemIdChars);
}

InputSource* VxXmlSchemaSet::impl::schemaFolderSource(const QString& systemId) const
{
    // Only for a schema read from disk, and only for relative names without a URL scheme.
    if (systemId.isEmpty() || m_path.startsWith(QLatin1Char(':')) || QDir::isAbsolutePath(systemId)
        || !QUrl(systemId).scheme().isEmpty())
        return nullptr;
    const QFileInfo schema(m_path);
    const QString folder = schema.absoluteDir().canonicalPath();
    const QString target = QFileInfo(schema.absoluteDir().filePath(systemId)).canonicalFilePath();
    // Canonical paths resolve ".." and links: for /s/main.xsd, "../etc/x.xsd" becomes /etc/x.xsd,
    // outside /s/, and is refused. The added slash keeps /s2 from passing as /s, and a missing
    // file has no canonical path.
    if (folder.isEmpty() || target.isEmpty() || !target.startsWith(folder + QLatin1Char('/')))
        return nullptr;
    auto file = std::make_unique<QFile>(target);
    QString reason;
    if (openXmlFile(*file, QIODevice::ReadOnly, &reason) != XmlFileOpen::Opened)
        return nullptr;
    return new VxIoDeviceSource(file.release(), target, true);
}

void VxXmlSchemaSet::impl::addProblem(const SAXParseException& exception)
{
    // Only the first listedProblemLimit problems are kept as text; the rest are only counted.
    if (m_errors.size() < listedProblemLimit)
        m_errors.append(locatedText(exception));
    else
        ++m_unlistedProblems;
}

void VxXmlSchemaSet::impl::warning(const SAXParseException& exception)
{
    addProblem(exception);
}

void VxXmlSchemaSet::impl::error(const SAXParseException& exception)
{
    addProblem(exception);
}

void VxXmlSchemaSet::impl::fatalError(const SAXParseException& exception)
{
    addProblem(exception);
}

void VxXmlSchemaSet::impl::setDocumentLocator(const Locator* const locator)
{
    // Kept for the whole parse so that stopParse and refuseEntityDeclaration can locate their
    // messages; without one they use the bare message.
    m_locator = locator;
}

void VxXmlSchemaSet::impl::startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const,
                                        const Attributes&)
{
    // With a limit of 2, the third nested start element stops the parse; stopParse throws, so the
    // rest of this method is skipped.
    if (++m_depth > nestingLimit)
        stopParse(qobjectTr("Elements are nested deeper than %1 levels").arg(nestingLimit));
    // Runs of the same element (the items of a list) are passed the same name.
    if (localname == m_lastName && uri == m_lastUri)
        return;
    m_lastName = localname;
    m_lastUri = uri;
    // Looked up without a copy of the name; copied only when it is new.
    const QString name = QString::fromRawData(reinterpret_cast<const QChar*>(localname),
                                              static_cast<int>(std::char_traits<char16_t>::length(localname)));
    // Names are kept per namespace URI, but the count of distinct names spans all of them.
    QSet<QString>& names = m_elementNames[uri];
    if (names.contains(name))
        return;
    // The limit is passed by the first new name beyond it, such as the fourth distinct name with a
    // limit of 3.
    if (++m_elementNameCount > elementNameLimit)
        stopParse(qobjectTr("Elements of more than %1 different names").arg(elementNameLimit));
    // A deep copy, since name points into the parser's buffer, which is valid only during this
    // call.
    names.insert(QString(name.constData(), name.size()));
}

void VxXmlSchemaSet::impl::stopParse(const QString& message)
{
    // Appended even beyond listedProblemLimit, so the limit message is always shown.
    m_errors.append(m_locator ? VxXmlParseException(fromXmlChars(m_locator->getSystemId()),
                                                    static_cast<qint64>(m_locator->getLineNumber()),
                                                    static_cast<qint64>(m_locator->getColumnNumber()), message)
                                    .message()
                              : message);
    throw ParseLimitReached();
}

void VxXmlSchemaSet::impl::internalEntityDecl(const XMLCh* const, const XMLCh* const)
{
    refuseEntityDeclaration();
}

void VxXmlSchemaSet::impl::externalEntityDecl(const XMLCh* const, const XMLCh* const, const XMLCh* const)
{
    refuseEntityDeclaration();
}

void VxXmlSchemaSet::impl::refuseEntityDeclaration()
{
    // A schema's own DTD is the tool's.
    if (m_loadingGrammar)
        return;
    // Stored apart from m_errors, so validate reports only this refusal.
    const QString refusal = tessaro::nbk::nbkqueryapi::entityDeclarationsRefusal();
    m_refusal = m_locator
        ? VxXmlParseException(fromXmlChars(m_locator->getSystemId()), static_cast<qint64>(m_locator->getLineNumber()),
                              static_cast<qint64>(m_locator->getColumnNumber()), refusal)
              .message()
        : refusal;
    throw ParseLimitReached();
}

void VxXmlSchemaSet::impl::endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const)
{
    --m_depth;
}

void VxXmlSchemaSet::impl::resetErrors()
{
    m_errors.clear();
    m_unlistedProblems = 0;
}

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
