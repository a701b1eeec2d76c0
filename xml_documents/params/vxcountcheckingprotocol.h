#pragma once

#include <thrift/protocol/TProtocolDecorator.h>
#include <thrift/transport/TBufferTransports.h>

#include <memory>

namespace nimbar {
namespace config_toolkit {

// A protocol that reads through another one and refuses any list, set or map
// whose announced count exceeds the bytes left in the buffer: every element
// takes at least one byte, and the records' read would otherwise make room
// for the whole count before reading a single element.
class VxCountCheckingProtocol : public apache::thrift::protocol::TProtocolDecorator
{
public:
    VxCountCheckingProtocol(std::shared_ptr<apache::thrift::protocol::TProtocol> protocol,
                            std::shared_ptr<apache::thrift::transport::TMemoryBuffer> buffer);

    uint32_t readMapBegin_virt(apache::thrift::protocol::TType& keyType, apache::thrift::protocol::TType& valType,
                               uint32_t& size) override;
    uint32_t readListBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;
    uint32_t readSetBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;

private:
    void checkCount(uint32_t count) const;

    std::shared_ptr<apache::thrift::transport::TMemoryBuffer> m_buffer;
};

} // namespace config_toolkit
} // namespace nimbar
