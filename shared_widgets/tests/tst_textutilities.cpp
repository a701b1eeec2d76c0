/*
 * Tests the text helpers: identifier conversion, boolean texts, escaping of characters outside
 * ASCII, reading text files, recognising and formatting numbers, replacing markers, and the
 * regular-expression filter offered both as matchesFilter and as FilterPattern. Most checks are
 * data-driven: each _data slot fills a table that QtTest passes row by row to the slot of the same
 * name, which reads it with QFETCH. The filter tests also check that a search stops at a work
 * bound for each text and reports TooCostly instead of running for a long time, even when the
 * pattern tries to lift engine limits. Runs without a GUI.
 */
#include "shared_widgets/filterpattern.h"
#include "shared_widgets/textutilities.h"
#include "testsupport/environment/boundedcall.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::shared_toolkit;

class TstTextUtilities : public QObject
{
    Q_OBJECT
private slots:
    void identifier_data();
    void identifier();
    void booleans();
    void escape_data();
    void escape();
    void readFile();
    void numbers_data();
    void numbers();
    void numberTexts_data();
    void numberTexts();
    void filter_data();
    void filter();
    void backtrackingFilterStops();
    void boundPerText_data();
    void boundPerText();
    void startItemsKeepTheBound_data();
    void startItemsKeepTheBound();
    void markers();
};

void TstTextUtilities::identifier_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Each run of characters that are not kept becomes one underscore, so "my-lib 2.0" turns into
    // "my_lib_2_0".
    QTest::newRow("runs inside") << "my-lib 2.0"
                                 << "my_lib_2_0";
    QTest::newRow("one space") << "a b"
                               << "a_b";
    QTest::newRow("run at the end") << "ab  "
                                    << "ab";
    QTest::newRow("leading digit") << "9abc"
                                   << "_9abc";
    // A leading run becomes a single underscore and a trailing run is dropped, which turns "--x--"
    // into "_x".
    QTest::newRow("leading run") << "--x--"
                                 << "_x";
    // When nothing is kept, the result is "_" rather than an empty string.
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

void TstTextUtilities::booleans()
{
    QCOMPARE(boolText(true), QStringLiteral("true"));
    QCOMPARE(boolText(false), QStringLiteral("false"));
    // The same object every time: callers may keep the reference.
    QCOMPARE(&boolText(true), &boolText(true));
    QVERIFY(isTrueText(QStringLiteral("True")) && isTrueText(QStringLiteral("TRUE")));
    // Only the word true in some mix of cases counts; surrounding blanks, digits, synonyms and the
    // empty string all give false.
    for (const char* text : {" true", "1", "yes", "truee", ""})
        QVERIFY2(!isTrueText(QString::fromLatin1(text)), text);
}

void TstTextUtilities::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Markup characters are left alone; only the star and characters outside ASCII become
    // hexadecimal references.
    QTest::newRow("plain ASCII stays") << "a<b>&c"
                                       << "a<b>&c";
    QTest::newRow("stars") << "**"
                           << "&#x2A;&#x2A;";
    QTest::newRow("Latin-1 and euro, every occurrence")
        << QString::fromUtf8("a*\xc3\xa9\xe2\x82\xac\xc3\xa9") << "a&#x2A;&#xE9;&#x20AC;&#xE9;";
    // One reference per surrogate half.
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80!") << "&#xD83D;&#xDE00;!";
}

void TstTextUtilities::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // escapeNonAscii changes its argument in place, so the result is compared in text itself.
    escapeNonAscii(text);
    QCOMPARE(text, expected);
}

void TstTextUtilities::readFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("text.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("line \xc3\xa9\r\nnext\n");
    file.close();
    // The CR LF pair comes back as a single line feed, and the bytes are read as UTF-8.
    QCOMPARE(readTextFile(path), QString::fromUtf8("line \xc3\xa9\nnext\n"));

    QCOMPARE(readTextFile(dir.filePath(QStringLiteral("missing"))), QString());
    // Both a missing path and a directory give a null QString.
    QCOMPARE(readTextFile(dir.path()), QString());
    // A FIFO without a writer is refused at once instead of waiting for one.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(readTextFile(fifo), QString());
}

void TstTextUtilities::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("integer");
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<bool>("hex");
    QTest::newRow("0") << "0" << true << true << false;
    // Leading zeros are allowed, and the same text counts as both an integer and a decimal.
    QTest::newRow("0042") << "0042" << true << true << false;
    QTest::newRow("empty") << "" << false << false << false;
    // Neither sign is accepted by any of the three checks.
    QTest::newRow("-1") << "-1" << false << false << false;
    QTest::newRow("+1") << "+1" << false << false << false;
    QTest::newRow("blank 1") << " 1" << false << false << false;
    // A decimal may leave out the digits before the point but not the digits after it, which is
    // why "1." is rejected.
    QTest::newRow(".5") << ".5" << false << true << false;
    QTest::newRow("12.75") << "12.75" << false << true << false;
    QTest::newRow("1.") << "1." << false << false << false;
    QTest::newRow(".") << "." << false << false << false;
    QTest::newRow("1e3") << "1e3" << false << false << false;
    QTest::newRow("1,5") << "1,5" << false << false << false;
    // A hexadecimal text needs a 0x or 0X prefix followed by at least one digit.
    QTest::newRow("0x1F") << "0x1F" << false << false << true;
    QTest::newRow("0XaB") << "0XaB" << false << false << true;
    QTest::newRow("0x") << "0x" << false << false << false;
    QTest::newRow("1F") << "1F" << false << false << false;
    QTest::newRow("x1F") << "x1F" << false << false << false;
}

void TstTextUtilities::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, integer);
    QFETCH(bool, decimal);
    QFETCH(bool, hex);
    QCOMPARE(isIntegerText(text), integer);
    QCOMPARE(isDecimalText(text), decimal);
    QCOMPARE(isHexText(text), hex);
}

void TstTextUtilities::numberTexts_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // The width counts only the digits after the prefix: 255 in base 16 with width 4 becomes
    // 0x00FF, and the digits are upper case.
    QTest::newRow("hex padded") << 255u << 16 << 4 << "0x00FF";
    // Octal values get a leading 0, so 8 becomes "010".
    QTest::newRow("octal") << 8u << 8 << 0 << "010";
    QTest::newRow("decimal padded") << 42u << 10 << 5 << "00042";
    QTest::newRow("hex zero") << 0u << 16 << 0 << "0x0";
    QTest::newRow("binary, no prefix") << 7u << 2 << 4 << "0111";
    // A negative width pads on the right: 0xAB with width -4 becomes AB00 after the prefix.
    QTest::newRow("padded on the right") << 0xabu << 16 << -4 << "0xAB00";
    QTest::newRow("largest") << 0xffffffffu << 16 << 0 << "0xFFFFFFFF";
}

void TstTextUtilities::numberTexts()
{
    QFETCH(uint, value);
    QFETCH(int, base);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(numberText(value, base, width), expected);
}

void TstTextUtilities::filter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("empty pattern") << ""
                                   << "anything" << true;
    QTest::newRow("empty pattern, empty text") << ""
                                               << "" << true;
    QTest::newRow("any case") << "LIB"
                              << "my-lib" << true;
    QTest::newRow("anchored") << "^lib"
                              << "my-lib" << false;
    QTest::newRow("anchored at the start") << "^my"
                                           << "My first kit" << true;
    // An invalid pattern matches nothing, not even an identical text or an empty one.
    QTest::newRow("invalid pattern") << "("
                                     << "(" << false;
    QTest::newRow("invalid pattern, empty text") << "["
                                                 << "" << false;
    QTest::newRow("expression") << "kit\\s+\\d"
                                << "Kit 2" << true;
    QTest::newRow("start items") << "(*UCP)(*NO_JIT)(*NO_START_OPT)kit\\s+\\d"
                                 << "Kit 2" << true;
    // A pattern may lower the match limit: 2^14 steps are needed here.
    QTest::newRow("own lower limit") << "(*LIMIT_MATCH=10000)(a+)+!"
                                     << "aaaaaaaaaaaaaX a!" << false;
    QTest::newRow("without the lower limit") << "(a+)+!"
                                             << "aaaaaaaaaaaaaX a!" << true;
    // A start item is only recognised at the very front of a pattern, so this row expects no
    // match, the same answer an invalid pattern gives.
    QTest::newRow("start item after a verb") << "(*ACCEPT)(*NO_JIT)"
                                             << "x" << false;
    QTest::newRow("limit out of range") << "(*LIMIT_MATCH=99999999999)x"
                                        << "x" << false;
    // The options of a case-insensitive QRegularExpression: Unicode text,
    // any case beyond ASCII, but ASCII classes, one line, a dot that stops
    // at a line break.
    QTest::newRow("any case beyond ASCII") << QString::fromUtf8("ÉTÉ") << QString::fromUtf8("un été") << true;
    // The dot matches a character outside the BMP as a single character, even though it takes two
    // UTF-16 units.
    QTest::newRow("a character beyond the BMP") << "^.$" << QString::fromUtf8("\U0001F600") << true;
    QTest::newRow("ASCII word characters") << "\\w" << QString::fromUtf8("é") << false;
    QTest::newRow("ASCII digits") << "\\d" << QString::fromUtf8("\u0663") << false;
    QTest::newRow("a dot stops at a line break") << "a.b"
                                                 << "a\nb" << false;
    QTest::newRow("one line") << "^b"
                              << "a\nb" << false;
    QTest::newRow("an end before a final line break") << "a$"
                                                      << "a\n" << true;
    // The Perl escape for a code point is not accepted here, so this pattern does not match A.
    QTest::newRow("no Perl escape for a code point") << "\\u0041"
                                                     << "A" << false;
}

void TstTextUtilities::filter()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(matchesFilter(pattern, text), matches);
    // The free function and the class must give the same answer for every row.
    QCOMPARE(FilterPattern(pattern).matches(text), matches);
}

void TstTextUtilities::backtrackingFilterStops()
{
    // Exponential backtracking gives up as "no match" instead of taking
    // about a tenth of a second per text; ordinary patterns still match
    // over long texts.
    const QString text = QString(10000, QLatin1Char('a')) + QLatin1Char('!');
    const FilterPattern backtracking(QStringLiteral("(a+)+$"));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 100; ++i)
        QVERIFY(!backtracking.matches(text));
    // This line only prints the time; the test makes no assertion about it.
    qInfo("100 backtracking matches: %lld ms", static_cast<long long>(clock.elapsed()));
    // The pattern matches the last 9000 a's followed by the final '!'.
    QVERIFY(FilterPattern(QStringLiteral("a{9000}!")).matches(text));
    QVERIFY(FilterPattern(QStringLiteral("(a)+!$")).matches(text));
}

// The engine's limit holds for each position a search starts from; a long
// text gets no more work in all than a short one. A search that reaches
// the bound counts as no match, and the pattern as too costly.
void TstTextUtilities::boundPerText_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("outcome");

    // The text is "word " repeated until it has 10000 characters, which takes 2000 repetitions,
    // followed by a final '.'.
    QString description;
    while (description.size() < 10000)
        description += QStringLiteral("word ");
    description += QLatin1Char('.');
    // The text has no y or z, so this pattern can never match, yet it is tried from every start
    // position.
    const QString searchFromEveryStart = QStringLiteral("(?:w|o|r|d| )*[yz]");
    QTest::newRow("a search from every start") << searchFromEveryStart << description << int(FilterPattern::TooCostly);
    QTest::newRow("its own limit does not raise the bound")
        << "(*LIMIT_MATCH=40000)" + searchFromEveryStart << description << int(FilterPattern::TooCostly);
    QTest::newRow("the same search over a short text")
        << searchFromEveryStart << QString(description.left(200) + '.') << int(FilterPattern::NoMatch);
    QTest::newRow("a plain word over the long text") << "word \\." << description << int(FilterPattern::Match);
    // A lower limit set inside the pattern is still reported as TooCostly.
    QTest::newRow("its own limit on a short text") << "(*LIMIT_MATCH=10000)(a+)+!"
                                                   << "aaaaaaaaaaaaaX a!" << int(FilterPattern::TooCostly);
    // The engine refuses such a text at once: no match, and nothing costly.
    QTest::newRow("a text that is no valid UTF-16")
        << "b" << QString(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << int(FilterPattern::NoMatch);

    // A lazy pattern searches from one start, or a few, to the end of the
    // text: many steps at that start, few in all.
    const auto wireless = [](int size) {
        // The text grows by 36-character chunks until it reaches size, then gets a final '.'. For
        // size 1536 that takes 43 chunks, which gives 12 + 1548 + 1 = 1561 characters.
        QString text = QStringLiteral("Wireless kit");
        while (text.size() < size)
            text += QStringLiteral(" with a radio, a sensor and the pins");
        return text + QLatin1Char('.');
    };
    for (const int size : {1536, 3 * 1024, 8 * 1024}) {
        // Matching ignores case, so "wireless" also matches the text's "Wireless".
        for (const char* lazy : {"^w.*?\\.$", "wireless.*?\\.$", "^wireless.*?$", "w.+?\\.$"}) {
            QTest::addRow("%s over %d characters", lazy, int(wireless(size).size()))
                << QString::fromLatin1(lazy) << wireless(size) << int(FilterPattern::Match);
        }
    }
    // Each step of its group keeps a capture: the engine needs more room.
    QTest::newRow("a lazy group that captures, over 16 KB")
        << "^(.)*?\\.$" << wireless(16 * 1024) << int(FilterPattern::Match);
}

void TstTextUtilities::boundPerText()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(int, outcome);
    const FilterPattern filter(pattern);
    QCOMPARE(int(filter.outcome(text)), outcome);
    // wasTooCostly is read after outcome and must agree with it.
    QCOMPARE(filter.wasTooCostly(), outcome == FilterPattern::TooCostly);
    // matchesFilter returns true only for Match; both NoMatch and TooCostly give false.
    QCOMPARE(matchesFilter(pattern, text), outcome == FilterPattern::Match);
}

// Items at the start of a pattern may switch off the engine's optimisations
// or raise its limits, which changes no answer but multiplies the work on
// every text. The filter gives the answer of the pattern without them, in
// the time the filter's bound allows.
void TstTextUtilities::startItemsKeepTheBound_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("texts");

    // A board description of 10 KB that ends in no word.
    QString description;
    while (description.size() < 10000)
        description += QStringLiteral("word ");
    description += QLatin1Char('.');
    // The match needs 2^17 steps, more than the filter allows.
    const QString beyondTheBound = QStringLiteral("aaaaaaaaaaaaaaaaX a!");

    // Even limits raised to 2000000000 do not lift the filter's own bound.
    QTest::newRow("raised limits") << "(*UCP)(*LIMIT_DEPTH=2000000000)(*LIMIT_MATCH=2000000000)"
                                      "(*LIMIT_RECURSION=2000000000)"
                                   << "(a+)+!" << beyondTheBound << 1;
    QTest::newRow("raised limit over descriptions") << "(*LIMIT_MATCH=2000000000)"
                                                    << "(\\w+\\s?)+$" << description << 5000;
    // Only the interpreter heeds a heap limit: without JIT this pattern
    // runs out of it.
    QTest::newRow("no JIT") << "(*NO_JIT)"
                            << "(*LIMIT_HEAP=1)(?:(a)|b)*!" << QString(QString(1000, QLatin1Char('a')) + '!') << 1;
    QTest::newRow("no start optimisation") << "(*NO_START_OPT)"
                                           << ".*z" << description << 2000;
    QTest::newRow("no optimisations") << "(*NO_AUTO_POSSESS)(*NO_DOTSTAR_ANCHOR)(*NO_JIT)(*NO_START_OPT)"
                                      << ".*z" << description << 2000;
}

void TstTextUtilities::startItemsKeepTheBound()
{
    QFETCH(QString, items);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(int, texts);
    const FilterPattern filter(items + pattern);
    // Adding the start items must not change the answer the pattern gives without them.
    QCOMPARE(filter.matches(text), FilterPattern(pattern).matches(text));
    // Without the bound these take minutes; with it, well under a second.
    QVERIFY(sentreltest::returnsWithin(60000, [&filter, &text, texts] {
        // Only the time matters here; the result of each match is thrown away.
        for (int i = 0; i < texts; ++i)
            filter.matches(text);
    }));
}

void TstTextUtilities::markers()
{
    QString text = QStringLiteral("x ${VxMarkDate} y ${VxMarkdate} ${VxMarkDate}");
    // Every occurrence of the marker with this exact spelling is replaced; the one spelled in a
    // different case stays as it is.
    replaceMarker("Date", QStringLiteral("2024"), text);
    QCOMPARE(text, QStringLiteral("x 2024 y ${VxMarkdate} 2024"));

    // Each pair works on the result of the previous one.
    MarkerList chain {{"A", QStringLiteral("${VxMarkB}")}, {"B", QStringLiteral("b")}};
    QString chained = QStringLiteral("[${VxMarkA}]");
    // The pairs are applied in order: A inserts ${VxMarkB}, and the B pair then replaces it with
    // b.
    chain.apply(chained);
    QCOMPARE(chained, QStringLiteral("[b]"));
    MarkerList reversed {{"B", QStringLiteral("b")}, {"A", QStringLiteral("${VxMarkB}")}};
    QString once = QStringLiteral("[${VxMarkA}]");
    // Here B runs first and finds nothing, and the ${VxMarkB} that A inserts afterwards is left in
    // the text.
    reversed.apply(once);
    QCOMPARE(once, QStringLiteral("[${VxMarkB}]"));
}

// These tests build no widgets, so the test runs with a plain core application.
QTEST_GUILESS_MAIN(TstTextUtilities)
#include "tst_textutilities.moc"
