#include "shared_widgets/textutilities.h"

#include <QtTest>

using namespace tessaro::nbk::shared_toolkit;

class TstTextUtilities : public QObject
{
    Q_OBJECT
private slots:
    void identifier_data();
    void identifier();
};

void TstTextUtilities::identifier_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("runs inside") << "my-lib 2.0"
                                 << "my_lib_2_0";
    QTest::newRow("one space") << "a b"
                               << "a_b";
    QTest::newRow("run at the end") << "ab  "
                                    << "ab";
    QTest::newRow("leading digit") << "9abc"
                                   << "_9abc";
    QTest::newRow("leading run") << "--x--"
                                 << "_x";
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow("nothing kept") << "+-"
                                  << "_";
    QTest::newRow("letters outside ASCII") << QString::fromUtf8("gr\xc3\xbc\xc3\x9f"
                                                                "e-1")
                                           << QString::fromUtf8("gr\xc3\xbc\xc3\x9f"
                                                                "e_1");
}

void TstTextUtilities::identifier()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(toIdentifier(text), expected);
}

QTEST_APPLESS_MAIN(TstTextUtilities)
#include "tst_textutilities.moc"
