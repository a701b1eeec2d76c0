/*
 * Wraps another Thrift protocol and checks each size that a map, list or set announces before the
 * wrapped reader makes room for it. A size is checked first against the bytes still unread in the
 * shared memory buffer, then charged against a running byte budget that starts at elementBudget
 * and only shrinks, so one protocol object accounts for exactly one read. elementBytes decides
 * what each announced element is charged, by its Thrift type.
 */
#include "xml_documents/params/vxcountcheckingprotocol.h"

#include "xml_documents/params/vxparam.h"

#include <thrift/protocol/TProtocolException.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nimbar {
namespace config_toolkit {

using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;

namespace {

// The records that lists hold: a record element is counted as the largest.
constexpr qint64 recordElementBytes
    = qint64(std::max({sizeof(nimbar::thrift::VxParamChoice), sizeof(nimbar::thrift::VxParam),
                       sizeof(nimbar::thrift::VxPersonalityUpdateItem), sizeof(nimbar::thrift::VxLocationInfo),
                       sizeof(nimbar::thrift::VxDynamicSwitchInfo), sizeof(nimbar::thrift::VxDynamicSwitchGroupInfo),
                       sizeof(nimbar::thrift::VxRoute), sizeof(nimbar::thrift::VxFixup)}));
// What a map adds to its key and value for each entry (the node's links and colour).
constexpr qint64 mapEntryBytes = 4 * qint64(sizeof(void*));

// Nested lists, sets and maps are charged only their container header here; their own elements are
// charged later, when they announce their own counts. Bool, byte, the integers and double all fall
// to the eight-byte default.
qint64 elementBytes(TType type)
{
    switch (type) {
    case apache::thrift::protocol::T_STRUCT:
        return recordElementBytes;
    case apache::thrift::protocol::T_STRING:
        return qint64(sizeof(std::string));
    case apache::thrift::protocol::T_LIST:
    case apache::thrift::protocol::T_SET:
        return qint64(sizeof(std::vector<char>));
    case apache::thrift::protocol::T_MAP:
        return qint64(sizeof(std::map<int, int>));
    default:
        return qint64(sizeof(std::int64_t));
    }
}

} // namespace

VxCountCheckingProtocol::VxCountCheckingProtocol(std::shared_ptr<apache::thrift::protocol::TProtocol> protocol,
                                                 std::shared_ptr<apache::thrift::transport::TMemoryBuffer> buffer,
                                                 qint64 elementBudget)
    : TProtocolDecorator(std::move(protocol))
    , m_buffer(std::move(buffer))
    , m_elementBudget(elementBudget)
    , m_budgetLeft(elementBudget)
{ }

uint32_t VxCountCheckingProtocol::readMapBegin_virt(TType& keyType, TType& valType, uint32_t& size)
{
    // The wrapped protocol reads the header first, so size and the types hold the announced values
    // before either check runs.
    const uint32_t read = TProtocolDecorator::readMapBegin_virt(keyType, valType, size);
    checkCount(size);
    // On a 64-bit build a map from i32 to string charges 32 + 8 + the size of std::string for each
    // entry.
    spend(size, mapEntryBytes + elementBytes(keyType) + elementBytes(valType));
    return read;
}

uint32_t VxCountCheckingProtocol::readListBegin_virt(TType& elemType, uint32_t& size)
{
    const uint32_t read = TProtocolDecorator::readListBegin_virt(elemType, size);
    checkCount(size);
    spend(size, elementBytes(elemType));
    return read;
}

uint32_t VxCountCheckingProtocol::readSetBegin_virt(TType& elemType, uint32_t& size)
{
    const uint32_t read = TProtocolDecorator::readSetBegin_virt(elemType, size);
    checkCount(size);
    spend(size, elementBytes(elemType));
    return read;
}

void VxCountCheckingProtocol::spend(uint32_t count, qint64 elementBytes)
{
    // The product is taken in 64 bits, so a count near 2^32 times a record's size does not wrap.
    const qint64 bytes = qint64(count) * elementBytes;
    // With 64 MiB left, a list announcing 10,000,000 eight-byte elements needs 80,000,000 bytes,
    // more than 67,108,864, and is refused; the message names the whole budget, not what is left
    // of it.
    if (bytes > m_budgetLeft) {
        throw TProtocolException(TProtocolException::SIZE_LIMIT,
                                 "a count of " + std::to_string(count) + " elements beyond the "
                                     + std::to_string(m_elementBudget) + " bytes that lists and maps may take");
    }
    // Only a count that passes is charged, so the budget falls by exactly what the accepted
    // containers announced.
    m_budgetLeft -= bytes;
}

void VxCountCheckingProtocol::checkCount(uint32_t count) const
{
    // available_read is what remains after the container's header; a list announcing 1000 elements
    // with 20 bytes left fails here.
    const uint32_t left = m_buffer->available_read();
    if (count > left) {
        throw TProtocolException(TProtocolException::SIZE_LIMIT,
                                 "a count of " + std::to_string(count) + " elements with " + std::to_string(left)
                                     + " bytes left");
    }
}

} // namespace config_toolkit
} // namespace nimbar
