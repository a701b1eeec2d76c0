#pragma once

#include <QLoggingCategory>

namespace nimbar {
namespace config_toolkit {

// The program's own logging category "LOCAL". Its messages are echoed to the
// console by the log's message handler, unlike those of the default category.
Q_DECLARE_LOGGING_CATEGORY(lcLocal)

} // namespace config_toolkit
} // namespace nimbar
