/*
 * Filters the string one code unit at a time, reserving the input's length first because the
 * result can only be as long or shorter.
 */
#include "configurator_core/values/asciionly.h"

namespace nimbar {
namespace config_toolkit {

QString asciiOnly(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 127)
            result.append(c);
    }
    return result;
}

} // namespace config_toolkit
} // namespace nimbar
