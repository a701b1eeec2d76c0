/*
 * Checks the line-severity helpers and the level conversions against small tables. classify runs
 * each row of classify_data through classifyLinePrefix, classifyLine and the three has…Prefix
 * predicates, and these must all agree on the same line. orNone turns an absent severity into -1
 * so that a data row can hold it as an int. exceptionLines and the integer mappings are checked at
 * their edges.
 */
#include "shared_widgets/console/levelconversions.h"
#include "shared_widgets/console/lineseverity.h"

#include <QtTest>

#include <climits>
#include <stdexcept>

using namespace tessaro::nbk::shared_toolkit;

namespace {

// -1 stands for "no severity" in the tables.
int orNone(const std::optional<int>& value)
{
    return value ? *value : -1;
}

} // namespace

class TstLineSeverity : public QObject
{
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void exceptionLinesDropBlankOnes();
    void conversions();
};

void TstLineSeverity::classify_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("prefix");
    QTest::addColumn<int>("anywhere");
    QTest::addColumn<QString>("rest");
    // The rows show the prefix rule: optional blanks, the word in any case, then a colon, possibly
    // after blanks. rest is the text after that colon with its blanks trimmed.
    QTest::newRow("blanks, lower-case warning") << "  warning : disk low" << 3 << 3 << "disk low";
    QTest::newRow("fatal") << "FATAL:gone" << 4 << 4 << "gone";
    QTest::newRow("error in the middle") << "make, error: stop" << -1 << 4 << "make, error: stop";
    // INFO counts only as a prefix. classifyLine reports no severity for it, but in the last row
    // it still finds an error word later in the line.
    QTest::newRow("info prefix only") << "INFO: fine" << 2 << -1 << "fine";
    QTest::newRow("warning in the middle") << "x.Warning :y" << -1 << 3 << "x.Warning :y";
    QTest::newRow("no colon") << "ERROR happened" << -1 << -1 << "ERROR happened";
    // A severity word glued to letters before it does not count, neither as a prefix nor anywhere
    // in the line.
    QTest::newRow("word inside another") << "noerror: x" << -1 << -1 << "noerror: x";
    QTest::newRow("info with an error inside") << "INFO: build, error: x" << 2 << 4 << "build, error: x";
}

void TstLineSeverity::classify()
{
    QFETCH(QString, line);
    QFETCH(int, prefix);
    QFETCH(int, anywhere);
    QFETCH(QString, rest);
    // The marker shows that classifyLinePrefix always writes rest; with no prefix it writes back
    // the whole line.
    QString text = QStringLiteral("unset");
    QCOMPARE(orNone(classifyLinePrefix(line, &text)), prefix);
    QCOMPARE(text, rest);
    QCOMPARE(orNone(classifyLine(line)), anywhere);
    // The predicates follow the prefix column: 4 means error or fatal, 3 warning and 2 info.
    QCOMPARE(hasErrorPrefix(line), prefix == 4);
    QCOMPARE(hasWarningPrefix(line), prefix == 3);
    QCOMPARE(hasInfoPrefix(line), prefix == 2);
}

void TstLineSeverity::exceptionLinesDropBlankOnes()
{
    // Empty and blank-only lines drop out, but a kept line keeps its leading blank. The bytes are
    // read as UTF-8.
    const std::runtime_error error("first\n\n   \n second \xc3\xa9");
    QCOMPARE(exceptionLines(error), QStringList({QStringLiteral("first"), QString::fromUtf8(" second \xc3\xa9")}));
}

void TstLineSeverity::conversions()
{
    QCOMPARE(defaultLoggingLevel(), 3);
    // toLibraryLevel maps 2 to 0, both 3 and 5 to 1, and both 0 and INT_MAX to 2.
    const QList<QPair<int, int>> toLibrary {{2, 0}, {3, 1}, {5, 1}, {0, 2}, {INT_MAX, 2}};
    for (const auto& row : toLibrary)
        QCOMPARE(toLibraryLevel(row.first), row.second);
    // fromLibraryLevel maps 0, 1 and 2 back to 2, 3 and 5. Levels above or below that range, such
    // as 7 or -1, map to INT_MAX.
    const QList<QPair<int, int>> fromLibrary {{0, 2}, {1, 3}, {2, 5}, {7, INT_MAX}, {-1, INT_MAX}};
    for (const auto& row : fromLibrary)
        QCOMPARE(fromLibraryLevel(row.first), row.second);
    // isLevelShown passes when the two values are equal and fails when the first one is greater.
    QVERIFY(isLevelShown(3, 3));
    QVERIFY(!isLevelShown(4, 3));
    QVERIFY(isSharedLocation(1));
    QVERIFY(!isSharedLocation(0) && !isSharedLocation(2));

    // With one flag set, {0, 4} fails and {3} passes; with the other, {0, 4} passes. With both
    // set, neither {-2, 0} nor an empty list matches.
    QVERIFY(!matchesCodeClasses({0, 4}, true, false));
    QVERIFY(matchesCodeClasses({3}, true, false));
    QVERIFY(matchesCodeClasses({0, 4}, false, true));
    QVERIFY(!matchesCodeClasses({-2, 0}, true, true));
    QVERIFY(!matchesCodeClasses({}, true, true));

    // Kind 0 follows the first flag and kind 1 the second; kind 2 gives false even with both flags
    // set.
    QVERIFY(flagForKind(0, true, false));
    QVERIFY(!flagForKind(0, false, true));
    QVERIFY(flagForKind(1, false, true));
    QVERIFY(!flagForKind(2, true, true));
}

// Runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TstLineSeverity)
#include "tst_lineseverity.moc"
