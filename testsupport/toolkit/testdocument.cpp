/*
 * Implements the tests' XML document. It builds one TestSection per name and hands the same
 * sections to the configuration-file base, then answers the base's hooks while recording them.
 * Validation adds the configured schema on first use and checks the file on disk. Conversion notes
 * each requested format and then delegates. roundTripProblem loads, writes, reloads and writes
 * again to check that the written form loads and stays stable.
 */
#include "testsupport/toolkit/testdocument.h"

#include "xml_documents/validation/xmlutils.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerTestDocumentResources()
{
    Q_INIT_RESOURCE(testdocument);
}

namespace vxtest {

using nimbar::config_toolkit::VxConfigurationFileHeader;
using nimbar::config_toolkit::VxConfigurationFileSectionPtr;
using nimbar::config_toolkit::VxConfigurationFileSectionTable;
using nimbar::config_toolkit::VxError;
using nimbar::config_toolkit::VxVersion;

void initTestDocumentResources()
{
    // A function-local static is initialised once, so the resource is registered only on the first
    // call; the comma expression turns the registration into a bool.
    static const bool registered = (registerTestDocumentResources(), true);
    Q_UNUSED(registered)
}

const QString& TestDocument::namespaceUri()
{
    static const QString uri = QStringLiteral("http://schemas.tessaro-technologies.example/xsd/vxtestdocument_v1");
    return uri;
}

QString TestDocument::schemaPath()
{
    // Registers the resource first, so the returned path resolves even before any document has
    // been built.
    initTestDocumentResources();
    return QStringLiteral(":/testsupport/vxtestdocument_v1.xsd");
}

VxConfigurationFileHeader TestDocument::defaultHeader()
{
    VxConfigurationFileHeader header;
    header.toolsPackage = QStringLiteral("Nimbarra Tools 3.2");
    header.lastSavedWith = QStringLiteral("Test Configurator");
    header.lastSavedWithVersion = VxVersion(1, 40, 0);
    header.formatVersion = 2;
    header.namespaceUri = namespaceUri();
    header.suffix = QStringLiteral("xml");
    header.applicationLabel = QStringLiteral("test-configurator");
    return header;
}

void TestDocument::addSchemas(nimbar::config_toolkit::xml_utils::VxXmlSchemaSet& set)
{
    set.addSchema(schemaPath());
    set.addSchema(QStringLiteral(":/vxconfigurationfile_v1.xsd"));
}

namespace {

std::vector<VxConfigurationFileSectionPtr> asSections(const std::vector<std::shared_ptr<TestSection>>& sections)
{
    // Converts each element to the base's section pointer type; the converted pointers refer to
    // the same section objects.
    return std::vector<VxConfigurationFileSectionPtr>(sections.begin(), sections.end());
}

TestSectionList makeSections(const QStringList& names)
{
    TestSectionList sections;
    for (const QString& name : names)
        sections.testSections.push_back(std::make_shared<TestSection>(name));
    return sections;
}

} // namespace

// TestSectionList is listed as the first base, so its sections exist before IVxConfigurationFile
// is constructed from them.
TestDocument::TestDocument(const QFileInfo& file, const QStringList& sectionNames,
                           const VxConfigurationFileHeader& current)
    : TestSectionList(makeSections(sectionNames))
    , IVxConfigurationFile(file, asSections(testSections), current)
{ }

std::shared_ptr<TestSection> TestDocument::testSection(const QString& name) const
{
    // Linear search by name: with duplicate names the first one wins, and an unknown name gives
    // null.
    for (const std::shared_ptr<TestSection>& section : testSections) {
        if (section->name() == name)
            return section;
    }
    return nullptr;
}

QString TestDocument::roundTripProblem(const QByteArray& input)
{
    TestDocument document(QFileInfo(QStringLiteral("fuzz.xml")));
    // Bytes that do not load are not a round-trip problem, so nothing is reported for them.
    if (document.loadFromData(input).isFailure())
        return QString();
    const QByteArray first = document.toXml();
    // A fresh document, so nothing from the first load can mask a fault in the written bytes.
    TestDocument again(QFileInfo(QStringLiteral("fuzz.xml")));
    const VxError reread = again.loadFromData(first);
    if (reread.isFailure())
        return QStringLiteral("the written document does not load: %1\n%2")
            .arg(reread.message(), QString::fromUtf8(first));
    const QByteArray second = again.toXml();
    // The second write is compared with the first, not with the input, so the first write may
    // normalise the input.
    if (second != first) {
        return QStringLiteral("writing is not stable\n--- first\n%1\n--- second\n%2")
            .arg(QString::fromUtf8(first), QString::fromUtf8(second));
    }
    return QString();
}

std::vector<VxConfigurationFileSectionPtr> TestDocument::sections(int)
{
    return asSections(testSections);
}

VxError TestDocument::validateDocument(int, const QString&)
{
    // Counted before validating, so tests see every request from the base, including failed ones.
    ++validateCount;
    // The schema is added only on the first validation, so setSchemaPath must be called before
    // that; later changes are ignored.
    if (!m_schemasAdded) {
        m_schemas.addSchema(m_schemaPath);
        m_schemasAdded = true;
    }
    return nimbar::config_toolkit::xml_utils::validateXmlFile(fileInfo().absoluteFilePath(), m_schemas);
}

VxConfigurationFileSectionTable TestDocument::convertSections(int fileFormatVersion,
                                                              const VxConfigurationFileSectionTable& sections)
{
    convertedFormats.append(fileFormatVersion);
    return IVxConfigurationFile::convertSections(fileFormatVersion, sections);
}

} // namespace vxtest
