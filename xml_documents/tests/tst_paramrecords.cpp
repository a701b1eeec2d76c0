/*
 * Tests the thrift-generated records of the parameter model: their text form from operator<<,
 * swap, use as Qt values, and writing and reading them with writeRecord and readRecord in the
 * Binary, Compact and JSON formats. printed() renders a record as text, and roundTrip() writes a
 * sample, reads it into a default record and returns a description of any difference, empty on
 * success. roundTripCases() holds one sample per record type behind a type-erased closure, and
 * roundTrip_data crosses it with formats. The remaining tests feed oversized, deep, malformed,
 * NUL-bearing and cut input and expect a message starting "Could not read <record>:" or "Could not
 * write <record>:", several also checking that the target record is left as it was.
 */
#include "testsupport/toolkit/filerows.h"
#include "testsupport/toolkit/paramsamples.h"
#include "testsupport/toolkit/recordroundtrip.h"
#include "testsupport/toolkit/vxchecks.h"
#include "xml_documents/params/vxparam.h"
#include "xml_documents/params/vxrecordio.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <iomanip>
#include <sstream>
#include <vector>

using namespace nimbar::config_toolkit;
using namespace nimbar::thrift;

// Registers VxRecordFormat so it can be a QTest column and be fetched with QFETCH.
Q_DECLARE_METATYPE(VxRecordFormat)

namespace {

template <class Record> QString printed(const Record& record)
{
    // Works for any record with operator<<; a fresh stream means default stream settings.
    std::ostringstream out;
    out << record;
    return QString::fromStdString(out.str());
}

QByteArray json(const char* text)
{
    // Stops at the first NUL byte, so input that must hold a NUL is built with an explicit length
    // instead.
    return QByteArray(text);
}

// Writes the sample, reads it into a default record, and says what differs.
template <class Record> QString roundTrip(const Record& sample, VxRecordFormat format)
{
    const VxResult<QByteArray> bytes = writeRecord(sample, format);
    // A write failure is returned as its message, so the row reports it instead of a difference.
    if (!bytes.isSuccess())
        return bytes.error().message();
    Record read;
    const VxError status = readRecord(bytes.value(), format, read);
    if (status.isFailure())
        return status.message();
    // The text form also shows whether each optional field's flag is set, printing <null> when
    // not, so comparing it catches a flag lost on the way as well as a changed value.
    if (!(read == sample) || printed(read) != printed(sample))
        return QStringLiteral("read %1\nwrote %2").arg(printed(read), printed(sample));
    return QString();
}

struct RoundTripCase
{
    // Shown in the row names, e.g. "VxParam json".
    const char* name;
    // Takes the format and returns roundTrip's result; the closure hides the record type so every
    // type fits one vector.
    std::function<QString(VxRecordFormat)> run;
};

template <class Record> RoundTripCase roundTripCase(const char* name, const Record& sample)
{
    // The sample is copied into the closure, so it outlives the call that built it.
    return {name, [sample](VxRecordFormat format) { return roundTrip(sample, format); }};
}

const std::vector<RoundTripCase>& roundTripCases()
{
    using namespace vxtest;
    // Built once on first use; roundTrip_data stores an index into this vector and roundTrip looks
    // it up again, so both depend on the same order.
    static const std::vector<RoundTripCase> cases {
        roundTripCase("VxParam", sampleParam()),
        roundTripCase("VxParamChoice", sampleParamChoice()),
        roundTripCase("VxParamRange", sampleParamRange()),
        roundTripCase("VxCustomToolInfo", sampleCustomToolInfo()),
        roundTripCase("VxConstraint", sampleConstraint()),
        roundTripCase("VxRangeConstraint", sampleRangeConstraint()),
        roundTripCase("VxPersonality", samplePersonality()),
        roundTripCase("VxPersonalityTemplate", samplePersonalityTemplate()),
        roundTripCase("VxPersonalityResult", samplePersonalityResult()),
        roundTripCase("VxPersonalityUpdateItem", samplePersonalityUpdateItem()),
        roundTripCase("VxPersonalityUpdateReport", samplePersonalityUpdateReport()),
        roundTripCase("VxLocationInfo", sampleLocationInfo()),
        roundTripCase("VxHwResourceCategory", sampleHwResourceCategory()),
        roundTripCase("VxDcDevice", sampleDcDevice()),
        roundTripCase("VxDeviceResult", sampleDeviceResult()),
        roundTripCase("VxRoute", sampleRoute()),
        roundTripCase("VxRouteResources", sampleRouteResources()),
        roundTripCase("VxRouteUpdate", sampleRouteUpdate()),
        roundTripCase("VxRouteResult", sampleRouteResult()),
        roundTripCase("VxDynamicSwitchGroupInfo", sampleDynamicSwitchGroupInfo()),
        roundTripCase("VxDynamicSwitchInfo", sampleDynamicSwitchInfo()),
        roundTripCase("VxNotice", sampleNotice()),
        roundTripCase("VxFixup", sampleFixup()),
        roundTripCase("VxErr", sampleErr()),
        roundTripCase("VxFileProperties", sampleFileProperties()),
        roundTripCase("VxLink", sampleLink()),
        roundTripCase("VxTypedValue", sampleTypedValue()),
    };
    return cases;
}

// The names become the second half of each round-trip row name.
const std::vector<std::pair<const char*, VxRecordFormat>> formats {
    {"binary", VxRecordFormat::Binary}, {"compact", VxRecordFormat::Compact}, {"json", VxRecordFormat::Json}};

// The field ids of a record written as JSON, in the order they were written.
QList<int> writtenFieldIds(const QByteArray& written)
{
    // Keys are field ids as decimal text, and QJsonObject::keys() returns them sorted, so the
    // written order is recovered from where each quoted key with its colon first appears in the
    // raw bytes.
    const QJsonObject object = QJsonDocument::fromJson(written).object();
    QList<std::pair<int, int>> positions; // (position in the text, id)
    for (const QString& key : object.keys())
        positions.append({written.indexOf("\"" + key.toUtf8() + "\":"), key.toInt()});
    // Pairs sort by position first, giving the written order.
    std::sort(positions.begin(), positions.end());
    QList<int> ids;
    for (const auto& position : positions)
        ids.append(position.second);
    return ids;
}

// A chain of nested locations with ids counting down: locationChain(3) gives id 3 holding 2
// holding 1, and the innermost has no children set.
VxLocationInfo locationChain(int depth)
{
    VxLocationInfo location;
    location.__set_id(std::to_string(depth));
    if (depth > 1)
        location.__set_children({locationChain(depth - 1)});
    return location;
}

// Emits a parameter to show that it travels through queued connections.
class ParamSender : public QObject
{
    Q_OBJECT
signals:
    // A queued connection copies the argument through the Qt metatype system, so this only works
    // with VxParam registered as a metatype.
    void paramChanged(const nimbar::thrift::VxParam& param);
};

} // namespace

class TstParamRecords : public QObject
{
    Q_OBJECT

private slots:
    void textForm_data();
    void textForm();
    void textFormIgnoresTheStreamSettings();
    void swapExchangesFlags();
    void paramAsQtValue();
    void writtenFields();
    void readSemantics();
    void roundTrip_data();
    void roundTrip();
    void hostileInput_data();
    void hostileInput();
    void depthLimit();
    void elementBudget();
    void nulCharacters();
    void truncatedInput_data();
    void truncatedInput();
    void fuzzFindings_data();
    void fuzzFindings();
};

void TstParamRecords::textForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Every field of a default range prints 0.
    QTest::newRow("default range") << printed(VxParamRange())
                                   << "VxParamRange(minimum=0, maximum=0, increment=0, numDecimalPlaces=0)";
    // Optional fields print <null> while unset, bools print as 0, the empty list as [] and the
    // enumeration by its name.
    QTest::newRow("default param") << printed(VxParam())
                                   << "VxParam(id=, displayName=, group=, desc=, value=, visible=0, editable=0, "
                                      "inSummary=0, type=BOOLEAN, range=<null>, choices=[], customTool=<null>, "
                                      "multiSelect=<null>, emptyAllowed=<null>, linkText=<null>)";
    VxParam withSetter;
    withSetter.__set_range(VxParamRange());
    // The two section calls cut out just the range part, between "type=BOOLEAN, " and ", choices".
    QTest::newRow("range set by its setter")
        << printed(withSetter).section(QStringLiteral(", choices"), 0, 0).section(QStringLiteral("type=BOOLEAN, "), 1)
        << "range=VxParamRange(minimum=0, maximum=0, increment=0, numDecimalPlaces=0)";
    // Assigning the member does not set its flag, so the range still prints <null> although
    // minimum is 1.
    VxParam assigned;
    assigned.range = VxParamRange();
    assigned.range.minimum = 1;
    QTest::newRow("range assigned directly")
        << printed(assigned).section(QStringLiteral(", choices"), 0, 0).section(QStringLiteral("type=BOOLEAN, "), 1)
        << "range=<null>";
    VxParam unnamed;
    // 12 has no name in the enumeration, so it prints as the bare number, as to_string does.
    unnamed.type = static_cast<VxParamType::type>(12);
    QTest::newRow("enumeration value without name")
        << printed(unnamed).section(QStringLiteral(", range"), 0, 0).section(QStringLiteral(", "), -1) << "type=12";
    QTest::newRow("to_string without name")
        << QString::fromStdString(to_string(static_cast<VxParamType::type>(12))) << "12";
    // Map entries print sorted by key, LOCATION before PARAM_ID; the sample's description is
    // removed so the row depends only on the map.
    QTest::newRow("map in key order")
        << printed(vxtest::sampleFixup()).replace(QStringLiteral("Set the alias"), QString())
        << "VxFixup(action=SET_ALIAS, fixupData={LOCATION: x, PARAM_ID: p}, description=)";
    // Doubles print with 17 significant digits so the text gives back the exact value: 0.1 shows
    // as 0.10000000000000001 and 1e-20 as 9.9999999999999995e-21, while 2 stays "2".
    QTest::newRow("doubles") << printed(vxtest::sampleRangeConstraint()) + printed(vxtest::sampleParamRange())
                             << "VxRangeConstraint(minimum=2, maximum=1.0000000000000001e+300)"
                                "VxParamRange(minimum=-1.5, maximum=0.10000000000000001, "
                                "increment=9.9999999999999995e-21, numDecimalPlaces=3)";
    VxLocationInfo tree = locationChain(3);
    // Only the outermost category gets a diagramType; the inner ones print <null>.
    tree.category.__set_diagramType("d");
    QTest::newRow("tree of locations")
        << printed(tree)
        << "VxLocationInfo(id=3, displayName=, children=[VxLocationInfo(id=2, displayName=, "
           "children=[VxLocationInfo(id=1, displayName=, children=[], displayPath=, "
           "category=VxHwResourceCategory(displayName=, diagramType=<null>, purpose=NONE))], displayPath=, "
           "category=VxHwResourceCategory(displayName=, diagramType=<null>, purpose=NONE))], displayPath=, "
           "category=VxHwResourceCategory(displayName=, diagramType=d, purpose=NONE))";
    // id is assigned without its flag yet id=x still prints: unlike the optional range above, this
    // field prints whatever its flag.
    VxParam readNever;
    readNever.id = "x";
    readNever.visible = true;
    QTest::newRow("default field without flag") << printed(readNever).left(24) << "VxParam(id=x, displayNam";
    // Qualified to name the thrift VxNotice.
    QTest::newRow("notice record") << printed(nimbar::thrift::VxNotice()).left(9) << "VxNotice(";
}

void TstParamRecords::textForm()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TstParamRecords::textFormIgnoresTheStreamSettings()
{
    std::ostringstream out;
    // boolalpha, precision 2 and fixed notation would change how bools and doubles print; the text
    // is expected to match a fresh stream's output regardless.
    out << std::boolalpha << std::setprecision(2) << std::fixed << vxtest::sampleParamRange();
    QCOMPARE(QString::fromStdString(out.str()), printed(vxtest::sampleParamRange()));
}

void TstParamRecords::swapExchangesFlags()
{
    VxParam withTool;
    withTool.__set_customTool(vxtest::sampleCustomToolInfo());
    VxParam without;
    without.id = "plain";
    // Unqualified so argument-dependent lookup finds the records' own swap, which also exchanges
    // the flags: the custom tool and its flag move to without, and withTool prints <null>.
    swap(withTool, without);
    QVERIFY(printed(without).contains(QStringLiteral("customTool=VxCustomToolInfo(path=/opt/tools/editor")));
    QVERIFY(printed(withTool).contains(QStringLiteral("customTool=<null>")));
    QCOMPARE(withTool.id, std::string("plain"));
}

void TstParamRecords::paramAsQtValue()
{
    const VxParam param = vxtest::sampleParam();
    const QVariant variant = QVariant::fromValue(param);
    // The registered type name is the fully qualified one.
    QCOMPARE(QString::fromLatin1(variant.typeName()), QStringLiteral("nimbar::thrift::VxParam"));
    QVERIFY(variant.value<VxParam>() == param);

    ParamSender sender;
    VxParam received;
    int deliveries = 0;
    connect(
        &sender, &ParamSender::paramChanged, this,
        [&](const VxParam& value) {
            received = value;
            ++deliveries;
        },
        Qt::QueuedConnection);
    emit sender.paramChanged(param);
    // Nothing arrives during emit, since a queued call waits for the event loop.
    QCOMPARE(deliveries, 0);
    // Runs the event loop for up to 10 seconds until the call arrives.
    QTRY_COMPARE_WITH_TIMEOUT(deliveries, 1, 10000);
    QVERIFY(received == param);
}

void TstParamRecords::writtenFields()
{
    VxParam param;
    // A default param writes fields 1 to 9 and 11; the unset optional fields 10 and 15 are left
    // out.
    QCOMPARE(writtenFieldIds(writeRecord(param, VxRecordFormat::Json).value()),
             QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));
    // Field 11 is written even when empty, as a list of records with count 0.
    QVERIFY(writeRecord(param, VxRecordFormat::Json).value().contains("\"11\":{\"lst\":[\"rec\",0]}"));
    param.__set_range(VxParamRange());
    param.__set_linkText("more");
    const QByteArray written = writeRecord(param, VxRecordFormat::Json).value();
    // Setting range and linkText through their setters adds fields 10 and 15, in id order.
    QCOMPARE(writtenFieldIds(written), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15}));
    QVERIFY(written.contains("\"10\":{\"rec\":{"));
    QVERIFY(written.contains("\"15\":{\"str\":\"more\"}"));

    VxParam unnamed;
    unnamed.type = static_cast<VxParamType::type>(12);
    // A type value without a name is written as a plain i32 and read back unchanged.
    QVERIFY(writeRecord(unnamed, VxRecordFormat::Json).value().contains("\"9\":{\"i32\":12}"));
    VxParam back;
    QVERIFY_VX(readRecord(writeRecord(unnamed, VxRecordFormat::Json).value(), VxRecordFormat::Json, back));
    QCOMPARE(int(back.type), 12);

    // Any 32-bit value a peer sends is held and printed, far outside the names too.
    for (const char* value : {"-7", "2147483647", "-2147483648"}) {
        VxParam outside;
        QVERIFY_VX(readRecord(QByteArray("{\"9\":{\"i32\":") + value + "}}", VxRecordFormat::Json, outside));
        QVERIFY(printed(outside).contains(QStringLiteral("type=") + QLatin1String(value) + QLatin1Char(',')));
        QCOMPARE(QByteArray::number(int(outside.type)), QByteArray(value));
    }

    const QByteArray fixup = writeRecord(vxtest::sampleFixup(), VxRecordFormat::Json).value();
    // A map is written as key type, value type, count, then an object keyed by the numeric keys.
    QVERIFY(fixup.contains("{\"map\":[\"i32\",\"str\",2,{\"0\":\"x\",\"2\":\"p\"}]}"));
}

// How a read treats what it meets: the fields it reads replace, the others stay.
void TstParamRecords::readSemantics()
{
    VxParam param = vxtest::sampleParam(5);
    // Clearing the flag lets the read below show that a read without field 1 leaves it cleared.
    param.__isset.id = false;
    const VxParam before = param;

    // Field 10 with the wrong type and an unknown field 99 are skipped.
    QVERIFY_VX(readRecord(json("{\"10\":{\"i32\":5},\"99\":{\"str\":\"x\"}}"), VxRecordFormat::Json, param));
    // Skipped fields change nothing at all, the flags included.
    QVERIFY(param == before);
    VxParam fresh;
    QVERIFY_VX(readRecord(json("{\"10\":{\"i32\":5}}"), VxRecordFormat::Json, fresh));
    // The wrongly typed field does not set the flag on a fresh record either.
    QVERIFY(!fresh.__isset.range);

    // Three choices replace five; id and its flag are not touched without field 1.
    const QByteArray three = writeRecord(vxtest::sampleParam(3), VxRecordFormat::Json).value();
    QByteArray withoutId = three;
    // Cuts field 1 out of the written text, so the read has no id to assign.
    withoutId.replace("\"1\":{\"str\":\"param.id\"},", "");
    param.id = "kept";
    QVERIFY_VX(readRecord(withoutId, VxRecordFormat::Json, param));
    QCOMPARE(param.choices.size(), size_t(3));
    QCOMPARE(param.id, std::string("kept"));
    QVERIFY(!param.__isset.id);
    QVERIFY(param.__isset.choices && param.__isset.range && param.__isset.linkText);

    // A key that comes twice keeps the later value.
    VxFixup fixup;
    QVERIFY_VX(readRecord(json("{\"2\":{\"map\":[\"i32\",\"str\",2,{\"2\":\"first\",\"2\":\"second\"}]}}"),
                          VxRecordFormat::Json, fixup));
    QCOMPARE(fixup.fixupData.size(), size_t(1));
    QCOMPARE(fixup.fixupData.at(VxFixupDataKey::PARAM_ID), std::string("second"));

    // Into a default record: the flags of default fields and of written optional fields are set.
    VxParam partial;
    partial.__set_range(VxParamRange());
    VxParam read;
    QVERIFY_VX(readRecord(writeRecord(partial, VxRecordFormat::Json).value(), VxRecordFormat::Json, read));
    QVERIFY(read.__isset.id && read.__isset.type && read.__isset.choices && read.__isset.range);
    QVERIFY(!read.__isset.customTool && !read.__isset.multiSelect && !read.__isset.linkText);
}

void TstParamRecords::roundTrip_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<VxRecordFormat>("format");
    // One row per record and format, named like "VxParam binary"; the row holds the position in
    // roundTripCases() as an int.
    for (size_t i = 0; i < roundTripCases().size(); ++i) {
        for (const auto& format : formats)
            QTest::addRow("%s %s", roundTripCases()[i].name, format.first) << int(i) << format.second;
    }
}

void TstParamRecords::roundTrip()
{
    QFETCH(int, record);
    QFETCH(VxRecordFormat, format);
    const QString difference = roundTripCases()[size_t(record)].run(format);
    // A failing row prints what differed.
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TstParamRecords::hostileInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<VxRecordFormat>("format");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("reason");

    // A count beyond the whole input is refused by the protocols' own limits
    // (the binary and compact limits are the input's length, the JSON one its
    // least size per element); a count within the input but beyond the bytes
    // left by the count check, also for records, whose least size is 0.
    const QString limit = QStringLiteral("TProtocolException: Exceeded size limit");
    // What the JSON protocol reports for a count beyond its limit.
    const QString sizeCheck = QStringLiteral("MaxMessageSize reached");
    // Reason for the rows whose count fits within the input, so only the count check is left to
    // refuse them.
    const QString announced = QStringLiteral("a count of 1000000 elements with 0 bytes left");
    // Field 4 (parameters) of a personality, a list of 50,000,000 records.
    QTest::newRow("list of records, binary")
        << QByteArray::fromHex("0f00040c02faf080") << VxRecordFormat::Binary << "VxPersonality" << limit;
    QTest::newRow("list of records, compact")
        << QByteArray::fromHex("49fc80e1eb17") << VxRecordFormat::Compact << "VxPersonality" << limit;
    QTest::newRow("list of records, json")
        << json("{\"4\":{\"lst\":[\"rec\",50000000,") << VxRecordFormat::Json << "VxPersonality" << sizeCheck;
    // Field 1 (ownerPath) of a notice, a list of 50,000,000 strings.
    QTest::newRow("list of strings, binary")
        << QByteArray::fromHex("0f00010b02faf080") << VxRecordFormat::Binary << "VxNotice" << limit;
    QTest::newRow("list of strings, compact")
        << QByteArray::fromHex("19f880e1eb17") << VxRecordFormat::Compact << "VxNotice" << limit;
    QTest::newRow("list of strings, json")
        << json("{\"1\":{\"lst\":[\"str\",50000000,") << VxRecordFormat::Json << "VxNotice" << sizeCheck;
    // Field 1 (migrationMap) of a device result, a map of 50,000,000 entries.
    QTest::newRow("map, binary") << QByteArray::fromHex("0d00010b0b02faf080") << VxRecordFormat::Binary
                                 << "VxDeviceResult" << limit;
    QTest::newRow("map, compact") << QByteArray::fromHex("1b80e1eb1788") << VxRecordFormat::Compact << "VxDeviceResult"
                                  << limit;
    // 1 MiB of an unknown field 99, then 1,000,000 records announced at the end.
    const QByteArray padding(1 << 20, 'x');
    QTest::newRow("records within the input, binary")
        << QByteArray::fromHex("0b006300100000") + padding + QByteArray::fromHex("0f00040c000f4240")
        << VxRecordFormat::Binary << "VxPersonality" << announced;
    QTest::newRow("records within the input, compact")
        << QByteArray::fromHex("08c601808040") + padding + QByteArray::fromHex("0908fcc0843d")
        << VxRecordFormat::Compact << "VxPersonality" << announced;
    // Lists of empty elements, each taking one byte or three of the input and
    // a record or a string in memory: refused before the room is made.
    const QString budget = QStringLiteral("elements beyond the 67108864 bytes that lists and maps may take");
    // 1 << 20 = 1048576 empty records.
    const int records = 1 << 20;
    // The count goes in as 8 hex digits, "00100000", making 4 bytes, followed by one zero byte per
    // record and one more.
    QTest::newRow("1 MiB of empty records, binary")
        << QByteArray::fromHex("0f00040c") + QByteArray::fromHex(QByteArray::number(records, 16).rightJustified(8, '0'))
            + QByteArray(records + 1, '\0')
        << VxRecordFormat::Binary << "VxPersonality" << QStringLiteral("a count of %1 ").arg(records) + budget;
    QTest::newRow("1 MiB of empty records, compact")
        << QByteArray::fromHex("49fc808040") + QByteArray(records + 1, '\0') << VxRecordFormat::Compact
        << "VxPersonality" << QStringLiteral("a count of %1 ").arg(records) + budget;
    // 350000 elements of ",{}" at 3 bytes each make 1050000 bytes, about 1 MiB of JSON.
    const int jsonRecords = 350000;
    QTest::newRow("1 MiB of empty records, json")
        << json("{\"4\":{\"lst\":[\"rec\",350000") + QByteArray(",{}").repeated(jsonRecords) + "]}}"
        << VxRecordFormat::Json << "VxPersonality" << QStringLiteral("a count of %1 ").arg(jsonRecords) + budget;
    // Field 1 (ownerPath) of a notice, 3 MiB of empty strings.
    const int strings = 3 << 20;
    QTest::newRow("3 MiB of empty strings, compact")
        << QByteArray::fromHex("19f88080c001") + QByteArray(strings + 1, '\0') << VxRecordFormat::Compact << "VxNotice"
        << QStringLiteral("a count of %1 ").arg(strings) + budget;
    // Field 1 (id) of a parameter, a string of 2,000,000,000 bytes.
    QTest::newRow("long string, binary") << QByteArray::fromHex("0b00017735940041") << VxRecordFormat::Binary
                                         << "VxParam"
                                         << "TProtocolException: Exceeded size limit";
    QTest::newRow("long string, compact")
        << QByteArray::fromHex("1880a8d6b90741") << VxRecordFormat::Compact << "VxParam"
        << "TProtocolException: Exceeded size limit";
    // Numbers that are missing, which the JSON protocol would read as whatever its stack held.
    const QString missing = QStringLiteral("a number is missing");
    QTest::newRow("bool without value, json")
        << json("{\"6\":{\"tf\":}}") << VxRecordFormat::Json << "VxParam" << missing;
    QTest::newRow("quoted i32, json") << json("{\"9\":{\"i32\":\"1\"}}") << VxRecordFormat::Json << "VxParam"
                                      << missing;
    QTest::newRow("i32 without value in a list, json") << json("{\"1\":{\"lst\":[\"rec\",1,{\"9\":{\"i32\":}}]}}")
                                                       << VxRecordFormat::Json << "VxPersonality" << missing;
    // 16 MiB plus one byte, 16777217, just over the 16777216 named in the message.
    QTest::newRow("input over 16 MiB") << QByteArray(16 * 1024 * 1024 + 1, '\0') << VxRecordFormat::Binary << "VxParam"
                                       << "The input is larger than 16777216 bytes";
    // An empty reason means only the "Could not read VxParam: " prefix is checked.
    QTest::newRow("not JSON") << json("[1,2]") << VxRecordFormat::Json << "VxParam"
                              << "";
}

// Outside bytes end in "Could not read", quickly and without a flood of memory,
// and leave the caller's record as it was.
void TstParamRecords::hostileInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(VxRecordFormat, format);
    QFETCH(QString, record);
    QFETCH(QString, reason);

    VxError status;
    bool unchanged = false;
    QElapsedTimer clock;
    clock.start();
    // The record column picks the type to read into and names it in the expected prefix; each read
    // starts from its sample, so even a partial change would show.
    if (record == QLatin1String("VxPersonality")) {
        VxPersonality personality = vxtest::samplePersonality();
        status = readRecord(bytes, format, personality);
        unchanged = personality == vxtest::samplePersonality();
    } else if (record == QLatin1String("VxNotice")) {
        nimbar::thrift::VxNotice notice = vxtest::sampleNotice();
        status = readRecord(bytes, format, notice);
        unchanged = notice == vxtest::sampleNotice();
    } else if (record == QLatin1String("VxDeviceResult")) {
        VxDeviceResult result = vxtest::sampleDeviceResult();
        status = readRecord(bytes, format, result);
        unchanged = result == vxtest::sampleDeviceResult();
    } else {
        VxParam param = vxtest::sampleParam();
        status = readRecord(bytes, format, param);
        unchanged = param == vxtest::sampleParam();
    }
    QVERIFY2(clock.elapsed() < 10000, "a refusal must not first read or allocate the announced amount");
    QCOMPARE(status.code(), -1);
    const QString prefix = QStringLiteral("Could not read %1: ").arg(record);
    // The message must begin with the prefix followed by the row's reason; the whole message is
    // printed on failure.
    QVERIFY2(status.message().startsWith(prefix + reason), qPrintable(status.message()));
    QVERIFY(unchanged);
}

void TstParamRecords::depthLimit()
{
    // Seventy nested levels are too deep for the default limits: writing them in Compact form is
    // refused.
    const VxLocationInfo deep = locationChain(70);
    const VxResult<QByteArray> refused = writeRecord(deep, VxRecordFormat::Compact);
    QCOMPARE(refused.error().message(),
             QStringLiteral("Could not write VxLocationInfo: TProtocolException: Exceeded depth limit"));

    // recursionLimit 100 admits the chain both when writing and when reading.
    VxRecordLimits deeper;
    deeper.recursionLimit = 100;
    for (const auto& format : formats) {
        const QByteArray bytes = writeRecord(deep, format.second, deeper).value();
        VxLocationInfo read;
        // The same bytes read with default limits are refused and leave read at its default.
        QCOMPARE(readRecord(bytes, format.second, read).message(),
                 QStringLiteral("Could not read VxLocationInfo: TProtocolException: Exceeded depth limit"));
        QVERIFY(read == VxLocationInfo());
        // The object refused just before is reused and now filled.
        QVERIFY_VX(readRecord(bytes, format.second, read, deeper));
        QVERIFY(read == deep);
    }
}

// Every list of one read spends from one budget, each record element at the
// size of the largest record a list holds (a parameter).
void TstParamRecords::elementBudget()
{
    // The default budget is 64 MiB, 67108864, the figure in the hostile-input messages.
    QCOMPARE(VxRecordLimits().maxElementBytes, qint64(64 * 1024 * 1024));
    VxRecordLimits limits;
    // Room for exactly ten parameters.
    limits.maxElementBytes = 10 * qint64(sizeof(VxParam));
    const QString refused = QStringLiteral("Could not read VxPersonality: a count of %1 elements beyond the %2 bytes "
                                           "that lists and maps may take");
    VxPersonality ten;
    ten.parameters.resize(10);
    VxPersonality eleven;
    eleven.parameters.resize(11);
    // Five parameters with one choice each, and with six on one of them.
    VxPersonality shared;
    // Five parameters and five single choices spend ten units, exactly the budget.
    shared.parameters.resize(5);
    for (VxParam& param : shared.parameters)
        param.choices.resize(1);
    VxPersonality sharedMore = shared;
    // Six choices on the last one: the five parameters and four single choices spend nine units,
    // the list of 6 would reach 15, and it is that list which is refused, with count 6.
    sharedMore.parameters.back().choices.resize(6);
    for (const auto& format : formats) {
        VxPersonality read;
        QVERIFY_VX(readRecord(writeRecord(ten, format.second).value(), format.second, read, limits));
        QCOMPARE(read.parameters.size(), size_t(10));
        QVERIFY_VX(readRecord(writeRecord(shared, format.second).value(), format.second, read, limits));
        QVERIFY(read == shared);
        // Eleven parameters exceed the ten at once, so the count 11 is named.
        QCOMPARE(readRecord(writeRecord(eleven, format.second).value(), format.second, read, limits).message(),
                 refused.arg(11).arg(limits.maxElementBytes));
        QCOMPARE(readRecord(writeRecord(sharedMore, format.second).value(), format.second, read, limits).message(),
                 refused.arg(6).arg(limits.maxElementBytes));
        // The refused reads left read as the earlier successful read made it.
        QVERIFY(read == shared);
    }
}

// The JSON form reads "\u0000" back as nothing: a NUL character is refused
// there instead of being lost; the other forms keep it.
void TstParamRecords::nulCharacters()
{
    VxParam param;
    // The length is given so the NUL inside stays in the string.
    param.__set_id(std::string("a\0b", 3));
    QCOMPARE(writeRecord(param, VxRecordFormat::Json).error().message(),
             QStringLiteral("Could not write VxParam: a string holds a NUL character"));
    for (const VxRecordFormat format : {VxRecordFormat::Binary, VxRecordFormat::Compact}) {
        VxParam read;
        // Binary and Compact carry the NUL through.
        QVERIFY_VX(readRecord(writeRecord(param, format).value(), format, read));
        QCOMPARE(read.id, param.id);
    }
    VxParam read;
    // 19 bytes with a raw NUL between a and b; the literal alone would stop at it.
    QCOMPARE(readRecord(QByteArray("{\"1\":{\"str\":\"a\0b\"}}", 19), VxRecordFormat::Json, read).message(),
             QStringLiteral("Could not read VxParam: a string holds a NUL character"));
}

void TstParamRecords::truncatedInput_data()
{
    QTest::addColumn<VxRecordFormat>("format");
    for (const auto& format : formats)
        QTest::newRow(format.first) << format.second;
}

// Every cut of a record's bytes fails to read and changes nothing.
void TstParamRecords::truncatedInput()
{
    QFETCH(VxRecordFormat, format);
    const VxPersonality sample = vxtest::samplePersonality(2, 2);
    const QByteArray bytes = writeRecord(sample, format).value();
    // Every prefix from empty up to one byte short of the whole.
    for (int length = 0; length < bytes.size(); ++length) {
        // A fresh default record per length, so any field set before the failure would show.
        VxPersonality read;
        const VxError status = readRecord(bytes.left(length), format, read);
        // The failing length is printed to locate the cut.
        QVERIFY2(status.isFailure(), qPrintable(QString::number(length)));
        QVERIFY(read == VxPersonality());
    }
}

void TstParamRecords::fuzzFindings_data()
{
    QTest::addColumn<QString>("path");
    // One row per file in the data directory.
    vxtest::addFileRows(QStringLiteral(SENTREL_TEST_DATA_DIR "/fuzz_paramrecords"));
}

// Inputs the fuzz target once found: what reads writes and reads back the same.
void TstParamRecords::fuzzFindings()
{
    QFETCH(QString, path);
    // A row with an empty path passes without reading anything.
    if (path.isEmpty())
        return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Empty means no problem was found.
    const QString problem = vxtest::recordRoundTripProblem(file.readAll());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// A QCoreApplication event loop is enough for the queued delivery in paramAsQtValue.
QTEST_GUILESS_MAIN(TstParamRecords)
#include "tst_paramrecords.moc"
