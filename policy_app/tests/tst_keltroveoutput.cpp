/*
 * Table-driven Qt tests that fix the behaviour of KeltroveOutput's static parsers for the version
 * line, the minimum-version check, device-list rows and probe-list lines. Each "_data" slot adds
 * named rows of input bytes and expected results, and QtTest runs the matching slot once per row,
 * fetching columns by name and type, so both must match the addColumn calls exactly. Inputs are
 * always a single line as raw bytes, so the rows also cover CR LF endings, a missing final line
 * feed, empty input and invalid UTF-8.
 */
#include "policy_app/keltrove/keltroveoutput.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>

using nimbar::config_toolkit::VxVersion;
using nimbar::security::KeltroveOutput;
using nimbar::security::VxDeviceInfo;
using nimbar::security::VxProbeInfo;

// Registering Kind as a metatype lets it be a QTest column in deviceRow_data and be fetched with
// QFETCH in deviceRow.
Q_DECLARE_METATYPE(KeltroveOutput::DeviceRow::Kind)

// The parsers of Keltrove's version, device-list and probe-list output, one
// line's bytes at a time.
class TstKeltroveOutput : public QObject
{
    Q_OBJECT

private slots:
    void versionLine_data();
    void versionLine();
    void minimumVersion_data();
    void minimumVersion();
    void deviceRow_data();
    void deviceRow();
    void probeLine_data();
    void probeLine();
};

void TstKeltroveOutput::versionLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("found");
    QTest::addColumn<VxVersion>("version");

    QTest::newRow("three parts") << QByteArray("Keltrove: 2.4.1\n") << true << VxVersion(2, 4, 1);
    // A bare major number is expected to compare equal to VxVersion(3, 0).
    QTest::newRow("major only") << QByteArray("Keltrove: 3\n") << true << VxVersion(3, 0);
    QTest::newRow("four parts") << QByteArray("Keltrove: 3.0.0.15\n") << true << VxVersion(3, 0, 0, 15);
    // Blanks around the name, before and after the colon, and a trailing CR are all accepted.
    QTest::newRow("CRLF and blanks") << QByteArray("  Keltrove :3.1.0 \r\n") << true << VxVersion(3, 1, 0);
    QTest::newRow("no final line feed") << QByteArray("Keltrove: 3.1.0") << true << VxVersion(3, 1, 0);
    QTest::newRow("name in lower case") << QByteArray("keltrove: 3.1.0\n") << false << VxVersion();
    QTest::newRow("no colon") << QByteArray("Keltrove 3.1.0\n") << false << VxVersion();
    // Everything after the colon must be the version, so trailing text rejects the line even
    // though it has a colon of its own.
    QTest::newRow("remark with a colon after the version")
        << QByteArray("Keltrove: 3.1.0 (build: 7)\n") << false << VxVersion();
    // The name must begin the line, apart from blanks, so a log line that ends in a version line
    // is not taken.
    QTest::newRow("a log line around it")
        << QByteArray("2024-05-01 10:00:00,000 : C : INFO : Keltrove: 3.1.0\n") << false << VxVersion();
    // At most four dotted parts are accepted.
    QTest::newRow("five parts") << QByteArray("Keltrove: 1.2.3.4.5\n") << false << VxVersion();
    QTest::newRow("empty version") << QByteArray("Keltrove:\n") << false << VxVersion();
    QTest::newRow("not a number") << QByteArray("Keltrove: 3.x\n") << false << VxVersion();
    QTest::newRow("empty line") << QByteArray("\n") << false << VxVersion();
    QTest::newRow("empty bytes") << QByteArray() << false << VxVersion();
    // The explicit length of 12 keeps the bytes after the NUL, which the C-string constructor
    // would drop.
    QTest::newRow("NUL and invalid UTF-8") << QByteArray("Keltrove:\0\xff\xfe", 12) << false << VxVersion();
    // A part too big for a number rejects the whole line.
    QTest::newRow("huge part") << QByteArray("Keltrove: 99999999999999999999\n") << false << VxVersion();
}

void TstKeltroveOutput::versionLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, found);
    QFETCH(VxVersion, version);

    const std::optional<VxVersion> parsed = KeltroveOutput::versionFromLine(line);
    QCOMPARE(parsed.has_value(), found);
    // The expected VxVersion is only compared when a version was found, so the empty value in
    // rejected rows is never checked.
    if (found)
        QCOMPARE(*parsed, version);
}

void TstKeltroveOutput::minimumVersion_data()
{
    QTest::addColumn<VxVersion>("version");
    QTest::addColumn<bool>("older");

    QTest::newRow("2.4.1") << VxVersion(2, 4, 1) << true;
    // Major 2 is below 3, so even the largest minor parts stay older.
    QTest::newRow("2.99.99.99") << VxVersion(2, 99, 99, 99) << true;
    // Parts the tool does not print count as 0: "3" is as new as 3.0.0.
    QTest::newRow("3") << VxVersion(3, 0) << false;
    QTest::newRow("3.0.0") << VxVersion(3, 0, 0) << false;
    QTest::newRow("3.0.0.15") << VxVersion(3, 0, 0, 15) << false;
    QTest::newRow("3.1.0") << VxVersion(3, 1, 0) << false;
}

void TstKeltroveOutput::minimumVersion()
{
    QFETCH(VxVersion, version);
    QFETCH(bool, older);

    QCOMPARE(KeltroveOutput::isOlderThanMinimum(version), older);
    // The minimum itself prints as 3.0.0, checked in every row.
    QCOMPARE(KeltroveOutput::minimumVersion().toString(true), QStringLiteral("3.0.0"));
}

void TstKeltroveOutput::deviceRow_data()
{
    using Kind = KeltroveOutput::DeviceRow::Kind;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<VxDeviceInfo>("device");
    QTest::addColumn<QString>("text");

    // Only a first field that is exactly "target" marks the header; the "target " row below
    // becomes a device.
    QTest::newRow("header") << QByteArray("target|sort_key|extra|family\n") << Kind::Header << VxDeviceInfo()
                            << "target|sort_key|extra|family";
    QTest::newRow("device") << QByteArray("ORLIN64-A1|010|x|orlin64_family\n") << Kind::Device
                            << VxDeviceInfo("ORLIN64-A1", "010", "x", "orlin64_family")
                            << "ORLIN64-A1|010|x|orlin64_family";
    QTest::newRow("empty second field") << QByteArray("A||x|fam\n") << Kind::Device << VxDeviceInfo("A", "", "x", "fam")
                                        << "A||x|fam";
    // Trimming applies to the whole line, not to fields: "  A | b |c|d \r\n" yields the fields "A
    // ", " b ", "c", "d" and the text "A | b |c|d".
    QTest::newRow("fields kept untrimmed, line trimmed")
        << QByteArray("  A | b |c|d \r\n") << Kind::Device << VxDeviceInfo("A ", " b ", "c", "d") << "A | b |c|d";
    QTest::newRow("first field not exactly target")
        << QByteArray("target |a|b|c\n") << Kind::Device << VxDeviceInfo("target ", "a", "b", "c") << "target |a|b|c";
    // Exactly four fields make a device row; three or five are unrecognized, but their text is
    // still kept.
    QTest::newRow("three fields") << QByteArray("A|b|c\n") << Kind::Unrecognized << VxDeviceInfo() << "A|b|c";
    QTest::newRow("five fields") << QByteArray("a|b|c|d|e") << Kind::Unrecognized << VxDeviceInfo() << "a|b|c|d|e";
    QTest::newRow("empty line") << QByteArray("\n") << Kind::Unrecognized << VxDeviceInfo() << "";
    // An invalid byte becomes U+FFFD in both the field and the text rather than failing the row.
    QTest::newRow("invalid UTF-8 in a field")
        << QByteArray("A\xff|b|c|d") << Kind::Device << VxDeviceInfo(QStringLiteral("A\uFFFD"), "b", "c", "d")
        << QStringLiteral("A\uFFFD|b|c|d");
}

void TstKeltroveOutput::deviceRow()
{
    using Kind = KeltroveOutput::DeviceRow::Kind;
    QFETCH(QByteArray, line);
    QFETCH(Kind, kind);
    QFETCH(VxDeviceInfo, device);
    QFETCH(QString, text);

    const KeltroveOutput::DeviceRow row = KeltroveOutput::deviceRowFromLine(line);
    // The text is checked for every kind; the device fields only for Device rows, one by one so a
    // failure names the field.
    QCOMPARE(row.kind, kind);
    QCOMPARE(row.text, text);
    if (kind == Kind::Device) {
        QCOMPARE(row.device.target, device.target);
        QCOMPARE(row.device.sortKey, device.sortKey);
        QCOMPARE(row.device.extra, device.extra);
        QCOMPARE(row.device.family, device.family);
    }
}

void TstKeltroveOutput::probeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");

    QTest::newRow("name and id") << QByteArray("KitProbe-ABC 0123456789ABCDEF\n") << true << "KitProbe-ABC"
                                 << "0123456789ABCDEF";
    // The id is the last word; the name keeps every earlier word with its inner separators.
    QTest::newRow("three words") << QByteArray("Kit Probe 42\n") << true << "Kit Probe"
                                 << "42";
    QTest::newRow("tab is the later separator") << QByteArray("Kit Probe\t42\n") << true << "Kit Probe"
                                                << "42";
    QTest::newRow("blank is the later separator") << QByteArray("Kit\tProbe 42\n") << true << "Kit\tProbe"
                                                  << "42";
    // The run of blanks before the id is not part of the name: "  Kit   42  " gives "Kit" and
    // "42".
    QTest::newRow("blanks around, CRLF") << QByteArray("  Kit   42  \r\n") << true << "Kit"
                                         << "42";
    QTest::newRow("single word") << QByteArray("KitProbe\n") << false << ""
                                 << "";
    QTest::newRow("empty line") << QByteArray("\n") << false << ""
                                << "";
    QTest::newRow("blanks only") << QByteArray(" \t \r\n") << false << ""
                                 << "";
    // Each invalid byte decodes to U+FFFD, and the blank between them still splits name and id.
    QTest::newRow("invalid UTF-8") << QByteArray("\xc3 \xff") << true << QStringLiteral("\uFFFD")
                                   << QStringLiteral("\uFFFD");
}

void TstKeltroveOutput::probeLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, found);
    QFETCH(QString, name);
    QFETCH(QString, id);

    const std::optional<VxProbeInfo> probe = KeltroveOutput::probeFromLine(line);
    QCOMPARE(probe.has_value(), found);
    if (found) {
        QCOMPARE(probe->name, name);
        QCOMPARE(probe->id, id);
    }
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, enough for these parsers, which need no widgets.
QTEST_GUILESS_MAIN(TstKeltroveOutput)

#include "tst_keltroveoutput.moc"
