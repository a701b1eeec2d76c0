#include "environment/versions/capabilities.h"

#include <QtTest>

#include <algorithm>

using namespace tessaro::nbk::nbkqueryapi;

class TstCapabilities : public QObject
{
    Q_OBJECT
private slots:
    void splitCommaList_data();
    void splitCommaList();
    void parseCapabilities_data();
    void parseCapabilities();
    void keepsExistingContent();
    void nameRegex();
};

void TstCapabilities::splitCommaList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("options"); // removeEmpty and removeDuplicates together
    QTest::addColumn<QStringList>("parts");

    const QString mixed = " a, b ,,a, ";
    QTest::newRow("mixed, options") << mixed << true << QStringList {"a", "b"};
    QTest::newRow("mixed, no options") << mixed << false << QStringList {"a", "b", "a", ""};
    QTest::newRow("two commas, options") << ",," << true << QStringList {};
    QTest::newRow("two commas, no options") << ",," << false << QStringList {};
    QTest::newRow("single") << "  x  " << true << QStringList {"x"};
    QTest::newRow("empty") << "" << false << QStringList {};
    QTest::newRow("order kept") << "c,b,a,b" << true << QStringList {"c", "b", "a"};
}

void TstCapabilities::splitCommaList()
{
    QFETCH(QString, text);
    QFETCH(bool, options);
    QFETCH(QStringList, parts);

    QCOMPARE(tessaro::nbk::nbkqueryapi::splitCommaList(text, options, options), parts);
    if (options)
        QCOMPARE(tessaro::nbk::nbkqueryapi::splitCommaList(text), parts);
}

void TstCapabilities::parseCapabilities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries"); // sorted
    QTest::addColumn<QStringList>("invalid");
    QTest::addColumn<bool>("result");

    QTest::newRow("names and alternatives")
        << "cap_a [cap_b, cap_c] cap_a" << QStringList {"cap_a", "cap_b,cap_c"} << QStringList {} << true;
    QTest::newRow("invalid name") << "x-y" << QStringList {} << QStringList {"x-y"} << false;
    QTest::newRow("invalid alternative") << "[ok, 9bad]" << QStringList {"ok"} << QStringList {"9bad"} << false;
    QTest::newRow("comma without brackets") << "a,b" << QStringList {"a,b"} << QStringList {} << true;
    QTest::newRow("same with brackets") << "[a,b]" << QStringList {"a,b"} << QStringList {} << true;
    QTest::newRow("empty brackets") << "[ ]" << QStringList {} << QStringList {} << true;
    QTest::newRow("lone bracket") << "[" << QStringList {"["} << QStringList {} << true;
    QTest::newRow("empty text") << "" << QStringList {} << QStringList {} << true;
    QTest::newRow("repeated alternatives")
        << "[b, a, b] x\t_y" << QStringList {"_y", "b,a", "x"} << QStringList {} << true;
    QTest::newRow("non-ascii letter") << QString::fromUtf8("größe ok") << QStringList {"ok"}
                                      << QStringList {QString::fromUtf8("größe")} << false;
}

void TstCapabilities::parseCapabilities()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, invalid);
    QFETCH(bool, result);

    QSet<QString> capabilities;
    QStringList invalidNames;
    QCOMPARE(tessaro::nbk::nbkqueryapi::parseCapabilities(text, capabilities, invalidNames), result);
    QStringList sorted = capabilities.values();
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted, entries);
    QCOMPARE(invalidNames, invalid);
}

void TstCapabilities::keepsExistingContent()
{
    QSet<QString> capabilities {"old"};
    QStringList invalidNames {"earlier"};
    QVERIFY(!tessaro::nbk::nbkqueryapi::parseCapabilities("old new 1st", capabilities, invalidNames));
    QCOMPARE(capabilities, (QSet<QString> {"old", "new"}));
    QCOMPARE(invalidNames, (QStringList {"earlier", "1st"}));
}

void TstCapabilities::nameRegex()
{
    const QRegularExpression& re = capabilityNameRegex();
    QVERIFY(re.match("_a9").hasMatch());
    QVERIFY(!re.match("a b").hasMatch());
    QVERIFY(!re.match("").hasMatch());
}

QTEST_GUILESS_MAIN(TstCapabilities)
#include "tst_capabilities.moc"
