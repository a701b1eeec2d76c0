#include "environment/versions/capabilities.h"

#include <QtTest>

#include <algorithm>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// The parse as it was written first, term by term through
// capabilityTermRegex: the reference the one-pass scan must agree with.
bool parseWithTheExpression(const QString& text, QSet<QString>& capabilities, QStringList& invalidNames)
{
    bool valid = true;
    QStringList entries;
    // The expression wraps its whole pattern in one group, so captured(1) is the whole match.
    QRegularExpressionMatchIterator terms = capabilityTermRegex().globalMatch(text);
    // When not even one term matches, the else branch keeps the blank-separated words unchecked,
    // so "[" alone becomes the entry "[".
    if (terms.hasNext()) {
        while (terms.hasNext()) {
            QString term = terms.next().captured(1);
            // Stripping brackets turns "[a, b]" into "a, b", which the comma split then turns into
            // the names a and b.
            term.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            QStringList names;
            for (const QString& name : tessaro::nbk::nbkqueryapi::splitCommaList(term)) {
                if (capabilityNameRegex().match(name).hasMatch()) {
                    names.append(name);
                } else {
                    invalidNames.append(name);
                    valid = false;
                }
            }
            // A term whose names all fail the name check adds no entry, but its names still reach
            // invalidNames.
            if (!names.isEmpty())
                entries.append(names.join(QLatin1Char(',')));
        }
    } else {
        // simplified() collapses every whitespace run, line feeds included, to one blank before
        // the split.
        entries = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    for (const QString& entry : qAsConst(entries))
        capabilities.insert(entry);
    return valid;
}

// The text with every code unit outside printable ASCII as \uXXXX.
QString escaped(const QString& text)
{
    QString result;
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            result += c;
        else
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    // The quotes make leading and trailing blanks visible in the message.
    return QLatin1Char('"') + result + QLatin1Char('"');
}

// Empty when both parses agree on `text`, else what differs.
QString disagreement(const QString& text)
{
    QSet<QString> expectedSet;
    QSet<QString> actualSet;
    QStringList expectedInvalid;
    QStringList actualInvalid;
    // Each parse gets its own empty containers, so one result cannot leak into the other.
    const bool expected = parseWithTheExpression(text, expectedSet, expectedInvalid);
    const bool actual = tessaro::nbk::nbkqueryapi::parseCapabilities(text, actualSet, actualInvalid);
    // Invalid names are compared as lists, so their order counts; entries are compared as sets, so
    // only membership counts.
    if (expected == actual && expectedSet == actualSet && expectedInvalid == actualInvalid)
        return QString();
    // QSet iteration order is unspecified, so both entry lists are sorted to keep the message
    // stable.
    QStringList expectedEntries = expectedSet.values();
    QStringList actualEntries = actualSet.values();
    std::sort(expectedEntries.begin(), expectedEntries.end());
    std::sort(actualEntries.begin(), actualEntries.end());
    // Each two-string arg fills two placeholders at once, and the bool flags print as 1 or 0.
    return QStringLiteral("text %1: expected %2 {%3} [%4], got %5 {%6} [%7]")
        .arg(escaped(text))
        .arg(expected)
        .arg(expectedEntries.join(QLatin1Char('|')), expectedInvalid.join(QLatin1Char('|')))
        .arg(actual)
        .arg(actualEntries.join(QLatin1Char('|')), actualInvalid.join(QLatin1Char('|')));
}

} // namespace

// Qt Test feeds the rows of each _data slot to the slot of the same name.
class TstCapabilities : public QObject
{
    Q_OBJECT
private slots:
    void splitCommaList_data();
    void splitCommaList();
    void parseCapabilities_data();
    void parseCapabilities();
    void keepsExistingContent();
    void sameAsTheTermExpression();
    void nameRegex();
};

void TstCapabilities::splitCommaList_data()
{
    QTest::addColumn<QString>("text");
    // One flag drives both removeEmpty and removeDuplicates.
    QTest::addColumn<bool>("options"); // removeEmpty and removeDuplicates together
    QTest::addColumn<QStringList>("parts");

    // Skipping empty parts leaves " a", " b ", "a", " "; trimming gives a, b, a, "", and the
    // options then drop the "" and the second a.
    const QString mixed = " a, b ,,a, ";
    QTest::newRow("mixed, options") << mixed << true << QStringList {"a", "b"};
    QTest::newRow("mixed, no options") << mixed << false << QStringList {"a", "b", "a", ""};
    // SkipEmptyParts already yields no part for ",,", so both option settings give an empty list.
    QTest::newRow("two commas, options") << ",," << true << QStringList {};
    QTest::newRow("two commas, no options") << ",," << false << QStringList {};
    QTest::newRow("single") << "  x  " << true << QStringList {"x"};
    QTest::newRow("empty") << "" << false << QStringList {};
    // removeDuplicates keeps the first occurrence, so the later b goes and c, b, a keep their
    // order.
    QTest::newRow("order kept") << "c,b,a,b" << true << QStringList {"c", "b", "a"};
}

void TstCapabilities::splitCommaList()
{
    QFETCH(QString, text);
    QFETCH(bool, options);
    QFETCH(QStringList, parts);

    QCOMPARE(tessaro::nbk::nbkqueryapi::splitCommaList(text, options, options), parts);
    // The one-argument overload is compared only where both options are on, since that is what it
    // passes.
    if (options)
        QCOMPARE(tessaro::nbk::nbkqueryapi::splitCommaList(text), parts);
}

void TstCapabilities::parseCapabilities_data()
{
    QTest::addColumn<QString>("text");
    // Sorted because the capabilities come back as an unordered set.
    QTest::addColumn<QStringList>("entries"); // sorted
    QTest::addColumn<QStringList>("invalid");
    QTest::addColumn<bool>("result");

    // The repeated cap_a collapses into one set entry.
    QTest::newRow("names and alternatives")
        << "cap_a [cap_b, cap_c] cap_a" << QStringList {"cap_a", "cap_b,cap_c"} << QStringList {} << true;
    QTest::newRow("invalid name") << "x-y" << QStringList {} << QStringList {"x-y"} << false;
    QTest::newRow("invalid alternative") << "[ok, 9bad]" << QStringList {"ok"} << QStringList {"9bad"} << false;
    // Without brackets "a,b" is one term; the comma split and join give back "a,b", the same entry
    // as the bracketed form.
    QTest::newRow("comma without brackets") << "a,b" << QStringList {"a,b"} << QStringList {} << true;
    QTest::newRow("same with brackets") << "[a,b]" << QStringList {"a,b"} << QStringList {} << true;
    // After the brackets go, the trimmed blank is empty and dropped, so the term adds nothing and
    // the result stays true.
    QTest::newRow("empty brackets") << "[ ]" << QStringList {} << QStringList {} << true;
    // An unclosed "[" is no term, so the unchecked fallback keeps it as an entry.
    QTest::newRow("lone bracket") << "[" << QStringList {"["} << QStringList {} << true;
    QTest::newRow("empty text") << "" << QStringList {} << QStringList {} << true;
    QTest::newRow("repeated alternatives")
        << "[b, a, b] x\t_y" << QStringList {"_y", "b,a", "x"} << QStringList {} << true;
    // ö is outside ASCII, so the name check rejects the whole word.
    QTest::newRow("non-ascii letter") << QString::fromUtf8("größe ok") << QStringList {"ok"}
                                      << QStringList {QString::fromUtf8("größe")} << false;
    // From the first "[" the nearest "]" is at index 3, so "[[a]" is one term and stripping leaves
    // a.
    QTest::newRow("brackets inside a term") << "[[a]" << QStringList {"a"} << QStringList {} << true;
    // "." stops at a line feed, so the first "[" opens nothing and a and b become plain runs.
    QTest::newRow("bracket closed after a line end") << "[a\nb]" << QStringList {"a", "b"} << QStringList {} << true;
    // A carriage return does not stop the term, so "a\rb" survives trimming as one invalid name.
    QTest::newRow("bracket closed after a carriage return")
        << "[a\rb]" << QStringList {} << QStringList {"a\rb"} << false;
    // No "[" is closed, so each is skipped and a, b and c are read as plain runs.
    QTest::newRow("unclosed brackets") << "[a [b [c" << QStringList {"a", "b", "c"} << QStringList {} << true;
    // The first "[" closes at the "]" after b, making the term "[a [b]" and the invalid name "a
    // b".
    QTest::newRow("unclosed, then closed") << "[a [b] c" << QStringList {"c"} << QStringList {"a b"} << false;
    // Two thousand unclosed brackets exercise the remembered stop position; disagreement also runs
    // the regex parse on them.
    QTest::newRow("many unclosed brackets")
        << QString(2000, QLatin1Char('[')) + QStringLiteral(" x") << QStringList {"x"} << QStringList {} << true;
    // The unpaired surrogate means no terms, so the blank split keeps "[b]" with its brackets and
    // the surrogate alone, unchecked.
    QTest::newRow("unpaired surrogate: no term")
        << QStringLiteral("a ") + QChar(0xD800) + QStringLiteral(" [b]")
        << QStringList {QStringLiteral("[b]"), QStringLiteral("a"), QString(QChar(0xD800))} << QStringList {} << true;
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
    // Each row is also checked against the reference parse.
    const QString difference = disagreement(text);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TstCapabilities::keepsExistingContent()
{
    QSet<QString> capabilities {"old"};
    QStringList invalidNames {"earlier"};
    // "1st" starts with a digit and fails, so the result is false although old and new are
    // accepted.
    QVERIFY(!tessaro::nbk::nbkqueryapi::parseCapabilities("old new 1st", capabilities, invalidNames));
    // The existing "old" and the parsed one collapse into one entry.
    QCOMPARE(capabilities, (QSet<QString> {"old", "new"}));
    // New invalid names are appended after the ones already present.
    QCOMPARE(invalidNames, (QStringList {"earlier", "1st"}));
}

void TstCapabilities::sameAsTheTermExpression()
{
    // Every text of up to five characters over the characters that steer the
    // expression, then longer random texts that add letters beyond ASCII,
    // surrogate pairs and, rarely, an unpaired surrogate.
    const QString alphabet = QStringLiteral("[]a9 ,\n\r");
    // Built breadth-first: the texts in [first, last) have length-1 characters, and each is
    // extended by every character of the alphabet.
    QStringList texts {QString()};
    // Eight characters over lengths 0 to 5 give 1 + 8 + 64 + 512 + 4096 + 32768 = 37449 texts.
    for (int length = 1, first = 0; length <= 5; ++length) {
        const int last = texts.size();
        for (int i = first; i < last; ++i) {
            for (QChar c : alphabet)
                texts.append(texts.at(i) + c);
        }
        first = last;
    }
    QStringList pieces;
    // The eight alphabet characters plus six extra give 14 single-character pieces; é and the
    // two-unit surrogate pair make 16.
    for (QChar c : alphabet + QStringLiteral("_-b\t\v\f"))
        pieces << QString(c);
    pieces << QString::fromUtf8("é") << QString::fromUtf8("\U0001F600");
    // A fixed seed yields the same texts on every run, so a failure reproduces.
    QRandomGenerator random(20240611);
    for (int n = 0; n < 3000; ++n) {
        QString text;
        // bounded(60) gives 0 to 59 pieces per text.
        const int length = random.bounded(60);
        for (int i = 0; i < length; ++i)
            text += random.bounded(200) == 0 ? QString(QChar(0xDC00)) : pieces.at(random.bounded(pieces.size()));
        texts.append(text);
    }
    for (const QString& text : qAsConst(texts)) {
        const QString difference = disagreement(text);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

void TstCapabilities::nameRegex()
{
    const QRegularExpression& re = capabilityNameRegex();
    QVERIFY(re.match("_a9").hasMatch());
    QVERIFY(!re.match("a b").hasMatch());
    // The pattern needs at least one character, so the empty text fails.
    QVERIFY(!re.match("").hasMatch());
}

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstCapabilities)
#include "tst_capabilities.moc"
