#pragma once

#include <QString>

namespace nimbar {
namespace security {

// Where Keltrove is taken from: the default lookup, or a path the user
// chose. Stored as "options/keltrove-use-path" and "options/keltrove-path".
struct VxToolPathSettings
{
    bool useCustomPath = false;
    QString path;
};

} // namespace security
} // namespace nimbar
