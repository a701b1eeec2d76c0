#pragma once

#include <QMetaType>
#include <QString>

#include <exception>

namespace nimbar {
namespace config_toolkit {

// The status of every fallible toolkit operation: code 0 is success, any
// other code a failure (-1 the generic one).
class VxError
{
public:
    VxError();
    explicit VxError(const QString& message);
    VxError(const QString& format, const QString& arg1);
    VxError(const QString& format, const QString& arg1, const QString& arg2);
    explicit VxError(const std::exception& e);
    VxError(int code, const std::exception& e);
    VxError(int code, const QString& message);

    // The one process-wide success value {0, "Success!"}.
    static const VxError& success();

    int code() const { return m_code; }
    const QString& message() const { return m_message; }
    bool isSuccess() const { return m_code == 0; }
    bool isFailure() const { return m_code != 0; }

private:
    int m_code = -1;
    QString m_message;
};

} // namespace config_toolkit
} // namespace nimbar

Q_DECLARE_METATYPE(nimbar::config_toolkit::VxError)
