#pragma once

#include "configurator_core/values/vxerror.h"
#include "configurator_core/values/vxresult.h"

#include <QByteArray>
#include <QString>

#include <thrift/TBase.h>

#include <utility>

namespace nimbar {
namespace config_toolkit {

// The byte forms of the parameter records (nimbar::thrift).
enum class VxRecordFormat { Binary, Compact, Json };

struct VxRecordLimits
{
    // Longer input is refused before it is read.
    qint64 maxBytes = 16 * 1024 * 1024;
    // Records nested deeper fail to read and to write.
    int recursionLimit = 64;
    // The room in memory that the elements of the lists, sets and maps of one
    // read may take in all, counted when they are announced; a larger count
    // is refused before the room is made. Input of empty elements takes
    // hundreds of bytes in memory for each byte, this keeps a read of
    // maxBytes within a few times its size.
    qint64 maxElementBytes = 64 * 1024 * 1024;
};

namespace detail {
VxError readRecordInto(const QByteArray& bytes, VxRecordFormat format, apache::thrift::TBase& record,
                       const VxRecordLimits& limits);
}

// The one door through which parameter records come from outside: reads the
// bytes into the record as its read does (fields that the bytes hold replace
// those of the record), within the limits. No string, list or map may
// announce more than the bytes left, nor lists and maps more elements than
// maxElementBytes holds. A failure is "Could not read <record>:
// <reason>" and leaves the record as it was. In the JSON form a string may
// not hold a NUL character, which that form does not keep.
template <class Record>
VxError readRecord(const QByteArray& bytes, VxRecordFormat format, Record& record,
                   const VxRecordLimits& limits = VxRecordLimits())
{
    Record read(record);
    const VxError status = detail::readRecordInto(bytes, format, read, limits);
    if (status.isSuccess())
        record = std::move(read);
    return status;
}

// The record's bytes; fails ("Could not write <record>: <reason>") when it is
// nested deeper than the recursion limit, or in the JSON form when a string
// holds a NUL character.
VxResult<QByteArray> writeRecord(const apache::thrift::TBase& record, VxRecordFormat format,
                                 const VxRecordLimits& limits = VxRecordLimits());

// The record's class name without namespace, such as "VxParam".
QString recordName(const apache::thrift::TBase& record);

} // namespace config_toolkit
} // namespace nimbar
