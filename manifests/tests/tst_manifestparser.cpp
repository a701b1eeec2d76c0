// The manifest reader: one small document per failure entry and edge case,
// compared with its expected result (parse result, groups with their items,
// pairs, flow-version-1 keys, notices and errors with lines); documents that
// must stay within bounded resources; and every input the fuzzer kept.

#include "manifests/manifestdbmaker.h"
#include "manifests/manifestparser.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/encodeddocument.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/goldenfile.h"
#include "testsupport/environment/manifestdump.h"
#include "testsupport/environment/manifestgenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

const QDir data()
{
    return QDir(QStringLiteral(SENTREL_TEST_DATA_DIR));
}

struct Result
{
    bool parsed = false;
    QString text;
    QueryAPIErrorList errors;
    QVector<std::shared_ptr<ManifestGroup>> groups;
};

Result parse(const QByteArray& bytes, const QString& name)
{
    Result result;
    const QVector<CapabilityDef> definitions {{QStringLiteral("UART"),
                                               QStringLiteral("uart"),
                                               QStringLiteral("Serial"),
                                               QString(),
                                               {QStringLiteral("chip")}}};
    ManifestParser parser(nullptr, QUrl(QStringLiteral("https://example.invalid/") + name), bytes, &result.errors, 1,
                          definitions);
    QSignalSpy verbose(&parser, &ManifestParser::verboseOutput);
    QSignalSpy starts(&parser, &ManifestParser::startStep);
    QSignalSpy finishes(&parser, &ManifestParser::finishStep);
    result.parsed = parser.parse();
    result.groups = parser.groups();

    QString& out = result.text;
    out += QStringLiteral("parse=%1\n").arg(result.parsed ? "true" : "false");
    for (const QList<QVariant>& step : qAsConst(starts))
        out += QStringLiteral("start %1 %2\n").arg(step.at(0).toInt()).arg(step.at(1).toString());
    for (const QList<QVariant>& step : qAsConst(finishes))
        out += QStringLiteral("finish %1 %2 %3\n")
                   .arg(step.at(0).toInt())
                   .arg(step.at(1).toString(), step.at(2).toBool() ? "true" : "false");
    for (const QList<QVariant>& notice : qAsConst(verbose)) {
        if (notice.at(0).toInt() <= 4)
            out += QStringLiteral("notice %1\n").arg(notice.at(1).toString());
    }
    for (const auto& group : parser.groups())
        out += dumpGroup(*group);
    for (const ItemDependency& pair : parser.dependencies())
        out += QStringLiteral("pair %1@%2 -> %3@%4\n")
                   .arg(pair.depender->id(), pair.depender->commit(), pair.dependee->id(), pair.dependee->commit());
    QList<ItemKey> fv1 = parser.fv1OnlyItems().values();
    std::sort(fv1.begin(), fv1.end());
    for (const ItemKey& key : fv1)
        out += QStringLiteral("fv1 %1@%2\n").arg(key.id(), key.commit());
    out += dumpErrors(result.errors);
    return result;
}

long maxResidentKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestManifestParser : public QObject
{
    Q_OBJECT

private slots:
    void readerDocumentsMatchTheirGoldenFiles_data();
    void readerDocumentsMatchTheirGoldenFiles();
    void hostileDocuments_data();
    void hostileDocuments();
    void parameterEntitiesStayUnexpanded();
    void largeManifest();
    void deepNesting();
    void keptInputsReplay();
};

void TestManifestParser::readerDocumentsMatchTheirGoldenFiles_data()
{
    QTest::addColumn<QString>("name");
    const QDir reader(data().filePath(QStringLiteral("reader")));
    for (const QString& name : reader.entryList({"*.xml"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << name;
}

void TestManifestParser::readerDocumentsMatchTheirGoldenFiles()
{
    QFETCH(QString, name);
    const QDir reader(data().filePath(QStringLiteral("reader")));
    const Result result = parse(readFileBytes(reader.filePath(name)), name);
    QVERIFY(
        matchesGolden(reader.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".expected")), result.text));
}

void TestManifestParser::hostileDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("first"); // the first and the last error text
    QTest::addColumn<QString>("last");

    const QString url = QStringLiteral("https://example.invalid/hostile.xml");
    const QByteArray app = "<name>A</name><id>a</id><uri>https://h.invalid/a</uri><versions><version "
                           "flow_version=\"2.0\"><num>1</num><commit>main</commit></version></versions>";

    // One 4,000-character entity referenced 50,000 times: 200 million
    // characters of description from 200 KB, were it expanded.
    QByteArray references = "<?xml version=\"1.0\"?>\n<!DOCTYPE apps [\n<!ENTITY a \"" + QByteArray(4000, 'a')
        + "\">\n]>\n<apps><app><description>";
    for (int i = 0; i < 50000; ++i)
        references += "&a;";
    references += "</description>" + app + "</app></apps>\n";
    const QString refused = QStringLiteral("XML error parsing '%1'. Location 3,1. Error: entity declarations are not "
                                           "accepted [url: %1, line: 3]")
                                .arg(url);
    QTest::newRow("50,000 entity references") << references << false << 0 << 1 << refused << refused;

    // The same refused in every encoding, before any entity expands: after
    // an ASCII declaration naming IBM037 the rest reads as EBCDIC, where the
    // whole in either codec shows no DOCTYPE. A few hundred references do:
    // the refusal is placed where the declaration stands, not where the DTD ends.
    const QString entity = QStringLiteral("\n<!DOCTYPE apps [\n<!ENTITY a \"%1\">\n]>\n<apps><app><description>%2"
                                          "</description>%3</app></apps>\n")
                               .arg(QString(4000, QLatin1Char('a')), QStringLiteral("&a;").repeated(500),
                                    QString::fromUtf8(app));
    const QString parameters = QStringLiteral("\n<!DOCTYPE apps [\n<!ENTITY % c \"<!-- %1 -->\">\n%2\n]>\n<apps/>\n")
                                   .arg(QString(4000, QLatin1Char('x')), QStringLiteral("%c;").repeated(500));
    for (const QString& encoding : {QStringLiteral("UTF-8"), QStringLiteral("UTF-16"), QStringLiteral("IBM037")}) {
        QTest::addRow("entity references in %s", qPrintable(encoding))
            << encodedDocument(encoding, entity) << false << 0 << 1 << refused << refused;
        QTest::addRow("parameter entities in %s", qPrintable(encoding))
            << encodedDocument(encoding, parameters) << false << 0 << 1 << refused << refused;
    }
    // A declaration naming two encodings, the rest in the last, which the
    // reader reads it in: refused where the second name stands.
    const QString declaration = QStringLiteral(
        "XML error parsing '%1'. Location 1,%2. Error: an XML declaration must give its version, then "
        "at most one encoding, then at most one standalone, in the form XML defines [url: %1, line: 1]");
    struct TwoNames
    {
        const char* first;
        const char* last;
        int column; // of the second
    };
    for (const TwoNames& names : {TwoNames {"UTF-8", "IBM037", 38}, TwoNames {"ISO-8859-1", "IBM037", 43},
                                  TwoNames {"IBM037", "ISO-8859-1", 39}}) {
        const QString twice = declaration.arg(url).arg(names.column);
        QTest::addRow("entity references, %s then %s", names.first, names.last)
            << twiceNamedDocument(names.first, names.last, entity) << false << 0 << 1 << twice << twice;
        QTest::addRow("parameter entities, %s then %s", names.first, names.last)
            << twiceNamedDocument(names.first, names.last, parameters) << false << 0 << 1 << twice << twice;
    }

    // Forty thousand distinct bad tokens, and one of them again: one warning
    // each, in order, the repeat dropped as a duplicate.
    QByteArray tokens = "<apps version=\"2.0\">\n<app req_capabilities_v2=\"";
    for (int i = 0; i < 40000; ++i)
        tokens += "9bad" + QByteArray::number(i) + ' ';
    tokens += "9bad0\">" + app + "</app>\n</apps>\n";
    const QString bad = QStringLiteral("Invalid capability token \"%1\" found in manifest. [url: %2, line: 2]");
    QTest::newRow("40,000 bad tokens") << tokens << true << 1 << 40000 << bad.arg("9bad0", url)
                                       << bad.arg("9bad39999", url);
}

void TestManifestParser::hostileDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, parsed);
    QFETCH(int, groups);
    QFETCH(int, warnings);
    QFETCH(QString, first);
    QFETCH(QString, last);

    QueryAPIErrorList errors;
    ManifestParser parser(nullptr, QUrl(QStringLiteral("https://example.invalid/hostile.xml")), document, &errors, 1,
                          {});
    QCOMPARE(parser.parse(), parsed);
    QCOMPARE(parser.groups().size(), groups);
    QCOMPARE(errors.size(), warnings);
    QCOMPARE(errors.countOfType(QueryAPIError::SeverityWarning), warnings);
    QCOMPARE(QString::fromUtf8(errors.first().what()), first);
    QCOMPARE(QString::fromUtf8(errors.last().what()), last);
}

void TestManifestParser::parameterEntitiesStayUnexpanded()
{
    // Parameter entities expand inside the DTD, before the reader reports
    // it: 25,000 references to a 4,000-character comment are 100 million
    // characters from 100 KB.
    const QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE apps [\n<!ENTITY % c \"<!-- "
        + QByteArray(4000, 'x') + " -->\">\n" + QByteArray("%c;").repeated(25000) + "\n]>\n<apps/>\n";
    const QString refused = QStringLiteral("XML error parsing 'https://example.invalid/hostile.xml'. Location 3,1. "
                                           "Error: entity declarations are not accepted");
    // Checked in a copy of the process, which a flood cannot stop.
    QVERIFY(sentreltest::returnsWithin(60000, [&] {
        const long before = maxResidentKb();
        QueryAPIErrorList errors;
        ManifestParser parser(nullptr, QUrl(QStringLiteral("https://example.invalid/hostile.xml")), document, &errors,
                              1, {});
        const bool parsed = parser.parse();
        const long grownKb = maxResidentKb() - before;
        const QString first = errors.isEmpty() ? QString() : QString::fromUtf8(errors.first().what());
        if (parsed || !first.startsWith(refused) || grownKb > 64 * 1024) {
            qWarning("grew by %ld KiB: %s", grownKb, qPrintable(first));
            ::_exit(1);
        }
    }));
}

void TestManifestParser::largeManifest()
{
    // About 50 MB of middleware: read in one pass, memory within a small
    // multiple of the document.
    const QByteArray middleware = generateManifests(30000).middleware;
    const int start = middleware.indexOf("  <middleware");
    const QByteArray body = middleware.mid(start, middleware.lastIndexOf("</middleware>") - start);
    QByteArray bytes = middleware.left(start);
    // Repeated IDs are fine here: the reader keeps every group element it reads.
    while (bytes.size() < 50 * 1024 * 1024)
        bytes += body;
    bytes += "</middleware>\n";
    QVERIFY(bytes.size() >= 50 * 1024 * 1024);

    const long before = maxResidentKb();
    QueryAPIErrorList errors;
    ManifestParser parser(nullptr, QUrl(QStringLiteral("https://example.invalid/large.xml")), bytes, &errors, 0, {});
    QVERIFY(parser.parse());
    QVERIFY(parser.groups().size() > 10000);
    QVERIFY2(errors.isEmpty(), qPrintable(dumpErrors(errors).left(500)));
    const long grownMb = (maxResidentKb() - before) / 1024;
    qInfo("50 MB manifest: %d groups, peak memory grew by %ld MB", parser.groups().size(), grownMb);
    QVERIFY(grownMb < 2000);
}

void TestManifestParser::deepNesting()
{
    // Unknown elements nested far deeper than any stack would take by recursion.
    const int depth = 200000;
    QByteArray nested;
    nested.reserve(depth * 8);
    for (int i = 0; i < depth; ++i)
        nested += "<x>";
    nested += "deep";
    for (int i = 0; i < depth; ++i)
        nested += "</x>";
    const QByteArray document = "<apps><app><name>N</name><id>a</id><uri>https://h.invalid/a</uri><extra>" + nested
        + "</extra><versions><version flow_version=\"2.0\"><num>" + nested
        + "</num><commit>c1</commit></version></versions></app></apps>";
    const Result result = parse(document, QStringLiteral("deep.xml"));
    QVERIFY(result.parsed);
    QCOMPARE(result.groups.size(), 1);
    QCOMPARE(result.groups.first()->items().first()->versionNum(), QStringLiteral("deep"));
}

void TestManifestParser::keptInputsReplay()
{
    // Inputs the fuzzer kept: each is read and merged without fault.
    for (const QString& name : data().entryList({"fuzz-manifestparser-*"}, QDir::Files)) {
        const Result result = parse(readFileBytes(data().filePath(name)), name);
        ManifestDbMaker maker(Version(QStringLiteral("3.1")));
        for (const auto& group : result.groups) {
            maker.addGroup(group);
            maker.addGroup(group->clone());
        }
        for (const auto& group : maker.allGroups())
            QVERIFY(maker.findGroup(group->id()));
    }
}

QTEST_GUILESS_MAIN(TestManifestParser)
#include "tst_manifestparser.moc"
