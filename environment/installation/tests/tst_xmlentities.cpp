// The look for entity declarations sees a document as the XML reader reads
// it, whatever encoding the document declares: each row is checked against
// the reader itself.

#include "environment/installation/xmlentities.h"
#include "testsupport/environment/encodeddocument.h"

#include <QBuffer>
#include <QTextCodec>
#include <QXmlStreamReader>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

const QString kDoctype = QStringLiteral("\n<!DOCTYPE d [\n<!ENTITY a \"x\">\n]>\n<d>&a;</d>\n");
const QString kParameters = QStringLiteral("\n<!DOCTYPE d [\n<!ENTITY % p \"<!-- x -->\">\n%p;\n]>\n<d/>\n");

// Whether the reader reports a DTD that declares entities (a parameter
// entity's declaration included: the reader reports the DTD after it).
bool readerSeesEntities(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD)
            return !reader.entityDeclarations().isEmpty() || reader.text().contains(QLatin1String("<!ENTITY %"));
    }
    return false;
}

} // namespace

class TstXmlEntities : public QObject
{
    Q_OBJECT
private slots:
    void followsTheReadersDecoding_data();
    void followsTheReadersDecoding();
    void refusesAnyOtherDeclaration_data();
    void refusesAnyOtherDeclaration();
};

void TstXmlEntities::followsTheReadersDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("where"); // "line,column" of the refusal; empty: none
    QTest::addColumn<QString>("refusal");

    const QString entities = entityDeclarationsRefusal();
    QTest::newRow("UTF-8") << encodedDocument(QStringLiteral("UTF-8"), kDoctype) << "3,1" << entities;
    QTest::newRow("UTF-16") << encodedDocument(QStringLiteral("UTF-16"), kDoctype) << "3,1" << entities;
    QTest::newRow("Latin-1") << encodedDocument(QStringLiteral("ISO-8859-1"), kDoctype) << "3,1" << entities;
    // The declaration reads as ASCII, the rest as EBCDIC, where the whole
    // in either codec shows no DOCTYPE.
    QTest::newRow("IBM037 after the declaration")
        << encodedDocument(QStringLiteral("IBM037"), kDoctype) << "3,1" << entities;
    QTest::newRow("IBM037 parameter entity")
        << encodedDocument(QStringLiteral("IBM037"), kParameters) << "3,1" << entities;
    QTest::newRow("IBM037 without a DTD")
        << encodedDocument(QStringLiteral("IBM037"), QStringLiteral("\n<d>\u00e9t\u00e9</d>\n")) << "" << "";

    // The reader decodes its block again in the named codec and reads on
    // from the same character index: after a 41-character declaration, from
    // the 83rd byte in UTF-16. The bytes between are never read.
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>";
    QTextCodec::ConverterState noMark(QTextCodec::IgnoreHeader);
    const QByteArray rest = QTextCodec::codecForName("UTF-16LE")->fromUnicode(kDoctype.constData(), kDoctype.size(),
                                                                             &noMark);
    QTest::newRow("UTF-16 named after an ASCII declaration, read from the same character index")
        << declaration + QByteArray(declaration.size(), 'z') + rest << "3,1" << entities;
    QTest::newRow("UTF-16 named after an ASCII declaration, read from the byte after it")
        << declaration + rest << "" << "";

    QTest::newRow("unknown encoding, which the reader does not read")
        << "<?xml version=\"1.0\" encoding=\"x-unknown\"?>" + kDoctype.toUtf8() << "" << "";
    QTest::newRow("a long declaration that switches codec")
        << QByteArray("<?xml version=\"1.0\"") + QByteArray(2000, ' ') + "encoding=\"IBM037\"?>"
            + QTextCodec::codecForName("IBM037")->fromUnicode(QStringLiteral("<d/>"))
        << "1,2039"
        << "an XML declaration that names another encoding (IBM037) must end within the first 1024 characters";
    QTest::newRow("a long declaration that reads the same in the codec it names")
        << QByteArray("<?xml version=\"1.0\"") + QByteArray(2000, ' ') + "encoding=\"ISO-8859-1\"?>"
            + kDoctype.toLatin1()
        << "3,1" << entities;
    QTest::newRow("a long declaration in the document's own codec")
        << QByteArray("<?xml version=\"1.0\"") + QByteArray(2000, ' ') + "encoding=\"UTF-8\"?>" + kDoctype.toUtf8()
        << "3,1" << entities;
    QTest::newRow("a declaration in every form the grammar allows")
        << QByteArray("<?xml version = '1.0'\tencoding = 'iso-8859-1'\r\n standalone = \"no\" ?>") + kDoctype.toLatin1()
        << "4,1" << entities;
    QTest::newRow("standalone without an encoding")
        << QByteArray("<?xml version=\"1.0\" standalone='yes'?>") + kDoctype.toUtf8() << "3,1" << entities;
}

void TstXmlEntities::followsTheReadersDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, where);
    QFETCH(QString, refusal);

    // What the reader itself sees, unless the row is one the look refuses unseen.
    if (refusal != QLatin1String("an XML declaration that names another encoding (IBM037) must end within the "
                                 "first 1024 characters"))
        QCOMPARE(readerSeesEntities(bytes), !where.isEmpty());

    const EntityDeclaration inBytes = findEntityDeclaration(bytes);
    QCOMPARE(inBytes.found, !where.isEmpty());
    if (inBytes.found)
        QCOMPARE(QStringLiteral("%1,%2").arg(inBytes.line).arg(inBytes.column), where);
    QCOMPARE(inBytes.refusal, refusal);

    // From a device, past what stands before the document.
    QBuffer buffer;
    buffer.setData("ahead" + bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(buffer.seek(5));
    const EntityDeclaration onDevice = findEntityDeclaration(buffer, 1024 * 1024);
    QCOMPARE(buffer.pos(), qint64(5));
    QCOMPARE(onDevice.found, inBytes.found);
    QCOMPARE(onDevice.line, inBytes.line);
    QCOMPARE(onDevice.column, inBytes.column);
    QCOMPARE(onDevice.refusal, inBytes.refusal);
}

void TstXmlEntities::refusesAnyOtherDeclaration_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("column"); // of the refusal, on the first line
    QTest::addColumn<bool>("readerSees"); // whether the reader alone reads entity declarations from it

    // The reader applies each name in turn, and reads the rest in the last.
    QTest::newRow("UTF-8, then IBM037") << twiceNamedDocument("UTF-8", "IBM037", kDoctype) << 38 << true;
    QTest::newRow("ISO-8859-1, then IBM037") << twiceNamedDocument("ISO-8859-1", "IBM037", kDoctype) << 43 << true;
    QTest::newRow("IBM037, then ISO-8859-1") << twiceNamedDocument("IBM037", "ISO-8859-1", kDoctype) << 39 << true;
    QTest::newRow("UTF-8, then IBM037, parameter entity")
        << twiceNamedDocument("UTF-8", "IBM037", kParameters) << 38 << true;
    QTest::newRow("IBM037, then ISO-8859-1, parameter entity")
        << twiceNamedDocument("IBM037", "ISO-8859-1", kParameters) << 39 << true;
    const QString twiceUtf16 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\" encoding=\"UTF-16\"?>");
    QTest::newRow("UTF-16, named twice") << QTextCodec::codecForName("UTF-16")->fromUnicode(twiceUtf16 + kDoctype) << 39
                                         << true;
    // The reader reads a character reference in the name as its character.
    QTest::newRow("a character reference in the name")
        << "<?xml version=\"1.0\" encoding=\"IBM&#48;37\"?>" + QTextCodec::codecForName("IBM037")->fromUnicode(kDoctype)
        << 30 << true;
    const QByteArray utf8 = kDoctype.toUtf8();
    QTest::newRow("standalone twice") << "<?xml version=\"1.0\" standalone=\"yes\" standalone=\"no\"?>" + utf8 << 38
                                      << true;
    QTest::newRow("standalone before the encoding")
        << "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?>" + utf8 << 38 << false;
    QTest::newRow("an unknown pseudo-attribute")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" x=\"y\"?>" + utf8 << 38 << false;
    QTest::newRow("no version") << "<?xml encoding=\"UTF-8\"?>" + utf8 << 7 << false;
    QTest::newRow("an unended declaration") << QByteArray("<?xml version=\"1.0\" ") << 21 << false;
}

// A declaration of any other form is refused where it goes astray, in the
// bytes, from a device and in a text already decoded alike.
void TstXmlEntities::refusesAnyOtherDeclaration()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, column);
    QFETCH(bool, readerSees);

    QCOMPARE(readerSeesEntities(bytes), readerSees);
    const QString refusal = QStringLiteral("an XML declaration must give its version, then at most one encoding, then "
                                           "at most one standalone, in the form XML defines");
    QBuffer buffer;
    buffer.setData(bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const QString text = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForMib(106))->toUnicode(bytes);
    for (const EntityDeclaration& found :
         {findEntityDeclaration(bytes), findEntityDeclaration(buffer, 1024 * 1024), findEntityDeclaration(text)}) {
        QVERIFY(found.found);
        QCOMPARE(found.line, qint64(1));
        QCOMPARE(found.column, qint64(column));
        QCOMPARE(found.refusal, refusal);
    }
}

QTEST_GUILESS_MAIN(TstXmlEntities)
#include "tst_xmlentities.moc"
