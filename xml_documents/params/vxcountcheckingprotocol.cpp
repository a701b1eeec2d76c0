#include "xml_documents/params/vxcountcheckingprotocol.h"

#include <thrift/protocol/TProtocolException.h>

#include <string>

namespace nimbar {
namespace config_toolkit {

using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;

VxCountCheckingProtocol::VxCountCheckingProtocol(std::shared_ptr<apache::thrift::protocol::TProtocol> protocol,
                                                 std::shared_ptr<apache::thrift::transport::TMemoryBuffer> buffer)
    : TProtocolDecorator(std::move(protocol))
    , m_buffer(std::move(buffer))
{ }

uint32_t VxCountCheckingProtocol::readMapBegin_virt(TType& keyType, TType& valType, uint32_t& size)
{
    const uint32_t read = TProtocolDecorator::readMapBegin_virt(keyType, valType, size);
    checkCount(size);
    return read;
}

uint32_t VxCountCheckingProtocol::readListBegin_virt(TType& elemType, uint32_t& size)
{
    const uint32_t read = TProtocolDecorator::readListBegin_virt(elemType, size);
    checkCount(size);
    return read;
}

uint32_t VxCountCheckingProtocol::readSetBegin_virt(TType& elemType, uint32_t& size)
{
    const uint32_t read = TProtocolDecorator::readSetBegin_virt(elemType, size);
    checkCount(size);
    return read;
}

void VxCountCheckingProtocol::checkCount(uint32_t count) const
{
    const uint32_t left = m_buffer->available_read();
    if (count > left) {
        throw TProtocolException(TProtocolException::SIZE_LIMIT,
                                 "a count of " + std::to_string(count) + " elements with " + std::to_string(left)
                                     + " bytes left");
    }
}

} // namespace config_toolkit
} // namespace nimbar
