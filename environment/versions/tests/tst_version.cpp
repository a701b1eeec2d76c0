/*
 * Tests Version and VersionRef from the outside, through data-driven Qt Test rows. Version is read
 * from dotted text into major, minor, patch and build, with -1 for a part that is absent; the rows
 * pin its parsing, short and full printing, numeric comparison, validation and hashing. VersionRef
 * keeps the given text exactly and is classed as a release, a "latest" major or plain text, and
 * the rows pin that choice and the order compare gives. Failures are found through thrownText, and
 * every rejected text is expected to throw std::runtime_error with the message "Invalid version".
 */
#include "environment/versions/version.h"
#include "environment/versions/versionref.h"

#include <QtTest>

#include <algorithm>
#include <stdexcept>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

QString parts(const Version& v)
{
    // Prints the four fields in order, so absent parts show as -1 as in "3,1,-1,-1".
    return QString("%1,%2,%3,%4").arg(v.major).arg(v.minor).arg(v.patch).arg(v.build);
}

// Returns the exception text, or an empty text when none was thrown.
template <typename F> QString thrownText(F f)
{
    try {
        // Only std::runtime_error is caught; any other exception escapes and fails the test slot.
        f();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

class TstVersion : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void compare_data();
    void compare();
    void defaultAndValidate();
    void hash();
    void refParse_data();
    void refParse();
    void refOrder_data();
    void refOrder();
    void refSort();
};

void TstVersion::parse_data()
{
    QTest::addColumn<QString>("text");
    // An empty parts value marks a row whose text the constructor must reject.
    QTest::addColumn<QString>("parts"); // empty: "Invalid version"
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("fullText");

    // Blanks around the text are ignored; the parts given stay set and the rest stay -1.
    QTest::newRow("blanks around") << " 3.1 "
                                   << "3,1,-1,-1"
                                   << "3.1"
                                   << "3.1";
    // The minor becomes 0 for a single part while patch and build stay -1, so both printings show
    // "3.0".
    QTest::newRow("one part") << "3"
                              << "3,0,-1,-1"
                              << "3.0"
                              << "3.0";
    // The short form stops after the minor; the full form prints up to the last present part.
    QTest::newRow("four parts") << "1.2.3.4"
                                << "1,2,3,4"
                                << "1.2"
                                << "1.2.3.4";
    QTest::newRow("three parts") << "10.0.7"
                                 << "10,0,7,-1"
                                 << "10.0"
                                 << "10.0.7";
    QTest::newRow("zeros") << "0.0"
                           << "0,0,-1,-1"
                           << "0.0"
                           << "0.0";
    // Parts are read as numbers, so leading zeros do not survive printing.
    QTest::newRow("leading zeros dropped") << "007.010"
                                           << "7,10,-1,-1"
                                           << "7.10"
                                           << "7.10";
    // 9223372036854775807 is the largest signed 64-bit value and is accepted; the overflow row
    // exceeds it and throws.
    QTest::newRow("64-bit part") << "9223372036854775807.1"
                                 << "9223372036854775807,1,-1,-1"
                                 << "9223372036854775807.1"
                                 << "9223372036854775807.1";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << ""
                                << ""
                                << "";
    QTest::newRow("double dot") << "1..2"
                                << ""
                                << ""
                                << "";
    QTest::newRow("letters") << "a.b"
                             << ""
                             << ""
                             << "";
    // A minus sign is rejected, so -1 can only mean absent, never come from the text.
    QTest::newRow("negative part") << "1.-1"
                                   << ""
                                   << ""
                                   << "";
    QTest::newRow("negative single") << "-1"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("trailing dot") << "1.2."
                                  << ""
                                  << ""
                                  << "";
    QTest::newRow("leading dot") << ".1"
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("1.x") << "1.x"
                         << ""
                         << ""
                         << "";
    QTest::newRow("overflow") << "99999999999999999999.1"
                              << ""
                              << ""
                              << "";
}

void TstVersion::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, parts);
    QFETCH(QString, shortText);
    QFETCH(QString, fullText);

    if (parts.isEmpty()) {
        QCOMPARE(thrownText([&] { Version v(text); }), QString("Invalid version"));
        return;
    }
    const Version v(text);
    QCOMPARE(::parts(v), parts);
    QCOMPARE(v.text(false), shortText);
    QCOMPARE(v.text(true), fullText);
    // validate() with no argument must accept whatever the constructor produced.
    v.validate(); // a parsed version is always well formed
    // Parsing the full printing again must compare equal to the original.
    QCOMPARE(Version(v.text(true)).compare(v), 0); // printing round-trips
}

void TstVersion::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");

    // Comparison treats absent parts as 0, so 1.2 equals 1.2.0.0.
    QTest::newRow("absent parts are 0") << "1.2"
                                        << "1.2.0.0" << 0;
    // 10 beats 9 as a number even though "1.10" is smaller as text.
    QTest::newRow("numeric not textual") << "1.10"
                                         << "1.9" << 1;
    QTest::newRow("minor decides") << "1.9"
                                   << "1.10" << -1;
    QTest::newRow("build decides") << "1.2.3.4"
                                   << "1.2.3.5" << -1;
    QTest::newRow("patch beats absent") << "1.2.1"
                                        << "1.2" << 1;
    QTest::newRow("major decides") << "2"
                                   << "1.99.99.99" << 1;
}

void TstVersion::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, result);

    QCOMPARE(Version(a).compare(Version(b)), result);
    // Swapping the operands must negate the result, and == must agree with a compare of 0.
    QCOMPARE(Version(b).compare(Version(a)), -result);
    QCOMPARE(Version(a) == Version(b), result == 0);
}

void TstVersion::defaultAndValidate()
{
    // A default Version has every part -1 and prints as empty text.
    const Version none;
    QCOMPARE(parts(none), QString("-1,-1,-1,-1"));
    QCOMPARE(none.text(true), QString());
    // It compares equal to 0.0 because absent parts count as 0, yet validate still rejects it.
    QCOMPARE(none.compare(Version("0.0")), 0);
    QCOMPARE(thrownText([&] { none.validate(); }), QString("Invalid version"));

    Version gap; // major and patch without minor
    gap.major = 1;
    gap.patch = 2;
    // A patch without a minor is rejected by validate.
    QVERIFY(!thrownText([&] { gap.validate(); }).isEmpty());
    QCOMPARE(gap.text(true), QString("1")); // printing stops at the first absent part

    const Version v("1.2.3");
    // Of the counts tried, validate(count) accepts only 3 for a three-part version.
    QVERIFY(thrownText([&] { v.validate(3); }).isEmpty());
    for (int count : {0, 2, 4, 5, -1})
        QVERIFY2(!thrownText([&] { v.validate(count); }).isEmpty(), qPrintable(QString::number(count)));
}

void TstVersion::hash()
{
    // Hashes agree wherever compare says equal, with or without a seed, so QSet and QHash stay
    // consistent.
    QCOMPARE(qHash(Version("1.2")), qHash(Version("1.2.0.0")));
    QCOMPARE(qHash(Version("1.2"), 7), qHash(Version("1.2.0.0"), 7));
    QVERIFY(qHash(Version("1.2")) != qHash(Version("1.3")));
    // Huge parts overlap in the key but must not overflow.
    qHash(Version("9223372036854775807.9223372036854775807.9223372036854775807.1"), 1);

    QSet<Version> set {Version("2.0"), Version("2"), Version("2.0.0"), Version("2.1")};
    // 2.0, 2 and 2.0.0 are equal and collapse into one element, leaving 2.0 and 2.1.
    QCOMPARE(set.size(), 2);
}

void TstVersion::refParse_data()
{
    QTest::addColumn<QString>("text");
    // text, release and latest name the expected class; throws marks a text the constructor must
    // reject.
    QTest::addColumn<QString>("kind"); // text, release, latest, throws
    QTest::addColumn<QString>("version"); // full text of the number

    // Only a major followed by .X, in either case, makes a latest reference; its version prints as
    // major.0.
    QTest::newRow("latest") << "latest-v2.X"
                            << "latest"
                            << "2.0";
    QTest::newRow("latest any case") << "LATEST-V3.x"
                                     << "latest"
                                     << "3.0";
    // With a real minor it stays plain text rather than latest.
    QTest::newRow("latest with minor") << "latest-v2.1"
                                       << "text"
                                       << "";
    QTest::newRow("latest without number") << "latest-v.X"
                                           << "text"
                                           << "";
    QTest::newRow("release") << "release-v1.2.3"
                             << "release"
                             << "1.2.3";
    QTest::newRow("release any case, blanks") << " Release-V1.2.3 "
                                              << "release"
                                              << "1.2.3";
    QTest::newRow("release one part") << "release-v4"
                                      << "release"
                                      << "4.0";
    QTest::newRow("branch") << "main"
                            << "text"
                            << "";
    QTest::newRow("hash") << "a1b2c3"
                          << "text"
                          << "";
    QTest::newRow("empty") << ""
                           << "text"
                           << "";
    QTest::newRow("release suffix") << "release-v1.2-rc1"
                                    << "text"
                                    << "";
    // The Arabic-Indic digit one does not count as a digit here, so the reference stays plain
    // text.
    QTest::newRow("non-ascii digit") << QString::fromUtf8("release-v\u0661.2") << "text"
                                     << "";
    // A release prefix with a malformed number throws in the constructor instead of falling back
    // to text.
    QTest::newRow("double dot") << "release-v1..2"
                                << "throws"
                                << "";
    QTest::newRow("lone dot") << "release-v."
                              << "throws"
                              << "";
    QTest::newRow("five parts") << "release-v1.2.3.4.5"
                                << "throws"
                                << "";
    QTest::newRow("trailing dot") << "release-v1.2."
                                  << "throws"
                                  << "";
    QTest::newRow("latest overflow") << "latest-v99999999999999999999.X"
                                     << "throws"
                                     << "";
}

void TstVersion::refParse()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QString, version);

    if (kind == "throws") {
        // The constructor rejects these texts with the same message as Version.
        QCOMPARE(thrownText([&] { VersionRef r(text); }), QString("Invalid version"));
        // Outside data goes through the factory: a text-only reference, never an exception.
        const VersionRef ref = VersionRef::fromText(text);
        // fromText turns each rejected text into a text-only reference and keeps the text
        // unchanged.
        QVERIFY(ref.isTextOnly());
        QVERIFY(!ref.isRelease());
        QVERIFY(!ref.isLatest());
        QCOMPARE(ref.text, text);
        return;
    }

    const VersionRef ref(text);
    QCOMPARE(ref.text, text); // kept exactly, blanks included
    QCOMPARE(ref.isTextOnly(), kind == "text");
    QCOMPARE(ref.isRelease(), kind == "release");
    QCOMPARE(ref.isLatest(), kind == "latest");
    // The public latest field must mirror isLatest().
    QCOMPARE(ref.latest, kind == "latest");
    // A text-only reference keeps a default Version, whose full printing is empty.
    QCOMPARE(ref.version.text(true), version);

    const VersionRef viaFactory = VersionRef::fromText(text);
    // fromText and the constructor agree on every text the constructor accepts.
    QCOMPARE(viaFactory.compare(ref), 0);
    QCOMPARE(viaFactory.isLatest(), ref.isLatest());
}

void TstVersion::refOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");

    // Plain-text references sort before any release or latest reference.
    QTest::newRow("text before release") << "main"
                                         << "release-v0.1" << -1;
    QTest::newRow("text before latest") << "zzz"
                                        << "latest-v1.X" << -1;
    QTest::newRow("texts by text") << "a1b2c3"
                                   << "main" << -1;
    // Texts compare by code unit, and "M" (0x4D) comes before "m" (0x6D).
    QTest::newRow("texts case-sensitive") << "Main"
                                          << "main" << -1;
    QTest::newRow("equal texts") << "main"
                                 << "main" << 0;
    QTest::newRow("releases by version") << "release-v1.9.0"
                                         << "release-v1.10.0" << -1;
    // A latest reference sorts after even a higher-numbered release.
    QTest::newRow("latest after higher release") << "latest-v1.X"
                                                 << "release-v2.0.0" << 1;
    QTest::newRow("latests by major") << "latest-v3.X"
                                      << "latest-v12.X" << -1;
    // Releases with equal numbers compare 0, so the differing texts are ignored.
    QTest::newRow("equal numbers, other texts") << "release-v1.0"
                                                << "Release-V1.0.0" << 0;
    // The malformed release is a text reference and so sorts before every release.
    QTest::newRow("malformed release is text") << "release-v1..2"
                                               << "release-v0.0.1" << -1;
}

void TstVersion::refOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);

    const VersionRef ra = VersionRef::fromText(a);
    const VersionRef rb = VersionRef::fromText(b);
    // compare may return any magnitude, so its sign is reduced to -1, 0 or 1; a 5 gives 1 - 0 = 1.
    auto sgn = [](int v) { return (v > 0) - (v < 0); };
    QCOMPARE(sgn(ra.compare(rb)), sign);
    QCOMPARE(sgn(rb.compare(ra)), -sign);
}

void TstVersion::refSort()
{
    QVector<VersionRef> refs;
    for (const char* text : {"main", "release-v1.10.0", "latest-v1.X", "release-v1..2", "release-v1.9.0", "a1b2c3"})
        refs.append(VersionRef::fromText(text));
    // compare < 0 serves as the strict ordering std::sort needs.
    std::sort(refs.begin(), refs.end(), [](const VersionRef& x, const VersionRef& y) { return x.compare(y) < 0; });
    QStringList order;
    for (const VersionRef& ref : refs)
        order << ref.text;
    // The texts come first in code-unit order, a < m < r, then releases by number, 1.9.0 before
    // 1.10.0, then the latest.
    QCOMPARE(order,
             (QStringList {"a1b2c3", "main", "release-v1..2", "release-v1.9.0", "release-v1.10.0", "latest-v1.X"}));

    VersionRef x = VersionRef::fromText("latest-v2.X");
    VersionRef y = VersionRef::fromText("main");
    // After the swap each variable holds the other's text and class.
    swap(x, y);
    QCOMPARE(x.text, QString("main"));
    QVERIFY(y.isLatest());
}

QTEST_GUILESS_MAIN(TstVersion)
#include "tst_version.moc"
