#pragma once

#include <thrift/protocol/TProtocolDecorator.h>

#include <memory>
#include <string>

namespace nimbar {
namespace config_toolkit {

// Thrift's JSON protocol writes a NUL character of a string as "\u0000" but
// reads that escape back as nothing, so a string with a NUL would come back
// shorter. Through this decorator such a string fails to be written or read
// in the JSON form instead.
class VxJsonStringGuard : public apache::thrift::protocol::TProtocolDecorator
{
public:
    explicit VxJsonStringGuard(std::shared_ptr<apache::thrift::protocol::TProtocol> protocol);

    uint32_t writeString_virt(const std::string& str) override;
    uint32_t readString_virt(std::string& str) override;

private:
    static void check(const std::string& str);
};

} // namespace config_toolkit
} // namespace nimbar
