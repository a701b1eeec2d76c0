/*
 * Reads and writes the generated parameter records in binary, compact or JSON form through Thrift
 * protocols over an in-memory buffer. readRecordInto derives every Thrift limit from the input's
 * own length, wraps the chosen protocol in the count check, and turns any exception from the
 * record's read into an error naming the record. writeRecord serialises into a growing buffer with
 * no string or container limit and copies the bytes out. recordName gives both error messages the
 * record's unqualified class name.
 */
#include "xml_documents/params/vxrecordio.h"

#include "xml_documents/params/vxcountcheckingprotocol.h"
#include "xml_documents/params/vxjsonguard.h"
#include "xml_documents/qobjecttr.h"

#include <QCoreApplication>

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/protocol/TJSONProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace nimbar {
namespace config_toolkit {

using apache::thrift::TConfiguration;
using apache::thrift::protocol::TProtocol;
using apache::thrift::transport::TMemoryBuffer;

namespace {

// Copied, so that make_shared does not bind references to them (they have no definition).
constexpr int defaultMaxMessageSize = TConfiguration::DEFAULT_MAX_MESSAGE_SIZE;
constexpr int defaultMaxFrameSize = TConfiguration::DEFAULT_MAX_FRAME_SIZE;

// A limit of 0: none. The binary and compact protocols check a string's
// length and a list's or map's count against the limit before anything else
// (also before they multiply the count, which could overflow).
std::shared_ptr<TProtocol> makeProtocol(VxRecordFormat format, const std::shared_ptr<TMemoryBuffer>& buffer,
                                        int32_t limit)
{
    // JSON takes no string or container limit, so it is wrapped in VxJsonGuard instead; a value
    // outside the three enumerators also ends up as JSON.
    switch (format) {
    case VxRecordFormat::Binary:
        return std::make_shared<apache::thrift::protocol::TBinaryProtocolT<TMemoryBuffer>>(buffer, limit, limit, false,
                                                                                           true);
    case VxRecordFormat::Compact:
        return std::make_shared<apache::thrift::protocol::TCompactProtocolT<TMemoryBuffer>>(buffer, limit, limit);
    case VxRecordFormat::Json:
        break;
    }
    return std::make_shared<VxJsonGuard>(std::make_shared<apache::thrift::protocol::TJSONProtocol>(buffer));
}

} // namespace

QString recordName(const apache::thrift::TBase& record)
{
    // typeid on a reference to a polymorphic type gives the dynamic type, so a record passed as
    // TBase still names its concrete class.
    const char* mangled = typeid(record).name();
    int status = 0;
    // The demangled name is allocated with malloc, hence free below; when demangling fails the
    // mangled name is used as it is. "nimbar::thrift::VxParam" becomes "VxParam".
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    const int scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

namespace detail {

VxError readRecordInto(const QByteArray& bytes, VxRecordFormat format, apache::thrift::TBase& record,
                       const VxRecordLimits& limits)
{
    // Oversized input is refused before any buffer or protocol is made.
    if (bytes.size() > limits.maxBytes) {
        return VxError(qobjectTr("Could not read %1: %2"), recordName(record),
                       qobjectTr("The input is larger than %1 bytes").arg(limits.maxBytes));
    }
    // Nothing in the input can be longer than the input.
    const auto size = static_cast<int32_t>(bytes.size());
    // The input's length becomes the maximum message size, so the transport never reads past it;
    // recursionLimit bounds how deep records may nest.
    auto configuration = std::make_shared<TConfiguration>(size, defaultMaxFrameSize, limits.recursionLimit);
    // Observed, not copied: the buffer only reads.
    auto buffer = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())),
                                                  static_cast<uint32_t>(size), TMemoryBuffer::OBSERVE, configuration);
    // The count check observes the same buffer that the inner protocol consumes, so its bytes-left
    // figure follows the read as it goes.
    VxCountCheckingProtocol protocol(makeProtocol(format, buffer, size), buffer, limits.maxElementBytes);
    try {
        // A failed read may leave the record half filled; readRecord passes a copy, so the
        // caller's record is untouched.
        record.read(&protocol);
    } catch (const std::exception& e) {
        return VxError(qobjectTr("Could not read %1: %2"), recordName(record), QString::fromUtf8(e.what()));
    }
    return VxError::success();
}

} // namespace detail

VxResult<QByteArray> writeRecord(const apache::thrift::TBase& record, VxRecordFormat format,
                                 const VxRecordLimits& limits)
{
    auto configuration
        = std::make_shared<TConfiguration>(defaultMaxMessageSize, defaultMaxFrameSize, limits.recursionLimit);
    auto buffer = std::make_shared<TMemoryBuffer>(configuration);
    // Writing keeps the default message size but sets no string or container limit.
    const std::shared_ptr<TProtocol> protocol = makeProtocol(format, buffer, 0);
    try {
        record.write(protocol.get());
    } catch (const std::exception& e) {
        return VxError(qobjectTr("Could not write %1: %2"), recordName(record), QString::fromUtf8(e.what()));
    }
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // getBuffer only exposes the buffer's storage; the QByteArray built from it copies the bytes
    // before the buffer is released on return.
    buffer->getBuffer(&data, &size);
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

} // namespace config_toolkit
} // namespace nimbar
