/*
 * Decorates a Thrift protocol so that writing or reading a string that contains a NUL byte throws
 * INVALID_DATA; every other call goes to the wrapped protocol unchanged.
 */
#include "xml_documents/params/vxjsonstringguard.h"

#include <thrift/protocol/TProtocolException.h>

namespace nimbar {
namespace config_toolkit {

using apache::thrift::protocol::TProtocolException;

VxJsonStringGuard::VxJsonStringGuard(std::shared_ptr<apache::thrift::protocol::TProtocol> protocol)
    : TProtocolDecorator(std::move(protocol))
{ }

uint32_t VxJsonStringGuard::writeString_virt(const std::string& str)
{
    check(str);
    return TProtocolDecorator::writeString_virt(str);
}

uint32_t VxJsonStringGuard::readString_virt(std::string& str)
{
    // The check runs after decoding, so the string's bytes are already consumed when it throws.
    const uint32_t read = TProtocolDecorator::readString_virt(str);
    check(str);
    return read;
}

void VxJsonStringGuard::check(const std::string& str)
{
    if (str.find('\0') != std::string::npos)
        throw TProtocolException(TProtocolException::INVALID_DATA, "a string holds a NUL character");
}

} // namespace config_toolkit
} // namespace nimbar
