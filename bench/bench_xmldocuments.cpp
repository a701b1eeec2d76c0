// XML configuration documents and parameter records, each figure beside a
// baseline measured in the same run on the same bytes: loading against a
// bare QXmlStreamReader pass, validating against a bare validating Xerces-C
// parse with the grammar cached, an unchanged save against writing the XML
// and reading the file, and the records' round trip through readRecord and
// writeRecord against the generated write and read on a plain TMemoryBuffer.
// Thread CPU time, baseline and subject alternating, median of 7 rounds.

#include "testsupport/toolkit/paramsamples.h"
#include "testsupport/toolkit/testdocument.h"
#include "xml_documents/params/vxrecordio.h"
#include "xml_documents/validation/vxxmlschemaset.h"
#include "xml_documents/validation/xmlutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/protocol/TJSONProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace nimbar::config_toolkit;

namespace {

// Timed rounds per figure; measure runs one untimed pass of each side before them.
constexpr int kRounds = 7;
// The same namespace goes into the bench document's header and the schema's target namespace, so
// the documents validate against that schema.
const QString benchNamespace = QStringLiteral("http://schemas.tessaro-technologies.example/xsd/vxbenchdocument_v1");

// CPU time of the calling thread only, through the POSIX thread clock, so time spent waiting on
// the disk or in other threads is not counted.
qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 cpuNs(const std::function<void()>& work)
{
    const qint64 start = threadCpuNs();
    work();
    return threadCpuNs() - start;
}

// Sorted as a copy; with kRounds values the middle index is 3.
double medianMs(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    return nanos[nanos.size() / 2] / 1e6;
}

struct Pair
{
    double subjectMs = 0;
    double baselineMs = 0;
    // Gives 0 when the baseline is not positive, which reads as met against any positive limit.
    double ratio() const { return baselineMs > 0 ? subjectMs / baselineMs : 0; }
};

// Baseline and subject alternate, so a busy machine weighs on both alike.
Pair measure(const std::function<void()>& baseline, const std::function<void()>& subject)
{
    std::vector<qint64> b;
    std::vector<qint64> s;
    // One untimed pass of each side first, so caches, loaded grammars and the file cache are warm
    // for both before timing.
    baseline();
    subject();
    for (int i = 0; i < kRounds; ++i) {
        b.push_back(cpuNs(baseline));
        s.push_back(cpuNs(subject));
    }
    // The braces follow the member order: the subject median first, then the baseline.
    return {medianMs(s), medianMs(b)};
}

void goal(const char* name, double figure, double limit)
{
    std::printf("goal %s: %.2f against %.2f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

// Names are zero-padded to five digits, Section00000 to Section09999; main passes the same list
// when loading, so the names must match those written.
QStringList sectionNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Section%1").arg(i, 5, 10, QLatin1Char('0'));
    return names;
}

VxConfigurationFileHeader benchHeader()
{
    // The default test header with its namespace replaced, so documents match the bench schema.
    VxConfigurationFileHeader header = vxtest::TestDocument::defaultHeader();
    header.namespaceUri = benchNamespace;
    return header;
}

// A document of `count` sections of about 500 bytes each, saved at path.
bool writeDocument(const QString& path, int count)
{
    const QStringList names = sectionNames(count);
    vxtest::TestDocument document(QFileInfo(path), names, benchHeader());
    for (int i = 0; i < count; ++i) {
        const auto section = document.testSection(names.at(i));
        section->value = QStringLiteral("value of section %1").arg(i);
        for (int item = 0; item < 8; ++item)
            section->items << QStringLiteral("item %1 of section %2 with some text beside it").arg(item).arg(i);
    }
    // Only the save result is checked; the section contents are not read back here.
    return document.save().isSuccess();
}

// The bench document: the generic root, then any sections whose items are checked.
bool writeSchema(const QString& path)
{
    QFile file(path);
    // The root extends the imported base configuration type with any number of lax elements, so
    // the undeclared section elements pass unchecked while declared Item elements are validated; a
    // write of more than zero bytes counts as success.
    return file.open(QIODevice::WriteOnly)
        && file.write(QStringLiteral(
                          "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                          "xmlns=\"%1\" targetNamespace=\"%1\" "
                          "xmlns:vxcfg=\"http://schemas.tessaro-technologies.example/xsd/vxconfigfile_v1\" "
                          "elementFormDefault=\"qualified\" attributeFormDefault=\"unqualified\">\n"
                          "<xs:import namespace=\"http://schemas.tessaro-technologies.example/xsd/vxconfigfile_v1\" "
                          "schemaLocation=\"vxconfigfile_v1.xsd\"/>\n"
                          "<xs:element name=\"Item\" type=\"xs:string\"/>\n"
                          "<xs:element name=\"Configuration\"><xs:complexType><xs:complexContent>"
                          "<xs:extension base=\"vxcfg:configuration_type\"><xs:sequence>"
                          "<xs:any processContents=\"lax\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>"
                          "</xs:sequence></xs:extension></xs:complexContent></xs:complexType></xs:element>\n"
                          "</xs:schema>\n")
                          .arg(benchNamespace)
                          .toUtf8())
        > 0;
}

// A validating Xerces-C SAX2 parser with its default settings and the grammar cached.
class BareXerces : public xercesc::DefaultHandler
{
public:
    // With `elements`, the parse also passes its elements to a (doing nothing)
    // content handler, as every validation of the set does.
    explicit BareXerces(const QString& schema, bool elements = false)
    {
        m_parser.reset(xercesc::XMLReaderFactory::createXMLReader());
        // This object gets all errors; it becomes the content handler only when elements is set.
        m_parser->setErrorHandler(this);
        if (elements)
            m_parser->setContentHandler(this);
        m_parser->setEntityResolver(this);
        m_parser->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, true);
        m_parser->setFeature(xercesc::XMLUni::fgXercesSchema, true);
        // With this feature a parse uses the grammar cached by loadGrammar instead of reading the
        // schema again.
        m_parser->setFeature(xercesc::XMLUni::fgXercesUseCachedGrammarInParse, true);
        const QByteArray path = QFile::encodeName(schema);
        // loadGrammar with caching on stores the grammar for later parses; errors reported while
        // loading also count, and loaded() requires none.
        m_loaded = m_parser->loadGrammar(path.constData(), xercesc::Grammar::SchemaGrammarType, true) != nullptr;
    }
    bool loaded() const { return m_loaded && m_errors == 0; }
    int parse(const QString& document)
    {
        // The error count is reset for each parse, and the return value counts both errors and
        // fatal errors of this parse.
        m_errors = 0;
        const std::u16string path = document.toStdU16String();
        const xercesc::LocalFileInputSource source(path.c_str());
        m_parser->parse(source);
        return m_errors;
    }
    // Only the import of the base schema, from the bundle as the set does it.
    xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override
    {
        // Any other entity gets nullptr, leaving its resolution to Xerces.
        if (QString::fromUtf16(reinterpret_cast<const char16_t*>(systemId)) != QLatin1String("vxconfigfile_v1.xsd"))
            return nullptr;
        QFile base(QStringLiteral(":/vxconfigfile_v1.xsd"));
        base.open(QIODevice::ReadOnly);
        // The bytes are kept in m_base because the input source below is told not to adopt its
        // buffer, so the buffer must outlive the parse; each resolve replaces it.
        m_base = base.readAll();
        return new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(m_base.constData()),
                                              XMLSize_t(m_base.size()), u"vxconfigfile_v1.xsd", false);
    }
    void error(const xercesc::SAXParseException& e) override { note(e); }
    void fatalError(const xercesc::SAXParseException& e) override { note(e); }
    const QString& lastError() const { return m_lastError; }

private:
    void note(const xercesc::SAXParseException& e)
    {
        ++m_errors;
        m_lastError = QString::fromUtf16(reinterpret_cast<const char16_t*>(e.getMessage()));
    }

    std::unique_ptr<xercesc::SAX2XMLReader> m_parser;
    QString m_lastError;
    QByteArray m_base;
    bool m_loaded = false;
    int m_errors = 0;
};

// Baseline: every token is read and nothing is built; open and parse errors are not checked.
void streamPass(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    QXmlStreamReader reader(&file);
    while (!reader.atEnd())
        reader.readNext();
}

// The subject's round trip gives the record back whole, so that its time is that of a full read.
bool roundTripsWhole(const nimbar::thrift::VxPersonality& personality, VxRecordFormat format)
{
    // Written, read back and compared with the original, so a format that loses data is caught
    // before it is timed.
    const VxResult<QByteArray> written = writeRecord(personality, format);
    nimbar::thrift::VxPersonality read;
    return written.isSuccess() && readRecord(written.value(), format, read).isSuccess() && read == personality;
}

// Baseline: the generated write and read through one memory buffer, the read consuming what the
// write appended; the subject goes through writeRecord and readRecord and takes value() unchecked,
// which main's round-trip check covers beforehand.
template <class Protocol> Pair recordRoundTrip(const nimbar::thrift::VxPersonality& personality, VxRecordFormat format)
{
    using apache::thrift::transport::TMemoryBuffer;
    return measure(
        [&] {
            auto buffer = std::make_shared<TMemoryBuffer>();
            Protocol protocol(buffer);
            personality.write(&protocol);
            nimbar::thrift::VxPersonality read;
            read.read(&protocol);
        },
        [&] {
            nimbar::thrift::VxPersonality read;
            readRecord(writeRecord(personality, format).value(), format, read);
        });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must run before any test document is built or validated.
    vxtest::initTestDocumentResources();
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.xml"));
    const QString large = dir.filePath(QStringLiteral("large.xml"));
    const QString schema = dir.filePath(QStringLiteral("bench.xsd"));
    // 1000 and 10000 sections; any failed write ends the bench with 1.
    if (!writeDocument(small, 1000) || !writeDocument(large, 10000) || !writeSchema(schema))
        return 1;
    std::printf("documents: 1000 sections %lld bytes, 10000 sections %lld bytes\n", QFileInfo(small).size(),
                QFileInfo(large).size());

    // Loading, read only.
    const Pair load = measure([&] { streamPass(large); },
                              [&] {
                                  // The section names must be the ones written; load(false) reads
                                  // without validation.
                                  vxtest::TestDocument document(QFileInfo(large), sectionNames(10000), benchHeader());
                                  document.load(false);
                              });
    std::printf("load 10000 sections: %.1f ms (bare QXmlStreamReader pass %.1f ms)\n", load.subjectMs, load.baselineMs);

    // Validation against the schema, grammar loaded before the timing.
    xml_utils::VxXmlSchemaSet set;
    // The schema is added and the large file validated once untimed, by the set and by the bare
    // parser, so timing only starts on a document both accept.
    set.addSchema(schema);
    BareXerces bare(schema);
    const VxError valid = set.validateFile(large);
    if (!bare.loaded() || valid.isFailure() || bare.parse(large) != 0) {
        std::printf("the bench document does not validate: grammar %s, %s, bare: %s\n",
                    bare.loaded() ? "loaded" : "not loaded", qPrintable(valid.message().left(300)),
                    qPrintable(bare.lastError()));
        return 1;
    }
    // The set's validation of the large file against a bare validating parse with the cached
    // grammar; the goal allows 1.3 times.
    const Pair validate = measure([&] { bare.parse(large); }, [&] { xml_utils::validateXmlFile(large, set); });
    std::printf("validate 10000 sections: %.1f ms (bare validating Xerces-C parse %.1f ms)\n", validate.subjectMs,
                validate.baselineMs);
    // What the validation adds to the bare parse: elements passed to a handler.
    BareXerces handled(schema, true);
    // Both sides are bare parses; the subject also passes its elements to the content handler.
    const Pair elements = measure([&] { bare.parse(large); }, [&] { handled.parse(large); });
    std::printf("  bare parse passing elements to a content handler: %.1f ms (bare %.1f ms)\n", elements.subjectMs,
                elements.baselineMs);

    // Load with validation, 10000 sections against ten times 1000.
    const auto loadValidated = [&](const QString& path, int count) {
        // Each call builds a new document with that path and section count, gives it the schema
        // and loads it with validation; path and count are copied and the schema is used by
        // reference.
        return [&, path, count] {
            vxtest::TestDocument document(QFileInfo(path), sectionNames(count), benchHeader());
            document.setSchemaPath(schema);
            document.load(true);
        };
    };
    // Baseline ten loads of 1000 sections, subject one of 10000, so the ratio shows how loading
    // scales, e.g. 130 ms against 100 ms gives 1.30.
    const Pair linear = measure(
        [&] {
            for (int i = 0; i < 10; ++i)
                loadValidated(small, 1000)();
        },
        loadValidated(large, 10000));
    std::printf("load and validate: 10000 sections %.1f ms, 10 x 1000 sections %.1f ms\n", linear.subjectMs,
                linear.baselineMs);
    // The same measure for the bare parse, with a new parser for each document as each
    // document's load has: each section is an element of its own name, not declared.
    const auto freshBare = [&](const QString& path) {
        // Each call builds a new parser, so the grammar is loaded again for every document.
        BareXerces parser(schema);
        parser.parse(path);
    };
    const Pair bareLinear = measure(
        [&] {
            for (int i = 0; i < 10; ++i)
                freshBare(small);
        },
        [&] { freshBare(large); });
    std::printf("  bare validating Xerces-C parse, new parser: 10000 sections %.1f ms, 10 x 1000 sections %.1f ms\n",
                bareLinear.subjectMs, bareLinear.baselineMs);

    // An unchanged save: the XML is written and compared, the file is not touched.
    vxtest::TestDocument saved(QFileInfo(large), sectionNames(10000), benchHeader());
    // Loaded once outside the timing; each timed save then works on the unchanged document.
    saved.load(false);
    const Pair save = measure(
        [&] {
            // Baseline: serialize to XML and read the file, comparing only the sizes.
            const QByteArray xml = saved.toXml();
            QFile file(large);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            if (bytes.size() != xml.size())
                std::printf("the document changed\n");
        },
        [&] { saved.save(); });
    std::printf("unchanged save of 10000 sections: %.1f ms (toXml and reading the file %.1f ms)\n", save.subjectMs,
                save.baselineMs);

    // Records: a personality of 1000 parameters with 20 choices each.
    const nimbar::thrift::VxPersonality personality = vxtest::samplePersonality(1000, 20);
    // Every format must round-trip equal before any timing; otherwise the bench exits with 1.
    for (const VxRecordFormat format : {VxRecordFormat::Binary, VxRecordFormat::Compact, VxRecordFormat::Json}) {
        if (!roundTripsWhole(personality, format)) {
            std::printf("the personality does not come back whole (format %d)\n", int(format));
            return 1;
        }
    }
    const Pair binary = recordRoundTrip<apache::thrift::protocol::TBinaryProtocol>(personality, VxRecordFormat::Binary);
    const Pair compact
        = recordRoundTrip<apache::thrift::protocol::TCompactProtocol>(personality, VxRecordFormat::Compact);
    const Pair json = recordRoundTrip<apache::thrift::protocol::TJSONProtocol>(personality, VxRecordFormat::Json);
    std::printf("record round trip, binary: %.1f ms (generated %.1f ms), %lld bytes\n", binary.subjectMs,
                binary.baselineMs, qint64(writeRecord(personality, VxRecordFormat::Binary).value().size()));
    std::printf("record round trip, compact: %.1f ms (generated %.1f ms), %lld bytes\n", compact.subjectMs,
                compact.baselineMs, qint64(writeRecord(personality, VxRecordFormat::Compact).value().size()));
    std::printf("record round trip, json: %.1f ms (generated %.1f ms), %lld bytes\n", json.subjectMs, json.baselineMs,
                qint64(writeRecord(personality, VxRecordFormat::Json).value().size()));

    goal("load_vs_stream_pass", load.ratio(), 2.50);
    goal("validate_vs_bare_xerces", validate.ratio(), 1.30);
    goal("load_validate_linear_10000_vs_1000", linear.ratio(), 1.30);
    goal("save_unchanged_vs_toxml_and_read", save.ratio(), 1.50);
    goal("roundtrip_binary_vs_generated", binary.ratio(), 1.20);
    goal("roundtrip_compact_vs_generated", compact.ratio(), 1.20);
    goal("roundtrip_json_vs_generated", json.ratio(), 1.20);
    return 0;
}
