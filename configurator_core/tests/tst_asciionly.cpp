/*
 * Checks asciiOnly with data rows. ASCII text including tab, newline and tilde comes back
 * unchanged. DEL and the non-ASCII characters of each row are removed, and a text made only of
 * them becomes empty.
 */
#include "configurator_core/values/asciionly.h"

#include <QtTest>

using namespace nimbar::config_toolkit;

class TstAsciiOnly : public QObject
{
    Q_OBJECT
private slots:
    void filter_data();
    void filter();
};

void TstAsciiOnly::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii kept") << "Sentrel 1.40\t\n~"
                                << "Sentrel 1.40\t\n~";
    // The literal is split because a hex escape would otherwise swallow the following hex digit b.
    QTest::newRow("DEL removed") << "a\x7f"
                                    "b"
                                 << "ab";
    // Split for the same reason: e is a hex digit.
    QTest::newRow("latin-1 removed") << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                          "e")
                                     << "Gre";
    QTest::newRow("surrogate pair removed") << QString::fromUtf8("x\xf0\x9f\x98\x80y") << "xy";
    QTest::newRow("only non-ascii") << QString::fromUtf8("\xe2\x84\xa2") << QString();
}

void TstAsciiOnly::filter()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(asciiOnly(text), expected);
}

QTEST_GUILESS_MAIN(TstAsciiOnly)
#include "tst_asciionly.moc"
