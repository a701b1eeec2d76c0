/*
 * Decorates a Thrift protocol so that a string holding a NUL byte throws on both write and read,
 * and each scalar read throws when the wrapped protocol consumed at most one byte for it. Each
 * read override delegates first and checks the byte count or the decoded value afterwards.
 */
#include "xml_documents/params/vxjsonguard.h"

#include <thrift/protocol/TProtocolException.h>

#include <cstring>

namespace nimbar {
namespace config_toolkit {

using apache::thrift::protocol::TProtocolException;

VxJsonGuard::VxJsonGuard(std::shared_ptr<apache::thrift::protocol::TProtocol> protocol)
    : TProtocolDecorator(std::move(protocol))
{ }

uint32_t VxJsonGuard::writeString_virt(const std::string& str)
{
    checkString(str);
    return TProtocolDecorator::writeString_virt(str);
}

uint32_t VxJsonGuard::readString_virt(std::string& str)
{
    // The NUL shows only in the decoded string, so the check runs after the read; when it throws,
    // the input is already consumed.
    const uint32_t read = TProtocolDecorator::readString_virt(str);
    checkString(str);
    return read;
}

uint32_t VxJsonGuard::readBool_virt(bool& value)
{
    bool raw = false;
    const uint32_t read = checkNumber(TProtocolDecorator::readBool_virt(raw));
    unsigned char byte = 0;
    // The bool's byte is copied out and compared with zero, so the value handed back is always a
    // proper true or false.
    std::memcpy(&byte, &raw, 1);
    value = byte != 0;
    return read;
}

uint32_t VxJsonGuard::readByte_virt(int8_t& byte)
{
    return checkNumber(TProtocolDecorator::readByte_virt(byte));
}

uint32_t VxJsonGuard::readI16_virt(int16_t& i16)
{
    return checkNumber(TProtocolDecorator::readI16_virt(i16));
}

uint32_t VxJsonGuard::readI32_virt(int32_t& i32)
{
    return checkNumber(TProtocolDecorator::readI32_virt(i32));
}

uint32_t VxJsonGuard::readI64_virt(int64_t& i64)
{
    return checkNumber(TProtocolDecorator::readI64_virt(i64));
}

uint32_t VxJsonGuard::readDouble_virt(double& dub)
{
    return checkNumber(TProtocolDecorator::readDouble_virt(dub));
}

void VxJsonGuard::checkString(const std::string& str)
{
    if (str.find('\0') != std::string::npos)
        throw TProtocolException(TProtocolException::INVALID_DATA, "a string holds a NUL character");
}

uint32_t VxJsonGuard::checkNumber(uint32_t read)
{
    // A value such as "i32":7 costs the separator plus "7", 2 bytes, and passes; a separator with
    // no digits costs 1 and fails.
    if (read <= 1)
        throw TProtocolException(TProtocolException::INVALID_DATA, "a number is missing");
    return read;
}

} // namespace config_toolkit
} // namespace nimbar
