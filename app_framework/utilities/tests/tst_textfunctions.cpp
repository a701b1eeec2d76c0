/*
 * Checks free text helpers: texts for booleans and ranges, tests for decimal and hexadecimal
 * numbers, number formatting in a base, escaping of characters above ASCII, splitting of
 * name-version texts, and replacement of ${VxMark...} marks. The table-driven tests read one row
 * at a time. escapeNonAscii and the mark helpers change the text they are given in place, while
 * splitNameVersion returns a result holding either a value or an error with a code and a message.
 */
#include "app_framework/utilities/textfunctions.h"

#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>

using namespace nimbar::config_toolkit;

class TstTextFunctions : public QObject
{
    Q_OBJECT

private slots:
    void booleanTexts();
    void numberChecks_data();
    void numberChecks();
    void formatNumber_data();
    void formatNumber();
    void escapeNonAscii_data();
    void escapeNonAscii();
    void splitNameVersion_data();
    void splitNameVersion();
    void marks();
};

void TstTextFunctions::booleanTexts()
{
    QCOMPARE(boolText(true), QStringLiteral("true"));
    QCOMPARE(boolText(false), QStringLiteral("false"));
    // Comparing addresses shows that boolText hands back a reference to the same object each time.
    QCOMPARE(&boolText(true), &boolText(true)); // one constant, not a new text each time
    // Any letter case of true matches, while other words, digits and surrounding spaces do not.
    for (const char* yes : {"true", "TRUE", "True"})
        QVERIFY2(isTrueText(QLatin1String(yes)), yes);
    for (const char* no : {"1", "yes", "", "truex", " true"})
        QVERIFY2(!isTrueText(QLatin1String(no)), no);
    QCOMPARE(rangeText(QStringLiteral("0"), QStringLiteral("7")), QStringLiteral("0-7"));
}

void TstTextFunctions::numberChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decimalInteger");
    QTest::addColumn<bool>("decimalNumber");
    QTest::addColumn<bool>("hexNumber");
    // The whole text must match, so a sign, a trailing newline, a point at the end or a second
    // point fail. Hex needs a 0x or 0X prefix and at least one hex digit, and every decimal
    // integer also passes as a decimal number.
    QTest::newRow("empty") << "" << false << false << false;
    QTest::newRow("15") << "15" << true << true << false;
    QTest::newRow("-1") << "-1" << false << false << false;
    QTest::newRow("1.0") << "1.0" << false << true << false;
    QTest::newRow("1.5") << "1.5" << false << true << false;
    QTest::newRow(".5") << ".5" << false << true << false;
    QTest::newRow("1.") << "1." << false << false << false;
    QTest::newRow("1.2.3") << "1.2.3" << false << false << false;
    QTest::newRow("trailing newline") << "15\n" << false << false << false;
    QTest::newRow("0x1F") << "0x1F" << false << false << true;
    QTest::newRow("0XAB") << "0XAB" << false << false << true;
    QTest::newRow("1F") << "1F" << false << false << false;
    QTest::newRow("0x") << "0x" << false << false << false;
    QTest::newRow("0x1G") << "0x1G" << false << false << false;
}

void TstTextFunctions::numberChecks()
{
    QFETCH(QString, text);
    QFETCH(bool, decimalInteger);
    QFETCH(bool, decimalNumber);
    QFETCH(bool, hexNumber);
    QCOMPARE(isDecimalInteger(text), decimalInteger);
    QCOMPARE(isDecimalNumber(text), decimalNumber);
    QCOMPARE(isHexNumber(text), hexNumber);
}

void TstTextFunctions::formatNumber_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // Width counts digits only, not the prefix, so 255 in base 16 at width 4 is 00FF after 0x.
    // Base 16 gets 0x, base 8 a leading 0, and the other bases shown get nothing.
    QTest::newRow("hex, width 4") << 255u << 16 << 4 << "0x00FF";
    QTest::newRow("octal") << 8u << 8 << 0 << "010";
    QTest::newRow("decimal, width 5") << 42u << 10 << 5 << "00042";
    QTest::newRow("hex zero, width 0") << 0u << 16 << 0 << "0x0";
    // A width below the digit count does not cut digits.
    QTest::newRow("width below the digits") << 0xABCDu << 16 << 2 << "0xABCD";
    QTest::newRow("binary") << 5u << 2 << 4 << "0101";
    QTest::newRow("largest value") << 0xFFFFFFFFu << 16 << 0 << "0xFFFFFFFF";
    // A negative width pads nothing.
    QTest::newRow("negative width") << 7u << 10 << -3 << "7";
    // Bases Qt cannot write would divide by zero or never end.
    QTest::newRow("base 0") << 12u << 0 << 0 << "12";
    QTest::newRow("base 1") << 12u << 1 << 0 << "12";
}

void TstTextFunctions::formatNumber()
{
    QFETCH(uint, value);
    QFETCH(int, base);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(nimbar::config_toolkit::formatNumber(value, base, width), expected);
}

void TstTextFunctions::escapeNonAscii_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain ASCII") << "abc <x> &amp; 1"
                                 << "abc <x> &amp; 1";
    QTest::newRow("e acute and star") << QString::fromUtf8("é*") << "&#xE9;&#x2A;";
    QTest::newRow("repeated character") << QString::fromUtf8("ä-ä") << "&#xE4;-&#xE4;";
    // Characters outside the basic plane are escaped one UTF-16 unit at a time, not as one code
    // point.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\x9F\x98\x80") << "&#xD83D;&#xDE00;";
    // Code 127 stays, so escaping starts above it.
    QTest::newRow("127 stays") << QString(QChar(127)) << QString(QChar(127));
    QTest::newRow("empty") << ""
                           << "";
}

void TstTextFunctions::escapeNonAscii()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Escaping changes the text in place.
    nimbar::config_toolkit::escapeNonAscii(text);
    QCOMPARE(text, expected);
}

void TstTextFunctions::splitNameVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<VxVersion>("version");
    QTest::addColumn<QString>("failure");
    // Each failure must carry code -1 and exactly the expected message.
    const QString dash = QStringLiteral("Exactly 1 dash should be in the string.");
    QTest::newRow("lib-1.2") << "lib-1.2"
                             << "lib" << VxVersion(1, 2) << "";
    QTest::newRow("no dash") << "lib"
                             << "" << VxVersion() << dash;
    QTest::newRow("two dashes") << "my-lib-1.2"
                                << "" << VxVersion() << dash;
    QTest::newRow("dash at the end") << "lib-"
                                     << "" << VxVersion() << "String version is empty";
    QTest::newRow("bad version") << "lib-x"
                                 << "" << VxVersion() << "Invalid version number: x";
    // Nothing before the dash is still accepted, giving an empty name with a version of 2.0.
    QTest::newRow("empty name") << "-2"
                                << "" << VxVersion(2, 0) << "";
}

void TstTextFunctions::splitNameVersion()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(VxVersion, version);
    QFETCH(QString, failure);
    const auto result = nimbar::config_toolkit::splitNameVersion(text);
    if (!failure.isEmpty()) {
        QVERIFY_VX_FAILS(result);
        QCOMPARE(result.error().code(), -1);
        QCOMPARE(result.error().message(), failure);
        return;
    }
    QVERIFY_VX(result);
    QCOMPARE(result.value().first, name);
    QCOMPARE(result.value().second, version);
}

void TstTextFunctions::marks()
{
    QString text = QStringLiteral("${VxMarkName} is ${VxMarkSize} and ${VxMarkName}; ${VxMarkOther} ${VxMarkname}");
    // Keys match case-sensitively, and unknown marks stay as written.
    replaceMarks({{"Name", QStringLiteral("a")}, {"Size", QStringLiteral("4")}}, text);
    QCOMPARE(text, QStringLiteral("a is 4 and a; ${VxMarkOther} ${VxMarkname}"));

    // A value holding a later mark is replaced as well; an earlier one is not.
    text = QStringLiteral("${VxMarkFirst}");
    replaceMarks({{"First", QStringLiteral("${VxMarkSecond}")}, {"Second", QStringLiteral("2")}}, text);
    QCOMPARE(text, QStringLiteral("2"));
    text = QStringLiteral("${VxMarkSecond}");
    replaceMarks({{"First", QStringLiteral("1")}, {"Second", QStringLiteral("${VxMarkFirst}")}}, text);
    QCOMPARE(text, QStringLiteral("${VxMarkFirst}"));

    // Only the full ${VxMark...} form is a mark. The argument assigns the text before the call
    // reads it.
    replaceMark(QStringLiteral("X"), QStringLiteral("y"), text = QStringLiteral("$VxMarkX {VxMarkX} ${VxMarkX}"));
    QCOMPARE(text, QStringLiteral("$VxMarkX {VxMarkX} y"));
}

QTEST_MAIN(TstTextFunctions)
#include "tst_textfunctions.moc"
