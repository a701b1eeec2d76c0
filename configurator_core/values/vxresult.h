#pragma once

#include "configurator_core/values/vxerror.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace nimbar {
namespace config_toolkit {

// A status together with a value that is present exactly on success.
template <typename T> class VxResult
{
public:
    VxResult(const T& value)
        : m_error(VxError::success())
        , m_value(value)
    { }
    VxResult(T&& value)
        : m_error(VxError::success())
        , m_value(std::move(value))
    { }
    VxResult(VxError error)
        : m_error(std::move(error))
    { }

    const VxError& error() const { return m_error; }
    bool isSuccess() const { return m_error.isSuccess(); }
    bool hasValue() const { return m_value.has_value(); }

    // Throws std::runtime_error with the status message when there is no value.
    T& value()
    {
        ensureValue();
        return *m_value;
    }
    const T& value() const
    {
        ensureValue();
        return *m_value;
    }

private:
    void ensureValue() const
    {
        if (!m_value)
            throw std::runtime_error(m_error.message().toUtf8().toStdString());
    }

    VxError m_error;
    std::optional<T> m_value;
};

} // namespace config_toolkit
} // namespace nimbar
