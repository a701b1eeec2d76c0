/*
 * Builds status values: a message is kept as given, filled from a format with one or two
 * arguments, or taken from a standard exception's text, and the code stays at its failure default
 * -1 unless one is passed.
 */
#include "configurator_core/values/vxerror.h"

namespace nimbar {
namespace config_toolkit {

VxError::VxError() = default;

VxError::VxError(const QString& message)
    : m_message(message)
{ }

VxError::VxError(const QString& format, const QString& arg1)
    : m_message(format.arg(arg1))
{ }

VxError::VxError(const QString& format, const QString& arg1, const QString& arg2)
    // The two-argument form substitutes once, so a "%1" inside arg1 stays as it is.
    : m_message(format.arg(arg1, arg2))
{ }

VxError::VxError(const std::exception& e)
    : m_message(QString::fromUtf8(e.what()))
{ }

VxError::VxError(int code, const std::exception& e)
    : m_code(code)
    , m_message(QString::fromUtf8(e.what()))
{ }

VxError::VxError(int code, const QString& message)
    : m_code(code)
    , m_message(message)
{ }

const VxError& VxError::success()
{
    // Built on the first call only; every later call returns the same object.
    static const VxError value(0, QStringLiteral("Success!"));
    return value;
}

} // namespace config_toolkit
} // namespace nimbar
