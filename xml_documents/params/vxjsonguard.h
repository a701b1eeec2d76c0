#pragma once

#include <thrift/protocol/TProtocolDecorator.h>

#include <memory>
#include <string>

namespace nimbar {
namespace config_toolkit {

// Thrift's JSON protocol (0.17) around two of its faults:
// - it writes a NUL character of a string as "\u0000" but reads that escape
//   back as nothing, so a string with a NUL fails to be written or read here
//   instead of coming back shorter;
// - it reads a number that is missing ({"i32":}) as whatever its stack held
//   instead of failing. A value that it read without a single character of
//   its own fails here. (A missing number in a map key or a list's count
//   cannot be told apart by the byte count; the count check bounds the latter.)
// A bool is taken from its byte, so that no invalid bool value is ever loaded.
class VxJsonGuard : public apache::thrift::protocol::TProtocolDecorator
{
public:
    explicit VxJsonGuard(std::shared_ptr<apache::thrift::protocol::TProtocol> protocol);

    uint32_t writeString_virt(const std::string& str) override;
    uint32_t readString_virt(std::string& str) override;
    uint32_t readBool_virt(bool& value) override;
    uint32_t readByte_virt(int8_t& byte) override;
    uint32_t readI16_virt(int16_t& i16) override;
    uint32_t readI32_virt(int32_t& i32) override;
    uint32_t readI64_virt(int64_t& i64) override;
    uint32_t readDouble_virt(double& dub) override;

private:
    static void checkString(const std::string& str);
    // A value outside a map key is read after its one separator character.
    static uint32_t checkNumber(uint32_t read);
};

} // namespace config_toolkit
} // namespace nimbar
