/*
 * Turns one fuzz input into a protocol and a record type, then checks that a record read in that
 * protocol comes back unchanged after a write, a re-read and a second write.
 * recordRoundTripProblem picks both from the first byte. The templated problem does the round
 * trip, and printed supplies the stream text form used to compare the two records. Input that does
 * not read at all counts as no problem.
 */
#include "testsupport/toolkit/recordroundtrip.h"

#include "xml_documents/params/vxparam.h"
#include "xml_documents/params/vxrecordio.h"

#include <sstream>
#include <string>

namespace vxtest {

namespace {

using namespace nimbar::config_toolkit;
using namespace nimbar::thrift;

// Needs an operator<< for each record type; comparing these texts catches field differences that
// equal bytes might hide.
template <class Record> std::string printed(const Record& record)
{
    std::ostringstream out;
    out << record;
    return out.str();
}

template <class Record> QString problem(const QByteArray& bytes, VxRecordFormat format)
{
    Record record;
    // Unreadable input is expected from a fuzzer and is not a finding.
    if (readRecord(bytes, format, record).isFailure())
        return QString();
    const VxResult<QByteArray> first = writeRecord(record, format);
    if (!first.isSuccess())
        return QStringLiteral("a record that was read does not write: ") + first.error().message();
    Record again;
    const VxError reread = readRecord(first.value(), format, again);
    if (reread.isFailure())
        return QStringLiteral("the written record does not read: ") + reread.message();
    const VxResult<QByteArray> second = writeRecord(again, format);
    // The second writing is compared with the first, not with the input, so an input whose
    // encoding is not the one writeRecord produces still passes.
    if (!second.isSuccess() || second.value() != first.value() || printed(again) != printed(record)) {
        return QStringLiteral("the record changed on its way back:\n%1\n%2")
            .arg(QString::fromStdString(printed(record)), QString::fromStdString(printed(again)));
    }
    return QString();
}

} // namespace

QString recordRoundTripProblem(const QByteArray& input)
{
    if (input.isEmpty())
        return QString();
    // Made unsigned so that bytes above 127 give non-negative remainders below.
    const auto choice = static_cast<unsigned char>(input.at(0));
    const VxRecordFormat formats[] = {VxRecordFormat::Binary, VxRecordFormat::Compact, VxRecordFormat::Json};
    // Example: byte 20 picks formats[20 % 3 = 2], Json, and record (20 / 3) % 6 = 6 % 6 = 0,
    // VxParam.
    const VxRecordFormat format = formats[choice % 3];
    const QByteArray bytes = input.mid(1);
    switch ((choice / 3) % 6) {
    case 0:
        return problem<VxParam>(bytes, format);
    case 1:
        return problem<VxPersonality>(bytes, format);
    case 2:
        return problem<VxLocationInfo>(bytes, format);
    case 3:
        return problem<VxFixup>(bytes, format);
    case 4:
        return problem<VxRoute>(bytes, format);
    default:
        return problem<VxDeviceResult>(bytes, format);
    }
}

} // namespace vxtest
