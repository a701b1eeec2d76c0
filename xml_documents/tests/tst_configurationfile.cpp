/*
 * Drives TestDocument through reading, saving and re-reading configuration files. The checks cover
 * the exact error texts, what the header and sections hold afterwards, and whether the file on
 * disk still holds its old bytes after a save fails. Each _data slot supplies rows to the test
 * slot of the same name, and QtTest runs each row on its own. initTestCase sets the application
 * name that the expected header texts quote. Oversized, FIFO, deeply nested and entity-declaring
 * files must end in the listed result within time and memory bounds. Other encodings and stored
 * fuzz inputs must read as UTF-8 does and survive a save-and-load round trip.
 */
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/encodeddocument.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/unprivileged.h"
#include "testsupport/toolkit/currentfolder.h"
#include "testsupport/toolkit/filerows.h"
#include "testsupport/toolkit/testdocument.h"
#include "testsupport/toolkit/vxchecks.h"
#include "xml_documents/validation/xmlutils.h"

#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nimbar::config_toolkit;
using vxtest::TestDocument;

namespace {

// Reader fixtures all live in the "reader" folder under the test data directory.
QString fixture(const QString& name)
{
    return QStringLiteral(SENTREL_TEST_DATA_DIR "/reader/") + name;
}

// The header text of the running tools; it is quoted as "Current:" in refusals and as "Last saved
// with:" once this build has saved a file.
const QString currentText = QStringLiteral("'Test Configurator 1.40.0' from 'Nimbarra Tools 3.2'");

// Equal stamps mean the file was neither rewritten (the modification time would move) nor replaced
// by another file (the inode would change).
struct FileStamp
{
    ino_t inode = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp& other) const { return inode == other.inode && modifiedNs == other.modifiedNs; }
};

FileStamp stampOf(const QString& path)
{
    struct stat status
    { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    // Seconds and nanoseconds become one count, e.g. 5 s and 250 ns give 5000000250.
    return {status.st_ino, qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// A document with both sections filled, saved at path.
void fill(TestDocument& document)
{
    // The '&' and '<' make the save escape them and the load turn them back.
    document.testSection(QStringLiteral("Alpha"))->value = QStringLiteral("alpha & <value>");
    document.testSection(QStringLiteral("Beta"))->items = QStringList {QStringLiteral("one"), QStringLiteral("two")};
}

// ru_maxrss is the process's peak resident size so far, in KiB on Linux, so it can only grow; a
// difference shows how far a call raised the peak.
long peakResidentKiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// Each data-driven slot runs once per row added by its _data partner.
class TstConfigurationFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reader_data();
    void reader();
    void readerKeepsWhatItRead();
    void headerText_data();
    void headerText();
    void endToEnd();
    void fromDataSkipsValidation();
    void failedSave_data();
    void failedSave();
    void saveAsToAnUnwritablePath();
    void hostileFiles_data();
    void hostileFiles();
    void otherEncodings_data();
    void otherEncodings();
    void fuzzFindings_data();
    void fuzzFindings();
};

void TstConfigurationFile::initTestCase()
{
    // The expected texts in reader, endToEnd and currentText name "Test Configurator", so this
    // must be set before any document is read or saved.
    QCoreApplication::instance()->setProperty("unsafeApplicationName", QStringLiteral("Test Configurator"));
}

void TstConfigurationFile::reader_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message"); // "{file}" stands for the fixture's path; empty: success

    QTest::newRow("root name in another case") << "wrong_root_case.xml"
                                               << "{file}(2,229): Expected 'Configuration' element";
    QTest::newRow("no format version") << "no_format_version.xml"
                                       << "{file}(2,177): Unable to parse '' as a version. String version is empty";
    QTest::newRow("other label") << "other_label.xml"
                                 << "The configuration file is not labeled as Test Configurator compatible.";
    // A label that differs from the expected one only in case still loads.
    QTest::newRow("label in another case") << "label_in_other_case.xml" << QString();
    QTest::newRow("duplicate section") << "duplicate_section.xml"
                                       << "{file}(4,26): Duplicate configuration file section found 'Alpha'";
    // An unknown section is skipped and does not fail the load.
    QTest::newRow("unknown section skipped") << "unknown_section.xml" << QString();
    QTest::newRow("newer format") << "newer_format.xml"
                                  << "The configuration file cannot be loaded because it was last saved with an "
                                     "incompatible version of the tools.\n\nLast saved with: Test Configurator "
                                     "1.41.0\nCurrent: "
            + currentText;
    QTest::newRow("older format") << "older_format.xml" << QString();
    QTest::newRow("format with minor part") << "format_with_minor.xml" << QString();
    QTest::newRow("root without saved-with attributes") << "root_without_saved_with.xml" << QString();
    QTest::newRow("malformed") << "malformed.xml"
                               << "{file}(4,11): Opening and ending tag mismatch.";
    QTest::newRow("no start element") << "no_start_element.xml"
                                      << "{file}(3,0): Failed to read XML start element.";
    QTest::newRow("section refuses its element") << "section_refused.xml"
                                                 << "{file}(4,32): Section refused";
    QTest::newRow("missing file") << "missing.xml"
                                  << "Could not open file: {file}";
    QTest::newRow("entity declared") << "entity_declared.xml"
                                     << "{file}(3,1): entity declarations are not accepted";
}

// Each row loads one fixture without schema validation and either expects success or compares the
// full error text.
void TstConfigurationFile::reader()
{
    QFETCH(QString, file);
    QFETCH(QString, message);

    const QString path = fixture(file);
    TestDocument document {QFileInfo(path)};
    const VxError loaded = document.load(false);
    if (message.isEmpty()) {
        QVERIFY_VX(loaded);
    } else {
        // Every refusal in the table carries code -1.
        QCOMPARE(loaded.code(), -1);
        // The copy is edited, so the fetched row text stays as it was.
        QCOMPARE(loaded.message(), QString(message).replace(QLatin1String("{file}"), path));
    }
}

// What a read leaves in the header and the sections, and when it converts.
void TstConfigurationFile::readerKeepsWhatItRead()
{
    {
        // The root lacks the saved-with attributes, so those header fields stay empty, while the
        // namespace and suffix are still filled.
        TestDocument document(QFileInfo(fixture(QStringLiteral("root_without_saved_with.xml"))));
        QVERIFY_VX(document.load(false));
        QCOMPARE(document.fileHeader().lastSavedWith, QString());
        QCOMPARE(document.fileHeader().lastSavedWithVersion, VxVersion());
        QCOMPARE(document.fileHeader().toolsPackage, QString());
        QCOMPARE(document.fileHeader().namespaceUri, TestDocument::namespaceUri());
        QCOMPARE(document.fileHeader().suffix, QStringLiteral("xml"));
        // Beta is not in the file: it is not read, and not reset.
        QCOMPARE(document.testSection(QStringLiteral("Beta"))->readCount, 0);
        QVERIFY(document.convertedFormats.isEmpty());
    }
    {
        TestDocument document(QFileInfo(fixture(QStringLiteral("format_with_minor.xml"))));
        QVERIFY_VX(document.load(false));
        // Only the major part of a format with a minor part is kept as formatVersion.
        QCOMPARE(document.fileHeader().formatVersion, 2);
    }
    {
        TestDocument document(QFileInfo(fixture(QStringLiteral("older_format.xml"))));
        QVERIFY_VX(document.load(false));
        // An older file runs through a conversion from format 1 and then raises both warnings.
        QCOMPARE(document.convertedFormats, QList<int>({1}));
        QCOMPARE(document.testSection(QStringLiteral("Alpha"))->value, QStringLiteral("a"));
        QString text;
        QVERIFY(document.olderFormatWarning(text));
        QVERIFY(text.startsWith(QStringLiteral("An older file format was detected.")));
        QVERIFY(document.codeGenerationVersionWarning(text));
    }
    {
        TestDocument document(QFileInfo(fixture(QStringLiteral("unknown_section.xml"))));
        QVERIFY_VX(document.load(false));
        // Alpha is not read, yet Beta, which follows the skipped section, still is.
        QCOMPARE(document.testSection(QStringLiteral("Alpha"))->readCount, 0);
        QCOMPARE(document.testSection(QStringLiteral("Beta"))->items,
                 QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    }
    {
        // A section read before the error keeps its values.
        TestDocument document(QFileInfo(fixture(QStringLiteral("section_refused.xml"))));
        QVERIFY_VX_FAILS(document.load(false));
        // The header and the sections read before the refusal are not rolled back.
        QCOMPARE(document.testSection(QStringLiteral("Alpha"))->value, QStringLiteral("a"));
        QCOMPARE(document.fileHeader().formatVersion, 2);
    }
    {
        // A failed header changes nothing.
        TestDocument document(QFileInfo(fixture(QStringLiteral("newer_format.xml"))));
        QVERIFY_VX_FAILS(document.load(false));
        // A refused header leaves the default header, and no section is read.
        QCOMPARE(document.fileHeader(), VxConfigurationFileHeader());
        QCOMPARE(document.testSection(QStringLiteral("Alpha"))->readCount, 0);
    }
}

void TstConfigurationFile::headerText_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<VxVersion>("version");
    QTest::addColumn<QString>("toolsPackage");
    QTest::addColumn<QString>("text");

    // A version of 0.0 is written as "[Unknown Version]", while a default VxVersion leaves nothing
    // after the space.
    QTest::newRow("version 0") << "Tool" << VxVersion(0, 0) << ""
                               << "Tool [Unknown Version]";
    QTest::newRow("full version") << "Tool" << VxVersion(1, 2, 3, 4) << ""
                                  << "Tool 1.2.3.4";
    QTest::newRow("no version") << "Tool" << VxVersion() << ""
                                << "Tool ";
    // With a tools package, both parts are quoted and joined by "from".
    QTest::newRow("tools package") << "Tool" << VxVersion(1, 2, 3) << "Pack"
                                   << "'Tool 1.2.3' from 'Pack'";
}

void TstConfigurationFile::headerText()
{
    QFETCH(QString, application);
    QFETCH(VxVersion, version);
    QFETCH(QString, toolsPackage);
    QFETCH(QString, text);

    VxConfigurationFileHeader header;
    header.lastSavedWith = application;
    header.lastSavedWithVersion = version;
    header.toolsPackage = toolsPackage;
    QCOMPARE(header.toString(), text);
}

void TstConfigurationFile::endToEnd()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.xml"));
    {
        // Only path is written: saveAs moves the document to it, and first.xml is never created.
        TestDocument document(QFileInfo(dir.filePath(QStringLiteral("first.xml"))));
        fill(document);
        QVERIFY_VX(document.saveAs(QFileInfo(path)));
        QCOMPARE(document.fileInfo().absoluteFilePath(), path);
        // Saving stamps the header of the running tools.
        QCOMPARE(document.fileHeader(), document.currentHeader());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("first.xml"))));
    }
    {
        // The schema's import comes from the resources, not from the folder.
        QTemporaryDir empty;
        // Moving into an empty folder makes a relative lookup of the schema's import fail, so the
        // validation passing shows the import comes from the resources.
        vxtest::CurrentFolder inEmpty(empty.path());
        QVERIFY_VX(xml_utils::validateXmlFile(path, TestDocument::schemaPath()));
    }

    TestDocument loaded(QFileInfo {path});
    // Loading with true validates exactly once, as validateCount shows.
    QVERIFY_VX(loaded.load(true));
    QCOMPARE(loaded.validateCount, 1);
    QCOMPARE(loaded.fileHeader(), loaded.currentHeader());
    QCOMPARE(loaded.testSection(QStringLiteral("Alpha"))->value, QStringLiteral("alpha & <value>"));
    QCOMPARE(loaded.testSection(QStringLiteral("Beta"))->items, QStringList({"one", "two"}));
    QString text;
    QVERIFY(!loaded.olderFormatWarning(text));
    QVERIFY(!loaded.codeGenerationVersionWarning(text));
    QCOMPARE(text, QString());

    // A save of unchanged content must leave both the inode and the modification time as they
    // were.
    const FileStamp before = stampOf(path);
    QVERIFY_VX(loaded.save());
    QVERIFY(stampOf(path) == before);

    // Changed content is written, and the header follows the tools.
    loaded.testSection(QStringLiteral("Beta"))->items.append(QStringLiteral("three"));
    // After an item is added, the new item reaches the file.
    QVERIFY_VX(loaded.save());
    QVERIFY(readFileBytes(path).contains("<Item>three</Item>"));

    // A root-only document of the generic namespace validates against the generic schema.
    VxConfigurationFileHeader generic = TestDocument::defaultHeader();
    // With the generic namespace and no tools package, the toolsPackage attribute is left out and
    // the root alone validates against the generic schema in the resources.
    generic.namespaceUri = QStringLiteral("http://schemas.tessaro-technologies.example/xsd/vxconfigurationfile_v1");
    generic.toolsPackage.clear();
    const QString rootOnly = dir.filePath(QStringLiteral("root.xml"));
    TestDocument empty(QFileInfo(rootOnly), {}, generic);
    QVERIFY_VX(empty.save());
    QVERIFY(!readFileBytes(rootOnly).contains("toolsPackage"));
    QVERIFY_VX(xml_utils::validateXmlFile(rootOnly, QStringLiteral(":/vxconfigurationfile_v1.xsd")));

    // A document that is not valid is refused with both headers quoted.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The unknown Gamma element breaks the schema but not the XML, so only a validating load
    // refuses it.
    file.write(loaded.toXml().replace("<Beta>", "<Gamma/><Beta>"));
    file.close();
    TestDocument invalid(QFileInfo {path});
    const VxError refused = invalid.load(true);
    // The refusal starts with the path and a position and ends with both header texts, which are
    // equal here since this build wrote the file.
    QVERIFY(refused.message().startsWith(QStringLiteral("schema validation failed: \n") + path + "("));
    QVERIFY(refused.message().endsWith(QStringLiteral("\n\nLast saved with: ") + currentText
                                       + QStringLiteral("\nCurrent: ") + currentText));
}

void TstConfigurationFile::fromDataSkipsValidation()
{
    // No file is opened here; the name only gives the document a file info.
    TestDocument document {QFileInfo(QStringLiteral("memory.xml"))};
    QVERIFY_VX(document.loadFromData(readFileBytes(fixture(QStringLiteral("unknown_section.xml")))));
    // loadFromData never validates, so the unknown section loads without a schema check.
    QCOMPARE(document.validateCount, 0);
    QCOMPARE(document.testSection(QStringLiteral("Beta"))->items.size(), 2);

    // A buffer has no file name: located texts start with the position.
    const VxError duplicate = document.loadFromData(readFileBytes(fixture(QStringLiteral("duplicate_section.xml"))));
    // The position is the same as in the file-based read in reader, only without the path.
    QCOMPARE(duplicate.message(), QStringLiteral("(4,26): Duplicate configuration file section found 'Alpha'"));
    QCOMPARE(document.loadFromData(readFileBytes(fixture(QStringLiteral("entity_declared.xml")))).message(),
             QStringLiteral("(3,1): entity declarations are not accepted"));
}

void TstConfigurationFile::failedSave_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    // Two ways to make a write fail: a file size limit, or a folder without write permission.
    QTest::newRow("disk full") << false;
    QTest::newRow("read-only folder") << true;
}

// A save that cannot write keeps the old file whole and the header as it was.
void TstConfigurationFile::failedSave()
{
    QFETCH(bool, readOnlyFolder);
    if (readOnlyFolder)
        SENTREL_RUN_UNPRIVILEGED(fixture(QStringLiteral("older_format.xml")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.xml"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old file is a copy of a fixture in an older format, so its bytes differ from what a save
    // would write.
    old.write(readFileBytes(sentreltest::readableInput(fixture(QStringLiteral("older_format.xml")))));
    old.close();
    const QByteArray oldBytes = readFileBytes(path);

    TestDocument document {QFileInfo(path)};
    QVERIFY_VX(document.load(false));
    const VxConfigurationFileHeader header = document.fileHeader();
    fill(document);
    // The 4096-character item makes the document far larger than the 1024-byte limit used below.
    document.testSection(QStringLiteral("Beta"))->items.append(QString(4096, QLatin1Char('x')));

    VxError saved;
    if (readOnlyFolder) {
        // Without write permission on the folder, no file in it can be created, renamed or
        // removed.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        saved = document.save();
        // Write permission is restored so QTemporaryDir can delete the folder's contents
        // afterwards.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        // Only this save runs while limit is in scope.
        FileSizeLimit limit(1024);
        saved = document.save();
    }
    QCOMPARE(saved.code(), -1);
    QCOMPARE(saved.message(),
             QStringLiteral("The file cannot be written to. It may be read-only or locked by another process. (%1)")
                 .arg(path));
    // The old bytes must survive, the header must not take the tools' values, and no temporary or
    // hidden file may be left beside the document.
    QCOMPARE(readFileBytes(path), oldBytes);
    QCOMPARE(document.fileHeader(), header);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("document.xml")));
}

void TstConfigurationFile::saveAsToAnUnwritablePath()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.xml"));
    TestDocument document {QFileInfo(path)};
    QVERIFY_VX(document.save());
    // A target inside folders that do not exist cannot be written.
    QVERIFY_VX_FAILS(document.saveAs(QFileInfo(dir.filePath(QStringLiteral("missing/folder/other.xml")))));
    // The failed saveAs leaves the document at its old path.
    QCOMPARE(document.fileInfo().absoluteFilePath(), path);
}

void TstConfigurationFile::hostileFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("70 MB document") << "large";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("200,000 nested elements") << "nested";
    QTest::newRow("billion laughs") << "laughs";
    QTest::newRow("4,096-character entity referenced 40,000 times") << "large entity";
    QTest::newRow("parameter entities") << "parameters";
}

// Outside documents end in an error (or a plain read), never a hang or a flood of memory.
void TstConfigurationFile::hostileFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.xml"));
    QString expected;
    if (kind == QLatin1String("large")) {
        QFile file(path);
        // resize makes a 70 MiB file without writing its content, which is over the 67108864-byte
        // (64 MiB) limit in the expected message.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(70 * 1024 * 1024));
        expected = path + QStringLiteral(": The file is larger than 67108864 bytes");
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading would block until a writer appears, so the reader must refuse
        // it instead of waiting.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        expected = QStringLiteral("Could not open file: ") + path;
    } else if (kind == QLatin1String("nested")) {
        QByteArray text = readFileBytes(fixture(QStringLiteral("unknown_section.xml")));
        // The nesting goes inside the unknown Gamma section, which is skipped, so the load
        // succeeds and Beta still holds its two items.
        text.replace("<Gamma value=\"g\">",
                     "<Gamma>" + QByteArray("<n>").repeated(200000) + QByteArray("</n>").repeated(200000));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    } else {
        QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE Configuration [\n<!ENTITY l0 \"ha\">\n";
        if (kind == QLatin1String("laughs")) {
            // Each l1 to l9 holds ten references to the one before, so l9 would expand to 10^9
            // copies of "ha".
            for (int i = 1; i < 10; ++i)
                text += QStringLiteral("<!ENTITY l%1 \"%2\">\n")
                            .arg(i)
                            .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10))
                            .toUtf8();
        } else if (kind == QLatin1String("large entity")) {
            // Each reference within the reader's limit for one entity.
            text += "<!ENTITY l9 \"" + QByteArray(4000, 'x') + "\">\n";
        } else {
            // Parameter entities expand inside the DTD, before the reader reports it.
            text += "<!ENTITY % comment \"<!-- " + QByteArray(4000, 'x') + " -->\">\n"
                + QByteArray("%comment;").repeated(25000) + "\n";
        }
        text += "]>\n";
        // The value of Alpha becomes a reference to l9: once for most kinds, 40000 times for the
        // large entity.
        text += readFileBytes(fixture(QStringLiteral("older_format.xml")))
                    .mid(39)
                    .replace("value=\"a\"",
                             "value=\"" + QByteArray("&l9;").repeated(kind == QLatin1String("large entity") ? 40000 : 1)
                                 + "\"");
        expected = path + QStringLiteral("(3,1): entity declarations are not accepted");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }

    // Checked in a copy of the process, which a hang cannot stop.
    QVERIFY(sentreltest::returnsWithin(60000, [&] {
        const long peakBefore = peakResidentKiB();
        TestDocument document {QFileInfo(path)};
        const VxError loaded = document.load(false);
        // The bound is 256 × 1024 KiB, i.e. 256 MiB of growth in the peak.
        const long grownKiB = peakResidentKiB() - peakBefore;
        bool expectedResult = false;
        if (kind == QLatin1String("nested"))
            expectedResult = loaded.isSuccess() && document.testSection(QStringLiteral("Beta"))->items.size() == 2;
        else
            expectedResult = loaded.message() == expected;
        if (!expectedResult || grownKiB > 256 * 1024) {
            qWarning("grew by %ld KiB: %s", grownKiB, qPrintable(loaded.message()));
            ::_exit(1);
        }
    }));
}

void TstConfigurationFile::otherEncodings_data()
{
    // For example, "UTF-8 IBM037" makes a document whose declaration names both encodings.
    QTest::addColumn<QString>("encoding"); // two names: the declaration names both, the rest is in the last
    QTest::addColumn<QString>("declarations"); // "": no DTD
    QTest::addColumn<QString>("refusal"); // located after the path; empty: read

    const QString entities = QStringLiteral("(3,1): entity declarations are not accepted");
    QTest::newRow("IBM037") << "IBM037"
                            << ""
                            << "";
    QTest::newRow("Latin-1") << "ISO-8859-1"
                             << ""
                             << "";
    QTest::newRow("UTF-16") << "UTF-16"
                            << ""
                            << "";
    // The first line reads as ASCII and the rest as EBCDIC: a look at the
    // whole in either codec finds no DOCTYPE.
    QTest::newRow("IBM037, entity") << "IBM037"
                                    << "entity" << entities;
    QTest::newRow("IBM037, parameter entities") << "IBM037"
                                                << "parameters" << entities;
    QTest::newRow("UTF-16, entity") << "UTF-16"
                                    << "entity" << entities;
    // The reader applies each name in turn; refused before it reads any.
    const QString declaration = QStringLiteral("(1,%1): an XML declaration must give its version, then at most one "
                                               "encoding, then at most one standalone, in the form XML defines");
    // Each column is 33 plus the length of the first name: 33 + 5 = 38 for UTF-8, 33 + 10 = 43 for
    // ISO-8859-1, and 33 + 6 = 39 for IBM037.
    QTest::newRow("UTF-8, then IBM037, entity") << "UTF-8 IBM037"
                                                << "entity" << declaration.arg(38);
    QTest::newRow("UTF-8, then IBM037, parameter entities") << "UTF-8 IBM037"
                                                            << "parameters" << declaration.arg(38);
    QTest::newRow("ISO-8859-1, then IBM037, entity") << "ISO-8859-1 IBM037"
                                                     << "entity" << declaration.arg(43);
    QTest::newRow("IBM037, then ISO-8859-1, entity") << "IBM037 ISO-8859-1"
                                                     << "entity" << declaration.arg(39);
    QTest::newRow("IBM037, then ISO-8859-1, parameter entities") << "IBM037 ISO-8859-1"
                                                                 << "parameters" << declaration.arg(39);
}

// A document in another encoding reads as in UTF-8, and one that declares
// entities is refused before they expand, by every way in.
void TstConfigurationFile::otherEncodings()
{
    QFETCH(QString, encoding);
    QFETCH(QString, declarations);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.xml"));
    {
        TestDocument document {QFileInfo(path)};
        fill(document);
        // The accented characters make the chosen encoding matter.
        document.testSection(QStringLiteral("Alpha"))->value = QStringLiteral("\u00e9t\u00e9 & <value>");
        QVERIFY_VX(document.save());
    }
    const QString saved = QString::fromUtf8(readFileBytes(path));
    // The text is encoded again below, so only what follows the saved UTF-8 declaration is kept.
    QString text = saved.mid(saved.indexOf(QLatin1String("?>")) + 2);
    // A few hundred references are enough: unrefused, they read as a value
    // of two million characters.
    if (declarations == QLatin1String("entity")) {
        text.prepend(QStringLiteral("\n<!DOCTYPE Configuration [\n<!ENTITY a \"%1\">\n]>")
                         .arg(QString(4000, QLatin1Char('x'))));
        // Each été becomes 500 references, so the value would only expand if the entity were
        // accepted.
        text.replace(QStringLiteral("\u00e9t\u00e9"), QStringLiteral("&a;").repeated(500));
    } else if (declarations == QLatin1String("parameters")) {
        text.prepend(QStringLiteral("\n<!DOCTYPE Configuration [\n<!ENTITY % c \"<!-- %1 -->\">\n%2\n]>")
                         .arg(QString(4000, QLatin1Char('x')), QStringLiteral("%c;").repeated(500)));
    }
    const QStringList names = encoding.split(QLatin1Char(' '));
    const QByteArray bytes
        = names.size() == 2 ? twiceNamedDocument(names[0], names[1], text) : encodedDocument(encoding, text);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    file.close();

    // The same bytes go through all three ways in: a file read without validation, one with
    // validation, and a read from memory.
    TestDocument fromFile {QFileInfo(path)};
    TestDocument validated {QFileInfo(path)};
    TestDocument fromData {QFileInfo(QStringLiteral("memory.xml"))};
    const VxError loaded = fromFile.load(false);
    const VxError loadedValid = validated.load(true);
    const VxError loadedData = fromData.loadFromData(bytes);
    if (refusal.isEmpty()) {
        QVERIFY_VX(loaded);
        QVERIFY_VX(loadedValid);
        QVERIFY_VX(loadedData);
        for (const TestDocument* document : {&fromFile, &validated, &fromData})
            QCOMPARE(document->testSection(QStringLiteral("Alpha"))->value, QStringLiteral("\u00e9t\u00e9 & <value>"));
    } else {
        QCOMPARE(loaded.message(), path + refusal);
        QCOMPARE(loadedValid.message(), path + refusal);
        // A read from memory has no file name, so its message starts at the position.
        QCOMPARE(loadedData.message(), refusal);
    }
}

void TstConfigurationFile::fuzzFindings_data()
{
    QTest::addColumn<QString>("path");
    // One row is added for each file in the fuzz data folder.
    vxtest::addFileRows(QStringLiteral(SENTREL_TEST_DATA_DIR "/fuzz_xmldocument"));
}

// Inputs the fuzz target once found: what loads saves and loads again.
void TstConfigurationFile::fuzzFindings()
{
    QFETCH(QString, path);
    // A row with an empty path has nothing to check.
    if (path.isEmpty())
        return;
    // An empty result means the input either did not load, or loaded, saved and loaded again; any
    // other text is printed as the failure.
    const QString problem = TestDocument::roundTripProblem(readFileBytes(path));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// The macro creates a QCoreApplication, which initTestCase needs in order to set the application
// property.
QTEST_GUILESS_MAIN(TstConfigurationFile)
#include "tst_configurationfile.moc"
