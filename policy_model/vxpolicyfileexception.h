#pragma once

#include <QByteArray>

#include <exception>
#include <string>

namespace nimbar {
namespace security {

// Thrown by the enumeration text maps and the policy JSON reader and writer;
// caught at the entry of every read and write and turned into a VxError.
class VxPolicyFileException : public std::exception
{
public:
    explicit VxPolicyFileException(const std::string& message);
    VxPolicyFileException(const VxPolicyFileException& other) = default;
    VxPolicyFileException& operator=(const VxPolicyFileException& other) = default;
    ~VxPolicyFileException() override;

    const char* what() const noexcept override;

private:
    QByteArray m_message; // UTF-8
};

} // namespace security
} // namespace nimbar
