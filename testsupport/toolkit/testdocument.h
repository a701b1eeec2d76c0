#pragma once

// The tests' XML configuration document: the sections named at construction
// (by default "Alpha" and "Beta", as its schema knows them), each a
// TestSection that keeps its values across reads. It records what the base
// class asked of it.
//
//   vxtest::TestDocument document(QFileInfo(dir.filePath("doc.xml")));
//   document.testSection("Alpha")->value = "a";
//   QVERIFY_VX(document.save());

#include "testsupport/toolkit/testsection.h"
#include "xml_documents/ivxconfigurationfile.h"
#include "xml_documents/validation/vxxmlschemaset.h"

#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <vector>

namespace vxtest {

// Made before the document's base class, which takes the sections at construction.
struct TestSectionList
{
    std::vector<std::shared_ptr<TestSection>> testSections;
};

class TestDocument : private TestSectionList, public nimbar::config_toolkit::IVxConfigurationFile
{
public:
    // "http://schemas.tessaro-technologies.example/xsd/vxtestdocument_v1"
    static const QString& namespaceUri();
    // The document's schema, a resource of the test support: ":/testsupport/vxtestdocument_v1.xsd".
    static QString schemaPath();
    // The running tools: format 2, version 1.40.0, suffix "xml", label
    // "test-configurator", the document's namespace.
    static nimbar::config_toolkit::VxConfigurationFileHeader defaultHeader();
    // Adds the document's schema and the generic configuration schema.
    static void addSchemas(nimbar::config_toolkit::xml_utils::VxXmlSchemaSet& set);

    explicit TestDocument(const QFileInfo& file,
                          const QStringList& sectionNames = {QStringLiteral("Alpha"), QStringLiteral("Beta")},
                          const nimbar::config_toolkit::VxConfigurationFileHeader& current = defaultHeader());

    std::shared_ptr<TestSection> testSection(const QString& name) const;
    // The schema validateDocument uses; schemaPath() by default.
    void setSchemaPath(const QString& path) { m_schemaPath = path; }

    // The check of the document fuzz target and of the replay of its findings:
    // a document that loads from the bytes is written as one that loads
    // again, and writing is stable from then on. What went wrong, or empty
    // (also when the bytes do not load).
    static QString roundTripProblem(const QByteArray& input);

    std::vector<nimbar::config_toolkit::VxConfigurationFileSectionPtr> sections(int formatVersion) override;
    // Validates the document file against the schema.
    nimbar::config_toolkit::VxError validateDocument(int formatVersion, const QString& namespaceUri) override;
    nimbar::config_toolkit::VxConfigurationFileSectionTable
    convertSections(int fileFormatVersion,
                    const nimbar::config_toolkit::VxConfigurationFileSectionTable& sections) override;

    int validateCount = 0;
    QList<int> convertedFormats;

private:
    QString m_schemaPath = schemaPath();
    nimbar::config_toolkit::xml_utils::VxXmlSchemaSet m_schemas;
    bool m_schemasAdded = false;
};

// Registers the test support's resources (the document's schema); later calls do nothing.
void initTestDocumentResources();

} // namespace vxtest
