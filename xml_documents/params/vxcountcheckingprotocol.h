#pragma once

#include <QtGlobal>

#include <thrift/protocol/TProtocolDecorator.h>
#include <thrift/transport/TBufferTransports.h>

#include <memory>

namespace nimbar {
namespace config_toolkit {

// A protocol that reads through another one and refuses any list, set or map
// whose announced count exceeds the bytes left in the buffer: every element
// takes at least one byte, and the records' read would otherwise make room
// for the whole count before reading a single element.
//
// One byte of input may still become hundreds in memory (an empty record is
// one byte, a record in a list hundreds), so the room that the elements of
// all lists, sets and maps of one read take is also counted when they are
// announced, each element at the size of its type (a record at the size of
// the largest record a list holds), and a count beyond elementBudget in all
// is refused.
class VxCountCheckingProtocol : public apache::thrift::protocol::TProtocolDecorator
{
public:
    VxCountCheckingProtocol(std::shared_ptr<apache::thrift::protocol::TProtocol> protocol,
                            std::shared_ptr<apache::thrift::transport::TMemoryBuffer> buffer, qint64 elementBudget);

    uint32_t readMapBegin_virt(apache::thrift::protocol::TType& keyType, apache::thrift::protocol::TType& valType,
                               uint32_t& size) override;
    uint32_t readListBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;
    uint32_t readSetBegin_virt(apache::thrift::protocol::TType& elemType, uint32_t& size) override;

private:
    void checkCount(uint32_t count) const;
    // Counts the room of `count` elements of `elementBytes` each against what is left of the budget.
    void spend(uint32_t count, qint64 elementBytes);

    std::shared_ptr<apache::thrift::transport::TMemoryBuffer> m_buffer;
    qint64 m_elementBudget;
    qint64 m_budgetLeft;
};

} // namespace config_toolkit
} // namespace nimbar
