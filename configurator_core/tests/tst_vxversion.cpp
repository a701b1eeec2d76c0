/*
 * Tests VxVersion, a version of four integer parts in which -1 marks a part as absent. The cases
 * cover parsing and printing, ordering, limiting one version to another's parts, conversion from
 * the environment's Version, and reading versions from version XML files and props JSON files in a
 * folder. VxLastSavedWithInfo text is tested as well. Fixture files come from a FileMap written
 * into a temporary folder, and verifyOutcome checks either the four parts or the failure's code
 * and message.
 */
#include "configurator_core/values/vxlastsavedwithinfo.h"
#include "configurator_core/values/vxversion.h"
#include "environment/versions/version.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace nimbar::config_toolkit;

using FileMap = QMap<QString, QByteArray>; // fixture: file name -> content
// Declared as a metatype so a FileMap can be a QTest data column.
Q_DECLARE_METATYPE(FileMap)

namespace {

// "1.2.-1.-1" style text of all four parts, for readable comparisons.
QString parts(const VxVersion& v)
{
    // VxVersion(1, 2) prints as "1.2.-1.-1", showing absent parts as -1.
    return QStringLiteral("%1.%2.%3.%4").arg(v.major()).arg(v.minor()).arg(v.patch()).arg(v.build());
}

// A failed QVERIFY2 here returns only from this helper; the calling test is marked failed but
// keeps running.
void writeFixture(const QString& folder, const FileMap& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + QLatin1Char('/') + it.key());
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.fileName()));
        file.write(it.value());
    }
}

// Expected outcome: "=1.2.-1.-1" for a version, anything else an error text
// in which "<dir>" stands for the fixture folder.
void verifyOutcome(const VxResult<VxVersion>& result, QString expected, const QString& dir)
{
    // Lets expected messages contain the fixture folder, whose path differs on each run.
    expected.replace(QLatin1String("<dir>"), dir);
    // A leading "=" selects the success check; any other text is the expected error message.
    if (expected.startsWith(QLatin1Char('='))) {
        QVERIFY_VX(result);
        QCOMPARE(parts(result.value()), expected.mid(1));
    } else {
        QVERIFY_VX_FAILS(result);
        QVERIFY(!result.hasValue());
        // Every failure in these tests carries code -1.
        QCOMPARE(result.error().code(), -1);
        QCOMPARE(result.error().message(), expected);
    }
}

} // namespace

class TstVxVersion : public QObject
{
    Q_OBJECT
private slots:
    void parseAndPrint_data();
    void parseAndPrint();
    void compare_data();
    void compare();
    void defaultAndLimit();
    void fromVersionFile_data();
    void fromVersionFile();
    void fromPropsJson_data();
    void fromPropsJson();
    void lastSavedWith_data();
    void lastSavedWith();
};

// Text is trimmed, and a missing minor becomes 0. Signs and leading zeros are accepted. Short text
// gives major.minor, while full text adds patch and build when present. Printing ends before the
// first absent part after major, and a major of -1 prints as empty text.
void TstVxVersion::parseAndPrint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome"); // "=parts" or the error message
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("fullText");

    // A null string, used where printing is not compared or prints nothing.
    const QString none;
    QTest::newRow("blanks around 1.2") << " 1.2\t"
                                       << "=1.2.-1.-1"
                                       << "1.2"
                                       << "1.2";
    QTest::newRow("major only") << "1"
                                << "=1.0.-1.-1"
                                << "1.0"
                                << "1.0";
    QTest::newRow("7") << "7"
                       << "=7.0.-1.-1"
                       << "7.0"
                       << "7.0";
    QTest::newRow("three parts") << "1.2.3"
                                 << "=1.2.3.-1"
                                 << "1.2"
                                 << "1.2.3";
    QTest::newRow("four parts") << "1.2.3.4"
                                << "=1.2.3.4"
                                << "1.2"
                                << "1.2.3.4";
    QTest::newRow("1.10") << "1.10"
                          << "=1.10.-1.-1"
                          << "1.10"
                          << "1.10";
    QTest::newRow("leading zeros") << "01.002"
                                   << "=1.2.-1.-1"
                                   << "1.2"
                                   << "1.2";
    QTest::newRow("plus sign") << "+3"
                               << "=3.0.-1.-1"
                               << "3.0"
                               << "3.0";
    // "-1" parses as major -1, and that absent major prints as empty short and full text.
    QTest::newRow("-1 prints empty") << "-1"
                                     << "=-1.0.-1.-1" << none << none;
    // Minor is absent, so printing stops after the major even though patch and build exist.
    QTest::newRow("absent minor ends text") << "1.-1.3.4"
                                            << "=1.-1.3.4"
                                            << "1"
                                            << "1";
    QTest::newRow("absent patch ends text") << "1.2.-1.4"
                                            << "=1.2.-1.4"
                                            << "1.2"
                                            << "1.2";
    // Only -1 counts as absent; -5 is printed with its sign.
    QTest::newRow("other negative prints sign") << "1.-5"
                                                << "=1.-5.-1.-1"
                                                << "1.-5"
                                                << "1.-5";
    QTest::newRow("empty") << ""
                           << "String version is empty" << none << none;
    // Text that is empty after trimming gives the same error as empty text.
    QTest::newRow("blank") << "  \n"
                           << "String version is empty" << none << none;
    QTest::newRow("empty part") << "1..2"
                                << "Invalid version number: 1..2" << none << none;
    QTest::newRow("trailing dot") << "1.2."
                                  << "Invalid version number: 1.2." << none << none;
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << "Invalid version number: 1.2.3.4.5" << none << none;
    QTest::newRow("letters") << "a"
                             << "Invalid version number: a" << none << none;
    // The error quotes the trimmed text: " 1.x " is reported as "1.x".
    QTest::newRow("letter part") << " 1.x "
                                 << "Invalid version number: 1.x" << none << none;
    // 2147483648 is one past the largest 32-bit int, so it is rejected instead of wrapping around.
    QTest::newRow("overflow") << "2147483648"
                              << "Invalid version number: 2147483648" << none << none;
}

void TstVxVersion::parseAndPrint()
{
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFETCH(QString, shortText);
    QFETCH(QString, fullText);

    const VxResult<VxVersion> result = VxVersion::fromString(text);
    verifyOutcome(result, outcome, QString());
    if (result.isSuccess()) {
        QCOMPARE(result.value().toString(false), shortText);
        QCOMPARE(result.value().toString(true), fullText);
    }
}

// Parts are compared as numbers from major to build, and an absent part (-1) sorts before 0.
void TstVxVersion::compare_data()
{
    QTest::addColumn<VxVersion>("a");
    QTest::addColumn<VxVersion>("b");
    QTest::addColumn<int>("order"); // sign of a - b

    QTest::newRow("absent before zero") << VxVersion() << VxVersion(0, 0, 0, 0) << -1;
    QTest::newRow("absent patch before 0") << VxVersion(1, 2) << VxVersion(1, 2, 0, 0) << -1;
    // Numeric comparison: minor 10 is greater than 9, where text comparison would put "1.10"
    // first.
    QTest::newRow("1.10 > 1.9") << VxVersion(1, 10) << VxVersion(1, 9) << 1;
    QTest::newRow("major decides") << VxVersion(2, 0) << VxVersion(1, 99, 99, 99) << 1;
    QTest::newRow("build decides") << VxVersion(1, 2, 3, 4) << VxVersion(1, 2, 3, 5) << -1;
    QTest::newRow("equal") << VxVersion(1, 2, 3, 4) << VxVersion(1, 2, 3, 4) << 0;
    // The default constructor gives the same version as four explicit -1 parts.
    QTest::newRow("equal absent") << VxVersion() << VxVersion(-1, -1, -1, -1) << 0;
}

// Every comparison operator is checked against the sign given in the row.
void TstVxVersion::compare()
{
    QFETCH(VxVersion, a);
    QFETCH(VxVersion, b);
    QFETCH(int, order);

    QCOMPARE(a == b, order == 0);
    QCOMPARE(a != b, order != 0);
    QCOMPARE(a < b, order < 0);
    QCOMPARE(a <= b, order <= 0);
    QCOMPARE(a > b, order > 0);
    QCOMPARE(a >= b, order >= 0);
    // The reversed operands check that the order is symmetric.
    QCOMPARE(b<a, order> 0);
}

void TstVxVersion::defaultAndLimit()
{
    QCOMPARE(parts(VxVersion()), QStringLiteral("-1.-1.-1.-1"));
    QCOMPARE(parts(VxVersion::limitToPartsOf(VxVersion(1, 2), VxVersion(3, 4, 5, 6))), QStringLiteral("3.4.-1.-1"));
    QCOMPARE(parts(VxVersion::limitToPartsOf(VxVersion(), VxVersion(3, 4, 5, 6))), QStringLiteral("-1.-1.-1.-1"));
    QCOMPARE(parts(VxVersion::limitToPartsOf(VxVersion(0, -1, 0, -1), VxVersion(3, 4, 5, 6))),
             QStringLiteral("3.-1.5.-1"));

    // An environment Version made from "2.5" has no patch or build, so they come through as -1.
    tessaro::nbk::nbkqueryapi::Version env(QStringLiteral("2.5"));
    QCOMPARE(parts(VxVersion::fromEnvironmentVersion(env)), QStringLiteral("2.5.-1.-1"));
    env.patch = 0x100000007LL; // only the low 32 bits survive
    env.build = 12;
    // 0x100000007 keeps only its low 32 bits, which are 7, so the result is 2.5.7.12.
    QCOMPARE(parts(VxVersion::fromEnvironmentVersion(env)), QStringLiteral("2.5.7.12"));
}

// The folder is searched for version.xml and version-<parts>.xml. A file with a version in its
// name is preferred over version.xml, and the highest such name wins. Only the text of a root
// "version" element is parsed, before any child element. Entity declarations and malformed XML
// declarations are refused.
void TstVxVersion::fromVersionFile_data()
{
    QTest::addColumn<FileMap>("files");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("no file") << FileMap {{"other.xml", "<version>1.0</version>"}}
                             << "Version file not found under <dir>.";
    QTest::newRow("plain") << FileMap {{"version.xml", "<?xml version=\"1.0\"?>\n<version> 2.5.1 </version>\n"}}
                           << "=2.5.1.-1";
    // The highest name wins by numeric order, 1.10 over 1.2, and its content gives 1.10.7, while
    // version.xml's 9.9 is not used.
    QTest::newRow("newest of three") << FileMap {{"version.xml", "<version>9.9</version>"},
                                                 {"version-1.2.xml", "<version>1.2</version>"},
                                                 {"version-1.10.xml", "<version>1.10.7</version>"}}
                                     << "=1.10.7.-1";
    // None of the three versioned names is accepted, so the plain version.xml decides.
    QTest::newRow("ignored names") << FileMap {{"version.xml", "<version>3.0</version>"},
                                               {"version-1.xml", "<version>1.0</version>"},
                                               {"Version-1.2.xml", "<version>1.2</version>"},
                                               {"version-1.2.3.4.5.xml", "<version>1.2</version>"}}
                                   << "=3.0.-1.-1";
    // A wrong root, an empty file and text that is not XML all give the same message, naming the
    // file.
    QTest::newRow("other root") << FileMap {{"version.xml", "<release>1.0</release>"}}
                                << "Illegal file format. 'version' element not found. <dir>/version.xml.";
    QTest::newRow("empty file") << FileMap {{"version.xml", ""}}
                                << "Illegal file format. 'version' element not found. <dir>/version.xml.";
    QTest::newRow("not xml") << FileMap {{"version.xml", "1.2.3"}}
                             << "Illegal file format. 'version' element not found. <dir>/version.xml.";
    // A parse error of the element's text is reported without the file path.
    QTest::newRow("bad text") << FileMap {{"version.xml", "<version>one</version>"}} << "Invalid version number: one";
    QTest::newRow("nested element stops text")
        << FileMap {{"version.xml", "<version>4.1<minor>2</minor></version>"}} << "=4.1.-1.-1";
    // A library's file from outside: declared entities would expand without a bound.
    QTest::newRow("entity declarations")
        << FileMap {{"version.xml", "<!DOCTYPE version [<!ENTITY v \"1.2\">]>\n<version>&v;</version>\n"}}
        << "Illegal file format. entity declarations are not accepted. <dir>/version.xml.";
    QTest::newRow("encoding named twice")
        << FileMap {{"version.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"ISO-8859-1\"?>\n<version>2.0</version>\n"}}
        << "Illegal file format. an XML declaration must give its version, then at most one encoding, then at most "
           "one standalone, in the form XML defines. <dir>/version.xml.";
    // A single declared encoding other than UTF-8 is accepted.
    QTest::newRow("declared encoding") << FileMap {{"version.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                                                   "\n<version>5.0.1</version>\n"}}
                                       << "=5.0.1.-1";
}

void TstVxVersion::fromVersionFile()
{
    QFETCH(FileMap, files);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFixture(dir.path(), files);
    // Error messages name the folder by its absolute path, so that path replaces "<dir>".
    verifyOutcome(VxVersion::fromVersionFile(QDir(dir.path())), outcome, QDir(dir.path()).absolutePath());
}

// A missing file, a missing "core" or "version" key, or JSON that cannot be parsed gives a
// successful default version of all -1. Only a version value that is present and invalid gives an
// error. A props-<parts>.json file wins over props.json.
void TstVxVersion::fromPropsJson_data()
{
    QTest::addColumn<FileMap>("files");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("no file") << FileMap {} << "=-1.-1.-1.-1";
    QTest::newRow("full version") << FileMap {{"props.json", R"({"core": {"version": "1.40.0.123"}})"}}
                                  << "=1.40.0.123";
    QTest::newRow("no core") << FileMap {{"props.json", R"({"version": "1.2"})"}} << "=-1.-1.-1.-1";
    QTest::newRow("no version") << FileMap {{"props.json", R"({"core": {"name": "x"}})"}} << "=-1.-1.-1.-1";
    // A number value counts as an empty string and gives the empty-version error.
    QTest::newRow("number version") << FileMap {{"props.json", R"({"core": {"version": 1.2}})"}}
                                    << "String version is empty";
    QTest::newRow("bad version") << FileMap {{"props.json", R"({"core": {"version": "v1"}})"}}
                                 << "Invalid version number: v1";
    // Unparsable JSON is not an error; it gives the default version like a missing file.
    QTest::newRow("broken json") << FileMap {{"props.json", R"({"core": {"version": "1.2")"}} << "=-1.-1.-1.-1";
    QTest::newRow("versioned file wins") << FileMap {{"props.json", R"({"core": {"version": "1.0"}})"},
                                                     {"props-2.0.json", R"({"core": {"version": "2.0.1"}})"}}
                                         << "=2.0.1.-1";
}

void TstVxVersion::fromPropsJson()
{
    QFETCH(FileMap, files);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFixture(dir.path(), files);
    // The folder path is cleaned first.
    verifyOutcome(VxVersion::fromPropsJson(dir.path() + QStringLiteral("//./")), outcome, QString());
}

// Text with a tools package reads "'<application> <version>' from '<package>'", and without one it
// reads "<application> <version>". A negative major replaces application and version with the
// unknown placeholders. "%" sequences in the texts are kept as they are.
void TstVxVersion::lastSavedWith_data()
{
    QTest::addColumn<VxLastSavedWithInfo>("info");
    QTest::addColumn<QString>("text");

    QTest::newRow("default") << VxLastSavedWithInfo() << "[Unknown application] [Unknown version]";
    // VxVersion(2, 1, 0) prints in full as "2.1.0" because its patch is present.
    QTest::newRow("with package") << VxLastSavedWithInfo("Tools 3.1", "editor", VxVersion(2, 1, 0), 3)
                                  << "'editor 2.1.0' from 'Tools 3.1'";
    QTest::newRow("no package") << VxLastSavedWithInfo(QString(), "sentrel", VxVersion(1, 40, 0, 12), 1)
                                << "sentrel 1.40.0.12";
    QTest::newRow("negative major") << VxLastSavedWithInfo("P", QString(), VxVersion(-2, 1), 0)
                                    << "'[Unknown application] [Unknown version]' from 'P'";
    // Substituting one text into another would change "%1" or "%2"; the expected output shows both
    // kept.
    QTest::newRow("percent texts") << VxLastSavedWithInfo("%2", "%1", VxVersion(1, 0), 0) << "'%1 1.0' from '%2'";
}

void TstVxVersion::lastSavedWith()
{
    QFETCH(VxLastSavedWithInfo, info);
    QFETCH(QString, text);
    QCOMPARE(info.toString(), text);

    // A default object has format version 0, empty texts and the default all-absent version.
    const VxLastSavedWithInfo empty;
    QCOMPARE(empty.formatVersion(), 0);
    QVERIFY(empty.toolsPackage().isEmpty() && empty.application().isEmpty());
    QCOMPARE(empty.version(), VxVersion());
}

QTEST_GUILESS_MAIN(TstVxVersion)
#include "tst_vxversion.moc"
