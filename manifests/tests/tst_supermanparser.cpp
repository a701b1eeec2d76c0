#include "manifests/supermanparser.h"

#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/encodeddocument.h"
#include "testsupport/environment/errortexts.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

const char kUrl[] = "https://ann:s3cret@host.invalid/sm/super.xml";

// The super-manifest the manifest writer produces for local content.
const char kLocalContent[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<super-manifest version="2.0">
  <app-manifest-list>
    <app-manifest dependency-url="dependencies-manifest.xml" capability-url="capabilities-manifest.json">
      <uri>app-manifest.xml</uri>
    </app-manifest>
  </app-manifest-list>
  <board-manifest-list>
    <board-manifest dependency-url="dependencies-manifest.xml" capability-url="capabilities-manifest.json">
      <uri>board-manifest.xml</uri>
    </board-manifest>
  </board-manifest-list>
  <middleware-manifest-list>
    <middleware-manifest dependency-url="dependencies-manifest.xml" capability-url="capabilities-manifest.json">
      <uri>middleware-manifest.xml</uri>
    </middleware-manifest>
  </middleware-manifest-list>
</super-manifest>
)";

long maxResidentKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class tst_SuperManParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parameterEntitiesStayUnexpanded();
    void keptFuzzInputs();
};

void tst_SuperManParser::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("entries"); // "manifest | dependency | capability"
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("steps");

    const QString url = QStringLiteral("https://ann@host.invalid/sm/super.xml");

    QTest::newRow("empty text: only the finish step")
        << QString() << false << QStringList()
        << QStringList {"ERROR:XML error parsing '" + url + "'. Location 1,0. Error: Premature end of document."}
        << "f3-";
    QTest::newRow("another root") << "<?xml version=\"1.0\"?>\n<middleware version=\"2.0\"/>\n"
                                  << false << QStringList()
                                  << QStringList {"ERROR:Expected <super-manifest> but found <middleware> [url: " + url
                                                  + ", line: 2]"}
                                  << "f3-";
    QTest::newRow("no lists") << "<super-manifest/>" << true << QStringList() << QStringList()
                              << "s3 s4 f4+ s4 f4+ s4 f4+ f3+";
    QTest::newRow("the local content super-manifest")
        << QString::fromLatin1(kLocalContent) << true
        << QStringList {"app-manifest.xml | dependencies-manifest.xml | capabilities-manifest.json",
                        "board-manifest.xml | dependencies-manifest.xml | capabilities-manifest.json",
                        "middleware-manifest.xml | dependencies-manifest.xml | capabilities-manifest.json"}
        << QStringList() << "s3 s4 v5 v5 v5 f4+ s4 v5 v5 v5 f4+ s4 v5 v5 v5 f4+ f3+";
    QTest::newRow("board lists first, two of them; apps still first")
        << "<super-manifest>\n"
           "<board-manifest-list><board-manifest><uri>b1.xml</uri></board-manifest></board-manifest-list>\n"
           "<app-manifest-list><app-manifest><uri>a.xml</uri></app-manifest></app-manifest-list>\n"
           "<board-manifest-list><board-manifest><uri>b2.xml</uri></board-manifest>"
           "<board-manifest><uri>b3.xml</uri></board-manifest></board-manifest-list>\n"
           "</super-manifest>"
        << true << QStringList {"a.xml |  | ", "b1.xml |  | ", "b2.xml |  | ", "b3.xml |  | "} << QStringList()
        << "s3 s4 v5 f4+ s4 v5 v5 v5 f4+ s4 f4+ f3+";
    QTest::newRow("blank uri: a warning, the attributes still logged, no entry")
        << "<super-manifest>\n<middleware-manifest-list>\n"
           "<middleware-manifest dependency-url=\" d.xml \" capability-url=\"c.json\">\n"
           "<uri> \n </uri></middleware-manifest>\n"
           "<middleware-manifest><uri>\n  m.xml\n  </uri></middleware-manifest>\n"
           "</middleware-manifest-list>\n</super-manifest>"
        << true << QStringList {"m.xml |  | "}
        << QStringList {"WARNING:The field \"URI\" is missing [url: " + url + ", line: 3]"}
        << "s3 s4 f4+ s4 f4+ s4 v5 v5 v5 f4- f3+";
    QTest::newRow("dependency-url of blanks counts as absent; no uri element")
        << "<super-manifest><app-manifest-list><app-manifest dependency-url=\"   \"/>"
           "<app-manifest dependency-url=\"   \"><uri>a.xml</uri></app-manifest></app-manifest-list></super-manifest>"
        << true << QStringList {"a.xml |  | "}
        << QStringList {"WARNING:The field \"URI\" is missing [url: " + url + ", line: 1]"}
        << "s3 s4 v5 f4- s4 f4+ s4 f4+ f3+";
    QTest::newRow("only direct children; the first uri; all text below it")
        << "<super-manifest><app-manifest-list>"
           "<group><app-manifest><uri>hidden.xml</uri></app-manifest></group>"
           "<app-manifest><other><uri>no.xml</uri></other><uri>a<b>/x</b>.xml</uri><uri>second.xml</uri>"
           "</app-manifest></app-manifest-list><x><app-manifest-list/></x></super-manifest>"
        << true << QStringList {"a/x.xml |  | "} << QStringList() << "s3 s4 v5 f4+ s4 f4+ s4 f4+ f3+";
    QTest::newRow("text after the root") << "<super-manifest/><super-manifest/>" << false << QStringList()
                                         << QStringList {"ERROR:XML error parsing '" + url
                                                         + "'. Location 1,34. Error: Extra content at end of document."}
                                         << "f3-";
    // Each level expands ten times: far past the reader's expansion limit.
    QString bomb = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE super-manifest [\n<!ENTITY e0 \"xxxxxxxxxx\">\n");
    for (int i = 1; i < 10; ++i)
        bomb += QStringLiteral("<!ENTITY e%1 \"%2\">\n").arg(i).arg(QStringLiteral("&e%1;").arg(i - 1).repeated(10));
    bomb += QStringLiteral("]>\n<super-manifest><app-manifest-list><app-manifest><uri>&e9;</uri></app-manifest>"
                           "</app-manifest-list></super-manifest>\n");
    // A super-manifest needs no DTD: declared entities are refused before any expands.
    const auto refused = [&url](int line) {
        return QStringList {
            QStringLiteral("ERROR:XML error parsing '%1'. Location %2,1. Error: entity declarations are "
                           "not accepted")
                .arg(url)
                .arg(line)};
    };
    QTest::newRow("nested entities") << bomb << false << QStringList() << refused(3) << "f3-";
    QString references = QStringLiteral("<!DOCTYPE super-manifest [\n<!ENTITY a \"%1\">\n]>\n<super-manifest>"
                                        "<app-manifest-list><app-manifest><uri>")
                             .arg(QString(4000, 'a'));
    references += QStringLiteral("&a;").repeated(50000)
        + QStringLiteral("</uri></app-manifest></app-manifest-list>"
                         "</super-manifest>\n");
    QTest::newRow("50,000 entity references") << references << false << QStringList() << refused(2) << "f3-";

    // The loader reads a super-manifest as UTF-8 whatever it declares, and
    // so does the reader of that text: a body in another encoding is no
    // XML, never a DTD that expands.
    const QString body = QStringLiteral("\n<!DOCTYPE super-manifest [\n<!ENTITY a \"%1\">\n]>\n<super-manifest>"
                                        "<app-manifest-list><app-manifest><uri>%2</uri></app-manifest>"
                                        "</app-manifest-list></super-manifest>\n")
                             .arg(QString(4000, 'a'), QStringLiteral("&a;").repeated(500));
    const QStringList notXml {"ERROR:XML error parsing '" + url + "'. Location *"};
    QTest::newRow("entity references in IBM037, read as the loader reads it")
        << QString::fromUtf8(encodedDocument(QStringLiteral("IBM037"), body)) << false << QStringList() << notXml
        << "f3-";
    QTest::newRow("entity references in UTF-16, read as the loader reads it")
        << QString::fromUtf8(encodedDocument(QStringLiteral("UTF-16"), body)) << false << QStringList() << notXml
        << "f3-";
    QTest::newRow("entity references in UTF-8 naming IBM037") << QStringLiteral("<?xml version=\"1.0\" encoding=\"IBM037\"?>") + body
                                                              << false << QStringList() << refused(3) << "f3-";
    // A declaration of two names is refused where the second stands, as
    // every reader of outside XML refuses it.
    const auto twiceNamed = [&url](int column) {
        return QStringList {
            QStringLiteral("ERROR:XML error parsing '%1'. Location 1,%2. Error: an XML declaration must "
                           "give its version, then at most one encoding, then at most one standalone, "
                           "in the form XML defines")
                .arg(url)
                .arg(column)};
    };
    const QString parameters = QStringLiteral("\n<!DOCTYPE super-manifest [\n<!ENTITY % c \"<!-- %1 -->\">\n%2\n]>\n"
                                              "<super-manifest/>\n")
                                   .arg(QString(4000, QLatin1Char('x')), QStringLiteral("%c;").repeated(500));
    QTest::newRow("entity references in UTF-8 naming UTF-8, then IBM037")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"IBM037\"?>") + body << false
        << QStringList() << twiceNamed(38) << "f3-";
    QTest::newRow("parameter entities in UTF-8 naming IBM037, then ISO-8859-1")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"IBM037\" encoding=\"ISO-8859-1\"?>") + parameters << false
        << QStringList() << twiceNamed(39) << "f3-";
}

void tst_SuperManParser::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, success);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, errors);
    QFETCH(QString, steps);

    SuperManParser parser(nullptr, QDir(), text, QUrl(QString::fromLatin1(kUrl)));
    QStringList progress;
    connect(&parser, &SuperManParser::startStep, this,
            [&](int level, const QString&) { progress << QStringLiteral("s%1").arg(level); });
    connect(&parser, &SuperManParser::finishStep, this, [&](int level, const QString&, bool ok) {
        progress << QStringLiteral("f%1%2").arg(level).arg(ok ? '+' : '-');
    });
    connect(&parser, &SuperManParser::verboseOutput, this, [&](int level, const QString& step) {
        progress << QStringLiteral("v%1").arg(level);
        QVERIFY(!step.contains(QStringLiteral("s3cret")));
    });

    QCOMPARE(parser.parse(), success);
    QStringList found;
    for (const SuperManifestEntry& entry : parser.entries())
        found << QStringLiteral("%1 | %2 | %3")
                     .arg(entry.manifestUrl.toString(), entry.dependencyUrl.toString(), entry.capabilityUrl.toString());
    QCOMPARE(found, entries);
    const QStringList texts = typedErrorTexts(parser.errors());
    if (errors.size() == 1 && errors.first().endsWith(QLatin1Char('*'))) {
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(errors.first().chopped(1)), qPrintable(texts.first()));
    } else {
        QCOMPARE(texts, errors);
    }
    QCOMPARE(progress.join(QLatin1Char(' ')), steps);
}

void tst_SuperManParser::parameterEntitiesStayUnexpanded()
{
    // Parameter entities expand inside the DTD, before the reader reports
    // it: 25,000 references to a 4,000-character comment are 100 million
    // characters from 100 KB.
    const QString text = QStringLiteral("<!DOCTYPE super-manifest [\n<!ENTITY % c \"<!-- %1 -->\">\n%2\n]>\n"
                                        "<super-manifest/>\n")
                             .arg(QString(4000, QLatin1Char('x')), QStringLiteral("%c;").repeated(25000));
    const QString refused = QStringLiteral("ERROR:XML error parsing 'https://ann@host.invalid/sm/super.xml'. "
                                           "Location 2,1. Error: entity declarations are not accepted");
    // Checked in a copy of the process, which a flood cannot stop.
    QVERIFY(sentreltest::returnsWithin(60000, [&] {
        const long before = maxResidentKb();
        SuperManParser parser(nullptr, QDir(), text, QUrl(QString::fromLatin1(kUrl)));
        const bool parsed = parser.parse();
        const long grownKb = maxResidentKb() - before;
        const QStringList texts = typedErrorTexts(parser.errors());
        if (parsed || texts != QStringList {refused} || grownKb > 64 * 1024) {
            qWarning("grew by %ld KiB: %s", grownKb, qPrintable(texts.join(QLatin1Char('\n'))));
            ::_exit(1);
        }
    }));
}

void tst_SuperManParser::keptFuzzInputs()
{
    // The fuzz target's seeds and every input it found kept here; each must
    // parse without harm.
    QDirIterator inputs(QStringLiteral(SENTREL_TEST_DATA_DIR "/supermanifest"), QDir::Files);
    int count = 0;
    while (inputs.hasNext()) {
        ++count;
        QFile file(inputs.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        SuperManParser parser(nullptr, QDir(), QString::fromUtf8(file.readAll()), QUrl(QStringLiteral("file:///f")));
        parser.parse();
    }
    QVERIFY(count > 0);
}

QTEST_GUILESS_MAIN(tst_SuperManParser)
#include "tst_supermanparser.moc"
