/*
 * Qt Test cases for the version-file readers and readVersionAttribute. Each data function builds a
 * table of rows; readers writes a row's bytes into a fresh numbered file in a temporary directory
 * through write, then calls the text or XML reader with a result preset to 9.9 and a message
 * preset to "old", and checks the outputs on success and on failure. versionAttribute does the
 * same for readVersionAttribute with a value preset to -7. All rows share the directory and the
 * counter, so every row that writes gets its own file.
 */
#include "environment/versions/version.h"
#include "environment/versions/versionfiles.h"
#include "testsupport/environment/encodeddocument.h"

#include <QTextCodec>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

class TstVersionFiles : public QObject
{
    Q_OBJECT
private slots:
    void readers_data();
    void readers();
    void versionAttribute_data();
    void versionAttribute();

private:
    // Writes content to a new file in m_dir and returns its path; the path is returned whether or
    // not the open succeeded.
    QString write(const QByteArray& content);
    QTemporaryDir m_dir;
    int m_count = 0;
};

QString TstVersionFiles::write(const QByteArray& content)
{
    // The pre-increment makes the first name file1, then file2 and so on, so no row reads another
    // row's file.
    const QString path = m_dir.filePath(QString("file%1").arg(++m_count));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

void TstVersionFiles::readers_data()
{
    QTest::addColumn<bool>("xml");
    QTest::addColumn<QByteArray>("content"); // "<missing>": no file
    QTest::addColumn<QString>("version"); // full text when read, else empty
    QTest::addColumn<QString>("error"); // %1 is the path; "<untouched>" keeps the old text

    // The %1 placeholders are filled with the file's path in readers; the trailing "Invalid
    // version" is the exception text that Version throws.
    const QString invalid = "file '%1' the text was not a valid version - Invalid version";
    const QString twoLines = "file '%1' had more than a single line of information";
    QTest::newRow("txt") << false << QByteArray("1.2.3\n") << "1.2.3"
                         << "";
    // Later lines that trim to empty, including "  \r\n", are allowed after the version line.
    QTest::newRow("txt, blank lines after") << false << QByteArray("1.2.3\n\n  \r\n") << "1.2.3"
                                            << "";
    QTest::newRow("txt, no line end, blanks") << false << QByteArray(" 4.5 ") << "4.5"
                                              << "";
    QTest::newRow("txt, CRLF") << false << QByteArray("2.0.1\r\n") << "2.0.1"
                               << "";
    QTest::newRow("txt, two lines") << false << QByteArray("1.2\n3\n") << "" << twoLines;
    // readLine returns an empty first line, so "1.2.3" is a non-blank later line and the row fails
    // as two lines, not as an invalid version.
    QTest::newRow("txt, blank first line") << false << QByteArray("\n1.2.3\n") << "" << twoLines;
    QTest::newRow("txt, empty") << false << QByteArray() << ""
                                << "file '%1' was empty";
    // Splits into "1", "" and "2"; the empty piece fails conversion, so Version throws.
    QTest::newRow("txt, invalid") << false << QByteArray("1..2\n") << "" << invalid;
    QTest::newRow("txt, missing") << false << QByteArray("<missing>") << ""
                                  << "could not open file '%1' for reading";
    // The declaration is not an element, so the reader skips it; Version trims the spaces around
    // 3.1.4.
    QTest::newRow("xml") << true << QByteArray("<?xml version=\"1.0\"?>\n<version> 3.1.4 </version>\n") << "3.1.4"
                         << "";
    QTest::newRow("xml, capitals") << true << QByteArray("<VERSION>2.0</VERSION>") << "2.0"
                                   << "";
    // element.text() joins the text of the descendants, "1." and "7", into 1.7.
    QTest::newRow("xml, nested text") << true << QByteArray("<Version><a>1.</a>7</Version>") << "1.7"
                                      << "";
    // The version element is not top-level, so the reader returns false without setting the
    // message.
    QTest::newRow("xml, child element") << true << QByteArray("<info><version>1.0</version></info>") << ""
                                        << "<untouched>";
    QTest::newRow("xml, invalid value") << true << QByteArray("<version>v1</version>") << ""
                                        << "file '%1' contained a version value 'v1' that was not "
                                           "valid - Invalid version";
    QTest::newRow("xml, malformed") << true << QByteArray("<version>1.0</versio>") << ""
                                    << "file '%1' was not a valid XML file";
    QTest::newRow("xml, missing") << true << QByteArray("<missing>") << ""
                                  << "could not open file '%1' for reading";
    QTest::newRow("xml, entity declarations")
        << true << QByteArray("<!DOCTYPE version [<!ENTITY v \"1.0\">]>\n<version>&v;</version>") << ""
        << "file '%1' was not a valid XML file - entity declarations are not accepted";
    QTest::newRow("xml, a DTD without entities")
        << true << QByteArray("<!DOCTYPE version>\n<version>1.0</version>") << "1.0"
        << "";
    // The rest of a document reads in the encoding its declaration names.
    // The reader expands these entities inside the DTD, before it reports
    // it, and stops there at its own bound for one entity: the refusal comes
    // only from the look that reads the rest as the reader does.
    const QString declared
        = QStringLiteral("\n<!DOCTYPE version [<!ENTITY v \"%1\"><!ATTLIST version a CDATA \"&v;\">]>\n"
                         "<version>1.0</version>")
              .arg(QString(5000, QLatin1Char('x')));
    const QString parameters = QStringLiteral("\n<!DOCTYPE version [<!ENTITY % c \"<!-- %1 -->\">%c;]>\n"
                                              "<version>1.0</version>")
                                   .arg(QString(5000, QLatin1Char('x')));
    const QString refused = "file '%1' was not a valid XML file - entity declarations are not accepted";
    // The no-break spaces around the number are whitespace to QString::trimmed, so Version sees
    // 1.2.
    QTest::newRow("xml, Latin-1") << true << encodedDocument("ISO-8859-1", "\n<version>\u00a01.2\u00a0</version>")
                                  << "1.2" << "";
    // Each encoding gives two rows: one with a general entity used in an attribute default, and
    // one with a parameter entity.
    for (const char* encoding : {"UTF-16", "IBM037"}) {
        QTest::addRow("xml, entity declarations in %s", encoding)
            << true << encodedDocument(encoding, declared) << "" << refused;
        QTest::addRow("xml, parameter entities in %s", encoding)
            << true << encodedDocument(encoding, parameters) << "" << refused;
    }
    // A declaration naming two encodings, the rest in the last, which the
    // reader reads it in: refused before the reader reads it.
    const QString twiceNamed = "file '%1' was not a valid XML file - an XML declaration must give its version, then "
                               "at most one encoding, then at most one standalone, in the form XML defines";
    for (const auto& names : {std::make_pair("UTF-8", "IBM037"), std::make_pair("IBM037", "ISO-8859-1")}) {
        QTest::addRow("xml, entity declarations, %s then %s", names.first, names.second)
            << true << twiceNamedDocument(names.first, names.second, declared) << "" << twiceNamed;
        QTest::addRow("xml, parameter entities, %s then %s", names.first, names.second)
            << true << twiceNamedDocument(names.first, names.second, parameters) << "" << twiceNamed;
    }
    // The 1100 spaces push the end of a declaration naming IBM037 past the first 1024 characters,
    // so the file is refused with that bound in the message.
    QTest::newRow("xml, a declaration naming another encoding that ends too far in")
        << true
        << QByteArray("<?xml version=\"1.0\"") + QByteArray(1100, ' ') + "encoding=\"IBM037\"?>"
            + QTextCodec::codecForName("IBM037")->fromUnicode(QStringLiteral("<version>1.0</version>"))
        << ""
        << "file '%1' was not a valid XML file - an XML declaration that names another encoding (IBM037) must "
           "end within the first 1024 characters";
}

void TstVersionFiles::readers()
{
    QFETCH(bool, xml);
    QFETCH(QByteArray, content);
    QFETCH(QString, version);
    QFETCH(QString, error);

    // The missing row uses a name in m_dir that write never creates.
    const QString path = content == "<missing>" ? m_dir.filePath("missing") : write(content);
    // A preset version that differs from every expected value shows whether a failing read wrote
    // to result.
    const Version before("9.9");
    Version result = before;
    QString message = "old";
    const bool ok
        = xml ? readVersionFromXmlFile(path, result, message) : readVersionFromTextFile(path, result, message);

    // A row expects success exactly when its version column is non-empty.
    QCOMPARE(ok, !version.isEmpty());
    if (ok) {
        QCOMPARE(result.text(true), version);
        QCOMPARE(message, QString("old"));
        return;
    }
    QCOMPARE(result.text(true), before.text(true)); // unchanged on failure
    // Rows marked "<untouched>" expect the preset message; the others expect the template with the
    // path filled in.
    QCOMPARE(message, error == "<untouched>" ? QString("old") : error.arg(path));
}

void TstVersionFiles::versionAttribute_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("value");

    // The root element's attribute is not read: every well-formed file answers 1.
    QTest::newRow("root attribute") << QByteArray("<doc version=\"3\"/>") << true << 1;
    QTest::newRow("root attribute, any case") << QByteArray("<doc Version=\"12\"/>") << true << 1;
    QTest::newRow("root attribute not a number") << QByteArray("<doc version=\"2.0\"/>") << true << 1;
    QTest::newRow("declaration's version") << QByteArray("<?xml version=\"1.0\"?><doc/>") << true << 1;
    QTest::newRow("no attribute") << QByteArray("<doc/>") << true << 1;
    // Not well-formed, so the result is false, yet value is still 1 because it is set before the
    // file is opened.
    QTest::newRow("not XML") << QByteArray("<doc") << false << 1;
    QTest::newRow("empty") << QByteArray() << false << 1;
    QTest::newRow("entity declarations") << QByteArray("<!DOCTYPE doc [<!ENTITY e \"x\">]><doc>&e;</doc>") << false
                                         << 1;
    QTest::newRow("entity declarations in IBM037")
        << encodedDocument("IBM037", "<!DOCTYPE doc [<!ENTITY e \"x\">]><doc>&e;</doc>") << false << 1;
}

void TstVersionFiles::versionAttribute()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, result);
    QFETCH(int, value);

    // The preset lets the comparison show that value is overwritten, with 1, on every row.
    int32_t read = -7;
    QCOMPARE(readVersionAttribute(write(content), read), result);
    QCOMPARE(read, value);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstVersionFiles)
#include "tst_versionfiles.moc"
