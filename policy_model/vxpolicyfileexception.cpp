/*
 * Stores the message as UTF-8 bytes inside the exception itself, so what() stays valid for as long
 * as the exception exists.
 */
#include "policy_model/vxpolicyfileexception.h"

namespace nimbar {
namespace security {

VxPolicyFileException::VxPolicyFileException(const std::string& message)
    : m_message(QByteArray::fromStdString(message))
{ }

VxPolicyFileException::~VxPolicyFileException() = default;

const char* VxPolicyFileException::what() const noexcept
{
    return m_message.constData();
}

} // namespace security
} // namespace nimbar
