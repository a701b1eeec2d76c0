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
        << encodedDocument(QStringLiteral("IBM037"),
                           QStringLiteral("\n<!DOCTYPE d [\n<!ENTITY % p \"<!-- x -->\">\n%p;\n]>\n<d/>\n"))
        << "3,1" << entities;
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

QTEST_GUILESS_MAIN(TstXmlEntities)
#include "tst_xmlentities.moc"
