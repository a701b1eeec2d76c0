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

TestDocument::TestDocument(const QFileInfo& file, const QStringList& sectionNames,
                           const VxConfigurationFileHeader& current)
    : TestSectionList(makeSections(sectionNames))
    , IVxConfigurationFile(file, asSections(testSections), current)
{ }

std::shared_ptr<TestSection> TestDocument::testSection(const QString& name) const
{
    for (const std::shared_ptr<TestSection>& section : testSections) {
        if (section->name() == name)
            return section;
    }
    return nullptr;
}

std::vector<VxConfigurationFileSectionPtr> TestDocument::sections(int)
{
    return asSections(testSections);
}

VxError TestDocument::validateDocument(int, const QString&)
{
    ++validateCount;
    if (!m_schemasAdded) {
        m_schemas.addSchema(schemaPath());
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
