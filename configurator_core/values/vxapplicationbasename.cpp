/*
 * Derives the name once, in a function-local static set up by a lambda: the characters file names
 * cannot hold are removed first, then asciiOnly drops the rest.
 */
#include "configurator_core/values/vxapplicationbasename.h"

#include "configurator_core/values/asciionly.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace nimbar {
namespace config_toolkit {

QString applicationBaseName()
{
    static const QString name = [] {
        QString text = QCoreApplication::applicationName();
        text.remove(QRegularExpression(QStringLiteral("[<>:\"/\\\\|?*]")));
        return asciiOnly(text);
    }();
    return name;
}

} // namespace config_toolkit
} // namespace nimbar
