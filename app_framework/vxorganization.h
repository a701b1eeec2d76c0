#pragma once

#include <QString>

namespace nimbar {
namespace config_toolkit {

// The organisation of every configurator: the folder of its settings file and
// the application identity both use it, so it is spelled here only.
QString organizationName();

} // namespace config_toolkit
} // namespace nimbar
