/*
 * Exercises the schema validation of configuration documents: VxXmlSchemaSet loads schemas from
 * resources or disk, then validates byte arrays, open devices or files against the schema
 * registered for a namespace, with validateXmlFile and documentNamespace as free-standing forms.
 * Each test builds documents and schemas as text, writes them into temporary folders and compares
 * exact error messages, including their (line,column) locations. An inotify watch, an access spy
 * and a fake HTTP server check that no entity, DTD, include or schema hint a document names is
 * opened or fetched. Inputs that could exhaust time or memory run inside a bounded call, with a
 * limit on the growth of peak resident memory.
 */
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/encodeddocument.h"
#include "testsupport/environment/httpfakeserver.h"
#include "testsupport/toolkit/currentfolder.h"
#include "testsupport/toolkit/filerows.h"
#include "testsupport/toolkit/testdocument.h"
#include "testsupport/toolkit/vxchecks.h"
#include "testsupport/toolkit/xercesaccessspy.h"
#include "xml_documents/validation/vxxmlparseexception.h"
#include "xml_documents/validation/vxxmlschemaset.h"
#include "xml_documents/validation/xmlutils.h"

#include <QBuffer>
#include <QTextCodec>
#include <QtTest>

#include <xercesc/util/PlatformUtils.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nimbar::config_toolkit;
using namespace nimbar::config_toolkit::xml_utils;
using tessaro::nbk::nbkqueryapi::HttpFakeServer;

namespace {

const QString baseNamespace = QStringLiteral("http://schemas.tessaro-technologies.example/xsd/vxconfigfile_v1");
// The namespace of the generic configuration document; genericSchema is the schema for it, read
// from the Qt resource system, as its leading colon marks.
const QString genericNamespace
    = QStringLiteral("http://schemas.tessaro-technologies.example/xsd/vxconfigurationfile_v1");
const QString genericSchema = QStringLiteral(":/vxconfigurationfile_v1.xsd");

// A root of the generic document with the given attributes (and extra text
// before it, such as a DOCTYPE).
QByteArray genericRoot(const QString& attributes, const QString& prologue = QString(),
                       const QString& content = QString())
{
    // The XML declaration ends with a newline, so with an empty prologue the root stands on line
    // two, which is why failures below are expected at "(2,". QString::arg with several arguments
    // fills %1 to %4 in one pass, so a percent sign inside the attributes is not substituted
    // again.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n%1<Configuration xmlns=\"%2\" %3>%4</Configuration>\n")
        .arg(prologue, genericNamespace, attributes, content)
        .toUtf8();
}

const QString fullAttributes = QStringLiteral(
    "app=\"tool\" formatVersion=\"2\" lastSavedWith=\"Tool\" lastSavedWithVersion=\"1.40.0\" toolsPackage=\"Pack\"");

// Creates the parent folders first, so callers can write into nested paths such as
// marker/secret.txt. Returns false when opening fails or fewer bytes are written than given; the
// file closes when it leaves scope.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A schema of its own namespace whose root element "Root" requires the attribute.
QByteArray schemaRequiring(const QString& namespaceUri, const QString& attribute, const QString& extra = QString())
{
    // %3 stands before the element, so extra can carry includes or imports; the required attribute
    // makes any document lacking it fail, which tells two schemas of one namespace apart.
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"%1\" "
               "targetNamespace=\"%1\" elementFormDefault=\"qualified\">%3\n"
               "<xs:element name=\"Root\"><xs:complexType><xs:attribute name=\"%2\" use=\"required\"/>"
               "</xs:complexType></xs:element>\n</xs:schema>\n")
        .arg(namespaceUri, attribute, extra)
        .toUtf8();
}

// Watches a file for being opened or read, without touching it.
class OpenWatch
{
public:
    // IN_NONBLOCK lets touched() read without waiting when no event is queued. If inotify_init1
    // fails, m_fd stays negative and valid() reports false. Only events after construction are
    // seen, so files written before the watch do not count.
    explicit OpenWatch(const QString& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    // Whether anything opened or read the file since the watch began.
    bool touched() const
    {
        // The buffer holds several events, and one read is enough since any event means a touch;
        // with no event queued, the nonblocking read returns -1 with EAGAIN, which counts as
        // untouched.
        char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
};

// Returns the peak, not the current, resident size of the whole process; on Linux ru_maxrss is in
// kilobytes.
long peakResidentKiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// Each private slot is a Qt Test function; a slot ending in _data supplies the rows that its
// namesake runs once per row.
class TstSchemaValidation : public QObject
{
    Q_OBJECT

private slots:
    void rootAttributes_data();
    void rootAttributes();
    void namespaces();
    void sameNamespaceTwice();
    void schemaImports_data();
    void schemaImports();
    void warningAloneFails();
    void devices();
    void withoutStartElement();
    void platformEndsWhenASchemaFails();
    void xmlBooleans_data();
    void xmlBooleans();
    void entitiesAreNeverRead_data();
    void entitiesAreNeverRead();
    void nothingIsFetched();
    void hostileDocuments_data();
    void hostileDocuments();
    void entityDeclarationsRefused_data();
    void entityDeclarationsRefused();
    void fuzzFindings_data();
    void fuzzFindings();
};

void TstSchemaValidation::rootAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("valid");

    // Starts from the complete attribute set and drops or changes one attribute per row; each
    // removed text takes a neighbouring space with it so the rest stays well formed. Of the
    // removals only toolsPackage is optional, and a version of four parts passes while one of five
    // fails.
    QTest::newRow("all") << fullAttributes << true;
    QTest::newRow("no toolsPackage") << QString(fullAttributes).remove(QStringLiteral(" toolsPackage=\"Pack\""))
                                     << true;
    QTest::newRow("no app") << QString(fullAttributes).remove(QStringLiteral("app=\"tool\" ")) << false;
    QTest::newRow("no formatVersion") << QString(fullAttributes).remove(QStringLiteral("formatVersion=\"2\" "))
                                      << false;
    QTest::newRow("no lastSavedWith") << QString(fullAttributes).remove(QStringLiteral("lastSavedWith=\"Tool\" "))
                                      << false;
    QTest::newRow("no lastSavedWithVersion")
        << QString(fullAttributes).remove(QStringLiteral("lastSavedWithVersion=\"1.40.0\" ")) << false;
    QTest::newRow("version of five parts")
        << QString(fullAttributes).replace(QStringLiteral("1.40.0"), QStringLiteral("1.2.3.4.5")) << false;
    QTest::newRow("version of four parts")
        << QString(fullAttributes).replace(QStringLiteral("1.40.0"), QStringLiteral("1.2.3.4")) << true;
}

void TstSchemaValidation::rootAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(bool, valid);

    // The import is served from the resources, whatever the current folder holds.
    QTemporaryDir empty;
    vxtest::CurrentFolder inEmpty(empty.path());
    VxXmlSchemaSet set;
    set.addSchema(genericSchema);
    const VxError result = set.validate(genericRoot(attributes), QStringLiteral("doc.xml"), genericNamespace);
    if (valid) {
        QVERIFY_VX(result);
    } else {
        QCOMPARE(result.code(), -1);
        QVERIFY2(result.message().startsWith(QStringLiteral("schema validation failed: \ndoc.xml(2,")),
                 qPrintable(result.message()));
    }
}

void TstSchemaValidation::namespaces()
{
    VxXmlSchemaSet set;
    set.addSchema(genericSchema);
    // The given namespace is what is looked up: the document declares the generic namespace and a
    // schema for it is in the set, yet asking for urn:none fails.
    QCOMPARE(set.validate(genericRoot(fullAttributes), QStringLiteral("doc.xml"), QStringLiteral("urn:none")).message(),
             QStringLiteral("Cannot find schema file for xmlns=urn:none."));

    QBuffer plain;
    plain.setData("<Configuration/>");
    plain.open(QIODevice::ReadOnly);
    // An empty namespace argument makes the set take it from the document; a root without xmlns
    // gives the empty namespace, so nothing follows the equals sign.
    QCOMPARE(set.validate(plain, QStringLiteral("plain.xml"), QString()).message(),
             QStringLiteral("Cannot find schema file for xmlns=."));

    // The test document's schema imports the generic base by its plain name.
    set.addSchema(vxtest::TestDocument::schemaPath());
    QTemporaryDir dir;
    vxtest::TestDocument document(QFileInfo(dir.filePath(QStringLiteral("doc.xml"))));
    document.testSection(QStringLiteral("Beta"))->items = QStringList {QStringLiteral("x")};
    // Both namespaces validate from one set after the second schema is added, so adding a schema
    // that imports the generic base leaves the first registration usable.
    QVERIFY_VX(set.validate(document.toXml(), QStringLiteral("doc.xml"), vxtest::TestDocument::namespaceUri()));
    QVERIFY_VX(set.validate(genericRoot(fullAttributes), QStringLiteral("doc.xml"), genericNamespace));
}

void TstSchemaValidation::sameNamespaceTwice()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.xsd"));
    const QString second = dir.filePath(QStringLiteral("second.xsd"));
    // Both schemas share urn:same but require different attributes, a in the first and b in the
    // second, so the outcome shows which of them the set keeps.
    QVERIFY(writeFile(first, schemaRequiring(QStringLiteral("urn:same"), QStringLiteral("a"))));
    QVERIFY(writeFile(second, schemaRequiring(QStringLiteral("urn:same"), QStringLiteral("b"))));

    VxXmlSchemaSet set;
    set.addSchema(first);
    // ignoreMessage both hides this debug output and fails the test if the next calls never emit
    // it.
    QTest::ignoreMessage(QtDebugMsg, "Schema already exists in set: urn:same");
    set.addSchema(second);
    // The document with only b passes and the one with only a fails, so the later schema of a
    // repeated namespace is the one in effect.
    QVERIFY_VX(set.validate(QByteArray("<Root xmlns=\"urn:same\" b=\"1\"/>"), QStringLiteral("d"),
                            QStringLiteral("urn:same")));
    QVERIFY_VX_FAILS(set.validate(QByteArray("<Root xmlns=\"urn:same\" a=\"1\"/>"), QStringLiteral("d"),
                                  QStringLiteral("urn:same")));
}

void TstSchemaValidation::schemaImports_data()
{
    QTest::addColumn<QString>("location"); // where the schema includes its types from; "{url}": the test server
    QTest::addColumn<bool>("loads");

    // Only names that resolve inside the schema's own folder load; an absolute path or file URL to
    // the very file in that folder is refused as well.
    QTest::newRow("plain name beside the schema") << "types.xsd" << true;
    QTest::newRow("relative path inside the folder") << "sub/types.xsd" << true;
    QTest::newRow("relative path out of the folder") << "../types.xsd" << false;
    QTest::newRow("absolute path") << "{folder}/types.xsd" << false;
    QTest::newRow("file URL") << "file://{folder}/types.xsd" << false;
    QTest::newRow("http URL") << "{url}/types.xsd" << false;
}

// A schema on disk takes what it includes from its own folder only; never from a URL.
void TstSchemaValidation::schemaImports()
{
    QFETCH(QString, location);
    QFETCH(bool, loads);

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("schemas"));
    // The included type admits only upper-case letters, so c="ABC" passes and c="abc" fails only
    // if the include really loaded.
    const QByteArray types
        = "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
          "targetNamespace=\"urn:disk\" xmlns=\"urn:disk\" elementFormDefault=\"qualified\">\n"
          "<xs:simpleType name=\"code\"><xs:restriction base=\"xs:string\"><xs:pattern value=\"[A-Z]+\"/>"
          "</xs:restriction></xs:simpleType>\n</xs:schema>\n";
    for (const QString& name : {QStringLiteral("types.xsd"), QStringLiteral("sub/types.xsd")})
        QVERIFY(writeFile(QDir(folder).filePath(name), types));
    // A third copy lies one level above the schema folder: it is what ../types.xsd reaches and,
    // since the server serves dir, what {url}/types.xsd names. Each refused row thus points at a
    // file that exists.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("types.xsd")), types));

    HttpFakeServer server(dir.path());
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    // An empty path gives the server's base URL, onto which the row's text appends /types.xsd.
    location.replace(QLatin1String("{folder}"), folder)
        .replace(QLatin1String("{url}"), server.url(QString()).toString());

    const QString schema = QDir(folder).filePath(QStringLiteral("schema.xsd"));
    QVERIFY(
        writeFile(schema,
                  QStringLiteral("<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                 "xmlns=\"urn:disk\" targetNamespace=\"urn:disk\" elementFormDefault=\"qualified\">\n"
                                 "<xs:include schemaLocation=\"%1\"/>\n"
                                 "<xs:element name=\"Root\"><xs:complexType><xs:attribute name=\"c\" type=\"code\" "
                                 "use=\"required\"/></xs:complexType></xs:element>\n</xs:schema>\n")
                      .arg(location)
                      .toUtf8()));

    VxXmlSchemaSet set;
    set.addSchema(schema);
    // Built just before validate, so it records Xerces-C accesses from here on; in loading and
    // refused rows alike it is expected to record none, and the server to receive no request.
    const vxtest::XercesAccessSpy spy;
    const VxError result = set.validate(QByteArray("<Root xmlns=\"urn:disk\" c=\"ABC\"/>"), QStringLiteral("d"),
                                        QStringLiteral("urn:disk"));
    if (loads) {
        QVERIFY_VX(result);
        QVERIFY_VX_FAILS(set.validate(QByteArray("<Root xmlns=\"urn:disk\" c=\"abc\"/>"), QStringLiteral("d"),
                                      QStringLiteral("urn:disk")));
    } else {
        // A refused include makes the whole schema fail to load, reported with the schema's full
        // path.
        QCOMPARE(result.message(), QStringLiteral("Failed to load XML schema ") + schema);
    }
    QCOMPARE(spy.files(), QStringList());
    QCOMPARE(spy.urls(), QStringList());
    QCOMPARE(server.requests(), QStringList());
}

// A warning alone makes the validation fail, with its located text.
void TstSchemaValidation::warningAloneFails()
{
    VxXmlSchemaSet set;
    set.addSchema(genericSchema);
    const QByteArray document = genericRoot(
        fullAttributes, QStringLiteral("<!DOCTYPE Configuration [<!ATTLIST Nothing y CDATA #IMPLIED>]>\n"));
    const VxError result = set.validate(document, QStringLiteral("warn.xml"), genericNamespace);
    QCOMPARE(result.code(), -1);
    QVERIFY2(result.message().startsWith(QStringLiteral("schema validation failed: \nwarn.xml(2,")),
             qPrintable(result.message()));
    // Exactly one newline, the one after the fixed prefix, so the message holds a single located
    // report and nothing after it.
    QCOMPARE(result.message().count(QLatin1Char('\n')), 1);
}

void TstSchemaValidation::devices()
{
    VxXmlSchemaSet set;
    set.addSchema(genericSchema);

    QBuffer closed;
    closed.setData(genericRoot(fullAttributes));
    // A device that is not open is reported by name and left as it is; the next check confirms the
    // set did not open it.
    QCOMPARE(set.validate(closed, QStringLiteral("closed.xml"), QString()).message(),
             QStringLiteral("closed.xml: file is not open"));
    QVERIFY(!closed.isOpen());

    // Read from the start when the namespace is looked up, and left at 0.
    QBuffer open;
    open.setData(genericRoot(fullAttributes));
    QVERIFY(open.open(QIODevice::ReadOnly));
    // Seeking to 20 leaves the device inside the declaration; passing shows reading restarts from
    // the start, and pos() afterwards shows the device is rewound to 0.
    open.seek(20);
    QVERIFY_VX(set.validate(open, QStringLiteral("open.xml"), QString()));
    QCOMPARE(open.pos(), 0);

    // A device larger than any file is cut off and named too large.
    QBuffer large;
    QByteArray bytes = genericRoot(fullAttributes);
    // 70 MiB of spaces before the root add 73,400,320 bytes, above the 67,108,864-byte (64 MiB)
    // limit in the message; the spaces keep the document well formed, so only its size can cause
    // the error.
    bytes.insert(bytes.indexOf("<Configuration"), QByteArray(70 * 1024 * 1024, ' '));
    large.setData(bytes);
    QVERIFY(large.open(QIODevice::ReadOnly));
    QCOMPARE(set.validate(large, QStringLiteral("large.xml"), genericNamespace).message(),
             QStringLiteral("large.xml: The file is larger than 67108864 bytes"));
}

// A document without a start element: the device form throws, the file forms report it.
void TstSchemaValidation::withoutStartElement()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.xml"));
    QVERIFY(writeFile(path, QByteArray()));

    VxXmlSchemaSet set;
    set.addSchema(genericSchema);
    QBuffer buffer;
    buffer.open(QIODevice::ReadOnly);
    // For the device form and the namespace lookup the missing root surfaces as
    // VxXmlParseException, which callers of these forms must catch, as fuzzFindings does.
    QVERIFY_EXCEPTION_THROWN(set.validate(buffer, QStringLiteral("b"), QString()), VxXmlParseException);
    QVERIFY_EXCEPTION_THROWN(documentNamespace(buffer, QString()), VxXmlParseException);

    // The free function by schema path, by set, and VxXmlSchemaSet::validateFile are all expected
    // to give this same path-prefixed message, with code -1.
    const QString located = path + QStringLiteral("(1,0): Expected '' element.");
    const VxError byPath = validateXmlFile(path, genericSchema);
    QCOMPARE(byPath.code(), -1);
    QCOMPARE(byPath.message(), located);
    QCOMPARE(validateXmlFile(path, set).message(), located);
    QCOMPARE(set.validateFile(path).message(), located);

    // For a missing file the free function prefixes the path, while validateFile returns the bare
    // system text.
    QCOMPARE(validateXmlFile(dir.filePath(QStringLiteral("missing.xml")), set).message(),
             dir.filePath(QStringLiteral("missing.xml")) + QStringLiteral(": No such file or directory"));
    QCOMPARE(set.validateFile(dir.filePath(QStringLiteral("missing.xml"))).message(),
             QStringLiteral("No such file or directory"));
}

// A schema that throws from its constructor still ends the Xerces-C platform it started.
void TstSchemaValidation::platformEndsWhenASchemaFails()
{
    QTemporaryDir dir;
    const QString schema = dir.filePath(QStringLiteral("empty.xsd"));
    // A file with only an XML declaration holds no schema element, so addSchema is expected to
    // throw VxXmlParseException.
    QVERIFY(writeFile(schema, QByteArray("<?xml version=\"1.0\"?>\n")));
    // fgMemoryManager is set only while Xerces-C is initialised, so it shows whether the platform
    // is running; here no set may be alive.
    QVERIFY(!xercesc::XMLPlatformUtils::fgMemoryManager);
    {
        VxXmlSchemaSet set;
        QVERIFY_EXCEPTION_THROWN(set.addSchema(schema), VxXmlParseException);
    }
    QVERIFY(!xercesc::XMLPlatformUtils::fgMemoryManager);
    // After the failed set, a fresh call must start the platform again and fail normally: any.xml
    // does not exist, and the result carries code -1.
    QCOMPARE(validateXmlFile(dir.filePath(QStringLiteral("any.xml")), schema).code(), -1);
    {
        VxXmlSchemaSet set;
        set.addSchema(genericSchema);
        // While a set with a loaded schema lives the platform stays initialised; leaving the scope
        // must end it again.
        QVERIFY(xercesc::XMLPlatformUtils::fgMemoryManager);
    }
    QVERIFY(!xercesc::XMLPlatformUtils::fgMemoryManager);
}

void TstSchemaValidation::xmlBooleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isTrue");
    QTest::addColumn<bool>("isFalse");
    // Matching ignores case, as TRUE and False show, and 1 and 0 count too; yes and the empty
    // string are neither true nor false.
    QTest::newRow("TRUE") << "TRUE" << true << false;
    QTest::newRow("1") << "1" << true << false;
    QTest::newRow("yes") << "yes" << false << false;
    QTest::newRow("False") << "False" << false << true;
    QTest::newRow("0") << "0" << false << true;
    QTest::newRow("empty") << "" << false << false;
}

void TstSchemaValidation::xmlBooleans()
{
    QFETCH(QString, text);
    QFETCH(bool, isTrue);
    QFETCH(bool, isFalse);
    QCOMPARE(isXmlTrue(text), isTrue);
    QCOMPARE(isXmlFalse(text), isFalse);
}

void TstSchemaValidation::entitiesAreNeverRead_data()
{
    QTest::addColumn<QString>("systemId"); // "{marker}": the marker file's path

    QTest::newRow("absolute path") << "{marker}";
    QTest::newRow("file URL") << "file://{marker}";
    // Resolved from the document's folder doc/, this relative path reaches the marker file in
    // marker/.
    QTest::newRow("relative path") << "../marker/secret.txt";
    QTest::newRow("plain name") << "secret.txt";
    // {fifo} stands for a named pipe; opening it for reading blocks until a writer appears, so
    // reading it would hang rather than fail.
    QTest::newRow("FIFO") << "{fifo}";
}

// External entities and DTDs of a document are answered with nothing: a file
// they name is never opened, a FIFO never waited for.
void TstSchemaValidation::entitiesAreNeverRead()
{
    QFETCH(QString, systemId);

    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("marker/secret.txt"));
    QVERIFY(writeFile(marker, "MARKER-CONTENT"));
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // The pipe is created with mode 0600 and never gets a writer during the test.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    systemId.replace(QLatin1String("{marker}"), marker).replace(QLatin1String("{fifo}"), fifo);
    // The entity's declaration is refused before the parser sees it; the DTD
    // alone reaches the parser.
    for (const QString& subset : {QStringLiteral(" [\n<!ENTITY secret SYSTEM \"%1\">\n]"), QString()}) {
        // The first pass declares an entity named secret with the row's system id and references
        // it in Item; the second has only the external DTD in the DOCTYPE and plain content x.
        const QString documentPath = dir.filePath(QStringLiteral("doc/document.xml"));
        // %3 is the internal subset with the system id filled in, or empty; %4 is the Item text,
        // an entity reference or plain x.
        const QByteArray document
            = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE Configuration SYSTEM \"%1\"%3>\n"
                             "<Configuration xmlns=\"%2\" app=\"a\" formatVersion=\"2\" lastSavedWith=\"T\" "
                             "lastSavedWithVersion=\"1.0.0\"><Beta><Item>%4</Item></Beta></Configuration>\n")
                  .arg(systemId, vxtest::TestDocument::namespaceUri(), subset.isEmpty() ? subset : subset.arg(systemId),
                       subset.isEmpty() ? QStringLiteral("x") : QStringLiteral("&secret;"))
                  .toUtf8();
        QVERIFY(writeFile(documentPath, document));

        VxXmlSchemaSet set;
        set.addSchema(vxtest::TestDocument::schemaPath());
        // A first run inside returnsWithin, bounded at 60 seconds, catches a hang such as a wait
        // on the FIFO that would otherwise stop the test; its result is not checked.
        QVERIFY(sentreltest::returnsWithin(60000, [&] { validateXmlFile(documentPath, set); }));

        // The watch begins after that run, so only opens and reads during the second validation
        // count.
        const OpenWatch watch(marker);
        QVERIFY(watch.valid());
        const vxtest::XercesAccessSpy spy;
        // The current folder becomes the document's, so relative system ids resolve beside it and
        // reach the marker, whatever folder the test began in.
        vxtest::CurrentFolder inDocumentFolder(QFileInfo(documentPath).absolutePath());
        const VxError result = validateXmlFile(documentPath, set);
        // The marker's text must not appear in the error, as it would if the file had been read
        // and echoed.
        QVERIFY2(!result.message().contains(QStringLiteral("MARKER")), qPrintable(result.message()));
        QVERIFY(!watch.touched());
        QCOMPARE(spy.files(), QStringList());
        QCOMPARE(spy.urls(), QStringList());
    }
}

// Schema hints and DTDs on a server are not fetched, by Xerces-C or by anyone.
void TstSchemaValidation::nothingIsFetched()
{
    QTemporaryDir dir;
    // Were the hinted schema used in place of the generic one, the Configuration root would have
    // no declaration there and validation would fail, so a passing result shows the hint was
    // ignored.
    QVERIFY(
        writeFile(dir.filePath(QStringLiteral("evil.xsd")), schemaRequiring(genericNamespace, QStringLiteral("x"))));
    // The DTD declares an entity; any request for it would appear in server.requests().
    QVERIFY(writeFile(dir.filePath(QStringLiteral("evil.dtd")), "<!ENTITY secret \"from the server\">"));
    HttpFakeServer server(dir.path());
    QVERIFY2(server.start(), qPrintable(server.errorText()));

    const QString prologue = QStringLiteral("<!DOCTYPE Configuration SYSTEM \"%1\">\n")
                                 .arg(server.url(QStringLiteral("/evil.dtd")).toString());
    // xsi:schemaLocation pairs the generic namespace with the server's schema URL, the standard
    // way a document hints where its schema lives.
    const QString hints = QStringLiteral(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                         "xsi:schemaLocation=\"%1 %2\"")
                              .arg(genericNamespace, server.url(QStringLiteral("/evil.xsd")).toString());
    VxXmlSchemaSet set;
    set.addSchema(genericSchema);
    const vxtest::XercesAccessSpy spy;
    QVERIFY_VX(
        set.validate(genericRoot(fullAttributes + hints, prologue), QStringLiteral("hinted.xml"), genericNamespace));
    QCOMPARE(spy.urls(), QStringList());
    QCOMPARE(spy.files(), QStringList());
    QCOMPARE(server.requests(), QStringList());
}

void TstSchemaValidation::hostileDocuments_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // a part of the error

    // Each message is a part of the expected error, matched without regard to case.
    QTest::newRow("billion laughs") << "laughs"
                                    << "hostile.xml(3,1): entity declarations are not accepted";
    QTest::newRow("70 MB document") << "large"
                                    << ": The file is larger than 67108864 bytes";
    QTest::newRow("200,000 nested elements") << "nested"
                                             << "Elements are nested deeper than 1000 levels";
    QTest::newRow("100,000 element names") << "names"
                                           << "Elements of more than 20000 different names";
    QTest::newRow("truncated") << "truncated"
                               << "schema validation failed: ";
}

// Outside documents end in an error in bounded time and memory.
void TstSchemaValidation::hostileDocuments()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.xml"));
    if (kind == QLatin1String("laughs")) {
        QString entities = QStringLiteral("<!ENTITY l0 \"ha\">\n");
        for (int i = 1; i < 10; ++i)
            entities
                += QStringLiteral("<!ENTITY l%1 \"%2\">\n").arg(i).arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10));
        QByteArray document
            = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE Configuration [\n%1]>\n<Configuration xmlns=\"%2\" "
                             "app=\"a\" formatVersion=\"2\" lastSavedWith=\"T\" lastSavedWithVersion=\"1.0\">"
                             "<x>&l9;</x></Configuration>\n")
                  .arg(entities, genericNamespace)
                  .toUtf8();
        QVERIFY(writeFile(path, document));
    } else if (kind == QLatin1String("large")) {
        QFile file(path);
        // resize extends the empty file to 70 MiB of zero bytes without writing them; the expected
        // error begins with the path, so it is prepended.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(70 * 1024 * 1024));
        message.prepend(path);
    } else if (kind == QLatin1String("nested")) {
        // 200,000 opening tags, then as many closing ones, nest 200 times deeper than the
        // 1000-level limit.
        QVERIFY(
            writeFile(path,
                      genericRoot(fullAttributes, QString(),
                                  QStringLiteral("<n>").repeated(200000) + QStringLiteral("</n>").repeated(200000))));
    } else if (kind == QLatin1String("names")) {
        QString elements;
        // Names e0 to e99999 are all different, five times the 20,000-name limit.
        for (int i = 0; i < 100000; ++i)
            elements += QStringLiteral("<e%1/>").arg(i);
        QVERIFY(writeFile(path, genericRoot(fullAttributes, QString(), elements)));
    } else {
        const QByteArray whole = genericRoot(fullAttributes, QString(), QStringLiteral("<x><y/></x>"));
        // The last 21 bytes are "</x></Configuration>\n"; dropping 20 leaves the document ending
        // in "<x><y/><", cut inside a tag.
        QVERIFY(writeFile(path, whole.left(whole.size() - 20)));
    }

    VxXmlSchemaSet set;
    set.addSchema(genericSchema);
    // Checked in a copy of the process, which a hang cannot stop.
    QVERIFY(sentreltest::returnsWithin(60000, [&] {
        // ru_maxrss is a peak over the whole process, so the difference counts only memory used
        // beyond what the process had already reached.
        const long peakBefore = peakResidentKiB();
        const VxError result = validateXmlFile(path, set);
        const long grownKiB = peakResidentKiB() - peakBefore;
        // Every input must fail with code -1, name its reason and raise the peak by at most 256
        // MiB (262,144 KiB); otherwise it prints what it saw and _exit(1) ends the process at
        // once, without destructors or atexit handlers.
        if (result.code() != -1 || !result.message().contains(message, Qt::CaseInsensitive) || grownKiB > 256 * 1024) {
            qWarning("grew by %ld KiB: %s", grownKiB, qPrintable(result.message().left(500)));
            ::_exit(1);
        }
    }));
}

void TstSchemaValidation::entityDeclarationsRefused_data()
{
    QTest::addColumn<QString>("form"); // how the document is given
    QTest::addColumn<QString>("document"); // what it declares
    QTest::addColumn<QString>("source"); // where the error is located; "{path}": the file's path
    QTest::addColumn<QString>("refusal"); // what follows the source; empty: the entity refusal on line three

    QTest::newRow("large entity, device and namespace") << "device"
                                                        << "large"
                                                        << "doc.xml"
                                                        << "";
    QTest::newRow("large entity, bytes and namespace") << "bytes"
                                                       << "large"
                                                       << "doc.xml"
                                                       << "";
    QTest::newRow("large entity, file") << "file"
                                        << "large"
                                        << "{path}"
                                        << "";
    QTest::newRow("parameter entities, file") << "file"
                                              << "parameters"
                                              << "{path}"
                                              << "";
    // Read by Xerces-C, which knows EBCDIC by the first bytes, where a first
    // look as UTF-8 finds no DOCTYPE.
    QTest::newRow("large entity in EBCDIC, bytes") << "bytes"
                                                   << "ebcdic"
                                                   << "doc.xml"
                                                   << "";
    // An ASCII first line naming IBM037: the rest reads as EBCDIC.
    QTest::newRow("large entity after a declaration naming IBM037, file") << "file"
                                                                          << "large/IBM037"
                                                                          << "{path}"
                                                                          << "";
    QTest::newRow("parameter entities after a declaration naming IBM037, file") << "file"
                                                                                << "parameters/IBM037"
                                                                                << "{path}"
                                                                                << "";
    // A declaration naming two encodings, the rest in the last: refused where
    // the second name stands, before any parser reads the document. The
    // parameter entities come with their namespace: from a file, the reader
    // that finds it would expand them, were the refusal gone.
    const QString declaration = QStringLiteral("(1,%1): an XML declaration must give its version, then at most one "
                                               "encoding, then at most one standalone, in the form XML defines");
    // %1 is the column where the second encoding name stands; the rows give 38 after UTF-8 and 39
    // after IBM037, one more, as IBM037 is one character longer.
    QTest::newRow("large entity, UTF-8 then IBM037, file") << "file"
                                                           << "large/UTF-8 IBM037"
                                                           << "{path}" << declaration.arg(38);
    QTest::newRow("parameter entities, UTF-8 then IBM037, device") << "device"
                                                                   << "parameters/UTF-8 IBM037"
                                                                   << "doc.xml" << declaration.arg(38);
    QTest::newRow("large entity, IBM037 then ISO-8859-1, bytes") << "bytes"
                                                                 << "large/IBM037 ISO-8859-1"
                                                                 << "doc.xml" << declaration.arg(39);
    QTest::newRow("parameter entities, IBM037 then ISO-8859-1, bytes") << "bytes"
                                                                       << "parameters/IBM037 ISO-8859-1"
                                                                       << "doc.xml" << declaration.arg(39);
}

// A document that declares entities is refused before its entities expand:
// a few hundred kilobytes of references make gigabytes.
void TstSchemaValidation::entityDeclarationsRefused()
{
    QFETCH(QString, form);
    QFETCH(QString, document);
    QFETCH(QString, source);
    QFETCH(QString, refusal);
    // "<entities>/<encoding>": the declaration names the encoding, the rest is
    // in it; two names: the declaration names both, the rest is in the last.
    const QString encoding = document.section(QLatin1Char('/'), 1);
    // "large" has no slash, so the encoding is empty, names holds one empty entry and
    // encodedDocument gets UTF-8; "large/UTF-8 IBM037" gives encoding "UTF-8 IBM037" and two
    // names.
    document = document.section(QLatin1Char('/'), 0, 0);

    QString declarations;
    QString body;
    if (document == QLatin1String("parameters")) {
        // One parameter entity holding a comment of 4000 x's, referenced 25,000 times in the
        // subset: about a hundred million characters once expanded.
        declarations = QStringLiteral("<!ENTITY % a \"<!-- %1 -->\">\n%2\n")
                           .arg(QString(4000, QLatin1Char('x')), QStringLiteral("%a;").repeated(25000));
    } else {
        // One general entity of 100,000 characters used 2000 times in the body: 200,000,000
        // characters once expanded.
        declarations = QStringLiteral("<!ENTITY big \"%1\">\n").arg(QString(100000, QLatin1Char('x')));
        body = QStringLiteral("<x>%1</x>").arg(QStringLiteral("&big;").repeated(2000));
    }
    const QString text = QStringLiteral("\n<!DOCTYPE Configuration [\n%1]>\n<Configuration xmlns=\"%2\" %3>%4</Configuration>\n")
                             .arg(declarations, genericNamespace, fullAttributes, body);
    const QStringList names = encoding.split(QLatin1Char(' '));
    // The ebcdic row encodes its declaration and text together in IBM037; two names go to
    // twiceNamedDocument, anything else to encodedDocument with its single name.
    const QByteArray bytes = document == QLatin1String("ebcdic") ? QTextCodec::codecForName("IBM037")->fromUnicode(
                                 QStringLiteral("<?xml version=\"1.0\" encoding=\"IBM037\"?>") + text)
        : names.size() == 2 ? twiceNamedDocument(names[0], names[1], text)
                            : encodedDocument(encoding.isEmpty() ? QStringLiteral("UTF-8") : encoding, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    QVERIFY(writeFile(path, bytes));
    source.replace(QLatin1String("{path}"), path);

    VxXmlSchemaSet set;
    set.addSchema(genericSchema);
    // Checked in a copy of the process, which a hang cannot stop.
    QVERIFY(sentreltest::returnsWithin(60000, [&] {
        const long peakBefore = peakResidentKiB();
        // Each form feeds the same bytes: a read-only QBuffer with the namespace given, the byte
        // array, or the written file through validateXmlFile.
        VxError result;
        if (form == QLatin1String("device")) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            result = set.validate(buffer, QStringLiteral("doc.xml"), genericNamespace);
        } else if (form == QLatin1String("bytes")) {
            result = set.validate(bytes, QStringLiteral("doc.xml"), genericNamespace);
        } else {
            result = validateXmlFile(path, set);
        }
        const long grownKiB = peakResidentKiB() - peakBefore;
        // The entity refusal is located on the declaration's line, three.
        const bool refused = refusal.isEmpty() ? result.message().startsWith(source + QStringLiteral("(3,"))
                && result.message().endsWith(QStringLiteral("): entity declarations are not accepted"))
                                               : result.message() == source + refusal;
        if (!refused || grownKiB > 64 * 1024) {
            qWarning("grew by %ld KiB: %s", grownKiB, qPrintable(result.message().left(500)));
            ::_exit(1);
        }
    }));
}

void TstSchemaValidation::fuzzFindings_data()
{
    QTest::addColumn<QString>("path");
    // SENTREL_TEST_DATA_DIR joins the adjacent literal into one path; addFileRows supplies the
    // rows of the path column.
    vxtest::addFileRows(QStringLiteral(SENTREL_TEST_DATA_DIR "/fuzz_schemavalidation"));
}

// Inputs the fuzz target once found: validated without reading anything they name.
void TstSchemaValidation::fuzzFindings()
{
    QFETCH(QString, path);
    // A row with an empty path carries no input and passes without checks.
    if (path.isEmpty())
        return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    VxXmlSchemaSet set;
    // The set gets every schema the test document registers, so an input in any of their
    // namespaces reaches a schema.
    vxtest::TestDocument::addSchemas(set);
    const vxtest::XercesAccessSpy spy;
    QBuffer buffer;
    buffer.setData(file.readAll());
    buffer.open(QIODevice::ReadOnly);
    try {
        // An empty namespace makes each input's own namespace choose the schema; the result itself
        // is not checked, only what the spy saw.
        set.validate(buffer, QStringLiteral("fuzz.xml"), QString());
    } catch (const VxXmlParseException&) {
        // A document without a start element.
    }
    // problem() must be empty; its text is printed when it is not.
    QVERIFY2(spy.problem().isEmpty(), qPrintable(spy.problem()));
}

QTEST_GUILESS_MAIN(TstSchemaValidation)
#include "tst_schemavalidation.moc"
